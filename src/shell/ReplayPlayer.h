#pragma once
// Playing a replay: the recorded game runs again on its recorded readings, drawn as the game
// screen draws it, and its end is compared with the recording's.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "game/ReplayInput.h"
#include "platform/Paths.h"
#include "resources/ReplayFile.h"
#include "shell/AppContext.h"

namespace bw {

// Folds a drawn 800 x 600 frame into a running hash (every seventh pixel).
uint64_t HashFrame(uint64_t hash, const uint32_t* pixels);
inline constexpr uint64_t kFrameHashStart = 1469598103934665603ull;

// How a replayed game ended, compared with its recording; what the JSON line reports.
struct ReplayOutcome {
    bool ended = false;    // the game reached its hand-back
    bool matched = false;  // and with the recorded score, level and frame count, never diverging
    int32_t score = 0;
    uint8_t level = 0;
    uint32_t frames = 0;
    uint32_t divergedAt = 0;  // frame; meaningful when divergence is not empty
    std::string divergence;
    uint64_t frameHash = 0;  // over every frame drawn, when hashing was asked for
};

// Plays one replay in a world: it replaces the world's current game with one reading the
// replay, and steps it frame by frame. Used by the headless check and the replay window.
class ReplaySession {
public:
    // Puts ctx on the game screen with a new game reading from replay, which must outlive this.
    ReplaySession(AppContext& ctx, const Replay& replay, bool hashFrames = false);
    // Plays one frame into the back buffer, as the game screen does. False, drawing nothing, once the
    // game has handed back, the replay has diverged or it has run out.
    bool Step();
    bool Done() const;
    ReplayOutcome Outcome() const;
    const ReplayInput& Input() const { return *input_; }
    Game& Played() { return *ctx_.CurrentGame; }

private:
    AppContext& ctx_;
    const Replay& replay_;
    ReplayInput* input_ = nullptr;  // owned by the game
    bool hashFrames_;
    uint64_t hash_ = kFrameHashStart;
};

// The exit codes of a replay run.
enum : int { kReplayMatched = 0, kReplayPackError = 1, kReplayUnreadable = 3, kReplayNotReproduced = 4 };

// One JSON line describing a finished session (or the reason the file could not be read);
// frameHash is printed when hashed.
std::string ReplayOutcomeJson(const std::string& file, const Replay& replay, const ReplayOutcome& outcome,
                              bool packMatches, bool hashed, double cpuSeconds);
std::string ReplayErrorJson(const std::string& file, const ReplayReadResult& error);

// Plays path on the headless platform as fast as it goes, with the sprite pack of paths, and
// prints the result as one JSON line. Returns one of the exit codes above.
int RunReplayHeadless(const std::string& path, const GamePaths& paths, bool hashFrames, std::ostream& out,
                      std::ostream& err);

}  // namespace bw

namespace bw {

class ISoundSystem;
struct Platform;

// Plays path in the window at the recorded pace, with the game's sound: Space doubles the
// speed (up to 8x, then back to 1x), Escape or closing the window ends it. Long stalls in the
// recording (a pause) are skipped. The result stays on screen for a few seconds and is printed
// as one JSON line. The player's settings give the sound and music choices when they can be read.
int RunReplayWindow(Platform& platform, ISoundSystem& sound, const std::string& path, const GamePaths& paths,
                    std::ostream& out, std::ostream& err);

}  // namespace bw
