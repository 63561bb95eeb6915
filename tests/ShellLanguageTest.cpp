// The screens in the player's language: German words where the catalogue has them, and English
// frames exactly the program's own whichever translator draws them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "draw/ShadowText.h"
#include "platform/sdl/GettextTranslator.h"
#include "resources/SurfaceStore.h"
#include "shell/screens/Screens.h"

namespace bw {
namespace {

using testing::ShellWorld;

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// One frame of a screen with the real pack, in the language of texts (none: English).
std::vector<uint32_t> Frame(uint32_t state, ITranslator* texts, FontEngine& fonts = testing::SharedFonts()) {
    ShellWorld w(TestName(), fonts, texts);
    w.ctx.Paths.dataDir = BRINEWATCH_GAME_DIR;
    EXPECT_EQ(LoadSurfaces(w.ctx.Surfaces, w.ctx.Paths.PackFile().string()), "");
    w.Start();
    w.ctx.ScreenState = state;
    EXPECT_TRUE(w.form->RenderFrame());
    return w.hp.display.LastFrame();
}

// The wait dialog has one line and no answers: its frame is the dialog without text plus that
// line, in German the catalogue's words.
TEST(ShellLanguage, GermanDialogDrawsTheCataloguesWords) {
    static FontEngine noFont{"/nonexistent/no-font.ttf"};
    GettextTranslator texts({std::string(BRINEWATCH_GAME_DIR) + "/locale"});
    struct Case { const char* code; const char* line; } cases[] = {
        {"en", "Please wait..."}, {"de", "Bitte warten ..."}, {"fr", "Un instant..."}};
    for (const Case& c : cases) {
        ASSERT_TRUE(texts.SetLanguage(c.code));
        const std::vector<uint32_t> bare = Frame(scrPleaseWait, &texts, noFont);
        Surface expected(800, 600);
        std::copy(bare.begin(), bare.end(), expected.Pixels());
        DrawShadowText(testing::SharedFonts(), 290, 282, 24, 16, c.line, expected, kDialogTextColour);
        const std::vector<uint32_t> drawn = Frame(scrPleaseWait, &texts);
        EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), expected.Pixels())) << c.code;
    }
}

// English through the catalogues' translator draws every screen exactly as the program's own
// English; German draws a different picture where the screen has words of its own.
TEST(ShellLanguage, EnglishFramesAreThePrograms) {
    GettextTranslator texts({std::string(BRINEWATCH_GAME_DIR) + "/locale"});
    const uint32_t screens[] = {scrMainMenu, scrOptions, scrHighScores, scrKeys,      scrReplays,
                                scrExitConfirm, scrNameEntry, scrSendQuestion, scrHelp1};
    for (uint32_t state : screens) {
        SCOPED_TRACE(ScreenStateName(state));
        ASSERT_TRUE(texts.SetLanguage("en"));
        const std::vector<uint32_t> own = Frame(state, nullptr);
        EXPECT_TRUE(Frame(state, &texts) == own);
        ASSERT_TRUE(texts.SetLanguage("de"));
        // The help pages are pictures of the pack, which keep their English.
        EXPECT_EQ(Frame(state, &texts) != own, state != scrHelp1);
    }
}

// A file the game cannot read is named to a German player in German: the catalogue's words around
// the file's name, nested as the loader built them; English stays the program's own.
TEST(ShellLanguage, ALoaderErrorIsShownInThePlayersLanguage) {
    GettextTranslator texts({std::string(BRINEWATCH_GAME_DIR) + "/locale"});
    struct Case { const char* code; const char* words[2]; } cases[] = {
        {"en", {"brinewatch.ini: cannot be read (is a directory, not a file)",
                "\nGoing on with the default keys and display."}},
        {"de", {"brinewatch.ini: kann nicht gelesen werden (ist ein Ordner, keine Datei)",
                "\nEs geht mit den Standardtasten und der Standardanzeige weiter."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(texts.SetLanguage(c.code));
        ShellWorld w(TestName(), testing::SharedFonts(), &texts);
        std::filesystem::create_directories(w.dir / "brinewatch.ini");
        w.Start();
        ASSERT_EQ(w.hp.display.Errors().size(), 1u);
        const std::string& shown = w.hp.display.Errors()[0].message;
        for (const char* words : c.words) EXPECT_NE(shown.find(words), std::string::npos) << shown;
        EXPECT_NE(shown.find((w.dir / "brinewatch.ini").string()), std::string::npos) << shown;
    }
}

}  // namespace
}  // namespace bw
