#include "platform/sdl/SdlAudioDevice.h"

#include <SDL.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>

#include "platform/Clock.h"
#include "platform/sdl/ThreadPriority.h"

namespace bw {

namespace {

// ~11 ms at 48 kHz: a key's sound is mixed within one frame of the game (16 ms) and one buffer.
// Half of it underran under load (callbacks more than two buffers apart).
constexpr int32_t kBufferFrames = 512;

// Low among real-time threads: above every ordinary one and the frame loop, below the system's own.
constexpr int kRealtimePriority = 5;

// Called once on the audio thread. SDL has already asked for the highest ordinary priority for it
// (nice -20 where allowed); a real-time round-robin slot also keeps a machine full of busy
// processes from delaying the next block. Under the same guard as the frame loop.
AudioThreadPriority RaiseAudioThread() {
    const PriorityCalls calls = SystemPriorityCalls(
        [] {
            // rtkit through D-Bus, where SDL was built with it and the desktop runs it.
            if (CurrentThreadSlot() == ThreadSlot::Normal) SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
            return CurrentThreadSlot() != ThreadSlot::Normal;
        },
        [](int) {
            return SDL_LinuxSetThreadPriorityAndPolicy(Sint64(::gettid()), SDL_THREAD_PRIORITY_TIME_CRITICAL,
                                                       SCHED_RR) == 0;
        });
    switch (RaiseThread(calls, kRealtimePriority, true)) {
        case ThreadSlot::Realtime: return AudioThreadPriority::Realtime;
        case ThreadSlot::Raised: return AudioThreadPriority::Raised;
        case ThreadSlot::Normal: break;
    }
    return AudioThreadPriority::Normal;
}

}  // namespace

const char* AudioThreadPriorityName(AudioThreadPriority priority) {
    switch (priority) {
        case AudioThreadPriority::Realtime: return "real-time";
        case AudioThreadPriority::Raised: return "raised";
        case AudioThreadPriority::Normal: return "normal";
        case AudioThreadPriority::NotYet: break;
    }
    return "not started";
}

SdlAudioDevice::~SdlAudioDevice() { Close(); }

Result<void> SdlAudioDevice::Open(int32_t wantedRate, Callback callback) {
    Close();
    if (wantedRate <= 0 || !callback) return Fail("invalid audio format requested");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(std::string(SDL_GetError()));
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
        std::string error = SDL_GetError();
        if (error.empty()) error = "no audio device";
        Close();
        return Fail(std::move(error));
    }
    rate_ = wantedRate;
    bufferFrames_ = have.samples;
    priorityAsked_ = false;
    priority_.store(AudioThreadPriority::NotYet, std::memory_order_relaxed);
    timing_.Reset(int64_t(have.samples) * 1'000'000'000 / (have.freq > 0 ? have.freq : wantedRate));
    SDL_PauseAudioDevice(device_, 0);
    return {};
}

void SdlAudioDevice::Trampoline(void* self, uint8_t* stream, int len) {
    auto* dev = static_cast<SdlAudioDevice*>(self);
    if (!dev->priorityAsked_) {
        dev->priorityAsked_ = true;
        dev->priority_.store(RaiseAudioThread(), std::memory_order_relaxed);
    }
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
