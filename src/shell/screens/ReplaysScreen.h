#pragma once
// What the Replays screen keeps between frames: the listed games, the one chosen, and the game
// being watched with its pace.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/ReplayFile.h"
#include "shell/ScreenState.h"
#include "shell/ReplayKeeper.h"

namespace bw {

class MainWindow;
class ReplayChecker;

// Owned by the form, made when the list first opens.
struct ReplayBrowser {
    ReplayBrowser();
    ~ReplayBrowser();
    ReplayBrowser(const ReplayBrowser&) = delete;
    ReplayBrowser& operator=(const ReplayBrowser&) = delete;

    std::vector<ReplayListing> games;
    size_t selected = 0;
    size_t top = 0;  // first row shown
    bool tableOnly = false;
    uint32_t returnState = scrMainMenu;
    std::string note;  // one line under the list: what was deleted, why a game cannot be watched

    // The game being watched: the checker plays it with the program's services, beside (not
    // instead of) the context's current game.
    std::unique_ptr<Replay> replay;
    std::unique_ptr<ReplayChecker> session;
    uint32_t speed = 1;
    bool paused = false;
    bool finished = false;
    std::string verdict;
    uint32_t gameOrigin = 0, realOrigin = 0, lastFrameTick = 0;
    int32_t musicOrder = 0;
};

// Speeds Space steps through while watching from the list (the --replay window has its own,
// kReplaySpeeds: one name for both would be two definitions of one inline variable).
inline constexpr uint32_t kListWatchSpeeds[] = {1, 4, 16};
// Rows of the list shown at once.
inline constexpr size_t kReplayRowsShown = 10;

// Opens the list: from the main menu every game; from the high-score table the games behind
// its rows. Escape goes back to where it was opened.
void OpenReplays(MainWindow& form, bool tableOnly);
// "2026-12-15 11:30" (UTC) for a replay's start time.
std::string ReplayDateText(int64_t startTime);

}  // namespace bw
