#pragma once
// One screen of the program (or a family of screens sharing a layout): what it draws each
// frame, what a key does, and what a chosen button does. ScreenFor finds the handlers for a
// screen state; the form calls them and keeps the loop, events and settings to itself.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "draw/Types.h"
#include "shell/ScreenState.h"

namespace bw {

class MainWindow;
class ButtonGroup;
class TextButtonGroup;
struct AppContext;

// Paints less than the whole frame: cleared before it is drawn.
bool PaintsLess(const MainWindow& form);

// One row of the screen table: the handlers of a screen family, all of them always set. They get
// the state, so one family serves several screens that share a layout.
struct ScreenHandlers {
    // Draws the frame onto the back buffer (after it was cleared); may move to another state.
    void (*Draw)(MainWindow& form, uint32_t state);
    // One pressed key; false drops the rest of the key batch.
    bool (*Key)(MainWindow& form, uint32_t state, uint8_t code);
    // Acts on a chosen button; true when the click sound is due.
    bool (*Choose)(MainWindow& form, uint32_t state);
    // A window close is refused here: the screen cannot show the exit dialog.
    bool RefusesClose;
    // True while it draws the same picture again until input arrives or the state changes (no
    // animation, no clock, nothing from outside): a frame with neither is shown again undrawn.
    bool (*Still)(const MainWindow& form);
    // True when its drawing covers every pixel of the back buffer, so the clear before it can be
    // skipped. A screen that does not say is cleared first.
    bool (*PaintsEveryPixel)(const MainWindow& form) = PaintsLess;
    // A pad button's own press (PadButton's order), whatever it holds; none: not wanted.
    void (*PadPress)(MainWindow& form, uint32_t state, int32_t button) = nullptr;
};

// The handlers of a state, or nullptr for a number no screen uses.
const ScreenHandlers* ScreenFor(uint32_t state);

// The families, one file each.
extern const ScreenHandlers kIntroScreen;
extern const ScreenHandlers kIntroSlideScreen;
extern const ScreenHandlers kMainMenuScreen;
extern const ScreenHandlers kOptionsScreen;
extern const ScreenHandlers kHighScoresScreen;
extern const ScreenHandlers kClearConfirmScreen;
extern const ScreenHandlers kHelpScreen;
extern const ScreenHandlers kExitConfirmScreen;
extern const ScreenHandlers kNameEntryScreen;
extern const ScreenHandlers kSendQuestionScreen;
extern const ScreenHandlers kRetryQuestionScreen;
extern const ScreenHandlers kPleaseWaitScreen;
extern const ScreenHandlers kGameScreen;
extern const ScreenHandlers kPauseScreen;
extern const ScreenHandlers kQuitConfirmScreen;
extern const ScreenHandlers kReplaysScreen;
extern const ScreenHandlers kReplayWatchScreen;
extern const ScreenHandlers kReplayDeleteScreen;
extern const ScreenHandlers kKeysScreen;

// ---- shared by several screens ----
bool AlwaysStill(const MainWindow& form);
bool NeverStill(const MainWindow& form);
// The menus' backdrop, and the frame frozen behind a dialog, cover the whole back buffer when
// they are there at its size.
bool PaintsMenuBackdrop(const MainWindow& form);
bool PaintsFrozenFrame(const MainWindow& form);
constexpr Rgb kDialogTextColour{0, 51, 153};

// Opaque copy of a UI picture; false when the copy failed (nothing loaded is no failure).
bool DrawImage(AppContext& ctx, int slot, int32_t x, int32_t y);
// As DrawImage, rebuilding the surfaces when the copy failed.
void DrawImageOrRecover(MainWindow& form, int slot, int32_t x, int32_t y);
// The frame frozen when a dialog opened over the game or the table.
void DrawFrozenOrRecover(MainWindow& form, bool recover);
void FreezeBackBuffer(AppContext& ctx);
// Freezes the frame and stops the game's clock, for a screen that takes over from the game.
void LeaveGame(AppContext& ctx, uint32_t state);
void DrawSea(AppContext& ctx);
// The dialog panel in the middle of the screen.
void DrawDialogPanel(AppContext& ctx);
// The HUD panel laid over the sea behind the end-of-game dialogs.
void DrawHudPanel(AppContext& ctx);
void DialogText(AppContext& ctx, int32_t x, int32_t y, int32_t h, int32_t w, const std::string& text,
                Rgb colour = kDialogTextColour);
// One line of a dialog's question, at its place and size.
struct DialogLine {
    int32_t x, y, h, w;
    std::string text;
};
// A question over whatever the screen drew behind it: the panel, the lines in one colour, then the
// two answer buttons (when they exist yet).
void DrawQuestion(AppContext& ctx, std::initializer_list<DialogLine> lines, TextButtonGroup* buttons,
                  Rgb colour = kDialogTextColour);
// The answer of a two-button dialog once one was chosen: true for the first (Yes, OK); nothing while
// no button was chosen.
std::optional<bool> ChosenAnswer(const TextButtonGroup& buttons);
void ShowCursor(AppContext& ctx, bool show);
// A key of the typing block (Backspace to M, not Return): in a name field it answers nothing.
// The characters themselves come as text in the keyboard's layout; only Backspace edits by key.
bool IsCharacterKey(uint8_t code);

// Arrows move through a button list, Return and Space choose. True when the key was Escape,
// which each screen answers itself; false also when there is no list.
bool ButtonListKey(MainWindow& form, ButtonGroup* buttons, uint8_t code);
// Left and right pick an answer, Return and Space (and Y with yesNoLetters) choose it. True when
// the dialog was dismissed: Escape (or N with yesNoLetters); false also when there are no buttons.
bool AnswerKey(MainWindow& form, TextButtonGroup* buttons, uint8_t code, bool yesNoLetters);
// A text that opens a page on a click (or its key), lit while the pointer rests on it.
void DrawLink(AppContext& ctx, const Rect& bounds, const std::string& text, Rgb colour);
// The menu screen and the options' panel with its title and labels covered, titled anew: the
// page of the pages added to the options and the table (Replays, Keys).
void DrawPlainPanel(AppContext& ctx, const std::string& title);
constexpr int32_t kPlainPanelX = 18, kPlainPanelY = 123;
// Sends the score (or not), showing the wait screen meanwhile.
void SendOrSkip(MainWindow& form, bool send);

}  // namespace bw
