#include "game/ReplayInput.h"

#include "game/Game.h"

namespace bw {

ReplayInput::ReplayInput(const Replay& replay) : replay_(replay), reader_(replay.stream) {
    // The creation record: what the game reads while it is being made.
    if (!reader_.Next(current_)) streamEnded_ = true;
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
    game.Weapon = current_.weapon;
    game.State = current_.state;
    if (!current_.hasCheckpoint) return;
    ++checkpoints_;
    if (GameStateDigest(game) != current_.checkpoint) {
        Diverge("the game's state differs from the recording (score " + std::to_string(game.Score) + ", recorded " +
                std::to_string(current_.checkpointScore) + ")");
    }
}

void ReplayInput::EndGame(Game&) {
    CheckFrameUsedUp();
    ended_ = true;
    if (!reader_.AtEnd()) Diverge("the game ended before the recording did");
}

}  // namespace bw
