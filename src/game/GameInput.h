#pragma once
// Everything a game reads from outside its world: the tick, the counter it reseeds from, the
// key and mouse state, and the two moments a recording or a replay must see (a frame starts,
// the game hands back to the shell). Live play reads the platform; a recorder wraps the live
// input, a replay stands in for it.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/Input.h"

namespace bw {

class Game;
struct Platform;

// The one way a game reads the outside world, so that a recording holds everything needed
// to play the game again. The game owns its input.
class IGameInput {
public:
    virtual ~IGameInput() = default;
    virtual uint32_t Ticks() = 0;
    virtual uint64_t PerformanceCounter() = 0;
    // False when the keyboard could not be read; out is then left alone.
    virtual bool KeyState(std::array<uint8_t, 256>& out) = 0;
    virtual MouseState Mouse() = 0;
    // Called before the frame reads anything; the fields the shell may write (weapon, state)
    // hold what the shell left there.
    virtual void BeginFrame(Game&) {}
    // Stops the clock the game reads until the next frame begins: a pause or a question has
    // taken the screen. A replay's recorded ticks already stand still there.
    virtual void Hold() {}
    // The game has handed back to the shell: Score, Level and the frame count are final.
    virtual void EndGame(Game&) {}
};

// The counter a recorded or replayed game reads: one real reading at the start, then for each
// further reading a fresh value whose low 32 bits (all the game's reseeding uses) are mixed like
// those of a fast counter. Recording every real reading would cost bytes a frame for noise.
uint64_t DerivedCounter(uint64_t base, uint32_t index);

// A game played in a score server's session takes all its chance from the seed the server drew:
// the generator's first state and the counter base both come from it, so that a replay's header
// shows whether its game could have been chosen by the player.
uint32_t ServerSeededRng(uint64_t serverSeed);
uint64_t ServerSeededCounterBase(uint64_t serverSeed);

// A hash of the game's state, to tell where a replay left its recording. Replay format 1 hashed
// the score, the ship's place and the fleet's; from format 2 on it also takes the generator,
// every turret's angle and reload, the shells in flight, the effects and the bonuses, so that a
// divergence shows at the checkpoint after it starts rather than once it reaches the score.
uint32_t GameStateDigest(const Game& game, uint16_t formatVersion);

// The player's own input: the platform's clock, keyboard and mouse, with held time taken out of
// the clock.
class LiveGameInput final : public IGameInput {
public:
    explicit LiveGameInput(Platform& platform) : platform_(platform) {}
    // The tick count less the time the game was held.
    uint32_t Ticks() override;
    uint64_t PerformanceCounter() override;
    bool KeyState(std::array<uint8_t, 256>& out) override;
    MouseState Mouse() override;
    void BeginFrame(Game&) override;
    void Hold() override;

private:
    Platform& platform_;
    uint32_t heldMs_ = 0;             // total time held, subtracted from the tick count
    std::optional<uint32_t> heldAt_;  // the game's time when it was held, until the next frame
};

}  // namespace bw
