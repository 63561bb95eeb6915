#include "resources/SoundControl.h"

#include <algorithm>

namespace bw {
namespace {

// Units off the screen's edges would give values outside the device's ranges.
int32_t ClampPan(int64_t p) { return int32_t(std::clamp<int64_t>(p, -10000, 10000)); }
int32_t ClampVolume(int64_t v) { return int32_t(std::clamp<int64_t>(v, -10000, 0)); }

}  // namespace

void PlaySoundAt(ISoundSystem& sound, const Settings& options, int32_t x, int32_t y, int index) {
    if (!options.Sound) return;
    FollowSoundAt(sound, x, y, index);
    sound.Play(index);
}

void FollowSoundAt(ISoundSystem& sound, int32_t x, int32_t y, int index) {
    // The middle of the screen is the middle of the stereo field.
    sound.SetPan(index, ClampPan((int64_t(x) - 400) * 10));
    sound.SetVolume(index, ClampVolume(int64_t(y) - 800));
}

void SetSoundEnabled(ISoundSystem& sound, Settings& options, bool on) {
    options.Sound = on;
    for (int i = 0; i < kSoundCount; ++i) sound.SetVolume(i, on ? 0 : -10000);
}

void MusicCheck(ISoundSystem& sound, int32_t& lastOrder) {
    int32_t order = sound.MusicOrder();
    if (order >= 0) lastOrder = order;
}

}  // namespace bw
