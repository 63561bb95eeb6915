/*
 * Mixes up to ten effects and one music track into interleaved 16-bit stereo for an audio
 * callback. The frame loop records plays, levels and a new track, and Flush pushes them into
 * commands_. Each Render starts by draining what waits through TakeCommands, then applies levels
 * with UpdateTargets and plays with StartCopy. It then mixes through MixChunk in pieces of at most
 * kChunk frames, and a peak limiter turns the result into samples. Replaced tracks travel back
 * through retired_ and are deleted on the frame-loop side, in Flush or in the destructor.
 */
#include "resources/SoundMixer.h"

#include <algorithm>
#include <cmath>

namespace bw {
namespace {

// left_, right_ and musicBuffer_ are sized by this, so Render never hands MixChunk more frames
// than it.
constexpr int32_t kChunk = 256;           // frames mixed at once; also the length of a gain ramp
constexpr float kEffectsGain = 0.9f;
constexpr float kMusicGain = 0.55f;
constexpr float kLimiterThreshold = 0.92f;
// At 48000 Hz this is 2 ms.
constexpr int32_t kRestartFade = 96;  // frames over which a restarted copy's old sound fades out

}  // namespace

const std::array<SoundMixer::ItemSpec, SoundMixer::kItems>& SoundMixer::Items() {
    static const std::array<ItemSpec, kItems> items = {{
        {"CheckMenu", 0, false}, {"Win", 1, false}, {"Loose", 0, false}, {"Shot", 2, false}, {"Snarad", 0, false},
        {"Bomba", 0, false}, {"Expl", 0, false}, {"Vert", 1, true}, {"Hit", 0, false}, {"Bonus", 0, false},
    }};
    return items;
}

// Amplitude is 10^(hundredths / 2000): -2000 gives 0.1, and -600 gives about 0.5.
float SoundMixer::DbGain(int32_t hundredths) {
    if (hundredths <= -10000) return 0.0f;
    if (hundredths >= 0) return 1.0f;
    return float(std::pow(10.0, hundredths / 2000.0));
}

// limiterRelease_ is a one-pole coefficient with an 80 ms time constant; at 48000 Hz it is 1 -
// exp(-1 / 3840), about 0.00026 per frame.
SoundMixer::SoundMixer(int32_t outputRate)
    : rate_(outputRate > 0 ? outputRate : 48000),
      musicBuffer_(size_t(kChunk) * 2),
      left_(kChunk),
      right_(kChunk),
      limiterRelease_(float(1.0 - std::exp(-1.0 / (0.08 * rate_)))) {}

SoundMixer::~SoundMixer() {
    // No callback runs any more: whatever either ring still holds is ours to free.
    Flush();
    // Only a Music command owns something, its track; Play and Level commands carry plain values.
    for (const Command* c = commands_.Peek(); c; c = commands_.Peek()) {
        if (c->kind == Command::Kind::Music) delete c->music;
        commands_.Drop();
    }
}

void SoundMixer::SetWave(int index, const WaveData& wave) {
    if (index < 0 || index >= kItems) return;
    Item& it = items_[index];
    it.samples.resize(wave.samples.size());
    // Unsigned 8-bit samples: 128 becomes 0, 0 becomes -1, and 255 becomes about 0.992.
    for (size_t i = 0; i < wave.samples.size(); ++i) it.samples[i] = (float(wave.samples[i]) - 128.0f) / 128.0f;
    // Rounded 32.32 ratio: a 22050 Hz wave at 44100 Hz gives (22050 * 2^32 + 22050) / 44100 =
    // 2^31, half a source sample per frame.
    it.step = wave.rate > 0 ? ((uint64_t(wave.rate) << 32) + uint64_t(rate_) / 2) / uint64_t(rate_) : 0;
    // Copies of the old samples stop, since their positions belong to them.
    for (Voice& v : voices_)
        if (v.item == index) v.item = -1;
}

void SoundMixer::Play(int index) {
    if (index < 0 || index >= kItems) return;
    // Flushing first keeps earlier levels and tracks ahead of this play in the ring.
    Flush();
    if (!commands_.Push({Command::Kind::Play, int8_t(index), volume_[index], pan_[index], nullptr})) ++droppedPlays_;
}

void SoundMixer::SetVolume(int index, int32_t volume) {
    if (index < 0 || index >= kItems) return;
    volume_[index] = std::clamp<int32_t>(volume, -10000, 0);
    // One bit per item, so several changes made while the ring is full go out as a single Level
    // command carrying the latest values.
    levelUnsent_ |= 1u << index;
    Flush();
}

void SoundMixer::SetPan(int index, int32_t pan) {
    if (index < 0 || index >= kItems) return;
    pan_[index] = std::clamp<int32_t>(pan, -10000, 10000);
    levelUnsent_ |= 1u << index;
    Flush();
}

void SoundMixer::SetMusic(std::unique_ptr<MusicTrack> track) {
    // A track still waiting for room is never heard: this one replaces it.
    unsentMusic_ = std::move(track);
    musicUnsent_ = true;
    Flush();
    musicOrder_.store(0, std::memory_order_relaxed);
}

void SoundMixer::Flush() {
    MusicTrack* old = nullptr;
    while (retired_.Pop(old)) delete old;
    for (int i = 0; i < kItems && levelUnsent_ != 0; ++i) {
        if (!(levelUnsent_ & (1u << i))) continue;
        // A full ring stops the sending: the remaining bits stay set, and the track is not tried
        // either, so it never overtakes a waiting level.
        if (!commands_.Push({Command::Kind::Level, int8_t(i), volume_[i], pan_[i], nullptr})) return;
        levelUnsent_ &= ~(1u << i);
    }
    if (musicUnsent_ && commands_.Push({Command::Kind::Music, 0, 0, 0, unsentMusic_.get()})) {
        (void)unsentMusic_.release();  // the callback's from here on
        musicUnsent_ = false;
    }
}

void SoundMixer::TakeCommands(std::array<int32_t, kItems>& volume, std::array<int32_t, kItems>& pan,
                              std::array<bool, kItems>& dirty, int& playCount) {
    // Only what waits now: a frame loop pushing on meanwhile must not keep the block from starting.
    for (size_t n = commands_.Count(); n > 0; --n) {
        const Command& c = *commands_.Peek();
        switch (c.kind) {
            case Command::Kind::Play:
                // A block takes at most kCommandSlots commands, which keeps playCount within
                // plays_.
                plays_[size_t(playCount++)] = {c.index, c.volume, c.pan};
                break;
            case Command::Kind::Level:
                // A later Level for the same item in this block overwrites an earlier one, while
                // each play keeps its own level.
                volume[size_t(c.index)] = c.volume;
                pan[size_t(c.index)] = c.pan;
                dirty[size_t(c.index)] = true;
                break;
            case Command::Kind::Music:
                // The old track goes back to be freed by the frame loop; without room it waits.
                if (music_ && !retired_.Push(music_.get())) return;
                (void)music_.release();
                music_.reset(c.music);
                break;
        }
        commands_.Drop();
    }
}

SoundMixer::Gains SoundMixer::LevelGains(int32_t volume, int32_t pan) {
    const float g = DbGain(volume);
    // Like a wave-sound device: pan attenuates only the far channel.
    return {g * (pan > 0 ? DbGain(-pan) : 1.0f), g * (pan < 0 ? DbGain(pan) : 1.0f)};
}

void SoundMixer::UpdateTargets(int index, int32_t volume, int32_t pan) {
    // An explosion must not jump across the field when the next one plays elsewhere; the rotor
    // follows its unit, and the sound switch (into silence and out of it) reaches every copy.
    Item& it = items_[index];
    // True when the level goes into silence or comes out of it.
    const bool switched = volume <= -10000 || it.silent;
    it.silent = volume <= -10000;
    if (!Items()[index].followsLevel && !switched) return;
    const Gains g = LevelGains(volume, pan);
    for (Voice& v : voices_)
        if (v.item == index) v.target = g;
}

void SoundMixer::StartCopy(const PlayRequest& play) {
    const int index = play.index;
    if (items_[index].samples.empty()) return;
    // Shot has maxCopies 2, so its limit is 2; an item with 0 gets kUnlimitedCopies.
    int limit = Items()[index].maxCopies > 0 ? Items()[index].maxCopies : kUnlimitedCopies;
    int copies = 0;
    Voice* oldestOwn = nullptr;
    Voice* oldestAny = nullptr;
    Voice* freeVoice = nullptr;
    for (Voice& v : voices_) {
        if (v.item < 0) {
            if (!freeVoice) freeVoice = &v;
            continue;
        }
        // Fading tails are neither counted nor chosen for reuse.
        if (v.fade > 0) continue;
        if (!oldestAny || v.serial < oldestAny->serial) oldestAny = &v;
        if (v.item == index) {
            ++copies;
            if (!oldestOwn || v.serial < oldestOwn->serial) oldestOwn = &v;
        }
    }
    // At the limit the item's oldest copy restarts, so a third Shot replaces the older of two.
    // Otherwise a free voice is used, and failing that the oldest copy of any item.
    Voice* v = copies >= limit ? oldestOwn : (freeVoice ? freeVoice : oldestAny);
    // The limit is at least 1, so this is reached only when no voice is free and every voice is
    // fading.
    if (!v) v = &voices_[0];  // every voice is a fading tail
    if (v->item >= 0) {
        // Cutting a sound off mid-wave clicks: let the old sound fade out in a spare voice.
        Voice* tail = v == freeVoice ? nullptr : freeVoice;
        if (tail) {
            *tail = *v;
            tail->fade = kRestartFade;
        }
    }
    v->item = index;
    v->pos = 0;
    v->serial = nextSerial_++;
    v->fade = 0;
    // A new copy starts at its own level with no ramp.
    v->current = v->target = LevelGains(play.volume, play.pan);
}

void SoundMixer::SetGroupGains(float music, float effects) {
    musicGroupGain_.store(std::clamp(music, 0.0f, 1.0f), std::memory_order_relaxed);
    effectsGroupGain_.store(std::clamp(effects, 0.0f, 1.0f), std::memory_order_relaxed);
}

void SoundMixer::MixChunk(float* left, float* right, int32_t count) {
    std::fill(left, left + count, 0.0f);
    std::fill(right, right + count, 0.0f);
    const float effectsGain = kEffectsGain * effectsGroupGain_.load(std::memory_order_relaxed);

    if (music_) {
        music_->Render(musicBuffer_.data(), count);
        // Brings 16-bit music samples to ±1 before the gains.
        const float scale = kMusicGain * musicGroupGain_.load(std::memory_order_relaxed) / 32768.0f;
        for (int32_t i = 0; i < count; ++i) {
            left[i] += musicBuffer_[2 * i] * scale;
            right[i] += musicBuffer_[2 * i + 1] * scale;
        }
        musicOrder_.store(music_->Order(), std::memory_order_relaxed);
    }

    const float invCount = 1.0f / float(count);
    for (Voice& v : voices_) {
        if (v.item < 0) continue;
        const Item& it = items_[v.item];
        const float* s = it.samples.data();
        const int64_t n = int64_t(it.samples.size());
        // Reads outside the wave return 0, so both ends interpolate towards silence.
        auto at = [&](int64_t i) { return i >= 0 && i < n ? s[i] : 0.0f; };
        // The gains ramp linearly from current to target over this chunk, so target is already the
        // state for the next chunk.
        const float dL = (v.target.left - v.current.left) * invCount, dR = (v.target.right - v.current.right) * invCount;
        float gL = v.current.left * effectsGain, gR = v.current.right * effectsGain;
        v.current = v.target;
        for (int32_t i = 0; i < count; ++i) {
            int64_t k = int64_t(v.pos >> 32);
            if (k >= n) {
                v.item = -1;
                break;
            }
            // Four-point cubic Hermite between k and k+1.
            float t = float(uint32_t(v.pos)) * (1.0f / 4294967296.0f);
            float xm1 = at(k - 1), x0 = s[k], x1 = at(k + 1), x2 = at(k + 2);
            float c1 = 0.5f * (x1 - xm1);
            float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
            float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
            float y = ((c3 * t + c2) * t + c1) * t + x0;
            if (v.fade > 0) {
                // A tail that starts at fade 96 plays its first frame at full level and its last
                // at 1/96.
                y *= float(v.fade) / kRestartFade;
                if (--v.fade == 0) {
                    v.item = -1;
                    break;
                }
            }
            left[i] += y * gL;
            right[i] += y * gR;
            gL += dL * effectsGain;
            gR += dR * effectsGain;
            v.pos += it.step;
        }
    }
}

uint32_t SoundMixer::Render(int16_t* frames, int32_t count) {
    std::array<int32_t, kItems> volume{}, pan{};
    std::array<bool, kItems> dirty{};
    int playCount = 0;
    TakeCommands(volume, pan, dirty, playCount);
    // Levels first, then the plays, each of which carries the level of its own moment.
    for (int i = 0; i < kItems; ++i)
        if (dirty[i]) UpdateTargets(i, volume[i], pan[i]);
    uint32_t started = 0;
    for (int i = 0; i < playCount; ++i) {
        StartCopy(plays_[size_t(i)]);
        started |= 1u << plays_[size_t(i)].index;
    }

    while (count > 0) {
        int32_t n = std::min(count, kChunk);
        MixChunk(left_.data(), right_.data(), n);
        // Peak limiter: instant attack, slow release, so loud moments duck smoothly instead of
        // clipping; below the threshold the signal passes untouched.
        for (int32_t i = 0; i < n; ++i) {
            float peak = std::max(std::fabs(left_[i]), std::fabs(right_[i]));
            // A peak of 1.84 needs a gain of 0.5.
            float need = peak > kLimiterThreshold ? kLimiterThreshold / peak : 1.0f;
            // A louder peak lowers the gain at once, and a quieter one lets it rise slowly, by
            // limiterRelease_ of the gap per frame.
            if (need < limiterGain_)
                limiterGain_ = need;
            else
                limiterGain_ += (need - limiterGain_) * limiterRelease_;
            float l = std::clamp(left_[i] * limiterGain_, -1.0f, 1.0f);
            float r = std::clamp(right_[i] * limiterGain_, -1.0f, 1.0f);
            // Rounded to the nearest sample after clamping, so the conversion cannot overflow
            // int16.
            frames[2 * i] = int16_t(std::lrint(l * 32767.0f));
            frames[2 * i + 1] = int16_t(std::lrint(r * 32767.0f));
        }
        frames += 2 * n;
        count -= n;
    }
    return started;
}

std::vector<int64_t> SoundMixer::CopyPositions(int index) const {
    std::vector<const Voice*> own;
    for (const Voice& v : voices_)
        if (v.item == index && v.fade == 0) own.push_back(&v);
    std::sort(own.begin(), own.end(), [](const Voice* a, const Voice* b) { return a->serial < b->serial; });
    std::vector<int64_t> out;
    // The whole-sample part of the 32.32 position.
    for (const Voice* v : own) out.push_back(int64_t(v->pos >> 32));
    return out;
}

}  // namespace bw
