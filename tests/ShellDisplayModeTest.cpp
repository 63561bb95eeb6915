#include <gtest/gtest.h>

#include "ResultTesting.h"
#include "ShellTestSupport.h"
#include "resources/ConfigFile.h"

namespace bw {
namespace {

bool StoredWindowed(const testing::ShellWorld& w) {
    Settings o;
    HighScoreTable t;
    (void)ConfigFile((w.dir / "Config.cfg").string()).Load(o, t);  // only the values read matter here
    return o.Windowed;
}

// --fullscreen / --windowed: the mode of this run; the file keeps the player's own choice until
// the player switches modes in the game.
TEST(ShellDisplayMode, CommandLineModeHoldsForThisRunOnly) {
    for (const bool stored : {true, false}) {
        testing::ShellWorld w(std::string("mode_") + (stored ? "windowed" : "full"));
        Settings o;
        o.Windowed = stored;
        HighScoreTable t;
        ResetHighScores(t);
        ASSERT_TRUE(Succeeded(ConfigFile((w.dir / "Config.cfg").string()).Save(o, t)));

        w.form->WindowedThisRun = !stored;
        w.Start();
        EXPECT_EQ(w.hp.display.Windowed(), !stored);
        EXPECT_EQ(w.ctx.OptionControls->DisplayToggle->On, !stored);
        w.form->SaveConfig();
        EXPECT_EQ(StoredWindowed(w), stored) << "the run's mode is not saved";

        w.form->SetWindowedMode(stored);  // the player switches: that choice is saved
        w.form->SetWindowedMode(!stored);
        w.form->SaveConfig();
        EXPECT_EQ(StoredWindowed(w), !stored);
    }
}

}  // namespace
}  // namespace bw
