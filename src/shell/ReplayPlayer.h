#pragma once
// Playing a replay file headless or in the window, and the JSON line that reports it; the
// re-run itself is the game's ReplayChecker.
#include <cstdint>
#include <iosfwd>
#include <memory>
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

// The speeds Space steps through, times the recorded pace; after the last it starts again.
inline constexpr uint32_t kReplaySpeeds[] = {1, 2, 4, 8, 16};

// Plays one replay file on a platform at the recorded pace, a pass at a time, so that the
// window's loop and the browser's animation frames drive the same code. Space steps the speed
// through kReplaySpeeds, Escape or closing the window ends it; no other input reaches the game.
// A bar along the bottom shows how far it is. Long stalls in the recording (a pause) are
// skipped. At the end the verdict with the score stays on screen for a few seconds or until a
// key, and the result is printed as one JSON line. The player's settings give the sound and
// music choices when they can be read.
class ReplayViewer {
public:
    ReplayViewer(Platform& platform, ISoundSystem& sound, const std::string& path, const GamePaths& paths,
                 std::ostream& out, std::ostream& err);
    ~ReplayViewer();
    ReplayViewer(const ReplayViewer&) = delete;
    ReplayViewer& operator=(const ReplayViewer&) = delete;

    // Reads the input, plays the frames that are due and shows the last; false once it is over.
    bool Pass();
    // One of the exit codes above, once Pass has returned false.
    int ExitCode() const { return exitCode_; }
    uint32_t Speed() const { return kReplaySpeeds[speedIndex_]; }

private:
    struct State;
    void Play();
    void Finish();
    void ShowFrame();
    bool ShowResult();

    Platform& platform_;
    std::ostream& out_;
    std::ostream& err_;
    std::string path_;
    std::unique_ptr<State> state_;
    size_t speedIndex_ = 0;
    int exitCode_ = kReplayMatched;
    enum class Phase { Playing, Result, Over } phase_ = Phase::Over;
};

// The viewer above until it is over, a clock tick between passes; returns its exit code.
int RunReplayWindow(Platform& platform, ISoundSystem& sound, const std::string& path, const GamePaths& paths,
                    std::ostream& out, std::ostream& err);

}  // namespace bw
