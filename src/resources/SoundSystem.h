#pragma once
// Sound effects by index and music by module name, as the shell and the game ask for them.
#include <cstdint>
#include <string>
#include <vector>

namespace bw {

enum SoundIndex : int {
    sndMenuClick = 0,
    sndFanfare = 1,
    sndGameLost = 2,
    sndLightGun = 3,
    sndHeavyGun = 4,
    sndBomb = 5,
    sndExplosion = 6,
    sndRotor = 7,
    sndHit = 8,
    sndBonus = 9,
};
constexpr int kSoundCount = 10;

// Sound as the shell and the game ask for it, so that tests and headless runs can stand in a
// recorder for the real mixer. Called from the frame loop only.
class ISoundSystem {
public:
    virtual ~ISoundSystem() = default;
    virtual void Play(int index) = 0;
    // Volume in hundredths of a decibel, 0 (full) to -10000 (silent); pan -10000 (left) to 10000.
    virtual void SetVolume(int index, int32_t volume) = 0;
    virtual void SetPan(int index, int32_t pan) = 0;
    virtual int32_t Volume(int index) const = 0;
    virtual int32_t Pan(int index) const = 0;
    // Loads "sound/<name>" and plays it, replacing the current module; silence when it cannot load.
    virtual void PlayMusic(const std::string& name) = 0;
    virtual void StopMusic() = 0;
    // Current order position of the playing module; -1 when none is loaded.
    virtual int32_t MusicOrder() = 0;
    // The player's volumes in per cent (0 to 100): over all the music and over every effect.
    virtual void SetGroupVolumes(int32_t musicPercent, int32_t effectsPercent) = 0;
};

// A volume in per cent as a gain: squared, so that each step sounds about as large as the last
// (the ear hears loudness roughly by the logarithm of power).
float PercentGain(int32_t percent);

// Remembers every call; volumes and pans behave as on a real list. Used headless and in tests.
class RecordingSoundSystem : public ISoundSystem {
public:
    // One recorded call, with the item's level at the time of a play.
    struct Call {
        enum Kind { Play, Music, Stop } kind;
        int index = -1;
        std::string name;
        int32_t volume = 0, pan = 0;
    };
    void Play(int index) override { calls.push_back({Call::Play, index, {}, volume_[index], pan_[index]}); }
    void SetVolume(int index, int32_t v) override { volume_[index] = v; }
    void SetPan(int index, int32_t p) override { pan_[index] = p; }
    int32_t Volume(int index) const override { return volume_[index]; }
    int32_t Pan(int index) const override { return pan_[index]; }
    void PlayMusic(const std::string& name) override { calls.push_back({Call::Music, -1, name, 0, 0}); music_ = name; }
    void StopMusic() override { calls.push_back({Call::Stop, -1, {}, 0, 0}); music_.clear(); }
    int32_t MusicOrder() override { return music_.empty() ? -1 : 0; }
    const std::string& CurrentMusic() const { return music_; }
    void SetGroupVolumes(int32_t music, int32_t effects) override {
        musicPercent = music;
        effectsPercent = effects;
    }
    std::vector<Call> calls;
    int32_t musicPercent = 100, effectsPercent = 100;

private:
    int32_t volume_[kSoundCount] = {};
    int32_t pan_[kSoundCount] = {};
    std::string music_;
};

}  // namespace bw
