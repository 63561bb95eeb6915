// The Replays screen and the options' Keys page, walked with keys through a real shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ResultTesting.h"
#include "GameFixture.h"
#include "ReplayTestSupport.h"
#include "ShellTestSupport.h"
#include "game/ReplayInput.h"
#include "resources/PlayerIni.h"
#include "shell/ScreenState.h"
#include "shell/ReplayKeeper.h"
#include "shell/screens/ReplaysScreen.h"

namespace bw {
namespace {

using testing::ShellWorld;

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One real recorded game, shared: recording it takes a few seconds.
const std::vector<uint8_t>& RecordedGame() {
    static const std::vector<uint8_t> file =
        testing::RecordThroughShell("ReplaysScreenSource", [](HeadlessDisplay&, uint32_t, uint32_t) {}, 120).file;
    return file;
}

// Passes on the clock's ticks until done() or a bound.
template <typename Done>
void RunUntil(ShellWorld& w, Done done, int bound = 20000) {
    for (int i = 0; i < bound && !done(); ++i) {
        w.hp.clock.WaitForNextTick();
        w.form->RunPass();
    }
}

struct ReplaysWorld : ShellWorld {
    explicit ReplaysWorld(const std::string& name) : ShellWorld(name) {
        testing::FillTestSurfaces(ctx.Surfaces);
        Start();
        // Three games, the middle one a table game: one recording under three start times.
        for (int i = 0; i < 3; ++i) {
            const std::vector<uint8_t> file = testing::Altered(
                RecordedGame(), [i](ReplayHeader& h) { h.startTime = 1'797'000'000 + i * 3600; }, nullptr);
            Replay r;
            EXPECT_TRUE(DecodeReplay(file, "recorded", r).ok());
            EXPECT_TRUE(Succeeded(form->Replays.Keep(r.header, file, i == 1)));
            names.push_back(ReplayFileName(r.header.startTime, r.header.finalScore, i == 1));
            score = r.header.finalScore;
        }
        ctx.HighScores[9].Score = score;  // the table game's row
        ctx.ScreenState = scrMainMenu;
    }
    const ReplayBrowser& List() const { return *form->ReplayList; }
    std::vector<std::string> names;
    int32_t score = 0;
};

TEST(ShellReplays, ListedNewestFirstFromTheMenuAndTheTable) {
    ReplaysWorld w(TestName());
    w.Keys({dik::R});
    ASSERT_EQ(w.ctx.ScreenState, scrReplays);
    ASSERT_EQ(w.List().games.size(), 3u);
    EXPECT_EQ(w.List().games[0].fileName, w.names[2]);
    EXPECT_EQ(w.List().games[2].fileName, w.names[0]);
    EXPECT_EQ(w.List().games[1].level, 1);
    EXPECT_EQ(ReplayDateText(w.List().games[0].startTime), "2026-12-11 16:40");
    w.form->RenderFrame();
    w.Keys({dik::ESCAPE});
    EXPECT_EQ(w.ctx.ScreenState, scrMainMenu);

    w.ctx.ScreenState = scrHighScores;
    w.Keys({dik::R});
    ASSERT_EQ(w.ctx.ScreenState, scrReplays);
    ASSERT_EQ(w.List().games.size(), 1u) << "from the table: the games behind its rows";
    EXPECT_EQ(w.List().games[0].fileName, w.names[1]);
    w.Keys({dik::ESCAPE});
    EXPECT_EQ(w.ctx.ScreenState, scrHighScores);
}

TEST(ShellReplays, WatchedInTheWindowWithSpeedPauseAndBackToTheList) {
    ReplaysWorld w(TestName());
    w.Keys({dik::R});
    w.Keys({dik::DOWN, dik::RETURN});
    ASSERT_EQ(w.ctx.ScreenState, scrReplayWatch);
    ASSERT_NE(w.List().session, nullptr);
    const auto frames = [&w] { return w.form->ReplayList->session->Input().Frames(); };
    RunUntil(w, [&] { return frames() >= 40; });
    EXPECT_EQ(w.ctx.ScreenState, scrReplayWatch);
    EXPECT_TRUE(w.hp.display.CursorVisible()) << "the viewer only watches";

    // About 64 recorded frames a second at 1x; 4x and 16x play more in the same time.
    const auto playedIn = [&](uint32_t ms) {
        const uint32_t before = frames();
        const uint32_t until = w.hp.clock.Ticks() + ms;
        RunUntil(w, [&] { return w.hp.clock.Ticks() >= until; });
        return frames() - before;
    };
    const uint32_t normal = playedIn(500);
    w.Keys({dik::SPACE});
    EXPECT_EQ(w.List().speed, 4u);
    const uint32_t fast = playedIn(500);
    w.Keys({dik::SPACE});
    EXPECT_EQ(w.List().speed, 16u);
    EXPECT_GT(fast, normal * 3) << normal << " " << fast;
    w.Keys({dik::P});
    EXPECT_EQ(playedIn(500), 0u) << "paused";
    w.Keys({dik::P, dik::SPACE});
    EXPECT_EQ(w.List().speed, 1u) << "past 16x back to 1x";

    w.Keys({dik::ESCAPE});
    EXPECT_EQ(w.ctx.ScreenState, scrReplays) << "Escape ends the watching, not the program";
    EXPECT_FALSE(w.form->Closed());
    EXPECT_EQ(w.List().session, nullptr);
    EXPECT_EQ(w.List().selected, 1u);

    // To the end at 16x: the verdict, then any key goes back to the list.
    w.Keys({dik::RETURN});
    w.Keys({dik::SPACE, dik::SPACE});
    RunUntil(w, [&w] { return w.form->ReplayList->finished; }, 100000);
    ASSERT_TRUE(w.List().finished);
    EXPECT_EQ(w.List().verdict.rfind("Game over: score", 0), 0u) << w.List().verdict;
    EXPECT_EQ(w.ctx.ScreenState, scrReplayWatch) << "the verdict stays until a key";
    w.Keys({dik::RETURN});
    EXPECT_EQ(w.ctx.ScreenState, scrReplays);
}

TEST(ShellReplays, DeletedOnlyAfterYes) {
    ReplaysWorld w(TestName());
    w.Keys({dik::R});
    w.form->RenderFrame();
    w.Keys({dik::DELETE});
    ASSERT_EQ(w.ctx.ScreenState, scrReplayDelete);
    EXPECT_FALSE(w.ctx.YesNoButtons->FirstChosen) << "No is the answer Return gives unless moved";
    w.Keys({dik::RETURN});
    EXPECT_EQ(w.ctx.ScreenState, scrReplays);
    EXPECT_TRUE(std::filesystem::exists(w.dir / "replays" / w.names[2]));
    w.Keys({dik::DELETE});
    w.Keys({dik::Y});
    EXPECT_EQ(w.ctx.ScreenState, scrReplays);
    EXPECT_FALSE(std::filesystem::exists(w.dir / "replays" / w.names[2]));
    EXPECT_EQ(w.List().games.size(), 2u);
    EXPECT_NE(w.List().note.find("Deleted"), std::string::npos);
}

TEST(ShellReplays, ADamagedFileIsListedAndSaysWhyItCannotBeWatched) {
    ReplaysWorld w(TestName());
    std::ofstream(w.dir / "replays" / ReplayFileName(1'798'000'000, 7, false)) << "garbage";
    w.Keys({dik::R});
    ASSERT_EQ(w.List().games.size(), 4u);
    EXPECT_FALSE(w.List().games[0].error.empty());
    w.Keys({dik::RETURN});
    EXPECT_EQ(w.ctx.ScreenState, scrReplays);
    EXPECT_NE(w.List().note.find("cannot be played"), std::string::npos) << w.List().note;
}

// ---------------------------------------------------------------- the Keys page

TEST(ShellKeysPage, BindsMovesRefusesRestoresAndWritesTheIni) {
    ShellWorld w(TestName());
    const auto ini = w.dir / "brinewatch.ini";
    std::ofstream(ini) << "# my keys\n[keys]\nfire = F\n[display]\nscaling = smooth\n";
    w.Start();
    w.ctx.ScreenState = scrOptions;
    w.Keys({dik::K});
    ASSERT_EQ(w.ctx.ScreenState, scrKeys);
    w.form->RunPass();
    EXPECT_EQ(w.hp.platform.keyboard.Map()[dik::LCONTROL], dik::LCONTROL) << "the page sees the keys themselves";

    // Row 0 is "Sail left": F moves there from Fire, with a note saying so.
    w.Keys({dik::RETURN});
    EXPECT_TRUE(w.form->Keys.waiting);
    w.Keys({dik::F});
    EXPECT_EQ(w.form->PlayerKeys[dik::F], dik::LEFT);
    EXPECT_EQ(w.form->Keys.note, "F moved from Fire to Sail left");
    EXPECT_EQ(ReadText(ini), "# my keys\n[keys]\nleft = F\n[display]\nscaling = smooth\n");

    // A usual key stays with its action.
    w.Keys({dik::RETURN});
    w.Keys({dik::ESCAPE});
    EXPECT_EQ(w.ctx.ScreenState, scrKeys) << "Escape while waiting keeps the row as it is";
    w.Keys({dik::RETURN});
    w.Keys({dik::RETURN});
    EXPECT_EQ(w.form->PlayerKeys[dik::RETURN], dik::RETURN);
    EXPECT_TRUE(w.form->Keys.noteIsFault);
    EXPECT_NE(w.form->Keys.note.find("Return stays with Choose"), std::string::npos) << w.form->Keys.note;

    // "Defaults", the last row, takes every added key away.
    w.Keys({dik::UP, dik::RETURN});
    EXPECT_EQ(w.form->PlayerKeys[dik::F], dik::F);
    EXPECT_EQ(ReadText(ini), "# my keys\n[keys]\n[display]\nscaling = smooth\n");

    w.Keys({dik::ESCAPE});
    EXPECT_EQ(w.ctx.ScreenState, scrOptions);
    w.ctx.ScreenState = scrKeys;
    w.Keys({dik::DOWN, dik::DOWN, dik::DOWN, dik::DOWN});
    w.Keys({dik::RETURN});
    w.Keys({dik::G});
    EXPECT_EQ(w.form->PlayerKeys[dik::G], dik::RCONTROL);
    w.Keys({dik::ESCAPE});
    w.form->RunPass();
    EXPECT_EQ(w.hp.platform.keyboard.Map()[dik::G], dik::RCONTROL);
    EXPECT_EQ(w.hp.platform.keyboard.Map()[dik::LCONTROL], dik::RCONTROL);
    EXPECT_EQ(LoadPlayerIni(ini.string()).value().settings.keys[dik::G], dik::RCONTROL) << "read back as the next start would";
}

// A pad plugged in while the page is up: its column comes without any other input; Return, then
// a pad button binds it, through the display's pump as a real pad's press would come.
TEST(ShellKeysPage, PadButtonsBindMoveAreRefusedAndRestored) {
    ShellWorld w(TestName());
    const auto ini = w.dir / "brinewatch.ini";
    std::ofstream(ini) << "# mine\n[keys]\nfire = F\n";
    w.Start();
    HeadlessDisplay& display = w.hp.display;
    const auto pass = [&w] {
        w.hp.clock.WaitForNextTick();
        w.form->RunPass();
    };
    const auto press = [&](PadButton b) {
        display.QueuePadButton(b, true);
        pass();
        display.QueuePadButton(b, false);
        pass();
    };
    w.ctx.ScreenState = scrKeys;
    pass();
    EXPECT_FALSE(w.form->Keys.drewPad);
    display.QueuePadConnected(true);
    pass();
    pass();
    EXPECT_TRUE(w.form->Keys.drewPad) << "drawn again with the pad's column";

    // Row 5, "Next weapon": X is added, and while the page waited X held nothing.
    w.Keys({dik::DOWN, dik::DOWN, dik::DOWN});
    w.Keys({dik::DOWN, dik::DOWN, dik::RETURN});
    ASSERT_TRUE(w.form->Keys.waiting);
    pass();
    display.QueuePadButton(PadButton::X, true);
    pass();
    std::array<uint8_t, 256> held{};
    w.hp.platform.keyboard.GetState(held);
    EXPECT_EQ(held[dik::SPACE], 0);
    display.QueuePadButton(PadButton::X, false);
    pass();
    EXPECT_FALSE(w.form->Keys.waiting);
    EXPECT_EQ(w.form->PlayerPad[PadButton::X], dik::SPACE);
    EXPECT_EQ(w.form->Keys.note, "Pad X added to Next weapon");
    EXPECT_EQ(ReadText(ini), "# mine\n[keys]\nfire = F\n\n[pad]\nweapon = x\n");

    // To "Pause" it moves; B is Back's and stays so, and B waited on does not leave the page.
    w.Keys({dik::DOWN, dik::RETURN});
    pass();
    press(PadButton::X);
    EXPECT_EQ(w.form->PlayerPad[PadButton::X], dik::P);
    EXPECT_EQ(w.form->Keys.note, "Pad X moved from Next weapon to Pause");
    w.Keys({dik::RETURN});
    pass();
    press(PadButton::B);
    EXPECT_EQ(w.ctx.ScreenState, scrKeys);
    EXPECT_EQ(w.form->PlayerPad[PadButton::B], 0);
    EXPECT_TRUE(w.form->Keys.noteIsFault);
    EXPECT_EQ(w.form->Keys.note, "Pad B stays with Back: its usual action cannot be taken away");
    EXPECT_EQ(LoadPlayerIni(ini.string()).value().settings.pad[PadButton::X], dik::P)
        << "read back as the next start would";

    // Not waiting, the pad moves the choice as it does on every menu.
    const size_t row = w.form->Keys.selected;
    press(PadButton::DpadDown);
    EXPECT_EQ(w.form->Keys.selected, row + 1);

    // Off the page X is Pause.
    w.Keys({dik::ESCAPE});
    ASSERT_EQ(w.ctx.ScreenState, scrOptions);
    pass();
    display.QueuePadButton(PadButton::X, true);
    pass();
    w.hp.platform.keyboard.GetState(held);
    EXPECT_EQ(held[dik::P], 0x80);
    display.QueuePadButton(PadButton::X, false);
    pass();

    // "Defaults" takes the pad's bindings away with the keys'.
    w.ctx.ScreenState = scrKeys;
    w.Keys({dik::UP, dik::RETURN});
    EXPECT_EQ(w.form->PlayerPad, PadMap());
    EXPECT_EQ(ReadText(ini), "# mine\n[keys]\n\n[pad]\n");

    display.QueuePadConnected(false);
    pass();
    pass();
    EXPECT_FALSE(w.form->Keys.drewPad) << "drawn again without it";
}

TEST(ShellKeysPage, KTypedIntoTheNameFieldStaysText) {
    ShellWorld w(TestName());
    w.Start();
    w.ctx.ScreenState = scrOptions;
    w.ctx.OptionControls->PlayerNameField->Editing = true;
    w.Keys({dik::K});
    EXPECT_EQ(w.ctx.ScreenState, scrOptions);
}

}  // namespace
}  // namespace bw
