#pragma once
// Playing a replay file headless or in the window, and the JSON line that reports it; the
// re-run itself is the game's ReplayChecker.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "game/ReplayCheck.h"
#include "platform/Paths.h"
#include "resources/ReplayFile.h"

namespace bw {

// The exit codes of a replay run.
enum : int { kReplayMatched = 0, kReplayPackError = 1, kReplayUnreadable = 3, kReplayNotReproduced = 4 };

// One JSON line describing a finished session (or the reason the file could not be read);
// frameHash is printed when hashed.
std::string ReplayOutcomeJson(const std::string& file, const Replay& replay, const ReplayOutcome& outcome,
                              bool packMatches, bool hashed, double cpuSeconds);
std::string ReplayErrorJson(const std::string& file, const ReplayFault& error);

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
