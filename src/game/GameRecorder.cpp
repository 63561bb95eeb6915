/*
 * Sits between the game and its live input, passing each reading through and, until EndGame,
 * storing it in the frame being built. BeginFrame writes that frame to the stream and starts the
 * next. EndGame writes the last frame, completes the header and hands the encoded file to the sink
 * once.
 */
#include "game/GameRecorder.h"

#include <utility>

#include "game/Game.h"

namespace bw {

GameRecorder::GameRecorder(std::unique_ptr<IGameInput> live, ReplayHeader header, uint32_t rngSeed, Sink sink)
    : live_(std::move(live)), header_(std::move(header)), sink_(std::move(sink)) {
    header_.rngSeed = rngSeed;
    // The platform's counter is read at most once, here; every later counter value is derived from
    // this base.
    header_.counterBase =
        header_.serverSeed ? ServerSeededCounterBase(header_.serverSeed) : live_->PerformanceCounter();
}

uint32_t GameRecorder::Ticks() {
    const uint32_t t = live_->Ticks();
    if (!finished_) current_.ticks.push_back(t);
    return t;
}

uint64_t GameRecorder::PerformanceCounter() {
    if (!finished_) ++current_.counterReads;
    return DerivedCounter(header_.counterBase, counterReads_++);
}

bool GameRecorder::KeyState(std::array<uint8_t, 256>& out) {
    const bool ok = live_->KeyState(out);
    current_.keysRead = ok;
    // On a failed read, the keys carried over from the previous frame stay, just as the game's own
    // copy stays untouched.
    if (ok) current_.keys = out;
    return ok;
}

MouseState GameRecorder::Mouse() {
    const MouseState m = live_->Mouse();
    current_.mouse = m;
    return m;
}

void GameRecorder::Hold() {
    live_->Hold();
    held_ = true;
}

void GameRecorder::BeginFrame(Game& game) {
    live_->BeginFrame(game);  // a held clock resumes before the frame's first reading
    if (finished_) return;
    writer_.Add(current_);
    ++frames_;
    const std::array<uint8_t, 256> keys = current_.keys;
    current_ = ReplayFrame{};
    current_.keys = keys;
    current_.held = std::exchange(held_, false);
    current_.weapon = game.Weapon;
    current_.state = game.State;
    // Checkpoints fall at frames 32, 64 and so on, and are taken before the new frame reads
    // anything.
    if (frames_ % kCheckpointFrames == 0) {
        current_.hasCheckpoint = true;
        current_.checkpoint = GameStateDigest(game, kReplayFormatVersion);
        current_.checkpointScore = game.Score;
    }
}

void GameRecorder::EndGame(Game& game) {
    if (finished_) return;
    finished_ = true;
    writer_.Add(current_);
    header_.finalScore = game.Score;
    header_.level = game.Level;
    header_.frameCount = frames_;
    if (sink_) sink_(header_, EncodeReplay(header_, writer_.Bytes()));
}

}  // namespace bw
