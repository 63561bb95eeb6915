#pragma once
// Checking a replay: the recorded game runs again on its recorded readings, each frame drawn as
// the game screen draws it, and its end is compared with the recording's. The headless check,
// the replay window and the score server's verifier all run this one re-run.
#include <cstdint>
#include <memory>
#include <string>

#include "draw/Controls.h"
#include "draw/ShadowText.h"
#include "draw/Surface.h"
#include "game/GameServices.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "resources/Options.h"
#include "resources/Random.h"
#include "resources/ReplayFile.h"
#include "resources/SoundSystem.h"
#include "resources/SurfaceStore.h"

namespace bw {

class Game;
class ReplayInput;

// Folds a drawn 800 x 600 frame into a running hash (every seventh pixel).
uint64_t HashFrame(uint64_t hash, const uint32_t* pixels);
inline constexpr uint64_t kFrameHashStart = 1469598103934665603ull;

// What a check does beyond playing the replay through; a field added here leaves every caller
// that does not set it as it was.
struct ReplayCheckOptions {
    // Fold every drawn frame into the outcome's frameHash.
    bool HashFrames = false;
};

// How a replayed game ended, compared with its recording.
struct ReplayOutcome {
    bool ended = false;    // the game reached its hand-back
    bool matched = false;  // and with the recorded score, level and frame count, never diverging
    int32_t score = 0;
    uint8_t level = 0;
    uint32_t frames = 0;
    uint32_t divergedAt = 0;  // frame; meaningful when divergence is not empty
    std::string divergence;
    uint64_t frameHash = kFrameHashStart;  // over every frame drawn, when hashing was asked for
    uint32_t checkpoints = 0;              // recorded state checkpoints compared on the way
    uint32_t stateDigest = 0;              // GameStateDigest where the re-run stopped
    uint32_t gameMs = 0;                   // game time from the first clock reading to the last
};

// Plays one replay frame by frame: a new game made with services reads the replay, which must
// outlive the checker. The services' random stream takes the recorded seed.
class ReplayChecker {
public:
    // owner: where the game lives, replacing what was there (the shell's current game, for a
    // replay watched on its screens); the checker's own when null.
    ReplayChecker(const GameServices& services, const Replay& replay, const ReplayCheckOptions& options = {},
                  std::unique_ptr<Game>* owner = nullptr);
    ~ReplayChecker();
    ReplayChecker(const ReplayChecker&) = delete;
    ReplayChecker& operator=(const ReplayChecker&) = delete;

    // Plays one frame into the services' back buffer. False, drawing nothing, once the game has
    // handed back, the replay has diverged or it has run out.
    bool Step();
    bool Done() const;
    ReplayOutcome Outcome() const;
    const ReplayInput& Input() const { return *input_; }
    Game& Played() { return **game_; }

private:
    const GameServices& services_;
    const Replay& replay_;
    ReplayCheckOptions options_;
    std::unique_ptr<Game> ownGame_;
    std::unique_ptr<Game>* game_;   // ownGame_ or the owner's slot
    ReplayInput* input_ = nullptr;  // owned by the game
    uint64_t hash_ = kFrameHashStart;
};

// Replay in, outcome out: the whole replay played with services.
ReplayOutcome CheckReplay(const GameServices& services, const Replay& replay, const ReplayCheckOptions& options = {});

// Everything a game needs to be re-run with no window, sound device or player: virtual time,
// recorded sound, default settings, and the font and sprite pack of paths. Not movable: the
// services refer into it.
class HeadlessGameWorld {
public:
    explicit HeadlessGameWorld(const GamePaths& paths);
    ~HeadlessGameWorld();
    HeadlessGameWorld(const HeadlessGameWorld&) = delete;
    HeadlessGameWorld& operator=(const HeadlessGameWorld&) = delete;

    // Empty, or why the sprite pack could not be loaded (naming the file).
    const std::string& LoadError() const { return loadError_; }
    const GameServices& Services() const { return services_; }

private:
    VirtualClock clock_;
    RecordingSoundSystem sound_;
    FontEngine fonts_;
    Random rng_{clock_};
    Settings options_;
    SurfaceStore surfaces_;
    Surface backBuffer_{800, 600};
    UiEnv ui_;
    GameServices services_{sound_, fonts_, ui_, surfaces_, backBuffer_, rng_, options_};
    std::string loadError_;
};

}  // namespace bw
