// The dialogs around the menus and the end of a game: leaving the program, typing a name for
// the table, sending the score to the world table (and trying again), waiting for the server.
#include "draw/Collections.h"
#include "draw/Controls.h"
#include "draw/PackSlots.h"
#include "draw/Shapes.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/screens/Screens.h"

namespace bw {

namespace {

// The menu backdrop is drawn first, with recovery if its blit fails. The question then uses the
// shared Yes/No buttons.
void DrawExitQuestion(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    DrawImageOrRecover(form, kUiMenuScreen, 0, 0);
    DrawQuestion(ctx, {{300, 260, 46, 20, ctx.Tr("Exit game?")}}, ctx.YesNoButtons.get());
}

bool BackToMenuKey(MainWindow& form, uint32_t, uint8_t code) {
    // Escape or N, which make AnswerKey return true, go back to the main menu. Arrows, Return,
    // Space and Y are handled by the buttons.
    if (AnswerKey(form, form.ctx.YesNoButtons.get(), code, true)) form.ctx.ScreenState = scrMainMenu;
    return true;
}

bool AnswerExitQuestion(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    const std::optional<bool> yes = ChosenAnswer(*ctx.YesNoButtons);
    if (!yes) return false;
    // Yes sets ExitConfirmed before Close is called, and saves the configuration after it. No
    // clears the flag and returns to the menu.
    if (*yes) {
        form.ExitConfirmed = true;
        form.Close();
        form.SaveConfig();
    } else {
        ctx.ScreenState = scrMainMenu;
        form.ExitConfirmed = false;
    }
    return true;
}

void DrawNameEntry(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    DrawSea(ctx);
    DrawQuestion(ctx,
                 {{270, 232, 24, 14,
                   FillIn(ctx.Tr("Your score is {}"), {std::to_string(ctx.CurrentGame ? ctx.CurrentGame->Score : 0)})},
                  {230, 254, 24, 14, ctx.Tr("Please enter your name")}},
                 ctx.OkCancelButtons.get());
    if (ctx.NameEdit) ctx.NameEdit->Draw(ctx.BackBuffer);
    // The HUD panel is drawn last, over the sea and the dialog.
    DrawHudPanel(ctx);
}

bool NameEntryKey(MainWindow& form, uint32_t, uint8_t code) {
    AppContext& ctx = form.ctx;
    // Character keys stop here, so no letter reaches the OK/Cancel buttons. Of these keys, only
    // Backspace changes the edit in this handler.
    if (IsCharacterKey(code)) {
        if (ctx.NameEdit && code == dik::BACK) ctx.NameEdit->Backspace();
        return true;
    }
    // Escape cancels to the menu without storing the score.
    if (AnswerKey(form, ctx.OkCancelButtons.get(), code, false)) ctx.ScreenState = scrMainMenu;
    return true;
}

bool AnswerNameEntry(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    const std::optional<bool> ok = ChosenAnswer(*ctx.OkCancelButtons);
    if (!ok) return false;
    // OK stores the score in the table, then asks whether to send it. Cancel drops the score and
    // goes to the menu.
    if (*ok) {
        form.InsertHighScore();
        ctx.ScreenState = scrSendQuestion;
    } else {
        ctx.ScreenState = scrMainMenu;
    }
    return true;
}

void DrawSendQuestion(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    DrawSea(ctx);
    DrawQuestion(ctx, {{254, 252, 24, 15, ctx.Tr("Send the result to")}, {216, 282, 24, 15, ctx.Tr("world's highscores page?")}},
                 ctx.YesNoButtons.get());
    DrawHudPanel(ctx);
}

void DrawRetryQuestion(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    constexpr Rgb kRed{255, 0, 0};
    DrawSea(ctx);
    // Same layout as the send question but in red. It also answers through AnswerSendQuestion, so
    // Yes tries the send again.
    DrawQuestion(ctx, {{254, 252, 24, 15, ctx.Tr("Can not connect to")}, {290, 282, 24, 15, ctx.Tr("server! Repeat?")}},
                 ctx.YesNoButtons.get(), kRed);
    DrawHudPanel(ctx);
}

bool AnswerSendQuestion(MainWindow& form, uint32_t) {
    const std::optional<bool> yes = ChosenAnswer(*form.ctx.YesNoButtons);
    if (!yes) return false;
    // Yes sends, and No goes straight to the table.
    SendOrSkip(form, *yes);
    return true;
}

void DrawPleaseWait(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    DrawSea(ctx);
    // With no buttons this screen cannot be answered. It is left only when SendOrSkip sets the
    // next state after the request.
    DrawQuestion(ctx, {{290, 282, 24, 16, ctx.Tr("Please wait...")}}, nullptr);
    DrawHudPanel(ctx);
}

// The wait screen ignores every key and click.
bool NoKey(MainWindow&, uint32_t, uint8_t) { return true; }
bool NoChoice(MainWindow&, uint32_t) { return false; }

}  // namespace

void SendOrSkip(MainWindow& form, bool send) {
    AppContext& ctx = form.ctx;
    // The request blocks the loop, so the wait screen is drawn once before it.
    ctx.ScreenState = scrPleaseWait;
    // Even when the score is skipped, the wait screen is rendered once. The last frame end is set
    // 10 ticks in the past before that forced render.
    form.LastFrameEnd = ctx.platform.clock.Ticks() - 10;
    form.RenderFrame();
    // No send leads to the table. So does a SendScore that reports Sent. A missing SendScore, or
    // any other result, leads to the retry question.
    if (!send) ctx.ScreenState = scrHighScores;
    else if (form.SendScore && form.SendScore() == SendScoreResult::Sent) ctx.ScreenState = scrHighScores;
    else ctx.ScreenState = scrRetryQuestion;
}

// Name entry and the send question refuse closing. The exit, retry and wait screens do not.
const ScreenHandlers kExitConfirmScreen{
    .Draw = DrawExitQuestion, .Key = BackToMenuKey, .Choose = AnswerExitQuestion, .RefusesClose = false,
    .Still = AlwaysStill, .PaintsEveryPixel = PaintsMenuBackdrop};
const ScreenHandlers kNameEntryScreen{
    .Draw = DrawNameEntry, .Key = NameEntryKey, .Choose = AnswerNameEntry, .RefusesClose = true, .Still = NeverStill};
const ScreenHandlers kSendQuestionScreen{
    .Draw = DrawSendQuestion, .Key = BackToMenuKey, .Choose = AnswerSendQuestion, .RefusesClose = true,
    .Still = AlwaysStill};
const ScreenHandlers kRetryQuestionScreen{
    .Draw = DrawRetryQuestion, .Key = BackToMenuKey, .Choose = AnswerSendQuestion, .RefusesClose = false,
    .Still = AlwaysStill};
const ScreenHandlers kPleaseWaitScreen{
    .Draw = DrawPleaseWait, .Key = NoKey, .Choose = NoChoice, .RefusesClose = false, .Still = NeverStill};

}  // namespace bw
