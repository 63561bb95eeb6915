// The game screen over the sea, the pause, and the question before giving a game up.
#include "shell/screens/GameScreen.h"

#include "draw/Collections.h"
#include "draw/ShadowText.h"
#include "platform/Input.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/screens/Screens.h"

namespace bw {

// Moves to the next higher weapon that has at least one round, wrapping to 0 when none is left
// above. Index 0 is never checked, so weapon 0 is always reachable. Example: ammo {0,0,0,5,0} from
// weapon 1 skips 2 and gives 3; from 3 it finds nothing and gives 0.
uint8_t NextWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo) {
    if (weapon > 3) return 0;
    for (int w = weapon + 1; w <= 4; ++w)
        if (ammo[static_cast<size_t>(w)] >= 1) return static_cast<uint8_t>(w);
    return 0;
}

uint8_t WheelUpWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo) {
    // Unlike Space, the wheel never wraps: weapon 4, or any number above 3, stays as it is.
    if (weapon > 3) return weapon;
    return NextWeapon(weapon, ammo);
}

uint8_t WheelDownWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo) {
    // Steps down to the nearest lower weapon with ammo, checking no lower than 1, and otherwise
    // falls to 0. From 0 it stays at 0.
    if (weapon == 0) return 0;
    for (int w = static_cast<int>(weapon) - 1; w >= 1; --w)
        if (w < 5 && ammo[static_cast<size_t>(w)] >= 1) return static_cast<uint8_t>(w);
    return 0;
}

void BeginGame(AppContext& ctx, std::unique_ptr<IGameInput> input) {
    // The old game is destroyed before the new one is built, so two games never exist at once.
    ctx.CurrentGame.reset();
    if (!input) input = std::make_unique<LiveGameInput>(ctx.platform);
    ctx.CurrentGame = std::make_unique<Game>(ctx.Services, std::move(input));
    ShowCursor(ctx, false);
}

void StepGame(AppContext& ctx) {
    // Needs a current game; DrawGame checks for one before calling.
    ctx.CurrentGame->StepAndDraw(ctx.BackBuffer);
    // An outcome handed back after this step ends the game in the same frame.
    if (const std::optional<GameOutcome> outcome = ctx.CurrentGame->TakeOutcome()) FinishGame(ctx, *outcome);
}

void FinishGame(AppContext& ctx, const GameOutcome& outcome) {
    ShowCursor(ctx, true);
    // A score that enters the table leads to name entry; any other score leads to the main menu.
    ctx.ScreenState = EntersHighScores(ctx.HighScores, outcome.Score) ? scrNameEntry : scrMainMenu;
    // The name entry shares its buttons with the clear-table question, but always opens on OK:
    // a Cancel chosen there must not make Return throw a score away.
    if (ctx.ScreenState == scrNameEntry && ctx.OkCancelButtons) ctx.OkCancelButtons->FirstChosen = true;
    // The menu music starts only when music is enabled in the options.
    if (ctx.GameOptions.Music) ctx.Sound.PlayMusic("2.xm");
}

namespace {

void DrawGame(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    // The game lays its own sea.
    if (ctx.CurrentGame) StepGame(ctx);
    else DrawSea(ctx);
}

bool GameKey(MainWindow& form, uint32_t, uint8_t code) {
    AppContext& ctx = form.ctx;
    Game* game = ctx.CurrentGame.get();
    // P pauses even when there is no game or the game is not in play.
    if (code == dik::P) {
        LeaveGame(ctx, scrPause);
        return false;
    }
    if (code == dik::SPACE) {
        // Space changes weapon only during play.
        if (game && game->State == kGamePlay) game->Weapon = NextWeapon(game->Weapon, game->Ammo);
        return false;
    }
    // Escape asks to quit only during play. The pointer is shown so the buttons can be clicked.
    if (code == dik::ESCAPE && game && game->State == kGamePlay) {
        ShowCursor(ctx, true);
        LeaveGame(ctx, scrQuitConfirm);
        return false;
    }
    // P, Space and Escape return false; every other key returns true.
    return true;
}

void DrawPause(MainWindow& form, uint32_t) {
    DrawFrozenOrRecover(form, true);
    AppContext& ctx = form.ctx;
    // Dark blue on the dark sea (or on black) is hard to read: a light plate in the dialogs'
    // colours goes behind the word.
    constexpr int32_t kX = 350, kY = 300, kHeight = 32, kWidth = 20, kPadX = 12, kPadY = 2;
    const Extent ext = ShadowTextExtent(ctx.Fonts, kHeight, kWidth, ctx.Tr("Pause"));
    // The rim is 2 pixels wider than the padded text on each side, and the plate sits 2 pixels
    // inside it. Example: a text extent of 80 by 30 gives a rim from (336, 296) to (444, 334) and
    // a plate from (338, 298) to (442, 332).
    const Rect rim{kX - kPadX - 2, kY - kPadY - 2, kX + ext.cx + kPadX + 2, kY + ext.cy + kPadY + 2};
    const Rect plate{rim.Left + 2, rim.Top + 2, rim.Right - 2, rim.Bottom - 2};
    ctx.BackBuffer.BltColorFill(&rim, Rgb{0x5A, 0x68, 0x78}.Pixel());
    ctx.BackBuffer.BltColorFill(&plate, Rgb{0xE2, 0xE7, 0xEC}.Pixel());
    DialogText(ctx, kX, kY, kHeight, kWidth, ctx.Tr("Pause"));
}

bool PauseKey(MainWindow& form, uint32_t, uint8_t code) {
    // P or Escape goes back to the game screen; other keys do nothing.
    if (code == dik::P || code == dik::ESCAPE) form.ctx.ScreenState = scrGame;
    return true;
}

void DrawQuitQuestion(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    // The same question as on the menu, drawn over the frozen game frame.
    DrawFrozenOrRecover(form, true);
    DrawDialogPanel(ctx);
    DialogText(ctx, 300, 260, 46, 20, ctx.Tr("Exit game?"));
    if (ctx.YesNoButtons) ctx.YesNoButtons->Draw(ctx.BackBuffer);
}

bool QuitQuestionKey(MainWindow& form, uint32_t, uint8_t code) {
    AppContext& ctx = form.ctx;
    // Backing out with Escape or N returns to the game and hides the pointer again.
    if (AnswerKey(form, ctx.YesNoButtons.get(), code, true)) {
        ctx.ScreenState = scrGame;
        ShowCursor(ctx, false);
    }
    return true;
}

bool AnswerQuitQuestion(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    TextButtonGroup& t = *ctx.YesNoButtons;
    // Reads Clicked directly rather than using ChosenAnswer. Both answers return to the game
    // screen.
    if (!t.Clicked) return false;
    // Giving up ends the game as losing the last ship does; the game then hands back.
    if (t.FirstChosen && ctx.CurrentGame) ctx.CurrentGame->State = kGameOver;
    ctx.ScreenState = scrGame;
    ShowCursor(ctx, false);
    return true;
}

bool NoChoice(MainWindow&, uint32_t) { return false; }

bool GamePaintsEveryPixel(const MainWindow& form) {
    const AppContext& ctx = form.ctx;
    // Without a game the frame is not counted as covering the whole back buffer.
    return ctx.CurrentGame && ctx.CurrentGame->PaintsEveryPixel(ctx.BackBuffer);
}

}  // namespace

const ScreenHandlers kGameScreen{
    .Draw = DrawGame, .Key = GameKey, .Choose = NoChoice, .RefusesClose = true, .Still = NeverStill,
    .PaintsEveryPixel = GamePaintsEveryPixel};
// Pause and the quit question begin by copying the frozen frame, so that frame's size decides
// whether they cover every pixel.
const ScreenHandlers kPauseScreen{
    .Draw = DrawPause, .Key = PauseKey, .Choose = NoChoice, .RefusesClose = true, .Still = AlwaysStill,
    .PaintsEveryPixel = PaintsFrozenFrame};
const ScreenHandlers kQuitConfirmScreen{.Draw = DrawQuitQuestion,
                                        .Key = QuitQuestionKey,
                                        .Choose = AnswerQuitQuestion,
                                        .RefusesClose = false,
                                        .Still = AlwaysStill,
                                        .PaintsEveryPixel = PaintsFrozenFrame};

}  // namespace bw
