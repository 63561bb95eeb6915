#pragma once
// The game's sound: the effect list and the music mixed by SoundMixer and played by an audio
// device. Without a device it runs silently (one line on stderr says why), and in headless mode
// the mix is rendered on demand instead, for tests and tools.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/AudioDevice.h"
#include "resources/SoundMixer.h"
#include "resources/SoundSystem.h"

namespace bw {

// The real sound system, owned by main (or a test) alongside the audio device it plays through,
// which must outlive it. The device's callback mixes from its own thread once set up.
class SoundSystemImpl final : public ISoundSystem {
public:
    // The RIFF bytes of wave index 0 to 9; an empty span leaves that item silent.
    using WaveSource = std::function<std::span<const uint8_t>(int index)>;
    static constexpr int32_t kWantedRate = 48000;

    // Opens device; musicFolder is prefixed to the names given to PlayMusic.
    SoundSystemImpl(IAudioDevice& device, const WaveSource& waves, std::string musicFolder = "sound/");
    // No device: the caller renders the mix with Render.
    static std::unique_ptr<SoundSystemImpl> Headless(int32_t rate, const WaveSource& waves,
                                                     std::string musicFolder = "sound/");
    ~SoundSystemImpl() override;

    void Play(int index) override;
    void SetVolume(int index, int32_t volume) override;
    void SetPan(int index, int32_t pan) override;
    int32_t Volume(int index) const override;
    int32_t Pan(int index) const override;
    void PlayMusic(const std::string& name) override;
    void StopMusic() override;
    int32_t MusicOrder() override;
    void SetGroupVolumes(int32_t musicPercent, int32_t effectsPercent) override;

    // Name of the module playing, empty when none.
    const std::string& CurrentMusic() const { return musicName_; }
    // True when a device plays the mix.
    bool HasDevice() const { return device_ != nullptr; }
    // Headless mode only: mixes count frames of interleaved 16-bit stereo at Rate().
    void Render(int16_t* frames, int32_t count);
    int32_t Rate() const { return mixer_ ? mixer_->Rate() : 0; }
    SoundMixer& Mixer() { return *mixer_; }
    // While on, the device's thread writes a line to standard error as it hands on the first
    // block of each effect played ("timing: sound 3 mixed  monotonic 812.345678"), for timing
    // key-to-sound latency against the same clock; the game thread likewise as it asks for one
    // ("timing: sound 3 queued  ...").
    void LogMixedPlays(bool on) { logPlays_.store(on, std::memory_order_relaxed); }

private:
    SoundSystemImpl() = default;
    void Setup(int32_t rate, const WaveSource& waves);

    IAudioDevice* device_ = nullptr;
    bool headless_ = false;
    std::unique_ptr<SoundMixer> mixer_;
    std::atomic<SoundMixer*> live_{nullptr};  // what the device callback mixes, once ready
    std::atomic<bool> logPlays_{false};
    std::string musicFolder_;
    std::string musicName_;
    int32_t volume_[kSoundCount] = {};
    int32_t pan_[kSoundCount] = {};
};

}  // namespace bw
