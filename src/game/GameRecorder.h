#pragma once
// Records a game while it is played: wraps the live input, passes every reading through and
// writes it down frame by frame; at the hand-back the finished replay goes to a sink.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/GameInput.h"
#include "resources/ReplayFile.h"

namespace bw {

// The input of every game the player starts: the game owns it, it owns the live input it
// wraps, and the sink (the shell's ReplayKeeper) gets the replay once, at the hand-back.
class GameRecorder final : public IGameInput {
public:
    // header: game version, pack hash, start time, player name and the server's seed (0 for none);
    // the rest is filled in here. With a server seed, rngSeed must be ServerSeededRng of it.
    using Sink = std::function<void(const ReplayHeader& header, std::vector<uint8_t> file)>;
    // A state checkpoint every this many frames: about 5 bytes each.
    static constexpr uint32_t kCheckpointFrames = 32;

    GameRecorder(std::unique_ptr<IGameInput> live, ReplayHeader header, uint32_t rngSeed, Sink sink);

    uint32_t Ticks() override;
    uint64_t PerformanceCounter() override;
    bool KeyState(std::array<uint8_t, 256>& out) override;
    MouseState Mouse() override;
    void BeginFrame(Game& game) override;
    void EndGame(Game& game) override;
    void Hold() override;

    uint32_t Frames() const { return frames_; }
    bool Finished() const { return finished_; }

private:
    std::unique_ptr<IGameInput> live_;
    ReplayHeader header_;
    Sink sink_;
    ReplayStreamWriter writer_;
    ReplayFrame current_;
    uint32_t counterReads_ = 0;
    uint32_t frames_ = 0;
    bool finished_ = false;
    bool held_ = false;  // since the last frame began
};

}  // namespace bw
