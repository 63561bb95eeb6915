// The main menu: new game, options, high scores, help, the publisher's page, exit.
#include "draw/Collections.h"
#include "draw/PackSlots.h"
#include "resources/Links.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/screens/ReplaysScreen.h"
#include "shell/screens/Screens.h"

namespace bw {

namespace {

// The replays link's rectangle serves both Draw, which writes the link in it, and Choose, which
// hit-tests the pointer against it, so the text and the clickable area always match.
constexpr Rect kMenuReplaysLink{218, 510, 400, 540};

void StartNewGame(MainWindow& form) {
    AppContext& ctx = form.ctx;
    // The game track starts only when music is enabled in the game options; the fanfare sounds
    // either way.
    if (ctx.GameOptions.Music) ctx.Sound.PlayMusic("1.xm");
    ctx.ScreenState = scrGame;
    ctx.Sound.Play(sndFanfare);
    // EndRecording runs before Replays.Record so that a recording still open from an earlier game
    // is closed before a new one begins.
    form.EndRecording();  // a game left through the exit dialog's "No" is still open
    // The session that Draw asked for through OnMenu is taken here. The recorder wraps it, and
    // BeginGame starts from what the recorder returns.
    BeginGame(ctx, form.Replays.Record(ctx, form.Sessions.TakeForGame()));
}

void Draw(MainWindow& form, uint32_t) {
    form.Sessions.OnMenu();  // the next game's session, asked for while the player chooses
    DrawImageOrRecover(form, kUiMenuScreen, 0, 0);
    if (form.ctx.MainMenuButtons) form.ctx.MainMenuButtons->Draw(form.ctx.BackBuffer);
    DrawLink(form.ctx, kMenuReplaysLink, form.ctx.Tr("Replays (R)"), Rgb{0xE2, 0xE7, 0xEC});
}

bool Key(MainWindow& form, uint32_t, uint8_t code) {
    // R opens the replay list with tableOnly false, so OpenReplays sets the list's Back to return
    // to this menu.
    if (code == dik::R) {
        OpenReplays(form, false);
        return false;
    }
    // The window closes only when ButtonListKey reports true for this key.
    if (ButtonListKey(form, form.ctx.MainMenuButtons.get(), code)) form.Close();
    return true;
}

bool Choose(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    ButtonGroup& b = *ctx.MainMenuButtons;
    // The link counts only when no button was clicked, so a click on a button always wins over the
    // link.
    if (!b.Clicked && ctx.Ui.PointerIn(kMenuReplaysLink)) {
        OpenReplays(form, false);
        return true;
    }
    if (!b.Clicked) return false;
    // The cases follow the button group's order. Index 4 opens the publisher's page and leaves the
    // screen as it is, and any other index does nothing.
    switch (b.Current) {
        case 0: StartNewGame(form); break;
        case 1: ctx.ScreenState = scrOptions; break;
        case 2: ctx.ScreenState = scrHighScores; break;
        case 3: ctx.ScreenState = scrHelp1; break;
        case 4: form.OpenLink(PublisherHomeUrl()); break;
        case 5: ctx.ScreenState = scrExitConfirm; break;
        default: break;
    }
    return true;
}

}  // namespace

const ScreenHandlers kMainMenuScreen{
    .Draw = Draw, .Key = Key, .Choose = Choose, .RefusesClose = false, .Still = AlwaysStill,
    .PaintsEveryPixel = PaintsMenuBackdrop};

}  // namespace bw
