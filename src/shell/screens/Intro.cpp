// The opening titles: the publisher's name falls into place, then slides apart.
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/screens/Screens.h"

namespace bw {

namespace {

// Colours of the publisher's name and of "presents", shared by both stages.
constexpr Rgb kNameColour{255, 162, 22}, kPresentsColour{0, 0, 255};

void DrawFall(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    // The offset is 2 pixels more each frame, so the name falls from the top while "presents"
    // rises from y 610.
    const int32_t offset = static_cast<int32_t>(form.IntroOffset);
    DialogText(ctx, 120, offset, 58, 54, "Fenmarrow", kNameColour);
    DialogText(ctx, 260, 610 - offset, 38, 30, ctx.Tr("presents"), kPresentsColour);
    form.IntroOffset += 2;
    // At 286, after 143 frames, the hit sound plays and the loop blocks for 1.7 seconds. The slide
    // then starts from offset 0.
    if (form.IntroOffset >= 286) {
        ctx.Sound.Play(sndHit);
        ctx.platform.clock.Sleep(1700);
        ctx.ScreenState = scrIntroSlide;
        form.IntroOffset = 0;
    }
}

void DrawSlide(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    const int32_t offset = static_cast<int32_t>(form.IntroOffset);
    DialogText(ctx, 120 + offset, 281, 58, 54, "Fenmarrow", kNameColour);
    DialogText(ctx, 260 - offset, 328, 38, 30, ctx.Tr("presents"), kPresentsColour);
    // 10 pixels a frame apart. At 700, after 70 frames, the loop blocks for a second and the menu
    // opens.
    form.IntroOffset += 10;
    if (form.IntroOffset >= 700) {
        ctx.platform.clock.Sleep(1000);
        ctx.ScreenState = scrMainMenu;
    }
}

// Any key or click skips the falling titles; the slide runs to its end.
bool SkipKey(MainWindow& form, uint32_t, uint8_t) {
    // Any key during the fall skips straight to the menu.
    form.ctx.ScreenState = scrMainMenu;
    return false;
}

// A click during the fall skips to the menu too.
bool Skip(MainWindow& form, uint32_t) {
    form.ctx.ScreenState = scrMainMenu;
    return false;
}

// The slide ignores keys and clicks.
bool NoKey(MainWindow&, uint32_t, uint8_t) { return true; }
bool NoChoice(MainWindow&, uint32_t) { return false; }

}  // namespace

const ScreenHandlers kIntroScreen{
    .Draw = DrawFall, .Key = SkipKey, .Choose = Skip, .RefusesClose = true, .Still = NeverStill};
const ScreenHandlers kIntroSlideScreen{
    .Draw = DrawSlide, .Key = NoKey, .Choose = NoChoice, .RefusesClose = false, .Still = NeverStill};

}  // namespace bw
