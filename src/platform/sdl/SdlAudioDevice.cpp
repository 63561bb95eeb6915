#include "platform/sdl/SdlAudioDevice.h"

#include <SDL.h>

#include <cstring>

#include "platform/Clock.h"

namespace bw {

namespace {

// ~11 ms at 48 kHz: a key's sound is mixed within one frame of the game (16 ms) and one buffer.
// Half of it underran under load (callbacks more than two buffers apart).
constexpr int32_t kBufferFrames = 512;

}  // namespace

SdlAudioDevice::~SdlAudioDevice() { Close(); }

bool SdlAudioDevice::Open(int32_t wantedRate, Callback callback, std::string& error) {
    Close();
    if (wantedRate <= 0 || !callback) {
        error = "invalid audio format requested";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    subsystem_ = true;
    callback_ = std::move(callback);

    SDL_AudioSpec want{}, have{};
    want.freq = wantedRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = &SdlAudioDevice::Trampoline;
    want.userdata = this;
    // No allowed changes: SDL converts to whatever the hardware wants, so the mixer always
    // writes exactly the format it asked for.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error = SDL_GetError();
        if (error.empty()) error = "no audio device";
        Close();
        return false;
    }
    rate_ = wantedRate;
    bufferFrames_ = have.samples;
    timing_.Reset(int64_t(have.samples) * 1'000'000'000 / (have.freq > 0 ? have.freq : wantedRate));
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioDevice::Trampoline(void* self, uint8_t* stream, int len) {
    auto* dev = static_cast<SdlAudioDevice*>(self);
    const int64_t start = MonotonicNanos();
    const int32_t frames = len / int32_t(2 * sizeof(int16_t));
    std::memset(stream, 0, size_t(len));
    if (dev->callback_) dev->callback_(reinterpret_cast<int16_t*>(stream), frames);
    dev->timing_.Note(start, MonotonicNanos());
}

std::string SdlAudioDevice::DriverName() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

void SdlAudioDevice::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for a running callback to return
        device_ = 0;
    }
    callback_ = nullptr;
    rate_ = 0;
    bufferFrames_ = 0;
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
}

}  // namespace bw
