/*
 * Drives the whole shell through ShellWorld from the test support. Each test builds a fresh world
 * and calls Start, which leaves it on the intro. It then sets ctx.ScreenState directly or walks
 * there with keys, clicks and queued display events, moving the test clock as it goes. The checks
 * read what the shell leaves behind: its screen state and controls, the pixels the headless
 * display presented, the calls the recording sound system received, links opened, sends made, and
 * the bytes of Config.cfg, brinewatch.ini and the replays directory. Because RenderFrame draws at
 * most once per clock tick, many tests wait for the next tick before they draw again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fstream>
#include <set>

#include "ResultTesting.h"
#include "GameFixture.h"
#include "draw/ShadowText.h"
#include "ShellTestSupport.h"
#include "draw/Collections.h"
#include "platform/sdl/GettextTranslator.h"
#include "resources/ConfigFile.h"
#include "shell/ScreenState.h"
#include "resources/SurfaceStore.h"
#include "resources/Links.h"
#include "resources/ReplayFile.h"
#include "shell/ReplayKeeper.h"

namespace bw {
namespace {

using testing::ShellWorld;
using Call = RecordingSoundSystem::Call;

// Gives each ShellWorld the running test's name; a test that builds a second world appends a
// suffix ("2", "_again", "_bad") so the two worlds are built under different names.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// ---------------------------------------------------------------- start

TEST(ShellStart, FirstStartWritesDefaultsStartsWindowedWithMenuMusic) {
    // With no Config.cfg beforehand the start writes one of defaults. SaveConfig is also expected
    // to write 144 bytes after it replaces a damaged file, so a change to the record's layout
    // moves both numbers.
    ShellWorld w(TestName());
    w.Start();
    EXPECT_EQ(w.ctx.ScreenState, scrIntro);
    EXPECT_TRUE(w.ctx.GameOptions.Windowed);
    EXPECT_TRUE(w.ctx.GameOptions.Music);
    EXPECT_TRUE(w.ctx.GameOptions.Sound);
    EXPECT_EQ(std::filesystem::file_size(w.dir / "Config.cfg"), 144u);
    ASSERT_TRUE(w.hp.display.ModeSet());
    EXPECT_TRUE(w.hp.display.Windowed());
    // The menu track starts at once because the defaults have music on;
    // LoadedSettingsReachTheToggles checks the opposite case.
    EXPECT_EQ(w.sound.CurrentMusic(), "2.xm");
    EXPECT_TRUE(w.form->IsActive);
    EXPECT_TRUE(w.ctx.OptionControls->DisplayToggle->On);
    EXPECT_EQ(w.ctx.OptionControls->Current, 7);
}

TEST(ShellStart, LoadedSettingsReachTheToggles) {
    ShellWorld w(TestName());
    // The settings are written with ConfigFile before Start, so the start reads them back as a
    // second run of the program would. The table is reset to its defaults only so that Save has a
    // full table to write.
    Settings o;
    o.Windowed = false;
    o.Music = false;
    o.Sound = false;
    o.Name = "Ivy";
    HighScoreTable t;
    ResetHighScores(t);
    ASSERT_TRUE(Succeeded(ConfigFile((w.dir / "Config.cfg").string()).Save(o, t)));
    w.Start();
    EXPECT_FALSE(w.hp.display.Windowed());
    EXPECT_FALSE(w.ctx.OptionControls->DisplayToggle->On);
    EXPECT_FALSE(w.ctx.OptionControls->MusicToggle->On);
    EXPECT_FALSE(w.ctx.OptionControls->SoundToggle->On);
    EXPECT_EQ(w.ctx.OptionControls->PlayerNameField->Text, "Ivy");
    EXPECT_EQ(w.ctx.OptionControls->PlayerNameField->CharCount, 3);
    // Sound off reaches the sound system as a volume of -10000 on the shell's waves, the same
    // value SoundOffSilencesTheShellsWaves expects; with music off no track is current.
    EXPECT_EQ(w.sound.Volume(sndMenuClick), -10000);
    EXPECT_TRUE(w.sound.CurrentMusic().empty());
}

TEST(ShellStart, DamagedFileIsShownOnScreenAndKeptBeforeTheNextSave) {
    ShellWorld w(TestName());
    {
        // Opened in binary so the four bytes reach the disk unchanged.
        std::ofstream f(w.dir / "Config.cfg", std::ios::binary);
        f.write("\x01\x00\x01\x03", 4);  // name length 3, but the file ends
    }
    w.Start();
    // The damage is reported once, on the display, with the file's name in the text, and the start
    // goes on rather than stopping.
    ASSERT_EQ(w.hp.display.Errors().size(), 1u);
    EXPECT_NE(w.hp.display.Errors()[0].message.find("Config.cfg"), std::string::npos);
    EXPECT_FALSE(w.ctx.GameOptions.Music) << "values read so far stay";
    EXPECT_EQ(w.ctx.HighScores[0].Score, 1000) << "the rest are defaults";
    // Only this save moves the broken bytes aside. Config.cfg.damaged keeps the original four
    // bytes, and Config.cfg becomes a full default-sized record again.
    w.form->SaveConfig();
    EXPECT_EQ(std::filesystem::file_size(w.dir / "Config.cfg.damaged"), 4u);
    EXPECT_EQ(std::filesystem::file_size(w.dir / "Config.cfg"), 144u);
}

TEST(ShellStart, PackErrorEndsTheProgramWithItsMessage) {
    ShellWorld w(TestName());
    // LoadSurfaces is the hook Start calls to load the pack (LostBackBufferIsRecovered counts its
    // calls). Replaced before Start, its failure ends the program, and its message must reach the
    // display word for word.
    w.form->LoadSurfaces = [] { return Result<void, ErrorText>(Fail(ErrorText("Data/Data.pp: record 3 ends early"))); };
    w.Start();
    EXPECT_TRUE(w.form->PackFailed());
    EXPECT_TRUE(w.form->Closed());
    ASSERT_FALSE(w.hp.display.Errors().empty());
    EXPECT_EQ(w.hp.display.Errors()[0].message, "Data/Data.pp: record 3 ends early");
}

// ---------------------------------------------------------------- frames

TEST(ShellFrames, SixMillisecondRuleOnTheTick) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrMainMenu;
    // RenderFrame returns whether it drew. It draws only once the clock's tick has moved on from
    // LastFrameEnd, so a second call in the same tick is refused.
    EXPECT_TRUE(w.form->RenderFrame()) << "LastFrameEnd starts at 0";
    EXPECT_FALSE(w.form->RenderFrame()) << "same tick: nothing drawn";
    w.hp.clock.WaitForNextTick();
    EXPECT_TRUE(w.form->RenderFrame());
    // Across the wrap of the tick counter frames go on.
    w.form->LastFrameEnd = 0xFFFFFFF0u;
    w.hp.clock.SetMicros(0);
    EXPECT_EQ(w.hp.clock.Ticks(), 0u);
    EXPECT_TRUE(w.form->RenderFrame());
}

TEST(ShellFrames, AnIdlePassWaitsForTheNextTickInsteadOfSpinning) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrMainMenu;
    // The first pass draws. The second finds the tick unchanged and draws nothing, yet must leave
    // the clock moved, which only happens if it slept to the next tick instead of returning at
    // once. The third then has a frame due.
    EXPECT_TRUE(w.form->RunPass());
    const uint32_t before = w.hp.clock.Ticks();
    EXPECT_FALSE(w.form->RunPass());
    EXPECT_NE(w.hp.clock.Ticks(), before) << "the pass that drew nothing waited for the tick to move";
    EXPECT_TRUE(w.form->RunPass());
}

TEST(ShellFrames, IntroLasts143And70FramesWithTheirSleeps) {
    ShellWorld w(TestName());
    w.Start();
    int introFrames = 0, slideFrames = 0;
    uint64_t slideStart = 0;
    // Runs the intro through to the menu, counting drawn frames per state; the 1000 limit stops a
    // loop that never reaches the menu.
    while (w.ctx.ScreenState != scrMainMenu && introFrames + slideFrames < 1000) {
        const uint32_t state = w.ctx.ScreenState;
        const uint64_t before = w.hp.clock.Micros();
        // A pass that drew nothing counts for neither state. It still moved the clock, so the loop
        // keeps progressing.
        if (!w.form->RunPass()) continue;
        if (state == scrIntro) ++introFrames;
        if (state == scrIntroSlide) ++slideFrames;
        // The pass that leaves the intro for the slide must have spent at least 1.7 s of clock
        // time and played the hit sound exactly once. slideStart records that the slide was
        // reached at all.
        if (state == scrIntro && w.ctx.ScreenState == scrIntroSlide) {
            EXPECT_GE(w.hp.clock.Micros() - before, 1'700'000u);
            EXPECT_EQ(w.CountPlays(sndHit), 1);
            slideStart = w.hp.clock.Micros();
        }
        // Likewise, the pass that ends the slide spends at least one second before the menu
        // appears.
        if (state == scrIntroSlide && w.ctx.ScreenState == scrMainMenu) {
            EXPECT_GE(w.hp.clock.Micros() - before, 1'000'000u);
        }
    }
    EXPECT_EQ(introFrames, 143);
    EXPECT_EQ(slideFrames, 70);
    EXPECT_GT(slideStart, 0u);
}

TEST(ShellFrames, KeyDuringIntroSkipsWithoutHitAndSlideIgnoresKeys) {
    ShellWorld w(TestName());
    w.Start();
    w.form->RenderFrame();
    // Any key during the intro, here A, jumps to the menu, and the hit sound that ends a full
    // intro is never played.
    w.Keys({dik::A});
    EXPECT_EQ(w.ctx.ScreenState, scrMainMenu);
    EXPECT_EQ(w.CountPlays(sndHit), 0);
    // The slide, by contrast, ignores keys: Return leaves it where it is.
    w.ctx.ScreenState = scrIntroSlide;
    w.Keys({dik::RETURN});
    EXPECT_EQ(w.ctx.ScreenState, scrIntroSlide);
}

TEST(ShellFrames, LostBackBufferIsRecoveredAndTheFrameStillDrawn) {
    ShellWorld w(TestName());
    int loads = 0;
    // Counts pack loads instead of loading anything. atStart takes in the loads that Start itself
    // made, so the checks below count only reloads.
    w.form->LoadSurfaces = [&] {
        ++loads;
        return Result<void, ErrorText>();
    };
    w.Start();
    const int atStart = loads;
    w.ctx.ScreenState = scrMainMenu;
    // A lost back buffer is restored inside RenderFrame, which still reports a drawn frame, and
    // the pack is loaded once more alongside the restore.
    w.ctx.BackBuffer.MarkLost();
    EXPECT_TRUE(w.form->RenderFrame());
    EXPECT_FALSE(w.ctx.BackBuffer.IsLost());
    EXPECT_EQ(loads, atStart + 1) << "the pack is reloaded";
    // While the restore keeps failing every drawn frame reloads the pack.
    w.hp.clock.WaitForNextTick();
    w.ctx.BackBuffer.MarkLost();
    w.ctx.BackBuffer.SetRestoreFails(true);
    EXPECT_TRUE(w.form->RenderFrame());
    EXPECT_EQ(loads, atStart + 2);
}

// Screens whose pictures cover the whole back buffer skip its clear: whatever the frame before
// left there must never show, on those screens or on the others.
TEST(ShellFrames, LeftoversOfTheFrameBeforeNeverShow) {
    // Each case picks a screen, whether the menu backdrop exists, and a game state. -100 means
    // NewGame is not called at all, which lets 7 stand for a game state that no named constant
    // covers.
    struct Case {
        const char* name;
        uint32_t screen;
        bool backdrop;
        int8_t game;  // a game in this state, or none
    } cases[] = {
        {"intro", scrIntro, true, -100},
        {"menu", scrMainMenu, true, -100},
        {"menu without its backdrop", scrMainMenu, false, -100},
        {"help page", scrHelp3, true, -100},
        {"options", scrOptions, true, -100},
        {"high scores", scrHighScores, true, -100},
        {"exit question", scrExitConfirm, true, -100},
        {"clear-table question", scrClearConfirm, true, -100},
        {"quit question", scrQuitConfirm, true, kGamePlay},
        {"game sailing in", scrGame, true, gsSailIn},
        {"game in play", scrGame, true, kGamePlay},
        {"game over", scrGame, true, kGameOver},
        {"game in no known state", scrGame, true, 7},
        {"game screen without a game", scrGame, true, -100},
        {"pause", scrPause, true, kGamePlay},
        {"name entry", scrNameEntry, true, -100},
    };
    // Every case is drawn twice, in fresh worlds that differ only in what fills the back buffer
    // beforehand: black in the first run, 0x00DEAD42 in the second. Equal frames prove that no
    // pixel of the old contents survives. A screen that skips the clear yet leaves any gap
    // uncovered would show the second colour there.
    for (const Case& c : cases) {
        std::vector<uint32_t> frames[2];
        for (int run = 0; run < 2; ++run) {
            ShellWorld w(TestName());
            testing::FillTestSurfaces(w.ctx.Surfaces);
            // With the backdrop reset the menu has no full-screen picture, and it must still hide
            // whatever was in the buffer.
            if (c.backdrop) w.ctx.Surfaces.UiImages[kUiMenuScreen] = testing::BlankSprite(800, 600, 0x00334455);
            else w.ctx.Surfaces.UiImages[kUiMenuScreen].reset();
            w.Start();
            // NewGame comes before the screen is set, so the case's screen is the one drawn
            // whatever state NewGame leaves behind.
            if (c.game != -100) w.NewGame(c.game);
            w.ctx.ScreenState = c.screen;
            w.ctx.BackBuffer.BltColorFill(nullptr, run == 0 ? 0 : 0x00DEAD42);
            ASSERT_TRUE(w.form->RenderFrame()) << c.name;
            frames[run] = w.hp.display.LastFrame();
        }
        EXPECT_TRUE(frames[0] == frames[1]) << c.name;
    }
}

// A still screen's frame is shown again without drawing; doing so must never show anything
// else than drawing it again would, whether the frame is drawn into the display's own memory
// or copied there. The pointer's highlight follows one frame late, so a screen settles in two.
TEST(ShellFrames, StillScreensShownAgainLookAsIfDrawnAgain) {
    // Four runs cross two choices. The first is whether a still screen is drawn again or the
    // previous frame is presented again. The second is whether the display offers its own memory
    // as the canvas to draw into or receives a copy.
    struct Run {
        const char* name;
        bool drawStill, canvas;
    } runs[] = {
        {"every frame drawn, copied", true, false},
        {"still frames shown again, copied", false, false},
        {"every frame drawn into the canvas", true, true},
        {"still frames shown again from the canvas", false, true},
    };
    // The first run's hash list becomes the reference. Each later run must produce the same list,
    // so both the picture of every presented frame and the number of frames presented must agree.
    std::vector<uint64_t> expected;
    for (const Run& run : runs) {
        ShellWorld w(TestName());
        testing::FillTestSurfaces(w.ctx.Surfaces);
        w.ctx.Surfaces.UiImages[kUiMenuScreen] = testing::BlankSprite(800, 600, 0x00334455);
        w.hp.display.OfferCanvas(run.canvas);
        w.form->DrawStillFrames = run.drawStill;
        std::vector<uint64_t> hashes;
        // Every pixel, not HashFrame's every seventh: a caret is one pixel wide.
        w.hp.display.OnPresent([&](const uint32_t* pixels, uint64_t) {
            // Starts from a fixed 64-bit seed; each pixel is xored in and the running value
            // multiplied by a fixed odd constant. A single changed pixel anywhere, such as the
            // one-pixel caret, therefore changes the hash.
            uint64_t h = 1469598103934665603ull;
            for (size_t i = 0; i < size_t(kScreenWidth) * kScreenHeight; ++i) h = (h ^ pixels[i]) * 1099511628211ull;
            hashes.push_back(h);
        });
        w.Start();
        w.ctx.ScreenState = scrMainMenu;
        // Runs passes until n of them have drawn, so idle passes that only waited for the tick do
        // not count toward the script's frame budgets.
        auto frames = [&](int n) {
            for (int i = 0; i < n;) i += w.form->RunPass() ? 1 : 0;
        };
        frames(4);
        w.hp.display.QueueMouseMove(300, 305);  // onto "High scores"
        frames(4);
        w.hp.display.QueueKeyPress(dik::DOWN);
        frames(4);
        w.hp.display.QueueKeyPress(dik::UP);
        w.hp.display.QueueKeyPress(dik::UP);
        frames(4);
        w.hp.display.QueueKeyPress(dik::RETURN);  // into the options
        frames(4);
        w.hp.display.QueueKeyPress(dik::RIGHT);
        frames(4);
        const Rect field = w.ctx.OptionControls->PlayerNameField->Bounds;
        for (int click = 0; click < 2; ++click) {  // the name field takes text, its caret blinking, and stops
            w.hp.display.QueueMouseMove((field.Left + field.Right) / 2, (field.Top + field.Bottom) / 2);
            w.hp.display.QueueMouseButton(0, true);
            w.hp.display.QueueMouseButton(0, false);
            frames(40);
        }
        w.hp.display.QueueKeyPress(dik::ESCAPE);
        frames(4);
        // Focus loss, focus gain and a lost back buffer each change what must be presented. Each
        // is followed by frames compared like all the others.
        w.hp.display.QueueEvent({.type = InputEvent::Type::FocusLost});
        frames(3);
        w.hp.display.QueueEvent({.type = InputEvent::Type::FocusGained});
        frames(3);
        w.ctx.BackBuffer.MarkLost();  // recovered, and drawn again
        frames(3);
        // RepeatedFrames counts presents that reused the previous frame. It must be positive
        // exactly in the runs that skip drawing still frames, which shows the shown-again path was
        // really taken there.
        EXPECT_EQ(w.hp.display.RepeatedFrames() > 0, !run.drawStill) << run.name;
        if (expected.empty()) expected = hashes;
        else EXPECT_TRUE(hashes == expected) << run.name;
    }
    EXPECT_GT(std::set<uint64_t>(expected.begin(), expected.end()).size(), 4u) << "the script changes the picture";
}

TEST(ShellFrames, PauseShowsTheFrozenGameFrame) {
    ShellWorld w(TestName());
    w.Start();
    w.NewGame(kGamePlay);
    // A frame of play is drawn first. A pixel is then set by hand in the back buffer so the
    // pause's frozen copy can be told apart from anything the game draws.
    w.form->RenderFrame();
    w.ctx.BackBuffer.At(5, 5) = 0x123456;  // something the frozen copy must carry
    // P takes the game to the pause, and FrozenFrame then holds the back buffer as it was at that
    // moment. The next drawn frame, a tick later, shows that copy at the marked pixel.
    w.Keys({dik::P});
    EXPECT_EQ(w.ctx.ScreenState, scrPause);
    EXPECT_EQ(w.ctx.FrozenFrame.At(5, 5), 0x123456u);
    w.hp.clock.WaitForNextTick();
    w.form->RenderFrame();
    EXPECT_EQ(w.hp.display.Pixel(5, 5), 0x123456u);
}

// Contrast ratio of two pixels as the web's accessibility guidelines define it (1 to 21).
double Contrast(uint32_t a, uint32_t b) {
    // Each channel's 0-255 value is linearised and weighted 0.2126, 0.7152 and 0.0722, which sum
    // to 1, so white gives 1 and black 0. The ratio (lighter + 0.05) / (darker + 0.05) then runs
    // from 1 for equal colours to 1.05 / 0.05 = 21 for black against white.
    auto luminance = [](uint32_t p) {
        auto lin = [](uint32_t c) {
            const double v = c / 255.0;
            // Small values are scaled linearly and the rest raised to the power 2.4. For 128, v is
            // about 0.502 and the result about 0.216.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin((p >> 16) & 255) + 0.7152 * lin((p >> 8) & 255) + 0.0722 * lin(p & 255);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ShellFrames, PauseIsReadableOverAnyFrame) {
    // The pause word's colour, (0, 51, 153). Its luminance works out to about 0.047, so its
    // contrast is only about 1.9 with black and about 10.9 with white. Over the black frame, the
    // 4.5 required below can only come from what the pause draws around the word.
    const uint32_t text = Rgb{0, 51, 153}.Pixel();
    // Four frames behind the word: black, white and two colours between them.
    for (uint32_t behind : {0x000000u, 0x123C68u, 0x1C5686u, 0xFFFFFFu}) {
        SCOPED_TRACE(behind);
        ShellWorld w(TestName());
        w.Start();
        w.NewGame(kGamePlay);
        w.form->RenderFrame();
        w.Keys({dik::P});
        ASSERT_EQ(w.ctx.ScreenState, scrPause);
        // The frozen frame is overwritten after the pause has opened, so everything behind the
        // word is the single colour under test.
        w.ctx.FrozenFrame.BltColorFill(nullptr, behind);
        w.hp.clock.WaitForNextTick();
        w.form->RenderFrame();
        const Extent ext = ShadowTextExtent(w.ctx.Fonts, 32, 20, "Pause");
        ASSERT_GT(ext.cx, 0);
        // The word stays where it was, and what lies right around it sets it off.
        int ink = 0;
        // Counts the pixels in the word's box at (350, 300) that carry exactly the text colour.
        // More than 50 of them shows the word is drawn there, whatever lies behind it.
        for (int y = 300; y < 300 + ext.cy; ++y)
            for (int x = 350; x < 350 + ext.cx; ++x) ink += w.hp.display.Pixel(x, y) == text;
        EXPECT_GT(ink, 50) << "the word is missing";
        const int32_t mid = 350 + ext.cx / 2;
        // Four points just outside the box: 4 pixels left of it and 4 right of it at row 316, then
        // one row above and one row below. Each must reach a contrast of at least 4.5 with the
        // text colour.
        const std::pair<int32_t, int32_t> around[] = {{346, 316}, {350 + ext.cx + 4, 316}, {mid, 299}, {mid, 300 + ext.cy}};
        for (auto [x, y] : around) EXPECT_GE(Contrast(w.hp.display.Pixel(x, y), text), 4.5) << x << ", " << y;
        // Away from the word the frozen frame shows unchanged, so the pause lays no full-screen
        // shade over the game.
        EXPECT_EQ(w.hp.display.Pixel(100, 100), behind) << "the frozen frame shows elsewhere";
    }
}

// Every text of the dialogs, drawn with the real pack, in each language: the pixels the text
// changes (the screen drawn once with the font and once without) lie inside the dialog's panel
// below its title strip, and an answer's word inside the place that takes its click.
TEST(ShellFrames, EveryDialogTextStaysInsideItsFrame) {
    // Kept static so that one engine serves every language and dialog. It is given a path with no
    // font file, and the world built with it is the no-text half of each comparison.
    static FontEngine noFont{"/nonexistent/no-font.ttf"};
    const uint32_t dialogs[] = {scrExitConfirm, scrQuitConfirm, scrClearConfirm, scrNameEntry,
                                scrSendQuestion, scrRetryQuestion, scrPleaseWait, scrReplayDelete};
    // Catalogues come from the game's own locale directory. LanguageChoices supplies each code,
    // and SetLanguage must succeed for every one of them.
    GettextTranslator texts({std::string(BRINEWATCH_GAME_DIR) + "/locale"});
    for (const LanguageChoice& language : LanguageChoices())
    for (uint32_t state : dialogs) {
        ASSERT_TRUE(texts.SetLanguage(language.code)) << language.code;
        SCOPED_TRACE(std::string(language.code) + " " + ScreenStateName(state));
        std::vector<uint32_t> frames[2];
        Rect panel, answers[2];
        // Two worlds per dialog and language, identical but for the font engine, both loading the
        // real pack from the game directory. The pixels that differ between their frames are the
        // text.
        for (int withText = 0; withText < 2; ++withText) {
            ShellWorld w(TestName(), withText ? testing::SharedFonts() : noFont, &texts);
            w.ctx.Paths.dataDir = BRINEWATCH_GAME_DIR;
            ASSERT_TRUE(LoadSurfaces(w.ctx.Surfaces, w.ctx.Paths.PackFile().string()).ok());
            w.Start();
            w.ctx.ScreenState = state;
            ASSERT_TRUE(w.form->RenderFrame());
            frames[withText] = w.hp.display.LastFrame();
            const Surface& dialog = *w.ctx.Surfaces.UiImages[kUiDialog];
            // The panel is the dialog picture's area, taking the picture to stand at (210, 200).
            // It is cut by 4 pixels on the left, right and bottom and by 16 at the top for the
            // title strip. Since the text world is drawn last, its panel and button bounds are the
            // ones checked.
            panel = {210 + 4, 200 + 16, 210 + dialog.Width() - 4, 200 + dialog.Height() - 4};
            // The clear-table question and the name entry answer with Ok and Cancel; every other
            // dialog here answers with Yes and No.
            const bool okCancel = state == scrClearConfirm || state == scrNameEntry;
            const TextButtonGroup& b = okCancel ? *w.ctx.OkCancelButtons : *w.ctx.YesNoButtons;
            answers[0] = b.FirstBounds;
            answers[1] = b.SecondBounds;
        }
        ASSERT_EQ(frames[0].size(), frames[1].size());
        int changed = 0, outsidePanel = 0, outsideAnswer = 0;
        std::string first;
        for (size_t i = 0; i < frames[0].size(); ++i) {
            if (frames[0][i] == frames[1][i]) continue;
            ++changed;
            // Frames are 800 pixels wide, so index 240805 is x 5, y 301.
            const int32_t x = int32_t(i % 800), y = int32_t(i / 800);
            const std::string at = std::to_string(x) + ", " + std::to_string(y);
            // A changed pixel outside the panel is counted and not checked further. first keeps
            // the first failure of either kind for the message.
            if (!(x >= panel.Left && x < panel.Right && y >= panel.Top && y < panel.Bottom)) {
                if (outsidePanel++ == 0 && first.empty()) first = "outside the panel at " + at;
                continue;
            }
            // The answers' words: in their rows, within one or the other place (a glyph's side
            // bearing, as the J of "Ja" at 46 pixels, or the shadow may stand two pixels beyond).
            if (state == scrPleaseWait || y < answers[0].Top || y >= answers[0].Bottom) continue;
            const bool inFirst = x >= answers[0].Left - 2 && x <= answers[0].Right;
            const bool inSecond = x >= answers[1].Left - 2 && x <= answers[1].Right;
            if (!inFirst && !inSecond && outsideAnswer++ == 0 && first.empty()) first = "answer outside its place at " + at;
        }
        EXPECT_EQ(outsidePanel, 0) << first;
        EXPECT_EQ(outsideAnswer, 0) << first;
        // Without this check, two runs that both drew nothing would pass the two checks above.
        EXPECT_GT(changed, 100) << "no text drawn";
    }
}

TEST(ShellFrames, FrozenFrameOutlivesADisplaySetUp) {
    // table picks what lies behind, key opens the pause or dialog, and restore picks how the
    // display is set up again while it is showing.
    struct Case {
        const char* name;
        bool table;    // the clear-table question over the table, else over the game
        uint8_t key;   // opens the screen
        bool restore;  // minimised full screen restored, else Alt+Return
    } cases[] = {
        {"pause, Alt+Return", false, dik::P, false},
        {"pause, restored", false, dik::P, true},
        {"quit question, Alt+Return", false, dik::ESCAPE, false},
        {"quit question, restored", false, dik::ESCAPE, true},
        {"clear table, Alt+Return", true, dik::RETURN, false},
        {"clear table, restored", true, dik::RETURN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellWorld w(TestName());
        w.Start();
        // Cases that restore a minimised full screen start in full screen; the Alt+Return cases
        // start windowed and switch to full screen.
        w.ctx.GameOptions.Windowed = c.restore ? false : true;
        if (c.table) {
            w.ctx.ScreenState = scrHighScores;
            w.ctx.HighScoreButtons->Select(0);
        } else {
            w.NewGame(kGamePlay);
        }
        w.form->RenderFrame();
        // Marked after the drawn frame, so only a copy taken when the key opens the screen can
        // carry it. The assertion checks that such a copy exists before the display is set up
        // again.
        w.ctx.BackBuffer.At(5, 5) = 0x123456;
        w.Keys({c.key});
        ASSERT_NE(w.ctx.FrozenFrame.At(5, 5), 0u);
        const uint32_t state = w.ctx.ScreenState;
        // Either way the display is set up again while the pause or dialog is up. The screen must
        // stay the same, and its next frame must still show the marked pixel.
        if (c.restore) {
            w.form->OnRestored();
        } else {
            w.form->SetWindowedMode(!w.ctx.GameOptions.Windowed);
        }
        ASSERT_EQ(w.ctx.ScreenState, state);
        w.hp.clock.WaitForNextTick();
        w.form->RenderFrame();
        EXPECT_EQ(w.hp.display.Pixel(5, 5), 0x123456u) << "the picture behind went black";
    }
}

TEST(ShellFrames, UnknownStateDrawsBlackAndTakesNoKeys) {
    ShellWorld w(TestName());
    w.Start();
    // 77 is a state with no screen. The frame is black even over a white buffer, and neither
    // Escape nor Return leaves that state.
    w.ctx.ScreenState = 77;
    w.ctx.BackBuffer.BltColorFill(nullptr, 0xFFFFFF);
    w.form->RenderFrame();
    EXPECT_EQ(w.hp.display.Pixel(400, 300), 0u);
    w.Keys({dik::ESCAPE, dik::RETURN});
    EXPECT_EQ(w.ctx.ScreenState, 77u);
}

// ---------------------------------------------------------------- transitions by key

TEST(ShellKeys, TransitionTable) {
    // Each row gives the state before, one key, the state after, and the game's state when one is
    // made; the default -1 means no game. Edge cases sit beside the usual moves: Escape in a
    // finished game stays in the game, P in a finished game still pauses, and please-wait ignores
    // Escape.
    struct Case {
        uint32_t from;
        uint8_t key;
        uint32_t to;
        int8_t game = -1;  // game state when a game exists
    } cases[] = {
        {scrIntro, dik::SPACE, scrMainMenu},       {scrIntroSlide, dik::ESCAPE, scrIntroSlide},
        {scrMainMenu, dik::ESCAPE, scrExitConfirm}, {scrOptions, dik::ESCAPE, scrMainMenu},
        {scrHighScores, dik::ESCAPE, scrMainMenu}, {scrHelp1, dik::ESCAPE, scrMainMenu},
        {scrHelp4, dik::ESCAPE, scrMainMenu},      {scrExitConfirm, dik::N, scrMainMenu},
        {scrExitConfirm, dik::ESCAPE, scrMainMenu}, {scrClearConfirm, dik::ESCAPE, scrHighScores},
        {scrPause, dik::P, scrGame, kGamePlay},     {scrPause, dik::ESCAPE, scrGame, kGamePlay},
        {scrPause, dik::N, scrPause, kGamePlay},    {scrNameEntry, dik::ESCAPE, scrMainMenu},
        {scrSendQuestion, dik::N, scrMainMenu},    {scrSendQuestion, dik::ESCAPE, scrMainMenu},
        {scrRetryQuestion, dik::N, scrMainMenu},   {scrRetryQuestion, dik::ESCAPE, scrMainMenu},
        {scrQuitConfirm, dik::N, scrGame, kGamePlay}, {scrQuitConfirm, dik::ESCAPE, scrGame, kGamePlay},
        {scrPleaseWait, dik::ESCAPE, scrPleaseWait}, {scrGame, dik::P, scrPause, kGameOver},
        {scrGame, dik::ESCAPE, scrQuitConfirm, kGamePlay}, {scrGame, dik::ESCAPE, scrGame, kGameOver},
    };
    for (const Case& c : cases) {
        ShellWorld w(TestName());
        w.Start();
        // The from-state is set after NewGame so it is the state the key meets. Every row also
        // checks that the key did not close the program.
        if (c.game >= 0) w.NewGame(c.game);
        w.ctx.ScreenState = c.from;
        w.Keys({c.key});
        EXPECT_EQ(w.ctx.ScreenState, c.to) << "from " << c.from << " key " << int(c.key);
        EXPECT_FALSE(w.form->Closed());
    }
}

TEST(ShellKeys, QuitDialogShowsAndHidesTheCursor) {
    ShellWorld w(TestName());
    w.Start();
    w.NewGame(kGamePlay);
    // Escape in play opens the quit question and shows the pointer; No returns to the game and
    // hides it again.
    w.Keys({dik::ESCAPE});
    EXPECT_TRUE(w.hp.display.CursorVisible());
    w.Keys({dik::N});
    EXPECT_EQ(w.ctx.ScreenState, scrGame);
    EXPECT_FALSE(w.hp.display.CursorVisible());
    // "Yes" ends the game and goes back to it.
    w.Keys({dik::ESCAPE});
    // With Yes chosen, Y ends the game. The screen stays on the game, now in its game-over state,
    // and the pointer stays hidden.
    w.ctx.YesNoButtons->FirstChosen = true;
    w.Keys({dik::Y});
    EXPECT_EQ(w.ctx.ScreenState, scrGame);
    EXPECT_EQ(w.ctx.CurrentGame->State, kGameOver);
    EXPECT_FALSE(w.hp.display.CursorVisible());
}

// After its "Game Over" the game hands back: the shell shows the pointer, asks for a name only for a
// score above the tenth row, and starts the menu music when music is on.
TEST(ShellGameOver, HandBackAsksForANameOnlyForAStrictlyHigherScore) {
    // tenth is the tenth row's score, and only a strictly higher score asks for a name. So 100
    // against 100 and 0 against 0 go to the menu, while 101 and 1 go to the name entry. music
    // picks whether the menu track must start on the hand-back.
    struct Case {
        int32_t tenth, score;
        bool music;
        uint32_t screen;
    } cases[] = {
        {100, 100, true, scrMainMenu}, {100, 101, true, scrNameEntry}, {100, 99, false, scrMainMenu},
        {0, 0, false, scrMainMenu},    {0, 1, false, scrNameEntry},
    };
    for (const Case& c : cases) {
        ShellWorld w(TestName());
        w.Start();
        w.NewGame(kGameOver);
        w.ctx.HighScores[9].Score = c.tenth;
        w.ctx.GameOptions.Music = c.music;
        // Music is stopped first, so any track playing afterwards was started by the hand-back.
        w.sound.StopMusic();
        Game& g = *w.ctx.CurrentGame;
        g.Score = c.score;
        // Setting StateStart to now starts the game-over banner's time at the current game time.
        g.StateStart = g.Ticks();
        const auto frame = [&w] {
            w.hp.clock.WaitForNextTick();
            ASSERT_TRUE(w.form->RunPass()) << "the pass drew";
        };
        // 3.9 s keeps the banner up and the pointer hidden. 0.2 s more passes 4000 ms, and that
        // pass hands back.
        w.hp.clock.AdvanceMicros(3'900'000);
        frame();
        EXPECT_EQ(w.ctx.ScreenState, scrGame) << "the banner stays 4000 ms";
        EXPECT_FALSE(w.hp.display.CursorVisible());
        w.hp.clock.AdvanceMicros(200'000);
        frame();
        EXPECT_EQ(w.ctx.ScreenState, c.screen) << c.tenth << " vs " << c.score;
        EXPECT_TRUE(w.hp.display.CursorVisible());
        EXPECT_EQ(w.sound.CurrentMusic(), c.music ? "2.xm" : "");
    }
}

TEST(ShellPointer, CapturedOnlyWhilePlayingAndItsMotionPointsAtNothing) {
    ShellWorld w(TestName());
    w.Start();
    // The cases run in order in one world, with a fresh game made before each game case. The
    // pointer shows on every screen except the game in play.
    struct Case { uint32_t state; bool shown; } cases[] = {
        {scrGame, false}, {scrPause, true}, {scrQuitConfirm, true}, {scrGame, false},
        {scrNameEntry, true}, {scrMainMenu, true}, {scrOptions, true},
    };
    for (const Case& c : cases) {
        if (c.state == scrGame) w.NewGame(kGamePlay);
        w.ctx.ScreenState = c.state;
        w.form->RunPass();
        EXPECT_EQ(w.hp.display.CursorVisible(), c.shown) << "state " << c.state;
    }
    w.NewGame(kGamePlay);
    w.form->RunPass();
    // While the pointer is captured its motion steers: it neither sets the hover flag nor moves
    // the shell's pointer position to where it went.
    w.ctx.MouseHover = false;
    w.form->PointerMoved(480, 360);  // steering, with the pointer hidden
    EXPECT_FALSE(w.ctx.MouseHover);
    EXPECT_NE(w.ctx.MouseX, 480);
}

// The pointer parked on "Cancel" or "No" must not undo what the keys chose.
TEST(ShellPointer, ARestingPointerNeverOverridesTheKeys) {
    ShellWorld w(TestName());
    w.Start();
    const auto frame = [&w] {
        w.hp.clock.WaitForNextTick();
        ASSERT_TRUE(w.form->RunPass()) << "the pass drew";
    };
    w.NewGame(kGameOver);
    w.ctx.CurrentGame->Score = 5000;
    w.ctx.ScreenState = scrNameEntry;
    frame();
    // A pointer motion chooses what it lands on, so this leaves Cancel chosen.
    w.form->PointerMoved(450, 360);  // onto "Cancel"
    frame();
    EXPECT_FALSE(w.ctx.OkCancelButtons->FirstChosen) << "a moving pointer chooses";
    // Left chooses Ok. The frame after must leave Ok chosen although the pointer still rests on
    // Cancel, so only motion, not position, makes a choice.
    w.Keys({dik::LEFT});
    frame();
    EXPECT_TRUE(w.ctx.OkCancelButtons->FirstChosen) << "Left chose Ok; the resting pointer does not undo it";
    w.Keys({dik::RETURN});
    EXPECT_EQ(w.ctx.ScreenState, scrSendQuestion) << "Return keeps the new high score";

    // On the exit question the pointer moved onto No chooses No, yet Y answers yes by itself and
    // closes the program.
    w.ctx.ScreenState = scrExitConfirm;
    w.form->PointerMoved(480, 360);  // onto "No"
    frame();
    EXPECT_FALSE(w.ctx.YesNoButtons->FirstChosen);
    w.Keys({dik::Y});
    EXPECT_TRUE(w.form->Closed()) << "Y in \"Exit game?\" exits";
}

TEST(ShellKeys, BatchRereadsTheStateForEveryEvent) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrMainMenu;
    // Each key in one batch is handled by the screen the previous key left. Escape opens the exit
    // question, and N, read against that new state, closes it.
    w.Keys({dik::ESCAPE, dik::N});  // Escape opens the exit dialog, N closes it again
    EXPECT_EQ(w.ctx.ScreenState, scrMainMenu);
    EXPECT_FALSE(w.ctx.MouseHover) << "a batch of keys clears the hover flag";
}

// Some keys end the batch they arrive in and the keys after them are dropped: the key that skips
// the intro, Space at game over even though it changes nothing, and P pausing the game.
TEST(ShellKeys, StopDropsTheRestOfTheBatch) {
    {
        ShellWorld w(TestName());
        w.Start();
        // Select(0) puts the menu on its first item, so a Down that got through would show as
        // Current 1.
        w.ctx.MainMenuButtons->Select(0);
        w.Keys({dik::A, dik::DOWN});  // the intro key stops: Down is dropped
        EXPECT_EQ(w.ctx.ScreenState, scrMainMenu);
        EXPECT_EQ(w.ctx.MainMenuButtons->Current, 0);
    }
    {
        ShellWorld w(TestName());
        w.Start();
        w.NewGame(kGameOver);
        w.Keys({dik::SPACE, dik::P});  // Space stops even when it changes nothing
        EXPECT_EQ(w.ctx.ScreenState, scrGame);
    }
    {
        ShellWorld w(TestName());
        w.Start();
        w.NewGame(kGamePlay);
        w.Keys({dik::P, dik::P});  // P stops: the second P does not resume
        EXPECT_EQ(w.ctx.ScreenState, scrPause);
    }
}

TEST(ShellKeys, TheGameStandsStillWhileItIsPausedOrAsked) {
    // held says whether the game is left at all. An empty leave means focus lost and regained
    // instead of keys, and Escape then leaves the pause that the focus loss made.
    struct Case {
        const char* how;
        std::vector<uint8_t> leave, back;  // keys; empty leave: focus lost, then regained
        bool held;
    } cases[] = {
        {"P", {dik::P}, {dik::P}, true},
        {"focus", {}, {dik::ESCAPE}, true},
        {"quit question answered no", {dik::ESCAPE}, {dik::N}, true},
        {"no pause", {}, {}, false},
    };
    for (const auto& c : cases) {
        ShellWorld w(TestName());
        w.Start();
        w.NewGame(kGamePlay);
        Game& g = *w.ctx.CurrentGame;
        // Time must visibly act on this set-up: a bonus that only expiry removes, and Fleet.Active
        // at 0 under a freeze started now. With the game showing through the sleeps, both end;
        // with the game left, both must survive.
        g.Ship.X = 0;
        g.Bonuses[0].emplace(g, 0, 700);  // far from the ship, so it lies there until it expires
        g.Fleet.Active = 0;
        g.FreezeStart = g.Ticks();
        w.hp.clock.WaitForNextTick();
        w.form->RenderFrame();
        const uint32_t before = g.Ticks();
        if (c.held) {
            if (c.leave.empty()) {
                // Focus loss pauses only once input is processed, as
                // InactiveApplicationPausesAGameInPlayOnly shows. Focus then comes back, but the
                // pause stays.
                w.form->OnFocusLost();
                w.form->ProcessInput();
                w.form->OnFocusGained();
            } else {
                for (uint8_t k : c.leave) w.Keys({k});
            }
            ASSERT_NE(w.ctx.ScreenState, scrGame) << c.how;
        }
        // Twenty sleeps with a frame after each; while the game is left, none of this time may
        // count as game time.
        for (int i = 0; i < 20; ++i) {
            w.hp.clock.Sleep(1000);
            w.form->RenderFrame();
        }
        for (uint8_t k : c.back) w.Keys({k});
        ASSERT_EQ(w.ctx.ScreenState, scrGame) << c.how;
        w.hp.clock.WaitForNextTick();
        w.form->RenderFrame();
        EXPECT_EQ(g.Bonuses[0].has_value(), c.held) << c.how;
        EXPECT_EQ(g.Fleet.Active == 0, c.held) << c.how << ": the freeze";
        // Ticks is the game's own time. Over the whole wait and the return to play it may move at
        // most 16.
        if (c.held) { EXPECT_LE(g.Ticks() - before, 16u) << c.how; }
    }
}

TEST(ShellKeys, ReleaseWithoutPressDoesNothing) {
    ShellWorld w(TestName());
    w.Start();
    // A key release with no press before it must not act: the intro stays.
    w.hp.platform.keyboard.OnKey(dik::ESCAPE, false);
    w.form->ProcessInput();
    EXPECT_EQ(w.ctx.ScreenState, scrIntro);
}

TEST(ShellKeys, InactiveApplicationPausesAGameInPlayOnly) {
    ShellWorld w(TestName());
    w.Start();
    w.NewGame(kGamePlay);
    // Losing focus gives up the keyboard. The pause itself comes when input is next processed, and
    // regaining focus takes the keyboard back.
    w.form->OnFocusLost();
    EXPECT_FALSE(w.hp.platform.keyboard.Acquired());
    w.form->ProcessInput();
    EXPECT_EQ(w.ctx.ScreenState, scrPause);
    w.form->OnFocusGained();
    EXPECT_TRUE(w.hp.platform.keyboard.Acquired());

    // A second world with the game already over: there, focus loss leaves it on the game screen.
    ShellWorld over(TestName() + "2");
    over.Start();
    over.NewGame(kGameOver);
    over.form->OnFocusLost();
    over.form->ProcessInput();
    EXPECT_EQ(over.ctx.ScreenState, scrGame);
}

TEST(ShellKeys, FullScreenMinimisesFromTheSecondDeactivation) {
    ShellWorld w(TestName());
    w.Start();
    // In full screen the first focus loss after the switch does not minimise; the second loss
    // does.
    w.form->SetWindowedMode(false);
    w.form->OnFocusLost();
    EXPECT_EQ(w.hp.display.MinimizeCount(), 0);
    w.form->OnFocusGained();
    w.form->OnFocusLost();
    EXPECT_EQ(w.hp.display.MinimizeCount(), 1);
}

TEST(ShellKeys, WeaponSwitchingBySpaceAndWheel) {
    // Ammo per weapon, 0 meaning none: weapons 1 and 3 are empty.
    const std::array<uint16_t, 5> ammo{99, 0, 5, 0, 3};
    // NextWeapon steps to the next stocked weapon and wraps around. 0 goes to 2, 2 to 4, and 4
    // back to 0; with only weapon 0 stocked, weapon 3 also comes to 0.
    EXPECT_EQ(NextWeapon(0, ammo), 2);
    EXPECT_EQ(NextWeapon(2, ammo), 4);
    EXPECT_EQ(NextWeapon(4, ammo), 0);
    // The wheel steps up or down to the nearest stocked weapon without wrapping, so up from 4 and
    // down from 0 stay put.
    EXPECT_EQ(WheelUpWeapon(2, ammo), 4);
    EXPECT_EQ(WheelUpWeapon(4, ammo), 4);
    EXPECT_EQ(WheelDownWeapon(4, ammo), 2);
    EXPECT_EQ(WheelDownWeapon(2, ammo), 0);
    EXPECT_EQ(WheelDownWeapon(0, ammo), 0);
    EXPECT_EQ(NextWeapon(3, {99, 0, 0, 0, 0}), 0);

    ShellWorld w(TestName());
    w.Start();
    w.NewGame(kGamePlay);
    // In the game, Space acts as NextWeapon and the wheel as the two wheel helpers; once the game
    // is over, neither changes the weapon.
    w.ctx.CurrentGame->Ammo = ammo;
    w.Keys({dik::SPACE});
    EXPECT_EQ(w.ctx.CurrentGame->Weapon, 2);
    w.form->WheelUp();
    EXPECT_EQ(w.ctx.CurrentGame->Weapon, 4);
    w.form->WheelDown();
    EXPECT_EQ(w.ctx.CurrentGame->Weapon, 2);
    w.ctx.CurrentGame->State = kGameOver;
    w.form->WheelUp();
    w.Keys({dik::SPACE});
    EXPECT_EQ(w.ctx.CurrentGame->Weapon, 2) << "no switching outside play";
}

TEST(ShellKeys, AltKeysStallAndAltEnterTogglesTheMode) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrOptions;
    const uint64_t before = w.hp.clock.Micros();
    // The second argument is Alt held. Each key with Alt moves the clock on by exactly 300 000
    // microseconds. Return with Alt toggles full screen in both the display and the options, and
    // the screen stays.
    w.form->KeyDown(dik::RETURN, true);
    EXPECT_EQ(w.hp.clock.Micros() - before, 300'000u);
    EXPECT_FALSE(w.hp.display.Windowed());
    EXPECT_FALSE(w.ctx.GameOptions.Windowed);
    EXPECT_EQ(w.ctx.ScreenState, scrOptions) << "a mode switch keeps the screen";
    w.form->KeyDown(dik::RETURN, true);
    EXPECT_TRUE(w.hp.display.Windowed());
    // A without Alt adds no time, so 600 000 is the two Alt presses alone; the keyboard is
    // acquired again after both switches.
    w.form->KeyDown(dik::A, false);
    EXPECT_EQ(w.hp.clock.Micros() - before, 600'000u) << "without Alt nothing stalls";
    EXPECT_TRUE(w.hp.platform.keyboard.Acquired());
}

// Through the display's pump, as the window delivers them.
TEST(ShellKeys, AHeldKeyStallsOncePerPressAndF11TogglesLikeAltReturn) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrOptions;
    // Collects the queued input as events through PumpInput and dispatches each one in order.
    auto pump = [&w] {
        std::vector<InputEvent> events;
        PumpInput(w.hp.platform, events);
        for (const InputEvent& e : events) w.form->DispatchEvent(e);
    };
    HeadlessDisplay& d = w.hp.display;
    uint64_t before = w.hp.clock.Micros();
    d.QueueKey(dik::LMENU, true, true);
    // Only presses stall, so Alt and Left together cost 600 000 microseconds however long Left
    // repeats.
    for (int i = 0; i < 6; ++i) d.QueueKey(dik::LEFT, true, true);  // one press, five repeats
    d.QueueKey(dik::LEFT, false, true);
    d.QueueKey(dik::LMENU, false);
    pump();
    EXPECT_EQ(w.hp.clock.Micros() - before, 600'000u) << "Alt and Left: two presses, two stalls";

    before = w.hp.clock.Micros();
    // F11 held down across two events switches once and stalls once. A fresh press and release
    // then switches back to windowed, and the options' toggle follows.
    d.QueueKey(dik::F11, true);
    d.QueueKey(dik::F11, true);  // held: no second switch
    d.QueueKey(dik::F11, false);
    pump();
    EXPECT_FALSE(d.Windowed());
    EXPECT_FALSE(w.ctx.GameOptions.Windowed);
    EXPECT_EQ(w.hp.clock.Micros() - before, 300'000u);
    d.QueueKeyPress(dik::F11);
    pump();
    EXPECT_TRUE(d.Windowed());
    EXPECT_TRUE(w.ctx.OptionControls->DisplayToggle->On);
}

TEST(ShellStart, PlayerIniBindsKeysAndScalingAndADamagedOneIsShown) {
    {
        ShellWorld w(TestName());
        // fire = F binds F to fire's key, so F maps to RCONTROL in the keyboard map. Smooth
        // scaling reaches the display, and no error is shown.
        std::ofstream(w.dir / "brinewatch.ini") << "[keys]\nfire = F\n[display]\nscaling = smooth\n";
        w.Start();
        EXPECT_EQ(w.hp.platform.keyboard.Map()[dik::F], dik::RCONTROL);
        EXPECT_EQ(w.hp.display.CurrentScaleMode(), ScaleMode::Smooth);
        EXPECT_TRUE(w.hp.display.Errors().empty());
    }
    {
        ShellWorld w(TestName());
        std::ofstream(w.dir / "brinewatch.ini") << "[keys]\nfire = F\njump = SPACE\n";
        w.form->ScalingThisRun = ScaleMode::Smooth;
        w.Start();
        EXPECT_EQ(w.hp.platform.keyboard.Map()[dik::F], dik::F) << "a damaged file binds nothing";
        EXPECT_EQ(w.hp.display.CurrentScaleMode(), ScaleMode::Smooth) << "the command line still counts";
        ASSERT_EQ(w.hp.display.Errors().size(), 1u);
        EXPECT_NE(w.hp.display.Errors()[0].message.find("brinewatch.ini, line 3: unknown action \"jump\""),
                  std::string::npos)
            << w.hp.display.Errors()[0].message;
        EXPECT_TRUE(std::filesystem::exists(w.dir / "Config.cfg")) << "Config.cfg is not touched by it";
    }
}

// The name comes as text in the keyboard's layout; by key only Backspace edits, and Y, P and N
// neither type (on a French or German keyboard they sit elsewhere) nor answer.
TEST(ShellKeys, NameEntryTakesTextAndConfirmsWithReturn) {
    ShellWorld w(TestName());
    w.Start();
    w.NewGame(kGameOver);
    w.ctx.CurrentGame->Score = 4321;
    w.ctx.ScreenState = scrNameEntry;
    w.ctx.NameEdit->SetText("");
    w.form->RunPass();
    // A pass turns the display's text input on because a name field is showing.
    EXPECT_TRUE(w.hp.display.TextInputOn());
    // Y, P and N are keys here, not text: they neither type nor answer.
    w.Keys({dik::Y, dik::P, dik::N});
    EXPECT_EQ(w.ctx.NameEdit->Text, "");
    EXPECT_EQ(w.ctx.ScreenState, scrNameEntry);
    // The text is kept one byte per character, with ë stored as 0xEB, so once Backspace drops the
    // s the name is three bytes long.
    w.hp.display.QueueText("Zo\xC3\xABs");  // "Zoës" in UTF-8
    w.form->RunPass();
    w.Keys({dik::BACK});
    EXPECT_EQ(w.ctx.NameEdit->Text, "Zo\xEB");
    // With Ok chosen, Return writes the row to the table and to Config.cfg at once and moves on to
    // the send question.
    w.ctx.OkCancelButtons->FirstChosen = true;
    w.Keys({dik::RETURN});
    EXPECT_EQ(w.ctx.ScreenState, scrSendQuestion);
    EXPECT_EQ(w.ctx.HighScores[0].Name, "Zo\xEB");
    EXPECT_EQ(w.ctx.HighScores[0].Score, 4321);
    HighScoreTable onDisk;
    Settings o;
    (void)ConfigFile((w.dir / "Config.cfg").string()).Load(o, onDisk);  // only the values read matter here
    EXPECT_EQ(onDisk[0].Score, 4321) << "the new row is saved at once";
    EXPECT_EQ(onDisk[0].Name, "Zo\xEB");
    w.form->RunPass();
    EXPECT_FALSE(w.hp.display.TextInputOn()) << "no name field, no text input";
}

TEST(ShellKeys, OptionsLeftAndRightApplyAtOnceOnTogglesOnly) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrOptions;
    auto& o = *w.ctx.OptionControls;
    o.Current = 3;  // music row, second side
    // Left on the music row's second side moves to its first side and applies it at once: music on
    // and 2.xm playing. Right then turns it off again.
    w.Keys({dik::LEFT});
    EXPECT_EQ(o.Current, 2);
    EXPECT_TRUE(w.ctx.GameOptions.Music);
    EXPECT_EQ(w.sound.calls.back().kind, Call::Play);
    EXPECT_EQ(w.sound.CurrentMusic(), "2.xm");
    w.Keys({dik::RIGHT});
    EXPECT_EQ(o.Current, 3);
    EXPECT_FALSE(w.ctx.GameOptions.Music);
    EXPECT_TRUE(w.sound.CurrentMusic().empty());
    // Rows 6 and 7 have no sides, so Left then Right leaves the row and the screen as they were.
    for (int8_t item : {6, 7}) {
        o.Current = item;
        w.Keys({dik::LEFT, dik::RIGHT});
        EXPECT_EQ(o.Current, item);
        EXPECT_EQ(w.ctx.ScreenState, scrOptions);
    }
    // Return on a toggle row picks the other side: 3 becomes 2 and the music starts.
    o.Current = 3;
    w.Keys({dik::RETURN});
    EXPECT_EQ(o.Current, 2);
    EXPECT_TRUE(w.ctx.GameOptions.Music);
}

// The volumes change in steps of 10 by - and + on their row (or a click on their signs), stay
// within 0 to 100, reach the sound system at once and are kept in brinewatch.ini.
TEST(ShellKeys, OptionsVolumesStepOnTheirRowsAndAreKept) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrOptions;
    auto& o = *w.ctx.OptionControls;
    // Each step sets a row, presses a key and gives the volumes expected after it. From 100 and
    // 100, Minus on row 2 gives 90 and Subtract on row 3 gives 80, so both music rows step music.
    // Equals and Add step up and stop at 100. Rows 4 and 5 step effects down to 80, and rows 6, 7
    // and 0 change nothing.
    struct Step { int8_t row; uint8_t key; int32_t music, effects; } steps[] = {
        {2, dik::MINUS, 90, 100},    {3, dik::SUBTRACT, 80, 100}, {2, dik::EQUALS, 90, 100},
        {2, dik::ADD, 100, 100},     {2, dik::ADD, 100, 100},     {4, dik::MINUS, 100, 90},
        {5, dik::MINUS, 100, 80},    {6, dik::MINUS, 100, 80},    {7, dik::MINUS, 100, 80},
        {0, dik::MINUS, 100, 80},
    };
    for (const Step& s : steps) {
        o.Current = s.row;
        w.Keys({s.key});
        EXPECT_EQ(w.form->Choices.musicVolume, s.music) << int(s.row);
        EXPECT_EQ(w.form->Choices.effectsVolume, s.effects) << int(s.row);
        EXPECT_EQ(o.Current, s.row) << "the row stays";
    }
    // Twelve clicks on the music's minus take it from 100 to 0 in ten, and the last two leave it
    // at 0; one click on the effects' plus takes 80 to 90.
    for (int i = 0; i < 12; ++i) w.Click(413, 307);  // the music's minus
    w.Click(509, 377);                                // the effects' plus
    EXPECT_EQ(w.form->Choices.musicVolume, 0);
    EXPECT_EQ(w.form->Choices.effectsVolume, 90);
    EXPECT_EQ(w.sound.musicPercent, 0);
    EXPECT_EQ(w.sound.effectsPercent, 90);
    // The values reach the sound system and brinewatch.ini at once, without leaving the options.
    const Result<PlayerIniFile, ErrorText> kept = LoadPlayerIni(w.form->PlayerIniPath());
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept->settings.musicVolume, 0);
    EXPECT_EQ(kept->settings.effectsVolume, 90);

    // The next start reads them back and gives them to the sound system.
    ShellWorld again(TestName() + "_again");
    // A second world given a copy of the ini starts with those volumes in its sound system.
    std::filesystem::copy_file(w.form->PlayerIniPath(), again.form->PlayerIniPath());
    again.Start();
    EXPECT_EQ(again.sound.musicPercent, 0);
    EXPECT_EQ(again.sound.effectsPercent, 90);
}

// L (or a click on its name) goes through the languages that have a catalogue and keeps the
// choice; a damaged volume in brinewatch.ini is reported at the start.
TEST(ShellKeys, OptionsLanguageCyclesAndABadVolumeIsReported) {
    GettextTranslator texts({std::string(BRINEWATCH_GAME_DIR) + "/locale"});
    ShellWorld w(TestName(), testing::SharedFonts(), &texts);
    w.Start();
    w.ctx.ScreenState = scrOptions;
    // English at the start. L and a click on the language's name at (650, 573) each step on: en,
    // de, fr, then back to en. The choice is kept in the ini, as checked for fr.
    EXPECT_EQ(texts.Language(), "en");
    w.Keys({dik::L});
    EXPECT_EQ(texts.Language(), "de");
    w.Click(650, 573);
    EXPECT_EQ(texts.Language(), "fr");
    EXPECT_EQ(LoadPlayerIni(w.form->PlayerIniPath()).value().settings.language, "fr");
    w.Keys({dik::L});
    EXPECT_EQ(texts.Language(), "en");

    ShellWorld bad(TestName() + "_bad");
    // A music volume of 150 is out of range: the start reports it with the value quoted, and music
    // stays at 100.
    std::ofstream(bad.form->PlayerIniPath()) << "[sound]\nmusic = 150\n";
    bad.Start();
    ASSERT_EQ(bad.hp.display.Errors().size(), 1u);
    EXPECT_NE(bad.hp.display.Errors()[0].message.find("music is a volume from 0 to 100 (per cent), not \"150\""),
              std::string::npos)
        << bad.hp.display.Errors()[0].message;
    EXPECT_EQ(bad.sound.musicPercent, 100);
}

// Sharp pixels that would leave over a third of the screen black give way, and the options say
// so; smooth, or a screen the whole multiples fill, has no such line.
TEST(ShellFrames, OptionsSayWhenSharpGaveWay) {
    // note says whether the options show the line. The first case draws the plain options, and
    // every later frame that differs from it has the line. At 1280x1024 the largest whole multiple
    // is 1 (1280/800 = 1.6, 1024/600 ≈ 1.7), so the 800x600 picture covers about 37% and over a
    // third stays black; 1600x1200 is exactly twice and fills the screen.
    struct Case { int32_t w, h; ScaleMode mode; bool note; } cases[] = {
        {800, 600, ScaleMode::Sharp, false},   {1280, 1024, ScaleMode::Sharp, true},
        {1280, 1024, ScaleMode::Smooth, false}, {1600, 1200, ScaleMode::Sharp, false},
        {1920, 1080, ScaleMode::Sharp, true},
    };
    std::vector<uint32_t> plain;
    for (const Case& c : cases) {
        ShellWorld w(TestName());
        testing::FillTestSurfaces(w.ctx.Surfaces);
        w.Start();
        w.hp.display.SetOutputSize(c.w, c.h);
        w.hp.display.SetScaleMode(c.mode);
        w.ctx.ScreenState = scrOptions;
        ASSERT_TRUE(w.form->RenderFrame());
        if (plain.empty()) plain = w.hp.display.LastFrame();
        int changed = 0;
        for (size_t i = 0; i < plain.size(); ++i) changed += plain[i] != w.hp.display.LastFrame()[i];
        EXPECT_EQ(changed > 0, c.note) << c.w << "x" << c.h;
    }
}

TEST(ShellKeys, OptionsNameFieldTakesTextOnlyWhileEditing) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrOptions;
    auto& o = *w.ctx.OptionControls;
    // Row 6 is the name field. Until Return starts editing, text events are dropped and the
    // display's text input stays off.
    o.Current = 6;
    w.form->RunPass();
    EXPECT_FALSE(w.hp.display.TextInputOn());
    w.form->DispatchEvent({.type = InputEvent::Type::Text, .Text = "B"});
    EXPECT_EQ(o.PlayerNameField->Text, "");
    w.Keys({dik::RETURN});  // activates the field
    EXPECT_TRUE(o.PlayerNameField->Editing);
    // Text input follows the editing state only after a pass, so each change is followed by
    // RunPass before it is checked.
    w.form->RunPass();
    EXPECT_TRUE(w.hp.display.TextInputOn());
    w.hp.display.QueueText("B\xC3\xB6");  // "Bö"
    w.form->RunPass();
    // Bö arrives as UTF-8 and is kept one byte per character. The B key by itself types nothing,
    // and Backspace removes the ö.
    EXPECT_EQ(o.PlayerNameField->Text, "B\xF6");
    w.Keys({dik::B});
    EXPECT_EQ(o.PlayerNameField->Text, "B\xF6") << "a letter key types nothing by itself";
    w.Keys({dik::BACK});
    EXPECT_EQ(o.PlayerNameField->Text, "B");
    w.Keys({dik::RETURN});  // ends editing
    w.form->RunPass();
    EXPECT_FALSE(w.hp.display.TextInputOn());
}

// ---------------------------------------------------------------- close rule

TEST(ShellClose, RefusedInPlayStatesOtherwiseExitDialog) {
    // Close is refused on these screens, which stay as they are. On every other listed screen it
    // opens the exit question, even from the exit question itself and from the quit question.
    const uint32_t refused[] = {scrIntro, scrGame, scrPause, scrNameEntry, scrSendQuestion};
    const uint32_t dialog[] = {scrMainMenu, scrOptions, scrHighScores, scrHelp3, scrExitConfirm, scrClearConfirm,
                               scrQuitConfirm, scrRetryQuestion, scrPleaseWait, scrIntroSlide};
    for (uint32_t s : refused) {
        ShellWorld w(TestName());
        w.Start();
        w.ctx.ScreenState = s;
        w.form->Close();
        EXPECT_EQ(w.ctx.ScreenState, s);
        EXPECT_FALSE(w.form->Closed());
    }
    for (uint32_t s : dialog) {
        ShellWorld w(TestName());
        w.Start();
        w.ctx.ScreenState = s;
        w.form->Close();
        EXPECT_EQ(w.ctx.ScreenState, scrExitConfirm) << s;
        EXPECT_FALSE(w.form->Closed());
    }
}

// A Terminate event closes from each state without any dialog or error and saves as a normal exit
// does. The name set in the options field reaches Config.cfg even from the game, the pause or the
// name entry.
TEST(ShellClose, TerminationEndsEveryScreenSavingWithoutAnyDialog) {
    const uint32_t states[] = {scrIntro, scrGame, scrPause, scrNameEntry, scrSendQuestion, scrMainMenu,
                               scrOptions, scrExitConfirm, scrPleaseWait};
    for (uint32_t s : states) {
        ShellWorld w(TestName());
        w.Start();
        w.ctx.OptionControls->PlayerNameField->SetText("Sig");
        if (s == scrGame || s == scrPause || s == scrNameEntry) w.NewGame(kGamePlay);
        w.ctx.ScreenState = s;
        w.form->DispatchEvent({InputEvent::Type::Terminate});
        EXPECT_TRUE(w.form->Closed()) << s;
        EXPECT_TRUE(w.form->Terminated()) << s;
        EXPECT_TRUE(w.hp.display.Errors().empty()) << s;
        Settings o;
        HighScoreTable t;
        ASSERT_TRUE(ConfigFile((w.dir / "Config.cfg").string()).Load(o, t) == ConfigFile::Found::File) << s;
        EXPECT_EQ(o.Name, "Sig") << "saved as on a normal exit, in state " << s;
    }
}

TEST(ShellClose, TerminationKeepsTheScoreOfTheNameEntryAsReturnWould) {
    struct Case {
        const char* typed;
        bool cancelChosen;  // the buttons show Cancel: the signal keeps the score all the same
    } cases[] = {{"Half", false}, {"", false}, {"Ann", true}};
    // A signal during name entry keeps the score as Return with Ok would: under the typed name,
    // even an empty one, and even with Cancel showing. The second row stays at the default 1000,
    // so the row is added only once.
    for (const Case& c : cases) {
        ShellWorld w(TestName());
        w.Start();
        w.NewGame(kGameOver);
        w.ctx.CurrentGame->Score = 4321;
        w.ctx.ScreenState = scrNameEntry;
        w.ctx.NameEdit->SetText(c.typed);
        w.ctx.OkCancelButtons->FirstChosen = !c.cancelChosen;
        w.form->DispatchEvent({InputEvent::Type::Terminate});
        EXPECT_TRUE(w.form->Closed());
        Settings o;
        HighScoreTable t;
        ASSERT_TRUE(ConfigFile((w.dir / "Config.cfg").string()).Load(o, t) == ConfigFile::Found::File);
        EXPECT_EQ(t[0].Score, 4321) << c.typed;
        EXPECT_EQ(t[0].Name, c.typed);
        EXPECT_EQ(t[1].Score, 1000) << "one row, not two";
    }
}

TEST(ShellClose, TerminationOnTheSendQuestionKeepsTheRowOnce) {
    ShellWorld w(TestName());
    w.Start();
    w.NewGame(kGameOver);
    w.ctx.CurrentGame->Score = 2500;
    w.ctx.ScreenState = scrNameEntry;
    w.ctx.NameEdit->SetText("Sent");
    // Return has already saved the row on the way to the send question. The signal there must
    // neither send nor add the row a second time.
    w.Keys({dik::RETURN});
    ASSERT_EQ(w.ctx.ScreenState, scrSendQuestion);
    w.form->DispatchEvent({InputEvent::Type::Terminate});
    EXPECT_EQ(w.sends, 0) << "a signal sends nothing";
    Settings o;
    HighScoreTable t;
    (void)ConfigFile((w.dir / "Config.cfg").string()).Load(o, t);  // only the values read matter here
    EXPECT_EQ(t[0].Score, 2500);
    EXPECT_EQ(t[0].Name, "Sent");
    EXPECT_EQ(t[1].Score, 1000);
}

// A game ended from outside leaves its replay: a signal in play, in the pause or on the quit
// question; or the window closed through the exit dialog that the quit question allows.
TEST(ShellClose, AGameEndedFromOutsideIsRecorded) {
    enum class End { Signal, CloseFromQuitQuestion };
    struct Case {
        uint32_t screen;
        End end;
    } cases[] = {{scrGame, End::Signal}, {scrPause, End::Signal}, {scrQuitConfirm, End::Signal},
                 {scrQuitConfirm, End::CloseFromQuitQuestion}};
    for (const Case& c : cases) {
        ShellWorld w(TestName());
        testing::FillTestSurfaces(w.ctx.Surfaces);
        // A fixed wall clock makes the replay's file name known in advance: start time 1797000000,
        // score 0, and not a table game.
        w.form->Replays.WallClock = [] { return int64_t(1'797'000'000); };
        w.Start();
        w.ctx.ScreenState = scrMainMenu;
        w.ctx.MainMenuButtons->Select(0);
        w.Keys({dik::RETURN});
        ASSERT_EQ(w.ctx.ScreenState, scrGame);
        // 300 ticks of play, so the replay holds more than 100 frames.
        for (int i = 0; i < 300; ++i) {
            w.hp.clock.WaitForNextTick();
            w.form->RunPass();
        }
        // The screen is then set by hand to the one the game is ended from.
        w.ctx.ScreenState = c.screen;
        if (c.end == End::Signal) {
            w.form->DispatchEvent({InputEvent::Type::Terminate});
        } else {
            // Closing the window from the quit question opens the exit question. Yes closes the
            // program, and Destroy is called before the file is looked for.
            w.form->Close();
            ASSERT_EQ(w.ctx.ScreenState, scrExitConfirm);
            w.ctx.YesNoButtons->FirstChosen = true;
            w.Keys({dik::RETURN});
            ASSERT_TRUE(w.form->Closed());
            w.form->Destroy();  // as the program does on its way out
        }
        const std::filesystem::path file = w.dir / "replays" / ReplayFileName(1'797'000'000, 0, false);
        ASSERT_TRUE(std::filesystem::exists(file)) << c.screen;
        Replay r;
        ASSERT_TRUE(ReadReplayFile(file.string(), r).ok());
        // The replay read back must hold the play so far, over 100 frames, at level 1.
        EXPECT_GT(r.header.frameCount, 100u) << c.screen;
        EXPECT_EQ(r.header.level, 1);
    }
}

TEST(ShellChoice, NameEntryOpensOnOkAfterACancelledClearQuestion) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrHighScores;
    // Select(0) on the table opens the clear question. Right and Return answer Cancel, which
    // leaves the shared Ok/Cancel group on Cancel.
    w.ctx.HighScoreButtons->Select(0);
    w.Keys({dik::RETURN});
    ASSERT_EQ(w.ctx.ScreenState, scrClearConfirm);
    w.Keys({dik::RIGHT, dik::RETURN});
    ASSERT_EQ(w.ctx.ScreenState, scrHighScores);
    ASSERT_FALSE(w.ctx.OkCancelButtons->FirstChosen) << "the question kept Cancel";
    w.NewGame(kGameOver);
    // FinishGame with 3000, over a default table topped by 1000, opens the name entry. It must
    // come up on Ok, so Return at once keeps the score.
    FinishGame(w.ctx, GameOutcome{3000});
    w.ctx.CurrentGame->Score = 3000;
    ASSERT_EQ(w.ctx.ScreenState, scrNameEntry);
    w.Keys({dik::RETURN});
    EXPECT_EQ(w.ctx.ScreenState, scrSendQuestion);
    EXPECT_EQ(w.ctx.HighScores[0].Score, 3000) << "Return keeps the score";
}

TEST(ShellSave, EveryFailedSaveIsShownAtOnceWithItsCause) {
    ShellWorld w(TestName());
    w.Start();
    // A directory where the lock file belongs: no save can get through.
    std::filesystem::remove(w.dir / "Config.cfg.lock");
    std::filesystem::create_directory(w.dir / "Config.cfg.lock");
    w.NewGame(kGameOver);
    w.ctx.CurrentGame->Score = 4321;
    w.ctx.ScreenState = scrNameEntry;
    w.ctx.NameEdit->SetText("Lost");
    w.ctx.OkCancelButtons->FirstChosen = true;
    w.Keys({dik::RETURN});
    // Each failure is reported at once, and the message carries the lock file's name and the
    // system's text for EISDIR.
    ASSERT_EQ(w.hp.display.Errors().size(), 1u) << "after the name entry";
    const std::string& message = w.hp.display.Errors()[0].message;
    EXPECT_NE(message.find("Config.cfg.lock"), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EISDIR)), std::string::npos) << message;

    // Leaving the options saves too, and fails again with a second error.
    w.ctx.ScreenState = scrOptions;
    w.Keys({dik::ESCAPE});
    EXPECT_EQ(w.ctx.ScreenState, scrMainMenu);
    EXPECT_EQ(w.hp.display.Errors().size(), 2u) << "on leaving the options";

    // Leaving the exit question with a failed save still exits, after saying so.
    w.form->DispatchEvent({InputEvent::Type::CloseRequest});
    w.ctx.YesNoButtons->FirstChosen = true;
    w.Keys({dik::RETURN});
    EXPECT_TRUE(w.form->Closed());
    EXPECT_EQ(w.hp.display.Errors().size(), 3u) << "on exit";
}

TEST(ShellClose, YesInTheExitDialogClosesAndSavesNameAndMode) {
    ShellWorld w(TestName());
    w.Start();
    // The name from the options field and full screen both reach Config.cfg through the exit
    // question's Yes, and the choice plays the menu click.
    w.ctx.OptionControls->PlayerNameField->SetText("Mara");
    w.form->SetWindowedMode(false);
    w.ctx.ScreenState = scrMainMenu;
    w.form->DispatchEvent({InputEvent::Type::CloseRequest});
    EXPECT_EQ(w.ctx.ScreenState, scrExitConfirm);
    w.ctx.YesNoButtons->FirstChosen = true;
    w.Keys({dik::RETURN});
    EXPECT_TRUE(w.form->Closed());
    Settings o;
    HighScoreTable t;
    (void)ConfigFile((w.dir / "Config.cfg").string()).Load(o, t);  // only the values read matter here
    EXPECT_EQ(o.Name, "Mara");
    EXPECT_FALSE(o.Windowed);
    EXPECT_EQ(w.CountPlays(sndMenuClick) > 0, true);
}

// ---------------------------------------------------------------- choices

TEST(ShellChoice, MainMenuItems) {
    // Items 1 to 5 and the screens they lead to. Item 4 opens the publisher's page and stays on
    // the menu, and every choice plays one menu click.
    struct Case {
        int item;
        uint32_t to;
    } cases[] = {{1, scrOptions}, {2, scrHighScores}, {3, scrHelp1}, {4, scrMainMenu}, {5, scrExitConfirm}};
    for (const Case& c : cases) {
        ShellWorld w(TestName());
        w.Start();
        w.ctx.ScreenState = scrMainMenu;
        w.ctx.MainMenuButtons->Select(c.item);
        const int clicks = w.CountPlays(sndMenuClick);
        w.Keys({dik::RETURN});
        EXPECT_EQ(w.ctx.ScreenState, c.to) << c.item;
        EXPECT_EQ(w.CountPlays(sndMenuClick), clicks + 1);
        if (c.item == 4) {
            ASSERT_EQ(w.hp.links.opened.size(), 1u);
            EXPECT_EQ(w.hp.links.opened[0], PublisherHomeUrl());
        }
    }
}

TEST(ShellChoice, NewGameReplacesTheGameWithMusicAndWin) {
    ShellWorld w(TestName());
    w.Start();
    w.NewGame(kGameOver);
    w.ctx.CurrentGame->Score = 777;  // marks the old game
    w.ctx.ScreenState = scrMainMenu;
    w.ctx.MainMenuButtons->Select(0);
    // Space chooses the selected item, here the new game. The old game, marked by its score, is
    // replaced, and the game music and the fanfare start.
    w.Keys({dik::SPACE});
    EXPECT_EQ(w.ctx.ScreenState, scrGame);
    ASSERT_TRUE(w.ctx.CurrentGame);
    EXPECT_EQ(w.ctx.CurrentGame->Score, 0) << "a new game, not the old one";
    EXPECT_EQ(w.sound.CurrentMusic(), "1.xm");
    EXPECT_EQ(w.CountPlays(sndFanfare), 1);
}

TEST(ShellChoice, SoundOffSilencesTheShellsWaves) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrOptions;
    // Row 4 is the sound toggle. Right turns sound off and every shell wave drops to -10000; Left
    // turns it back on at 0.
    w.ctx.OptionControls->Current = 4;
    w.Keys({dik::RIGHT});
    EXPECT_FALSE(w.ctx.GameOptions.Sound);
    EXPECT_FALSE(w.ctx.OptionControls->SoundToggle->On);
    for (int i : {sndMenuClick, sndFanfare, sndHit}) EXPECT_EQ(w.sound.Volume(i), -10000);
    w.Keys({dik::LEFT});
    for (int i : {sndMenuClick, sndFanfare, sndHit}) EXPECT_EQ(w.sound.Volume(i), 0);
}

TEST(ShellChoice, ClickOnNoItemChangesNothingAndIsSilentExceptInOptions) {
    // A click at (5, 5) lands on no item. The screen stays, and only the options play a menu click
    // for it.
    struct Case {
        uint32_t state;
        int clicks;
    } cases[] = {{scrMainMenu, 0}, {scrHighScores, 0}, {scrHelp2, 0}, {scrExitConfirm, 0}, {scrOptions, 1}};
    for (const Case& c : cases) {
        ShellWorld w(TestName());
        w.Start();
        w.ctx.ScreenState = c.state;
        const int before = w.CountPlays(sndMenuClick);
        w.form->OnFocusGained();
        w.Click(5, 5);
        EXPECT_EQ(w.ctx.ScreenState, c.state);
        EXPECT_EQ(w.CountPlays(sndMenuClick) - before, c.clicks) << c.state;
    }
}

TEST(ShellChoice, ClicksInIntroPauseAndWaitingState) {
    ShellWorld w(TestName());
    w.Start();
    // A click skips the intro. In the pause and on please-wait a click changes nothing and makes
    // no call to the sound system.
    w.Click(400, 300);
    EXPECT_EQ(w.ctx.ScreenState, scrMainMenu) << "a click skips the intro";
    for (uint32_t s : {uint32_t(scrPause), uint32_t(scrPleaseWait)}) {
        w.ctx.ScreenState = s;
        const size_t calls = w.sound.calls.size();
        w.Click(300, 360);
        EXPECT_EQ(w.ctx.ScreenState, s);
        EXPECT_EQ(w.sound.calls.size(), calls);
    }
}

TEST(ShellChoice, AClickRightAfterAKeyActsOnTheItemUnderThePointer) {
    // The key leaves the highlight elsewhere, and no frame is drawn before the click.
    struct Case {
        uint32_t state;
        uint8_t key;
        int32_t x, y;
        uint32_t after;
        bool closed;
    } cases[] = {
        {scrMainMenu, dik::UP, 200, 250, scrOptions, false},   // Options, not the new game
        {scrExitConfirm, dik::LEFT, 480, 360, scrMainMenu, false},  // "No" does not quit
    };
    // Up on the menu and then a click on Options opens Options. On the exit question, Left chooses
    // Yes, yet a click on No keeps the program running.
    for (const Case& c : cases) {
        ShellWorld w(TestName());
        w.Start();
        w.ctx.ScreenState = c.state;
        w.form->RenderFrame();
        w.Keys({c.key});
        w.Click(c.x, c.y);
        EXPECT_EQ(w.ctx.ScreenState, c.after) << c.state;
        EXPECT_EQ(w.form->Closed(), c.closed) << c.state;
    }
}

TEST(ShellChoice, ClickOnAButtonChoosesIt) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrMainMenu;
    // The pointer moved onto Options takes the highlight only once a frame is drawn; the button
    // press then chooses Options.
    w.form->PointerMoved(200, 250);  // options
    w.form->RenderFrame();            // the pointer moves the highlight
    w.form->MouseButtonDown(0);
    EXPECT_EQ(w.ctx.ScreenState, scrOptions);
}

TEST(ShellChoice, HelpPagesAndTheirEnds) {
    ShellWorld w(TestName());
    w.Start();
    const uint32_t pages[] = {scrHelp1, scrHelp2, scrHelp3, scrHelp4, scrHelp5, scrHelp6};
    w.ctx.ScreenState = scrHelp1;
    auto& b = *w.ctx.HelpButtons;
    // For HelpButtons, 0 is the previous page, 1 the next and 2 back to the menu, and HandleChoice
    // acts on Current. Previous on the first page and next on the last page change nothing and
    // make no sound.
    b.Current = 0;
    b.Clicked = true;
    int clicks = w.CountPlays(sndMenuClick);
    w.form->HandleChoice();
    EXPECT_EQ(w.ctx.ScreenState, scrHelp1);
    EXPECT_EQ(w.CountPlays(sndMenuClick), clicks) << "no previous page: no sound";
    for (int i = 1; i < 6; ++i) {
        b.Current = 1;
        w.form->HandleChoice();
        EXPECT_EQ(w.ctx.ScreenState, pages[i]);
    }
    clicks = w.CountPlays(sndMenuClick);
    w.form->HandleChoice();
    EXPECT_EQ(w.ctx.ScreenState, scrHelp6);
    EXPECT_EQ(w.CountPlays(sndMenuClick), clicks) << "no next page: no sound";
    for (int i = 4; i >= 0; --i) {
        b.Current = 0;
        w.form->HandleChoice();
        EXPECT_EQ(w.ctx.ScreenState, pages[i]);
    }
    b.Current = 2;
    w.form->HandleChoice();
    EXPECT_EQ(w.ctx.ScreenState, scrMainMenu);
}

TEST(ShellChoice, HighScoreScreenClearAndLink) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.HighScores[0] = {"Best", 9999};
    w.ctx.ScreenState = scrHighScores;
    w.form->RenderFrame();
    // A pixel of the drawn table, compared later with the frozen frame behind the clear question.
    const uint32_t shown = w.ctx.BackBuffer.At(430, 230);
    // Item 1 opens the world table's page.
    w.ctx.HighScoreButtons->Select(1);
    w.Keys({dik::RETURN});
    ASSERT_EQ(w.hp.links.opened.size(), 1u);
    EXPECT_EQ(w.hp.links.opened[0], WorldTableUrl());
    w.ctx.HighScoreButtons->Select(0);
    w.Keys({dik::RETURN});
    EXPECT_EQ(w.ctx.ScreenState, scrClearConfirm);
    EXPECT_EQ(w.ctx.FrozenFrame.At(430, 230), shown);
    // Ok clears the table in memory at once, but Config.cfg keeps the old rows until something
    // saves.
    w.ctx.OkCancelButtons->FirstChosen = true;
    w.Keys({dik::RETURN});
    EXPECT_EQ(w.ctx.ScreenState, scrHighScores);
    EXPECT_EQ(w.ctx.HighScores[0].Score, 1000);
    Settings o;
    HighScoreTable t;
    (void)ConfigFile((w.dir / "Config.cfg").string()).Load(o, t);  // only the values read matter here
    EXPECT_EQ(t[0].Score, 1000) << "cleared table reaches the file only with the next save";
}

TEST(ShellChoice, CancelInNameEntrySavesNothing) {
    ShellWorld w(TestName());
    w.Start();
    // Cancel leaves the table at its defaults and Config.cfg unwritten, so its write time is
    // unchanged.
    const auto before = std::filesystem::last_write_time(w.dir / "Config.cfg");
    w.NewGame(kGameOver);
    w.ctx.CurrentGame->Score = 5000;
    w.ctx.ScreenState = scrNameEntry;
    w.ctx.OkCancelButtons->FirstChosen = false;
    w.Keys({dik::RETURN});
    EXPECT_EQ(w.ctx.ScreenState, scrMainMenu);
    EXPECT_EQ(w.ctx.HighScores[0].Score, 1000);
    EXPECT_EQ(std::filesystem::last_write_time(w.dir / "Config.cfg"), before);
}

TEST(ShellChoice, SendQuestionShowsPleaseWaitOnceThenTheResult) {
    // from and yes give the question and the answer; server is the scripted result of a send; to
    // is the screen after; sends is how many sends were made.
    struct Case {
        uint32_t from;
        bool yes;
        SendScoreResult server;
        uint32_t to;
        int sends;
    } cases[] = {{scrSendQuestion, true, SendScoreResult::Sent, scrHighScores, 1},
                 {scrSendQuestion, true, SendScoreResult::NotReached, scrRetryQuestion, 1},
                 {scrSendQuestion, true, SendScoreResult::Refused, scrRetryQuestion, 1},
                 {scrRetryQuestion, true, SendScoreResult::Sent, scrHighScores, 1},
                 {scrSendQuestion, false, SendScoreResult::Sent, scrHighScores, 0},
                 {scrRetryQuestion, false, SendScoreResult::NotReached, scrHighScores, 0}};
    for (const Case& c : cases) {
        ShellWorld w(TestName());
        w.Start();
        w.NewGame(kGameOver);
        w.ctx.ScreenState = c.from;
        w.sendResult = c.server;
        std::vector<uint32_t> presentedIn;
        w.hp.display.OnPresent([&](const uint32_t*, uint64_t) { presentedIn.push_back(w.ctx.ScreenState); });
        w.form->RenderFrame();  // this tick's frame is already drawn: the wait frame must still come
        presentedIn.clear();
        w.ctx.YesNoButtons->FirstChosen = c.yes;
        const int clicks = w.CountPlays(sndMenuClick);
        w.Keys({dik::RETURN});
        // Exactly one frame is presented between Return and the result, drawn in the please-wait
        // state. This holds in every case, including the No answers that send nothing.
        EXPECT_EQ(presentedIn, std::vector<uint32_t>{scrPleaseWait});
        EXPECT_EQ(w.ctx.ScreenState, c.to);
        EXPECT_EQ(w.sends, c.sends);
        EXPECT_EQ(w.CountPlays(sndMenuClick), clicks + 1);
    }
}

TEST(ShellEnd, PlayUrlIsOpenedOnlyByTheProgramEnd) {
    // Five passes on the menu open no link; the play page is left to the program's end.
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrMainMenu;
    for (int i = 0; i < 5; ++i) w.form->RunPass();
    EXPECT_TRUE(w.hp.links.opened.empty());
}

}  // namespace
}  // namespace bw
