#include "resources/SoundSystemImpl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "platform/Clock.h"
#include "resources/WaveFile.h"

namespace bw {

namespace {

// Straight to the descriptor, one write a line: stdio's lock could be held by the frame loop's
// own lines, and the callback must not wait for it. A write this short arrives whole.
void LogSounds(uint32_t items, const char* what) {
    const int64_t now = MonotonicNanos();
    for (int i = 0; i < kSoundCount; ++i) {
        if (!(items & (1u << i))) continue;
        char line[96];
        const int n = std::snprintf(line, sizeof line, "timing: sound %d %s  monotonic %lld.%06lld\n", i, what,
                                    static_cast<long long>(now / 1'000'000'000),
                                    static_cast<long long>(now % 1'000'000'000 / 1000));
        if (n > 0) (void)!::write(STDERR_FILENO, line, size_t(std::min<int>(n, int(sizeof line) - 1)));
    }
}

}  // namespace

SoundSystemImpl::SoundSystemImpl(IAudioDevice& device, const WaveSource& waves, std::string musicFolder)
    : musicFolder_(std::move(musicFolder)) {
    const Result<void> open = device.Open(kWantedRate, [this](int16_t* frames, int32_t count) {
        if (SoundMixer* m = live_.load(std::memory_order_acquire)) {
            const uint32_t started = m->Render(frames, count);
            if (started != 0 && logPlays_.load(std::memory_order_relaxed)) LogSounds(started, "mixed");
        } else
            std::memset(frames, 0, size_t(count) * 4);
    });
    if (open && device.Rate() > 0) {
        device_ = &device;
        Setup(device.Rate(), waves);
        live_.store(mixer_.get(), std::memory_order_release);
    } else {
        if (open) device.Close();
        std::fprintf(stderr, "Brinewatch: no sound (%s)\n", open ? "audio device reports no rate" : open.error().c_str());
        // Keep a mixer for the list's state; nothing ever renders it, and its queues are bounded.
        Setup(kWantedRate, waves);
    }
}

std::unique_ptr<SoundSystemImpl> SoundSystemImpl::Headless(int32_t rate, const WaveSource& waves, std::string musicFolder) {
    std::unique_ptr<SoundSystemImpl> s(new SoundSystemImpl());
    s->musicFolder_ = std::move(musicFolder);
    s->headless_ = true;
    s->Setup(rate, waves);
    return s;
}

void SoundSystemImpl::Setup(int32_t rate, const WaveSource& waves) {
    mixer_ = std::make_unique<SoundMixer>(rate);
    for (int i = 0; i < kSoundCount; ++i) {
        std::span<const uint8_t> bytes = waves ? waves(i) : std::span<const uint8_t>();
        if (bytes.empty()) continue;
        if (const Result<WaveData> w = ParseWave(bytes, SoundMixer::Items()[i].name))
            mixer_->SetWave(i, *w);
        else
            std::fprintf(stderr, "Brinewatch: sound %s\n", w.error().c_str());
    }
}

SoundSystemImpl::~SoundSystemImpl() {
    // The callback must be gone before the mixer is.
    if (device_) device_->Close();
    live_.store(nullptr);
}

void SoundSystemImpl::Play(int index) {
    if (index < 0 || index >= kSoundCount) return;
    // Apart from the mixing, the time it was asked for: where a late sound lost its time.
    if (logPlays_.load(std::memory_order_relaxed)) LogSounds(1u << index, "queued");
    mixer_->Play(index);
}

void SoundSystemImpl::SetVolume(int index, int32_t volume) {
    if (index < 0 || index >= kSoundCount) return;
    volume_[index] = std::clamp<int32_t>(volume, -10000, 0);
    mixer_->SetVolume(index, volume_[index]);
}

void SoundSystemImpl::SetPan(int index, int32_t pan) {
    if (index < 0 || index >= kSoundCount) return;
    pan_[index] = std::clamp<int32_t>(pan, -10000, 10000);
    mixer_->SetPan(index, pan_[index]);
}

int32_t SoundSystemImpl::Volume(int index) const { return index >= 0 && index < kSoundCount ? volume_[index] : 0; }
int32_t SoundSystemImpl::Pan(int index) const { return index >= 0 && index < kSoundCount ? pan_[index] : 0; }

void SoundSystemImpl::PlayMusic(const std::string& name) {
    Result<std::unique_ptr<MusicTrack>> track = MusicTrack::Load(musicFolder_ + name, mixer_->Rate());
    // A module that cannot be loaded means silence, as with none at all.
    musicName_ = track ? name : std::string();
    mixer_->SetMusic(track ? std::move(track).value() : nullptr);
}

void SoundSystemImpl::StopMusic() {
    musicName_.clear();
    mixer_->SetMusic(nullptr);
}

int32_t SoundSystemImpl::MusicOrder() { return musicName_.empty() ? -1 : mixer_->MusicOrder(); }

float PercentGain(int32_t percent) {
    const float f = float(std::clamp(percent, 0, 100)) / 100.0f;
    return f * f;
}

void SoundSystemImpl::SetGroupVolumes(int32_t musicPercent, int32_t effectsPercent) {
    if (mixer_) mixer_->SetGroupGains(PercentGain(musicPercent), PercentGain(effectsPercent));
}

void SoundSystemImpl::Render(int16_t* frames, int32_t count) {
    if (headless_) mixer_->Render(frames, count);
}

}  // namespace bw
