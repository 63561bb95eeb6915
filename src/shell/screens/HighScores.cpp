// The high-score table and the question before clearing it.
#include "draw/Collections.h"
#include "draw/PackSlots.h"
#include "resources/Links.h"
#include "shell/AppContext.h"
#include "shell/Form.h"
#include "shell/screens/Screens.h"

namespace bw {

namespace {

void DrawTable(TForm1& form, uint32_t) {
    AppContext& ctx = form.ctx;
    DrawImage(ctx, kUiMenuScreen, 0, 0);
    DrawImage(ctx, kUiScoresPanel, 18, 126);
    if (ctx.HiScoreButtons) ctx.HiScoreButtons->Draw(ctx.BackBuffer);
    DrawHiScores(ctx.Fonts, ctx.HiScores, ctx.BackBuffer);
}

bool TableKey(TForm1& form, uint32_t, uint8_t code) {
    if (ButtonListKey(form, form.ctx.HiScoreButtons.get(), code)) form.ctx.ScreenState = scrMainMenu;
    return true;
}

bool ChooseOnTable(TForm1& form, uint32_t) {
    AppContext& ctx = form.ctx;
    TDDBtnCollection& b = *ctx.HiScoreButtons;
    if (!b.Clicked) return false;
    switch (b.Current) {
        case 0:
            // The question is drawn over the table as it was.
            FreezeBackBuffer(ctx);
            ctx.ScreenState = scrClearConfirm;
            break;
        case 1: form.OpenLink(WorldTableUrl()); break;
        case 2: ctx.ScreenState = scrMainMenu; break;
        default: break;
    }
    return true;
}

void DrawClearQuestion(TForm1& form, uint32_t) {
    AppContext& ctx = form.ctx;
    DrawFrozenOrRecover(form, false);
    DrawQuestion(ctx, {{235, 250, 24, 14, "Do you want to clear"}, {235, 270, 24, 14, "the High Score Table?"}},
                 ctx.OkCancelButtons.get());
}

bool ClearQuestionKey(TForm1& form, uint32_t, uint8_t code) {
    if (AnswerKey(form, form.ctx.OkCancelButtons.get(), code, false)) form.ctx.ScreenState = scrHighScores;
    return true;
}

bool AnswerClearQuestion(TForm1& form, uint32_t) {
    AppContext& ctx = form.ctx;
    const std::optional<bool> ok = ChosenAnswer(*ctx.OkCancelButtons);
    if (!ok) return false;
    if (*ok) ResetHiScores(ctx.HiScores);
    ctx.ScreenState = scrHighScores;
    return true;
}

}  // namespace

const ScreenHandlers kHighScoresScreen{
    .Draw = DrawTable, .Key = TableKey, .Choose = ChooseOnTable, .RefusesClose = false, .Still = AlwaysStill};
const ScreenHandlers kClearConfirmScreen{.Draw = DrawClearQuestion,
                                         .Key = ClearQuestionKey,
                                         .Choose = AnswerClearQuestion,
                                         .RefusesClose = false,
                                         .Still = AlwaysStill};

}  // namespace bw
