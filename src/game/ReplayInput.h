#pragma once
// Plays a recorded game's readings back to it. Keeps count of what the game reads in each frame
// against the recording and notes the first frame where the two part. Nothing in the file is
// believed because it is there: the fields the shell writes must be ones a player could have
// set, and the clock must run as a real machine's does.
#include <cstdint>
#include <string>

#include "game/GameInput.h"
#include "resources/ReplayFile.h"

namespace bw {

// The input of a game played back from a replay: the game owns it; the replay session reads
// its progress and whether it diverged.
class ReplayInput final : public IGameInput {
public:
    // The shell draws a frame only once the platform's tick (steps of 15 or 16 ms) has moved on,
    // so two frames without a held clock between them are at least one step apart.
    static constexpr uint32_t kMinFrameStepMs = 15;
    // A longer step between two readings is a stall (a swapped-out process, a busy machine): a
    // real game has one now and then, a warped clock has them all the time. Each game may have
    // one, and one more for every kFramesPerStall frames played (a minute at 64 frames a second).
    static constexpr uint32_t kMaxStepMs = 250;
    static constexpr uint32_t kFramesPerStall = 3840;

    // replay must outlive this object and be one that DecodeReplay accepted.
    explicit ReplayInput(const Replay& replay);

    uint32_t Ticks() override;
    uint64_t PerformanceCounter() override;
    bool KeyState(std::array<uint8_t, 256>& out) override;
    MouseState Mouse() override;
    void BeginFrame(Game& game) override;
    void EndGame(Game& game) override;

    // Frames begun so far.
    uint32_t Frames() const { return frame_; }
    bool Ended() const { return ended_; }
    // The recorded tick of the frame about to be played (its first reading), for pacing.
    uint32_t NextFrameTick() const { return nextTick_; }
    bool Diverged() const { return divergedAt_ != kNone; }
    uint32_t DivergedAt() const { return divergedAt_; }
    const std::string& Divergence() const { return divergence_; }
    // Recorded checkpoints the game's state was compared with so far.
    uint32_t Checkpoints() const { return checkpoints_; }
    // Game time from the first clock reading to the last so far (the clock never goes back).
    uint32_t ElapsedMs() const { return clockTick_ - firstTick_; }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    void Diverge(const std::string& what);
    void CheckFrameUsedUp();
    void CheckClock();
    void CheckShellFields(Game& game);
    void PeekNextTick();

    const Replay& replay_;
    ReplayStreamReader reader_;
    ReplayFrame current_;
    size_t tickIndex_ = 0;
    uint32_t counterIndex_ = 0;  // in this frame
    uint32_t counterReads_ = 0;  // in the whole game
    uint32_t frame_ = 0;
    uint32_t checkpoints_ = 0;
    uint32_t lastTick_ = 0;
    uint32_t nextTick_ = 0;
    bool ended_ = false;
    bool streamEnded_ = false;
    // The clock's checks: the last reading, the frame that last read it, holds since then, stalls.
    bool clockRead_ = false;
    uint32_t clockTick_ = 0;
    uint32_t firstTick_ = 0;
    uint32_t lastReadFrame_ = 0;
    uint32_t heldSinceRead_ = 0;
    uint32_t stalls_ = 0;
    uint32_t divergedAt_ = kNone;
    std::string divergence_;
};

}  // namespace bw
