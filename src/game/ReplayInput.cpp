#include "game/ReplayInput.h"

#include <algorithm>

#include "game/Game.h"

namespace bw {

ReplayInput::ReplayInput(const Replay& replay) : replay_(replay), reader_(replay.stream) {
    // The creation record: what the game reads while it is being made.
    if (!reader_.Next(current_)) streamEnded_ = true;
    else CheckClock();
    PeekNextTick();
}

void ReplayInput::PeekNextTick() {
    // The next record's first reading, without consuming it.
    ReplayStreamReader ahead = reader_;
    ReplayFrame next = current_;
    nextTick_ = !ahead.AtEnd() && ahead.Next(next) && !next.ticks.empty() ? next.ticks.front() : lastTick_;
}

void ReplayInput::Diverge(const std::string& what) {
    if (Diverged()) return;
    divergedAt_ = frame_;
    divergence_ = what;
}

uint32_t ReplayInput::Ticks() {
    if (tickIndex_ < current_.ticks.size()) {
        lastTick_ = current_.ticks[tickIndex_++];
        return lastTick_;
    }
    ++tickIndex_;
    Diverge("the game read the clock more often than recorded");
    return lastTick_;
}

uint64_t ReplayInput::PerformanceCounter() {
    if (counterIndex_++ >= current_.counterReads) Diverge("the game read the counter more often than recorded");
    return DerivedCounter(replay_.header.counterBase, counterReads_++);
}

bool ReplayInput::KeyState(std::array<uint8_t, 256>& out) {
    if (!current_.keysRead) return false;
    out = current_.keys;
    return true;
}

MouseState ReplayInput::Mouse() { return current_.mouse; }

void ReplayInput::CheckFrameUsedUp() {
    if (tickIndex_ < current_.ticks.size()) Diverge("the game read the clock less often than recorded");
    else if (counterIndex_ < current_.counterReads) Diverge("the game read the counter less often than recorded");
}

void ReplayInput::BeginFrame(Game& game) {
    CheckFrameUsedUp();
    ++frame_;
    tickIndex_ = 0;
    counterIndex_ = 0;
    if (streamEnded_ || reader_.AtEnd() || !reader_.Next(current_)) {
        streamEnded_ = true;
        current_.ticks.clear();
        current_.counterReads = 0;
        current_.hasCheckpoint = false;
        Diverge("the game went on past the end of the recording");
        PeekNextTick();
        return;
    }
    PeekNextTick();
    CheckClock();
    CheckShellFields(game);
    if (!current_.hasCheckpoint) return;
    ++checkpoints_;
    if (GameStateDigest(game, replay_.header.formatVersion) != current_.checkpoint) {
        Diverge("the game's state differs from the recording (score " + std::to_string(game.Score) + ", recorded " +
                std::to_string(current_.checkpointScore) + ")");
    }
}

void ReplayInput::CheckClock() {
    const ReplayFrame& f = current_;
    if (f.held) ++heldSinceRead_;
    // Version 1 files do not mark held frames, so only the upper bound applies to them.
    const bool stepsMarked = replay_.header.formatVersion >= 2;
    for (size_t i = 0; i < f.ticks.size(); ++i) {
        const uint32_t t = f.ticks[i];
        if (clockRead_) {
            // The tick wraps after 49 days; a step is the difference modulo 2^32.
            const auto step = static_cast<int32_t>(t - clockTick_);
            if (step < 0) {
                Diverge("the clock went back " + std::to_string(-int64_t(step)) + " ms");
                return;
            }
            if (uint32_t(step) > kMaxStepMs && ++stalls_ > 1 + frame_ / kFramesPerStall) {
                Diverge("the clock jumped " + std::to_string(step) + " ms, stall " + std::to_string(stalls_) +
                        " in " + std::to_string(frame_) + " frames");
                return;
            }
            // The creation record is read between frames, so the first frame's step has no floor.
            if (i == 0 && stepsMarked && lastReadFrame_ >= 1) {
                const uint32_t frames = frame_ - lastReadFrame_;
                const uint32_t least = kMinFrameStepMs * (frames - std::min(frames, heldSinceRead_));
                if (uint32_t(step) < least) {
                    Diverge("the clock moved " + std::to_string(step) + " ms in " + std::to_string(frames) +
                            " frames, less than a real one");
                    return;
                }
            }
        }
        if (!clockRead_) firstTick_ = t;
        clockRead_ = true;
        clockTick_ = t;
    }
    if (!f.ticks.empty()) {
        lastReadFrame_ = frame_;
        heldSinceRead_ = 0;
    }
}

void ReplayInput::CheckShellFields(Game& game) {
    // Between frames the shell writes two fields, and only as a player can: the weapon (Space or
    // the wheel, during play, to the light gun or one with shells left) and the state (giving up
    // during play ends the game). A recording that claims anything else has left the game.
    const uint8_t weapon = current_.weapon;
    if (weapon != game.Weapon) {
        if (game.State != gsPlay || weapon >= kWeapons || (weapon != wpLight && game.Ammo[weapon] < 1)) {
            Diverge("the recording selects weapon " + std::to_string(weapon) + ", which the player could not");
            return;
        }
        game.Weapon = weapon;
    }
    if (current_.state != game.State) {
        if (current_.state != gsGameOver || game.State != gsPlay) {
            Diverge("the recording puts the game in state " + std::to_string(current_.state) + ", the game is in " +
                    std::to_string(game.State));
            return;
        }
        game.State = gsGameOver;
    }
}

void ReplayInput::EndGame(Game&) {
    CheckFrameUsedUp();
    ended_ = true;
    if (!reader_.AtEnd()) Diverge("the game ended before the recording did");
}

}  // namespace bw
