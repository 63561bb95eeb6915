#pragma once
// The screen the program shows. The numbers are part of the headless runner's output and
// scripts, so they stay fixed; gaps are numbers no screen uses.
#include <cstdint>
#include <optional>
#include <string_view>

namespace bw {

// Unscoped on purpose: the program keeps the state as a plain number, which a script may set
// to any value (an unknown state draws nothing and ignores keys).
enum ScreenStates : uint32_t {
    scrIntro = 0,
    scrMainMenu = 1,
    scrGame = 2,
    scrOptions = 3,
    scrHighScores = 4,
    scrHelp1 = 5,
    scrExitConfirm = 7,
    scrClearConfirm = 8,
    scrPause = 33,
    scrNameEntry = 34,
    scrSendQuestion = 35,
    scrQuitConfirm = 36,
    scrRetryQuestion = 38,
    scrPleaseWait = 39,
    scrHelp2 = 51,
    scrHelp3 = 52,
    scrHelp4 = 53,
    scrHelp5 = 54,
    scrHelp6 = 55,
    scrReplays = 60,
    scrReplayWatch = 61,
    scrReplayDelete = 62,
    scrKeys = 63,
    scrIntroSlide = 100,
};

// "NameEntry" for scrNameEntry; nullptr for a number no screen uses.
const char* ScreenStateName(uint32_t state);
// A state by name (any case) or by number; nothing for neither.
std::optional<uint32_t> ParseScreenState(std::string_view text);

}  // namespace bw
