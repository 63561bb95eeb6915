/*
 * Shared drawing and key helpers for the screen handlers, plus the table that finds the handler
 * set for a screen-state number. Images come from the loaded pack through DrawImage, which blits
 * onto the back buffer and reports a failed blit so a caller can ask the window to recover its
 * surfaces. FrozenFrame holds a copy of the back buffer; the pause and question screens copy it
 * back as their background, so FreezeBackBuffer must run before switching to them. The key helpers
 * turn arrows, Return, Space and Escape into a button selection, a click handed to
 * form.HandleChoice, or a true result that tells the caller to back out. The Still and Paints
 * predicates are plugged into each screen's handler set and answer per frame for the current
 * screen.
 */
#include "draw/Collections.h"
#include "draw/PackSlots.h"
#include "draw/ShadowText.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/screens/Screens.h"

namespace bw {

// Returns false only when a loaded image fails to blit. A missing image counts as success, so
// callers never ask for surface recovery just because no pack is loaded.
bool DrawImage(AppContext& ctx, int slot, int32_t x, int32_t y) {
    const Surface* image = ctx.Surfaces.UiImages[slot].get();
    if (!image) return true;  // no pack loaded: nothing to draw, nothing lost
    return ctx.BackBuffer.BltFast(x, y, *image, nullptr, Blit::Opaque) == SurfaceStatus::Ok;
}

// Screens that must repaint correctly use this form: a failed blit makes the window recover its
// surfaces.
void DrawImageOrRecover(MainWindow& form, int slot, int32_t x, int32_t y) {
    if (!DrawImage(form.ctx, slot, x, y)) form.RecoverSurfaces();
}

// With recover false a failed copy is simply ignored; the clear-table question draws this way.
void DrawFrozenOrRecover(MainWindow& form, bool recover) {
    AppContext& ctx = form.ctx;
    if (ctx.BackBuffer.BltFast(0, 0, ctx.FrozenFrame, nullptr, Blit::Opaque) != SurfaceStatus::Ok && recover)
        form.RecoverSurfaces();
}

// The blit status is ignored. The copy must happen while the back buffer still shows the screen
// being left, because the next screen redraws FrozenFrame underneath itself.
void FreezeBackBuffer(AppContext& ctx) { ctx.FrozenFrame.BltFast(0, 0, ctx.BackBuffer, nullptr, Blit::Opaque); }

// The frame is frozen before the state changes, so the pause or quit screen opens over the last
// game frame. The game, if any, is held first; with no game only the state changes.
void LeaveGame(AppContext& ctx, uint32_t state) {
    FreezeBackBuffer(ctx);
    if (ctx.CurrentGame) ctx.CurrentGame->Hold();
    ctx.ScreenState = state;
}

// The tile pointer is passed on even when it is null, that is when no pack is loaded.
void DrawSea(AppContext& ctx) { DrawSeaTiles(ctx.Surfaces.UiImages[kUiSeaTile].get(), ctx.BackBuffer); }

// The panel's draw result is not checked, so a failed blit here triggers no recovery.
void DrawDialogPanel(AppContext& ctx) { DrawImage(ctx, kUiDialog, 210, 200); }

void DrawHudPanel(AppContext& ctx) { DrawImage(ctx, kUiHudPanel, 0, 0); }

// Height comes before width in the parameters, in the same order DrawShadowText takes them.
void DialogText(AppContext& ctx, int32_t x, int32_t y, int32_t h, int32_t w, const std::string& text,
                Rgb colour) {
    DrawShadowText(ctx.Fonts, x, y, h, w, text, ctx.BackBuffer, colour);
}

// The panel, then every line in one colour, then the buttons. With null buttons the dialog is a
// message that cannot be answered, as on the wait screen.
void DrawQuestion(AppContext& ctx, std::initializer_list<DialogLine> lines, TextButtonGroup* buttons,
                  Rgb colour) {
    DrawDialogPanel(ctx);
    for (const DialogLine& line : lines) DialogText(ctx, line.x, line.y, line.h, line.w, line.text, colour);
    if (buttons) buttons->Draw(ctx.BackBuffer);
}

// Empty until the group has been clicked. After that, true means the first button (Yes or OK) and
// false the second, matching AnswerKey, where Left picks true.
std::optional<bool> ChosenAnswer(const TextButtonGroup& buttons) {
    if (!buttons.Clicked) return std::nullopt;
    return buttons.FirstChosen;
}

void ShowCursor(AppContext& ctx, bool show) { ctx.platform.display.ShowCursor(show); }

// The link lights up only while the mouse-hover flag is set and the pointer is inside bounds.
// Otherwise it is drawn in the given colour.
void DrawLink(AppContext& ctx, const Rect& bounds, const std::string& text, Rgb colour) {
    constexpr Rgb kOrange{255, 153, 0};
    const bool lit = ctx.MouseHover && ctx.Ui.PointerIn(bounds);
    DrawShadowText(ctx.Fonts, bounds.Left, bounds.Top, 24, 12, text, ctx.BackBuffer, lit ? kOrange : colour);
}

// Reuses the options panel as a blank page with another title. If the panel is missing, or smaller
// than 760 by 430, only the menu backdrop is drawn. The title band copy and the colour sample at
// (700, 100) both need that size.
void DrawPlainPanel(AppContext& ctx, const std::string& title) {
    DrawImage(ctx, kUiMenuScreen, 0, 0);
    const Surface* panel = ctx.Surfaces.UiImages[kUiOptionsPanel].get();
    if (!panel || panel->Width() < 760 || panel->Height() < 430) return;
    DrawImage(ctx, kUiOptionsPanel, kPlainPanelX, kPlainPanelY);
    // The options' own title and labels are covered: a plain piece of the title band over the
    // title, the body's colour over the rest, the back button left as it is.
    const Rect plainBand{200, 5, 360, 43};
    ctx.BackBuffer.BltFast(kPlainPanelX + 16, kPlainPanelY + 5, *panel, &plainBand, Blit::Opaque);
    const Rect body{kPlainPanelX + 4, kPlainPanelY + 50, kPlainPanelX + 758, kPlainPanelY + 425};
    // The body colour is read from the panel's own pixel at (700, 100), so the fill matches
    // whichever pack is loaded.
    ctx.BackBuffer.BltColorFill(&body, panel->At(700, 100));
    DrawShadowText(ctx.Fonts, kPlainPanelX + 20, kPlainPanelY + 8, 28, 14, title, ctx.BackBuffer, Rgb{240, 240, 240});
}

// Fixed answers for screens that, as a whole, are always still or never still.
bool AlwaysStill(const MainWindow&) { return true; }
bool NeverStill(const MainWindow&) { return false; }

// A screen given this predicate is never counted as covering the whole back buffer.
bool PaintsLess(const MainWindow&) { return false; }

// True only when the backdrop is loaded, not lost, and exactly the back buffer's size. The screens
// using this draw it at (0, 0) before anything else, so then nothing old shows through.
bool PaintsMenuBackdrop(const MainWindow& form) {
    const Surface& bb = form.ctx.BackBuffer;
    const Surface* backdrop = form.ctx.Surfaces.UiImages[kUiMenuScreen].get();
    return backdrop && !backdrop->IsLost() && backdrop->Width() == bb.Width() && backdrop->Height() == bb.Height();
}

// The same test for the frozen frame, which the question and pause screens copy at (0, 0).
bool PaintsFrozenFrame(const MainWindow& form) {
    const Surface& bb = form.ctx.BackBuffer;
    const Surface& frozen = form.ctx.FrozenFrame;
    return !frozen.IsLost() && frozen.Width() == bb.Width() && frozen.Height() == bb.Height();
}

// Any code from 14 to 50 inclusive, except Return, counts as a character key. Name entry swallows
// these keys, and it checks for Backspace inside this range.
bool IsCharacterKey(uint8_t code) { return code >= 14 && code <= 50 && code != dik::RETURN; }

// Up or Left moves the selection back and Down or Right moves it on. Return or Space marks the
// group clicked and runs HandleChoice at once. Escape returns true so the caller can go back. A
// null group, or any other key, returns false.
bool ButtonListKey(MainWindow& form, ButtonGroup* buttons, uint8_t code) {
    if (!buttons) return false;
    if (code == dik::UP || code == dik::LEFT) buttons->SelectPrevious();
    else if (code == dik::DOWN || code == dik::RIGHT) buttons->SelectNext();
    else if (code == dik::RETURN || code == dik::SPACE) {
        buttons->Clicked = true;
        form.HandleChoice();
    } else if (code == dik::ESCAPE) {
        return true;
    }
    return false;
}

// Left highlights the first button and Right the second, and Return or Space confirms the
// highlighted one. With yesNoLetters, Y confirms as yes and N backs out like Escape. Example: N
// highlights nothing new and returns true.
bool AnswerKey(MainWindow& form, TextButtonGroup* buttons, uint8_t code, bool yesNoLetters) {
    if (!buttons) return false;
    if (code == dik::LEFT) buttons->Choose(true);
    else if (code == dik::RIGHT) buttons->Choose(false);
    else if (code == dik::RETURN || code == dik::SPACE || (yesNoLetters && code == dik::Y)) {
        if (code == dik::Y) buttons->FirstChosen = true;  // Y says yes, whatever was highlighted
        buttons->Clicked = true;
        form.HandleChoice();
    } else if (code == dik::ESCAPE || (yesNoLetters && code == dik::N)) {
        return true;
    }
    return false;
}

namespace {

// Pairs a state number with the handlers serving it. All six help states share one set, which
// tells its pages apart by the state passed in.
struct ScreenEntry {
    uint32_t state;
    const ScreenHandlers* screen;
};

// ScreenFor stops at the first entry with a matching state, so a duplicate state would never be
// reached. A number missing from this table has no screen.
constexpr ScreenEntry kScreenTable[] = {
    {scrIntro, &kIntroScreen},
    {scrIntroSlide, &kIntroSlideScreen},
    {scrMainMenu, &kMainMenuScreen},
    {scrOptions, &kOptionsScreen},
    {scrHighScores, &kHighScoresScreen},
    {scrClearConfirm, &kClearConfirmScreen},
    {scrHelp1, &kHelpScreen},
    {scrHelp2, &kHelpScreen},
    {scrHelp3, &kHelpScreen},
    {scrHelp4, &kHelpScreen},
    {scrHelp5, &kHelpScreen},
    {scrHelp6, &kHelpScreen},
    {scrExitConfirm, &kExitConfirmScreen},
    {scrNameEntry, &kNameEntryScreen},
    {scrSendQuestion, &kSendQuestionScreen},
    {scrRetryQuestion, &kRetryQuestionScreen},
    {scrPleaseWait, &kPleaseWaitScreen},
    {scrGame, &kGameScreen},
    {scrPause, &kPauseScreen},
    {scrQuitConfirm, &kQuitConfirmScreen},
    {scrReplays, &kReplaysScreen},
    {scrReplayWatch, &kReplayWatchScreen},
    {scrReplayDelete, &kReplayDeleteScreen},
    {scrKeys, &kKeysScreen},
};

}  // namespace

// A linear search of the table; returns null for any state without an entry.
const ScreenHandlers* ScreenFor(uint32_t state) {
    for (const ScreenEntry& e : kScreenTable)
        if (e.state == state) return e.screen;
    return nullptr;
}

}  // namespace bw
