#pragma once
// Runs the real program on the headless platform from a script of input events, writes
// screenshots and reports the screen state (and the game's fields) as one JSON object per line.
//
// Script: one command per line, '#' starts a comment.
//   frame N <action>   once N frames have been drawn (frame 0: before the first)
//   tick N <action>    once N ms of the virtual clock have passed since the start
//   +N <action>        N frames after the previous command's frame
// Actions:
//   press KEY | down KEY | up KEY | alt KEY      key by name (ESCAPE, RETURN, SPACE, UP, A, ...)
//   move X Y | click X Y [BUTTON] | wheel N      pointer in picture coordinates; N notches, > 0 up
//   pad-connect | pad-disconnect                a pad is plugged in or pulled out
//   pad-press B | pad-down B | pad-up B          a pad button by name (a, b, x, y, start, dpup, ...)
//   close | focus-lost | focus-gained | minimize | restore | maximize
//   wait MS                                      the clock jumps MS milliseconds (a stall)
//   shot FILE.png                                the last presented frame
//   state                                        prints the state line now
//   quit                                         ends the run (without closing the window)
//   goto STATE                                   sets the screen state directly (a debugging
//                                                shortcut to reach a dialog without playing)
// Input takes effect at the start of the next pass, as real input would.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/StartupTiming.h"

namespace bw {

// One script line: when it fires (a frame or a tick count), the action and its words, and the
// line number for messages.
struct ScriptCommand {
    enum class When { Frame, Tick } when = When::Frame;
    uint64_t at = 0;
    std::string action;
    std::vector<std::string> args;
    int line = 0;
};

// The commands, or "line N: what is wrong" for the first bad line.
Result<std::vector<ScriptCommand>> ParseScript(std::istream& in);

// How a headless run is set up, from the runner's command line.
struct HeadlessRunOptions {
    std::string shotDir = ".";     // where relative screenshot names go
    uint64_t minFrames = 0;        // keep running at least this many frames after the script
    uint64_t maxFrames = 200'000;  // hard stop
    bool traceStates = true;       // a line at every change of the screen state
    GamePaths paths;               // empty folders: the working directory
    std::optional<bool> windowed;  // the display mode for this run instead of the stored one
    StartupTiming* timing = nullptr;  // notes the start-up's steps when set
};

// Runs with the folders in options.paths.
// Returns the process exit code: 0, 1 for a pack error, 2 for a failed command.
int RunHeadless(const std::vector<ScriptCommand>& script, const HeadlessRunOptions& options, std::ostream& out,
                std::ostream& err);

}  // namespace bw
