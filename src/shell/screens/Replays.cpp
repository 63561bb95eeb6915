// The Replays screen: the player's recorded games, newest first; watching one in the game window
// at 1, 4 or 16 times its pace; and the question before deleting one.
#include "shell/screens/ReplaysScreen.h"

#include <algorithm>
#include <ctime>
#include <iterator>

#include "draw/Collections.h"
#include "draw/PackSlots.h"
#include "draw/ShadowText.h"
#include "draw/Shapes.h"
#include "platform/Input.h"
#include "resources/SoundControl.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "game/ReplayCheck.h"
#include "game/ReplayInput.h"
#include "shell/screens/Screens.h"

namespace bw {

ReplayBrowser::ReplayBrowser() = default;
ReplayBrowser::~ReplayBrowser() = default;

// startTime is taken as seconds since the epoch and formatted in UTC as year-month-day
// hours:minutes, which fits the 32-byte buffer. The list's header says "Date (UTC)" to match.
std::string ReplayDateText(int64_t startTime) {
    const auto t = static_cast<time_t>(startTime);
    tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

namespace {

constexpr Rgb kOrange{255, 153, 0}, kDarkBlue{0, 51, 153}, kRed{200, 0, 0};
constexpr Rgb kStripe{0xD4, 0xDB, 0xE4};
// Row i of the visible window has its top at 210 + 26 * i. The header row sits above, at y 182.
constexpr int32_t kRowTop = 210, kRowHeight = 26;
constexpr int32_t kDateX = 70, kScoreX = 340, kLevelX = 460, kMarkX = 560;
constexpr Rect kBackButton{19, 558, 143, 582};
// The whole visible table, used by ChooseOnList to decide whether a click landed on a row.
constexpr Rect kRows{40, kRowTop, 760, kRowTop + kRowHeight * int32_t(kReplayRowsShown)};

// A recorded gap longer than this is a pause or a stall: not waited out.
constexpr uint32_t kLongestWaitMs = 250;
// At most this many recorded frames are played in one drawn frame, so a slow machine stays responsive.
constexpr int kMostStepsPerDraw = 32;

// The browser is created and filled from Replays.List on first use only. Later calls return the
// same one, and Reload refreshes its games.
ReplayBrowser& Browser(MainWindow& form) {
    if (!form.ReplayList) {
        form.ReplayList = std::make_unique<ReplayBrowser>();
        form.ReplayList->games = form.Replays.List();
    }
    return *form.ReplayList;
}

// A replay counts as a high score when it is flagged for the table and some high-score row has the
// same score. Scores alone are compared.
bool BehindTheTable(const AppContext& ctx, const ReplayListing& game) {
    return game.table && std::any_of(ctx.HighScores.begin(), ctx.HighScores.end(),
                                     [&game](const HighScoreRow& row) { return row.Score == game.score; });
}

void Reload(MainWindow& form) {
    ReplayBrowser& b = Browser(form);
    b.games = form.Replays.List();
    // In table-only mode, every game not behind a high-score row is dropped.
    if (b.tableOnly)
        std::erase_if(b.games, [&form](const ReplayListing& g) { return !BehindTheTable(form.ctx, g); });
    // The selection is clamped to the last remaining game, or 0 when the list is empty. Then top
    // is moved so that the selection lies within the kReplayRowsShown visible rows.
    if (b.selected >= b.games.size()) b.selected = b.games.empty() ? 0 : b.games.size() - 1;
    b.top = std::min(b.top, b.selected);
    if (b.selected >= b.top + kReplayRowsShown) b.top = b.selected + 1 - kReplayRowsShown;
}

// index is clamped to the last game, so END, which passes size(), and DOWN on the last row both
// land on the last game. An empty list is left untouched.
void Select(ReplayBrowser& b, size_t index) {
    if (b.games.empty()) return;
    b.selected = std::min(index, b.games.size() - 1);
    if (b.selected < b.top) b.top = b.selected;
    if (b.selected >= b.top + kReplayRowsShown) b.top = b.selected + 1 - kReplayRowsShown;
}

void Text(AppContext& ctx, int32_t x, int32_t y, int32_t h, int32_t w, const std::string& text, Rgb colour) {
    DrawShadowText(ctx.Fonts, x, y, h, w, text, ctx.BackBuffer, colour);
}

// ---------------------------------------------------------------- the list

void DrawList(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    ReplayBrowser& b = Browser(form);
    DrawPlainPanel(ctx, ctx.Tr(b.tableOnly ? "Replays of the high scores" : "Replays"));
    Text(ctx, kDateX, 182, 20, 10, ctx.Tr("Date (UTC)"), kDarkBlue);
    Text(ctx, kScoreX, 182, 20, 10, ctx.Tr("Score"), kDarkBlue);
    Text(ctx, kLevelX, 182, 20, 10, ctx.Tr("Level"), kDarkBlue);
    // Every even row gets a stripe one pixel above its top. All visible rows are striped, even
    // when there are fewer games.
    for (size_t i = 0; i < kReplayRowsShown; i += 2) {
        const Rect stripe{kRows.Left, kRowTop + kRowHeight * int32_t(i) - 1, kRows.Right,
                          kRowTop + kRowHeight * int32_t(i + 1) - 1};
        ctx.BackBuffer.BltColorFill(&stripe, kStripe.Pixel());
    }
    if (b.games.empty())
        Text(ctx, kDateX, kRowTop, 24, 12, ctx.Tr(b.tableOnly ? "No replay of the table's games yet" : "No games recorded yet"),
             kDarkBlue);
    // Only the games from top to top + kReplayRowsShown are drawn, and y is counted from top.
    for (size_t i = b.top; i < b.games.size() && i < b.top + kReplayRowsShown; ++i) {
        const ReplayListing& game = b.games[i];
        const int32_t y = kRowTop + kRowHeight * int32_t(i - b.top);
        const Rgb colour = i == b.selected ? kOrange : kDarkBlue;
        if (i == b.selected) Text(ctx, kDateX - 24, y, 22, 12, ">", colour);
        // A listing with an error shows "damaged file" instead of its date and gets no level, but
        // its score is still written.
        Text(ctx, kDateX, y, 22, 12, game.error.empty() ? ReplayDateText(game.startTime) : ctx.Tr("damaged file"), colour);
        Text(ctx, kScoreX, y, 22, 13, std::to_string(game.score), colour);
        if (game.error.empty()) Text(ctx, kLevelX, y, 22, 13, std::to_string(int(game.level)), colour);
        if (BehindTheTable(ctx, game)) Text(ctx, kMarkX, y + 3, 18, 10, ctx.Tr("high score"), colour);
    }
    // The "n of m" counter appears only when there are more games than visible rows.
    if (b.games.size() > kReplayRowsShown)
        Text(ctx, kMarkX + 90, 182, 16, 8,
             FillIn(ctx.Tr("{} of {}"), {std::to_string(b.selected + 1), std::to_string(b.games.size())}),
             kDarkBlue);
    Text(ctx, kDateX, 482, 16, 8, ctx.Tr("Return watches, Delete removes, Escape goes back"), kDarkBlue);
    if (!b.note.empty()) Text(ctx, kDateX, 506, 16, 8, b.note, kRed);
    // The back button lit while the pointer rests on it, as on the other pages.
    if (ctx.MouseHover && ctx.Ui.PointerIn(kBackButton)) DrawImage(ctx, kUiBackButton, kBackButton.Left, kBackButton.Top);
}

void BackFromList(MainWindow& form) {
    ReplayBrowser& b = Browser(form);
    b.note.clear();
    // returnState was set by OpenReplays, either the main menu or the high scores.
    form.ctx.ScreenState = b.returnState;
}

void StartWatching(MainWindow& form) {
    AppContext& ctx = form.ctx;
    ReplayBrowser& b = Browser(form);
    if (b.games.empty()) return;
    const ReplayListing& game = b.games[b.selected];
    auto replay = std::make_unique<Replay>();
    // The file is read into a fresh Replay before anything else changes, so a failed read leaves
    // the list, any recording and the current state untouched.
    const ReplayReadResult read = ReadReplayFile(form.Replays.PathOf(game.fileName), *replay);
    if (!read.ok()) {
        b.note = FillIn(ctx.Tr("This replay cannot be played: {}"), {read.error().text.OnScreen(ctx.Texts)});
        return;
    }
    b.note.clear();
    form.EndRecording();
    // The old checker reads the old replay, so it is released before that replay is replaced.
    b.session.reset();
    b.replay = std::move(replay);
    b.session = std::make_unique<ReplayChecker>(ctx.Services, *b.replay);
    ctx.ScreenState = scrReplayWatch;
    b.speed = 1;
    b.paused = false;
    b.finished = false;
    b.verdict.clear();
    // Both game-time anchors start at the first frame's tick and the real anchor at now.
    // PlayDueFrames measures elapsed time from these three.
    b.gameOrigin = b.lastFrameTick = b.session->Input().NextFrameTick();
    b.realOrigin = ctx.platform.clock.Ticks();
    b.musicOrder = 0;
    // The game's pointer rules do not apply: the viewer only watches.
    ShowCursor(ctx, true);
    if (ctx.GameOptions.Music) ctx.Sound.PlayMusic("1.xm");
}

bool ListKey(MainWindow& form, uint32_t, uint8_t code) {
    AppContext& ctx = form.ctx;
    ReplayBrowser& b = Browser(form);
    switch (code) {
        // At the top row, UP stays at 0 rather than wrapping the unsigned index.
        case dik::UP: Select(b, b.selected == 0 ? 0 : b.selected - 1); break;
        case dik::DOWN: Select(b, b.selected + 1); break;
        // A page up goes kReplayRowsShown rows back, or to the first game when the selection is
        // not beyond the first page.
        case dik::PRIOR: Select(b, b.selected > kReplayRowsShown ? b.selected - kReplayRowsShown : 0); break;
        case dik::NEXT: Select(b, b.selected + kReplayRowsShown); break;
        case dik::HOME: Select(b, 0); break;
        case dik::END: Select(b, b.games.size()); break;
        case dik::RETURN: case dik::NUMPADENTER: StartWatching(form); return false;
        case dik::DELETE:
            if (b.games.empty()) break;
            // The list as drawn is frozen so that DrawDeleteQuestion can put the question over it.
            FreezeBackBuffer(ctx);
            // No is the safe answer: a replay deleted is gone.
            if (ctx.YesNoButtons) ctx.YesNoButtons->FirstChosen = false;
            ctx.ScreenState = scrReplayDelete;
            return false;
        case dik::ESCAPE: BackFromList(form); return false;
        default: break;
    }
    return true;
}

bool ChooseOnList(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    ReplayBrowser& b = Browser(form);
    // The back button is tested first, so it works even when the list is empty.
    if (ctx.Ui.PointerIn(kBackButton)) {
        BackFromList(form);
        return true;
    }
    if (!ctx.Ui.PointerIn(kRows)) return false;
    // After the kRows test, MouseY is at least 210. With top 0, a click at y 250 gives (250 - 210)
    // / 26 = 1, the second row.
    const size_t row = b.top + size_t((ctx.MouseY - kRowTop) / kRowHeight);
    // A click on the striped space below the last game does nothing.
    if (row >= b.games.size()) return false;
    // A click picks a game; a click on the picked one watches it.
    if (row == b.selected) StartWatching(form);
    else Select(b, row);
    return true;
}

// ---------------------------------------------------------------- watching

void LeaveWatching(MainWindow& form) {
    AppContext& ctx = form.ctx;
    ReplayBrowser& b = Browser(form);
    b.session.reset();  // it reads the replay, which goes next
    b.replay.reset();
    ctx.ScreenState = scrReplays;
    ShowCursor(ctx, true);
    // On returning to the list, the menu track plays if music is enabled and music stops
    // otherwise.
    if (ctx.GameOptions.Music) ctx.Sound.PlayMusic("2.xm");
    else ctx.Sound.StopMusic();
}

// Watching means a checker session exists. LeaveWatching clears it.
bool Watching(const MainWindow& form) {
    const ReplayBrowser* b = form.ReplayList.get();
    return b && b->session;
}

void Finish(const AppContext& ctx, ReplayBrowser& b) {
    b.finished = true;
    const ReplayOutcome o = b.session->Outcome();
    // A game that reached its end in step with the recording gets the game-over text. One whose
    // input never diverged but never ended was stopped by the player. Every other case reports the
    // frame where it diverged.
    if (o.ended && o.matched)
        b.verdict = FillIn(ctx.Tr("Game over: score {}, level {}"), {std::to_string(o.score), std::to_string(int(o.level))});
    else if (!b.session->Input().Diverged() && !o.ended)
        b.verdict =
            FillIn(ctx.Tr("Ended by the player: score {}, level {}"), {std::to_string(o.score), std::to_string(int(o.level))});
    else
        b.verdict = FillIn(ctx.Tr("This replay left its recording at frame {}"), {std::to_string(o.divergedAt)});
}

// Plays the recorded frames that are due by now at the chosen speed; true when one was drawn.
bool PlayDueFrames(MainWindow& form, ReplayBrowser& b) {
    AppContext& ctx = form.ctx;
    IClock& clock = ctx.platform.clock;
    bool drew = false;
    // At most 32 frames are stepped per draw, and stepping stops early once the session is
    // finished.
    for (int i = 0; i < kMostStepsPerDraw && !b.finished; ++i) {
        if (b.session->Done()) {
            Finish(ctx, b);
            break;
        }
        const uint32_t next = b.session->Input().NextFrameTick();
        // Worked through: with lastFrameTick 1000 and next 5000, the 4000 ms gap exceeds 250. Both
        // origins move to this frame and now, so the check below finds it due at once.
        if (next - b.lastFrameTick > kLongestWaitMs) {
            b.gameOrigin = next;
            b.realOrigin = clock.Ticks();
        }
        // A frame is due once real elapsed time times speed reaches the game's elapsed time. At
        // speed 4, 100 ms of real time covers 400 ms of game time. The unsigned differences
        // survive tick wraparound, and the 64-bit product cannot overflow.
        if (uint64_t(clock.Ticks() - b.realOrigin) * b.speed < uint64_t(next - b.gameOrigin)) break;
        // The music is checked before each step, with musicOrder carried between calls.
        MusicCheck(ctx.Sound, b.musicOrder);
        b.session->Step();
        drew = true;
        b.lastFrameTick = next;
    }
    return drew;
}

void DrawMark(AppContext& ctx, const ReplayBrowser& b) {
    std::string mark = ctx.Tr("Replay");
    if (b.paused) mark += std::string("  ") + ctx.Tr("paused");
    else if (b.speed != 1) mark += "  " + std::to_string(b.speed) + "x";
    // Under the HUD's bar, in the corner the play leaves most alone.
    constexpr int32_t kX = 14, kY = 566;
    // The plate is the text's extent plus 6 pixels at the sides and 3 at the top and bottom, so
    // the label stays readable over any game frame.
    const Extent ext = ShadowTextExtent(ctx.Fonts, 22, 11, mark);
    const Rect plate{kX - 6, kY - 3, kX + ext.cx + 6, kY + ext.cy + 3};
    ctx.BackBuffer.BltColorFill(&plate, Rgb{0xE2, 0xE7, 0xEC}.Pixel());
    Text(ctx, kX, kY, 22, 11, mark, kDarkBlue);
    // The key hints disappear once the replay has finished, since any key then leaves.
    if (!b.finished) Text(ctx, 560, 572, 14, 7, ctx.Tr("Space speed, P pause, Esc list"), Rgb{0xE2, 0xE7, 0xEC});
}

void DrawWatch(MainWindow& form, uint32_t state) {
    AppContext& ctx = form.ctx;
    // Without a session, for instance after LeaveWatching, the screen falls back to the list and
    // draws that instead.
    if (!Watching(form)) {
        ctx.ScreenState = scrReplays;
        DrawList(form, state);
        return;
    }
    ReplayBrowser& b = *form.ReplayList;
    // The last frame played is kept: a draw with no recorded frame due shows it again.
    if (!b.paused && PlayDueFrames(form, b)) FreezeBackBuffer(ctx);
    else DrawFrozenOrRecover(form, true);
    if (b.finished) {
        // The verdict stays over the last frame until a key is pressed.
        DrawQuestion(ctx, {{236, 250, 20, 10, b.verdict}, {236, 300, 18, 9, ctx.Tr("Press a key for the list")}}, nullptr);
    }
    DrawMark(ctx, b);
}

bool WatchKey(MainWindow& form, uint32_t, uint8_t code) {
    if (!Watching(form)) return true;
    ReplayBrowser& b = *form.ReplayList;
    // Once finished, any key returns to the list. Escape returns at any time.
    if (b.finished || code == dik::ESCAPE) {
        LeaveWatching(form);
        return false;
    }
    IClock& clock = form.ctx.platform.clock;
    if (code == dik::SPACE) {
        // Space moves to the next entry of kListWatchSpeeds. After the last entry, or from a speed
        // not in the list, it goes back to the first.
        const auto at = std::find(std::begin(kListWatchSpeeds), std::end(kListWatchSpeeds), b.speed);
        b.speed = at == std::end(kListWatchSpeeds) || at + 1 == std::end(kListWatchSpeeds) ? kListWatchSpeeds[0] : *(at + 1);
        // The anchors are re-set at the last frame played, so the new speed counts from now and no
        // burst of catch-up frames follows.
        b.gameOrigin = b.lastFrameTick;
        b.realOrigin = clock.Ticks();
    } else if (code == dik::P) {
        b.paused = !b.paused;
        // Picks up where it stopped, not where the clock has gone meanwhile.
        b.gameOrigin = b.lastFrameTick;
        b.realOrigin = clock.Ticks();
    }
    return true;
}

// Playing needs a redraw every frame. Only a paused or finished replay, while watching, lets the
// screen rest.
bool StillWhilePaused(const MainWindow& form) {
    const ReplayBrowser* b = form.ReplayList.get();
    return b && (b->paused || b->finished) && Watching(form);
}

// ---------------------------------------------------------------- the question before deleting

void DrawDeleteQuestion(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    ReplayBrowser& b = Browser(form);
    DrawFrozenOrRecover(form, false);
    // The question names the game by its date, or by its file name when the file is damaged.
    const std::string which =
        b.games.empty() ? std::string() : (b.games[b.selected].error.empty() ? ReplayDateText(b.games[b.selected].startTime)
                                                                             : b.games[b.selected].fileName);
    DrawQuestion(ctx, {{262, 250, 24, 12, ctx.Tr("Delete this replay?")}, {262, 280, 18, 9, which}}, ctx.YesNoButtons.get());
}

bool DeleteQuestionKey(MainWindow& form, uint32_t, uint8_t code) {
    if (AnswerKey(form, form.ctx.YesNoButtons.get(), code, true)) form.ctx.ScreenState = scrReplays;
    return true;
}

bool AnswerDeleteQuestion(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    // With no answer chosen yet, nothing changes and false is returned.
    const std::optional<bool> yes = ChosenAnswer(*ctx.YesNoButtons);
    if (!yes) return false;
    ReplayBrowser& b = Browser(form);
    if (*yes && !b.games.empty()) {
        // A copy of the listing is taken before the games are re-listed.
        const ReplayListing game = b.games[b.selected];
        const Result<void, ErrorText> removed = form.Replays.Remove(game.fileName);
        b.note = removed ? FillIn(ctx.Tr("Deleted the replay of {}"),
                                  {game.error.empty() ? ReplayDateText(game.startTime) : game.fileName})
                         : FillIn(ctx.Tr("Not deleted: {}"), {removed.error().OnScreen(ctx.Texts)});
        // Reload re-lists the games and clamps the selection. Deleting the last of five games at
        // index 4 leaves index 3 selected.
        Reload(form);
    }
    // Yes and No both return to the list, and the note tells what happened.
    ctx.ScreenState = scrReplays;
    return true;
}

}  // namespace

// Each opening starts at the first game with no note. Reload then re-lists, applying the
// table-only filter.
void OpenReplays(MainWindow& form, bool tableOnly) {
    ReplayBrowser& b = Browser(form);
    b.tableOnly = tableOnly;
    b.returnState = tableOnly ? scrHighScores : scrMainMenu;
    b.note.clear();
    b.selected = b.top = 0;
    Reload(form);
    form.ctx.ScreenState = scrReplays;
}

const ScreenHandlers kReplaysScreen{
    .Draw = DrawList, .Key = ListKey, .Choose = ChooseOnList, .RefusesClose = false, .Still = AlwaysStill};
// The watch screen ignores clicks: its Choose always returns false.
const ScreenHandlers kReplayWatchScreen{
    .Draw = DrawWatch, .Key = WatchKey, .Choose = [](MainWindow&, uint32_t) { return false; }, .RefusesClose = false,
    .Still = StillWhilePaused};
const ScreenHandlers kReplayDeleteScreen{.Draw = DrawDeleteQuestion,
                                         .Key = DeleteQuestionKey,
                                         .Choose = AnswerDeleteQuestion,
                                         .RefusesClose = false,
                                         .Still = AlwaysStill};

}  // namespace bw
