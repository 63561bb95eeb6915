#pragma once
// Our own software mixer: the named effect list (copy limits, volume and pan per item in the units
// of the old wave-sound device) plus one music track, rendered to interleaved 16-bit stereo.
//
// Threads: Play/SetVolume/SetPan/SetMusic are called by the frame loop; Render by the audio
// callback. The frame loop's requests reach the callback through a command ring and replaced
// tracks come back through another, so the callback takes no lock, allocates nothing and frees
// nothing, and the frame loop can never hold it up.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/CommandRing.h"
#include "resources/SoundMusic.h"
#include "resources/WaveFile.h"

namespace bw {

// Owned by SoundSystemImpl. The frame loop asks and the audio callback renders at the same time;
// the two meet only in the rings commands_ and retired_.
class SoundMixer {
public:
    static constexpr int kItems = 10;
    static constexpr int kVoices = 64;           // copies of all items together
    static constexpr int kUnlimitedCopies = 16;  // what "no limit" means per item
    // Requests that may wait for the next block; a frame asks for a handful.
    static constexpr size_t kCommandSlots = 256;
    static_assert(kItems <= 32, "Render reports started items as bits of a 32-bit mask");

    // How one effect of the named list plays: its name, how many copies at once, and whether
    // copies already sounding follow its level.
    struct ItemSpec {
        const char* name;
        int32_t maxCopies;  // 0: no limit
        // Sounding copies take later level changes (the rotor follows its unit). Other items'
        // copies keep the level of their own play, except that a change into silence or out
        // of it (the sound switch) reaches them all.
        bool followsLevel;
    };
    // The named list, by index.
    static const std::array<ItemSpec, kItems>& Items();

    explicit SoundMixer(int32_t outputRate);
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    int32_t Rate() const { return rate_; }

    // Replaces an item's samples. Not while another thread renders: set the waves up first.
    void SetWave(int index, const WaveData& wave);

    // Frame-loop side. Out-of-range indices are ignored; volume and pan are clamped to their ranges.
    // A play starts a copy at the item's volume and pan as set at that moment; it is dropped only
    // when kCommandSlots requests already wait for the next block (counted by DroppedPlays). A
    // level or a track that finds no room is kept and sent with the next request.
    void Play(int index);
    void SetVolume(int index, int32_t volume);  // hundredths of dB, 0 to -10000
    void SetPan(int index, int32_t pan);        // -10000 (left) to 10000 (right)
    // The player's volumes, 0 (silent) to 1 (full), over the music and over every effect; the
    // next block takes them.
    void SetGroupGains(float music, float effects);
    // Replaces the music (nullptr: none). Old tracks are freed here, never in the callback.
    void SetMusic(std::unique_ptr<MusicTrack> track);
    // Plays that found the command ring full since the mixer was made.
    uint64_t DroppedPlays() const { return droppedPlays_; }
    // Order position of the playing track as of the last rendered block.
    int32_t MusicOrder() const { return musicOrder_.load(std::memory_order_relaxed); }

    // Callback side: mixes count frames of interleaved signed 16-bit stereo. Plays asked for
    // since the last block start at its first frame; returns them as a mask, bit i for item i.
    uint32_t Render(int16_t* frames, int32_t count);

    // For tests, from the rendering thread: the copies of an item that are playing, oldest first,
    // each as its position in source samples.
    std::vector<int64_t> CopyPositions(int index) const;

    // Gain of the level in hundredths of dB; exactly 0 at -10000.
    static float DbGain(int32_t hundredths);

private:
    // The left and right multipliers of a volume and a pan.
    struct Gains {
        float left = 1, right = 1;
    };
    // One sounding copy of an item; rendering side only.
    struct Voice {
        int item = -1;            // -1: free
        uint64_t pos = 0;         // 32.32 fixed point, in source samples
        uint64_t serial = 0;      // start order, for restarting the oldest
        int32_t fade = 0;         // > 0: the tail of a restarted copy, fading out over these frames
        Gains current, target;    // ramps from current to target over one chunk
    };
    // One effect's samples, resampled on the fly to the output rate; rendering side only.
    struct Item {
        std::vector<float> samples;
        uint64_t step = 0;        // 32.32 source samples per output frame
        bool silent = false;      // its volume was last set to silence
    };
    // A play from the frame loop, with the level the item had at that moment.
    struct PlayRequest {
        int index = 0;
        int32_t volume = 0, pan = 0;
    };
    // One request of the frame loop: a play or a new level (index, volume, pan), or a new track
    // (music, owned by the ring's reader from the push on; null for none).
    struct Command {
        enum class Kind : uint8_t { Play, Level, Music };
        Kind kind = Kind::Play;
        int8_t index = 0;
        int32_t volume = 0, pan = 0;
        MusicTrack* music = nullptr;
    };

    static Gains LevelGains(int32_t volume, int32_t pan);
    void StartCopy(const PlayRequest& play);
    void UpdateTargets(int index, int32_t volume, int32_t pan);
    void MixChunk(float* left, float* right, int32_t count);
    // Frame-loop side: frees the tracks the callback let go, then sends what waits for room.
    void Flush();
    // Callback side: takes the requests waiting at the block's start.
    void TakeCommands(std::array<int32_t, kItems>& volume, std::array<int32_t, kItems>& pan,
                      std::array<bool, kItems>& dirty, int& playCount);

    const int32_t rate_;
    std::array<Item, kItems> items_;
    std::array<Voice, kVoices> voices_;
    uint64_t nextSerial_ = 1;
    std::unique_ptr<MusicTrack> music_;   // owned by the rendering side
    std::vector<int16_t> musicBuffer_;
    std::vector<float> left_, right_;
    std::atomic<float> musicGroupGain_{1}, effectsGroupGain_{1};
    float limiterGain_ = 1;
    float limiterRelease_;
    std::atomic<int32_t> musicOrder_{0};
    std::array<PlayRequest, kCommandSlots> plays_{};  // callback side: this block's plays

    CommandRing<Command, kCommandSlots> commands_;
    // As many as commands_, and emptied before each push of a track, so it never fills.
    CommandRing<MusicTrack*, kCommandSlots> retired_;

    // Frame-loop side only.
    std::array<int32_t, kItems> volume_{}, pan_{};
    uint32_t levelUnsent_ = 0;              // bit i: item i's level still to send
    bool musicUnsent_ = false;
    std::unique_ptr<MusicTrack> unsentMusic_;  // the track still to send, when musicUnsent_
    uint64_t droppedPlays_ = 0;
};

}  // namespace bw
