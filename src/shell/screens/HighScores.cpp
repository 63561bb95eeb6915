// The high-score table and the question before clearing it.
#include "draw/Collections.h"
#include "draw/PackSlots.h"
#include "resources/Links.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/screens/ReplaysScreen.h"
#include "shell/screens/Screens.h"

namespace bw {

namespace {

// The link's screen rectangle, used both to draw it and to hit-test clicks.
constexpr Rect kTableReplaysLink{40, 522, 250, 549};

void DrawTable(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    DrawImage(ctx, kUiMenuScreen, 0, 0);
    DrawImage(ctx, kUiScoresPanel, 18, 126);
    if (ctx.HighScoreButtons) ctx.HighScoreButtons->Draw(ctx.BackBuffer);
    // The buttons are drawn before the table entries, and the link comes last.
    DrawHighScores(ctx.Fonts, ctx.HighScores, ctx.BackBuffer);
    DrawLink(ctx, kTableReplaysLink, ctx.Tr("Replays (R)"), Rgb{0, 51, 153});
}

bool TableKey(MainWindow& form, uint32_t, uint8_t code) {
    // R opens the replays list at once, from this screen.
    if (code == dik::R) {
        OpenReplays(form, true);
        return false;
    }
    // The other keys go to the button list; Escape returns to the main menu.
    if (ButtonListKey(form, form.ctx.HighScoreButtons.get(), code)) form.ctx.ScreenState = scrMainMenu;
    return true;
}

bool ChooseOnTable(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    ButtonGroup& b = *ctx.HighScoreButtons;
    // The link counts only when no button was clicked, so a button click under the pointer wins.
    if (!b.Clicked && ctx.Ui.PointerIn(kTableReplaysLink)) {
        OpenReplays(form, true);
        return true;
    }
    if (!b.Clicked) return false;
    // Button 0 asks before clearing, 1 opens the world table page, 2 returns to the menu.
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

void DrawClearQuestion(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    // Recovery is off here, so a failed copy of the frozen table is ignored.
    DrawFrozenOrRecover(form, false);
    DrawQuestion(ctx, {{235, 250, 24, 14, ctx.Tr("Do you want to clear")}, {235, 270, 24, 14, ctx.Tr("the High Score Table?")}},
                 ctx.OkCancelButtons.get());
}

bool ClearQuestionKey(MainWindow& form, uint32_t, uint8_t code) {
    // Escape or Cancel by key returns to the table untouched.
    if (AnswerKey(form, form.ctx.OkCancelButtons.get(), code, false)) form.ctx.ScreenState = scrHighScores;
    return true;
}

bool AnswerClearQuestion(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    const std::optional<bool> ok = ChosenAnswer(*ctx.OkCancelButtons);
    if (!ok) return false;
    // Either answer returns to the table; only OK resets it.
    if (*ok) ResetHighScores(ctx.HighScores);
    ctx.ScreenState = scrHighScores;
    return true;
}

}  // namespace

const ScreenHandlers kHighScoresScreen{
    .Draw = DrawTable, .Key = TableKey, .Choose = ChooseOnTable, .RefusesClose = false, .Still = AlwaysStill,
    .PaintsEveryPixel = PaintsMenuBackdrop};
const ScreenHandlers kClearConfirmScreen{.Draw = DrawClearQuestion,
                                         .Key = ClearQuestionKey,
                                         .Choose = AnswerClearQuestion,
                                         .RefusesClose = false,
                                         .Still = AlwaysStill,
                                         .PaintsEveryPixel = PaintsFrozenFrame};

}  // namespace bw
