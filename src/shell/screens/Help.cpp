// The six help pages, each with a picture, paged with "previous" and "next".
#include <iterator>

#include "draw/Collections.h"
#include "draw/PackSlots.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/screens/Screens.h"

namespace bw {

namespace {

struct HelpPage {
    // Ties a help state to the pack slot of its picture.
    uint32_t state;
    int picture;
};

constexpr HelpPage kPages[] = {
    {scrHelp1, kUiHelpControls}, {scrHelp2, kUiHelpWeapons}, {scrHelp3, kUiHelpBonuses},
    {scrHelp4, kUiHelpEnemies},  {scrHelp5, kUiHelpLevels},  {scrHelp6, kUiHelpCredits},
};
constexpr int kPageCount = static_cast<int>(std::size(kPages));

// The page's index in kPages, or -1 for a state not listed there.
int PageOf(uint32_t state) {
    for (int i = 0; i < kPageCount; ++i)
        if (kPages[i].state == state) return i;
    return -1;
}

void Draw(MainWindow& form, uint32_t state) {
    AppContext& ctx = form.ctx;
    const int page = PageOf(state);
    // A state that is not a help page draws nothing.
    if (page < 0) return;
    DrawImage(ctx, kUiMenuScreen, 0, 0);
    DrawImage(ctx, kUiHelpPanel, 18, 123);
    DrawImage(ctx, kPages[page].picture, 20, 185);
    if (ctx.HelpButtons) ctx.HelpButtons->Draw(ctx.BackBuffer);
}

bool Key(MainWindow& form, uint32_t, uint8_t code) {
    // Escape on any page goes to the main menu.
    if (ButtonListKey(form, form.ctx.HelpButtons.get(), code)) form.ctx.ScreenState = scrMainMenu;
    return true;
}

bool Choose(MainWindow& form, uint32_t state) {
    AppContext& ctx = form.ctx;
    const int page = PageOf(state);
    if (page < 0) return false;
    ButtonGroup& b = *ctx.HelpButtons;
    if (!b.Clicked) return false;
    // Button 0 is previous, 1 is next, 2 is the menu. Example: button 0 on scrHelp3, which is page
    // 2, opens scrHelp2.
    switch (b.Current) {
        case 0:
            if (page == 0) return false;  // no page before the first: silent
            ctx.ScreenState = kPages[page - 1].state;
            break;
        case 1:
            // "Next" on the last page is ignored, just as "previous" is on the first.
            if (page == kPageCount - 1) return false;
            ctx.ScreenState = kPages[page + 1].state;
            break;
        case 2: ctx.ScreenState = scrMainMenu; break;
        default: break;
    }
    return true;
}

}  // namespace

const ScreenHandlers kHelpScreen{
    .Draw = Draw, .Key = Key, .Choose = Choose, .RefusesClose = false, .Still = AlwaysStill,
    .PaintsEveryPixel = PaintsMenuBackdrop};

}  // namespace bw
