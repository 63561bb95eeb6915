// The screens in the player's language: German words where the catalogue has them, and English
// frames exactly the program's own whichever translator draws them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "draw/ShadowText.h"
#include "resources/PlayerIni.h"
#include "resources/SpritePack.h"
#include "platform/sdl/GettextTranslator.h"
#include "resources/SurfaceStore.h"
#include "shell/screens/ReplaysScreen.h"
#include "shell/screens/Screens.h"

namespace bw {
namespace {

using testing::ShellWorld;

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// One frame of a screen with the real pack, in the language of texts (none: English).
std::vector<uint32_t> Frame(uint32_t state, ITranslator* texts, FontEngine& fonts = testing::SharedFonts()) {
    ShellWorld w(TestName(), fonts, texts);
    w.ctx.Paths.dataDir = BRINEWATCH_GAME_DIR;
    EXPECT_TRUE(LoadSurfaces(w.ctx.Surfaces, w.ctx.Paths.PackFile().string()).ok());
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

// The Keys page with and without a pad plugged in, many keys and every free button bound, one row
// waiting, and the longest note: in each language no text reaches past the rows' right end, where
// the frame is the page without any text.
TEST(ShellLanguage, KeysPageTextStaysInsideItsRows) {
    static FontEngine noFont{"/nonexistent/no-font.ttf"};
    GettextTranslator texts({std::string(BRINEWATCH_GAME_DIR) + "/locale"});
    const auto frame = [&texts](FontEngine& fonts, bool waiting, bool pad) {
        ShellWorld w(TestName(), fonts, &texts);
        w.ctx.Paths.dataDir = BRINEWATCH_GAME_DIR;
        EXPECT_TRUE(LoadSurfaces(w.ctx.Surfaces, w.ctx.Paths.PackFile().string()).ok());
        w.Start();
        for (uint8_t key : {dik::F, dik::G, dik::H, dik::J, dik::K, dik::NUMPAD0, dik::RSHIFT})
            BindKey(w.form->PlayerKeys, key, dik::RCONTROL);
        for (PadButton b : {PadButton::X, PadButton::Y, PadButton::Guide, PadButton::LeftStick, PadButton::RightStick})
            BindPadButton(w.form->PlayerPad, b, dik::RCONTROL);
        w.hp.display.QueuePadConnected(pad);
        w.ctx.ScreenState = scrKeys;
        w.form->RunPass();
        w.form->Keys.selected = waiting ? 3 : 4;
        w.form->Keys.waiting = waiting;
        w.form->Keys.note = FillIn(w.ctx.Tr("{} moved from {} to {}"),
                                   {FillIn(w.ctx.Tr("Pad {}"), {w.ctx.Tr("Right stick")}), w.ctx.Tr("Next weapon"),
                                    w.ctx.Tr("Sail right")});
        w.hp.clock.Sleep(20);
        EXPECT_TRUE(w.form->RenderFrame());
        EXPECT_EQ(w.form->Keys.drewPad, pad);
        return w.hp.display.LastFrame();
    };
    for (const char* code : {"en", "de", "fr"}) {
        ASSERT_TRUE(texts.SetLanguage(code));
        for (const auto& [waiting, pad] : {std::pair{false, true}, {true, true}, {false, false}, {true, false}}) {
            SCOPED_TRACE(std::string(code) + (waiting ? " waiting" : "") + (pad ? " pad" : ""));
            const std::vector<uint32_t> bare = frame(noFont, waiting, pad);
            const std::vector<uint32_t> drawn = frame(testing::SharedFonts(), waiting, pad);
            ASSERT_EQ(bare.size(), drawn.size());
            ASSERT_NE(bare, drawn);
            // Past the rows, and (while no row waits) in the gaps between the columns of the rows.
            const auto spills = [&](size_t i) {
                const size_t x = i % 800, y = i / 800;
                const bool gap = !waiting && y >= 180 && y < 180 + 11 * 25 &&
                                 ((x >= 251 && x <= 258) || (pad && x >= 521 && x <= 528));
                return (x >= 757 || gap) && drawn[i] != bare[i];
            };
            int spilled = 0;
            for (size_t i = 0; i < drawn.size(); ++i) spilled += spills(i);
            EXPECT_EQ(spilled, 0);
        }
    }
}

// A file the game cannot read is named to a German player in German: the catalogue's words around
// the file's name, nested as the loader built them; English stays the program's own. Each kind of
// file the player can damage, and where its fault is shown: at the start, or for a replay on the
// Replays screen when it is chosen.
TEST(ShellLanguage, ALoaderErrorIsShownInThePlayersLanguage) {
    GettextTranslator texts({std::string(BRINEWATCH_GAME_DIR) + "/locale"});
    // The settings file a folder, a sprite pack cut off inside its first length field, bad lines in
    // the settings file, Config.cfg cut off inside the player's name, a replay that is not one, a
    // pack whose pictures are not bitmaps (the decoder's English reason is for the log only).
    enum class Broken { SettingsFile, SpritePack, SettingsLines, ConfigCut, Replay, Bitmap };
    struct Case {
        const char* code;
        Broken broken;
        const char* file;
        const char* words[2];
        const char* notShown = nullptr;
    } cases[] = {
        {"en", Broken::SettingsFile, "brinewatch.ini",
         {"brinewatch.ini: cannot be read (is a directory, not a file)", "\nGoing on with the default keys and display."}},
        {"de", Broken::SettingsFile, "brinewatch.ini",
         {"brinewatch.ini: kann nicht gelesen werden (ist ein Ordner, keine Datei)",
          "\nEs geht mit den Standardtasten und der Standardanzeige weiter."}},
        {"en", Broken::SpritePack, "Data.pp", {"sprite pack \"", "Data.pp\", record 0: its length field ends early"}},
        {"de", Broken::SpritePack, "Data.pp",
         {"Bilderpaket \"", "Data.pp\", Eintrag 0: die L\xC3\xA4ngenangabe bricht ab"}},
        {"de", Broken::SettingsLines, "brinewatch.ini",
         {"brinewatch.ini, Zeile 2: unbekannte Taste \xE2\x80\x9ENOSUCH\xE2\x80\x9C\n",
          "brinewatch.ini, Zeile 4: Gamepad-Knopf a bleibt bei fire und kann nicht auch weapon sein"}},
        {"de", Broken::ConfigCut, "Config.cfg",
         {"ist besch\xC3\xA4" "digt: sie endet (nach 5 Bytes) im Feld \xE2\x80\x9ESpielername\xE2\x80\x9C",
          "; fehlende Werte sind Standardwerte"}},
        {"de", Broken::Replay, "replays/20261211-164000-S7.bwr",
         {"Diese Aufnahme l\xC3\xA4sst sich nicht abspielen: Aufnahme \xE2\x80\x9E", "\xE2\x80\x9C: keine Aufnahmedatei"}},
        {"fr", Broken::Replay, "replays/20261211-164000-S7.bwr",
         {"Impossible de lire cette rediffusion : rediffusion \xC2\xAB ", " \xC2\xBB : pas un fichier de rediffusion"}},
        {"de", Broken::Bitmap, "Data.pp", {"Bilderpaket \"", "Data.pp\", Eintrag 40: kein g\xC3\xBCltiges Bitmap"},
         "does not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.file);
        ASSERT_TRUE(texts.SetLanguage(c.code));
        ShellWorld w(TestName(), testing::SharedFonts(), &texts);
        const std::filesystem::path file = w.dir / c.file;
        std::filesystem::create_directories(file.parent_path());
        switch (c.broken) {
            case Broken::SettingsFile: std::filesystem::create_directories(file); break;
            case Broken::SpritePack:
                std::ofstream(file, std::ios::binary) << "abc";
                w.form->LoadSurfaces = [&] { return LoadSurfaces(w.ctx.Surfaces, file.string()); };
                break;
            case Broken::SettingsLines: std::ofstream(file) << "[keys]\nfire = NOSUCH\n[pad]\nweapon = a\n"; break;
            case Broken::ConfigCut: std::ofstream(file, std::ios::binary) << "\x01\x01\x01\x05\xC6"; break;
            case Broken::Replay: std::ofstream(file, std::ios::binary) << "garbage"; break;
            case Broken::Bitmap: {
                const std::vector<uint8_t> pack = BuildSpritePack(std::vector(70, std::vector<uint8_t>(64, 'X')));
                std::ofstream(file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(pack.data()), std::streamsize(pack.size()));
                w.form->LoadSurfaces = [&] { return LoadSurfaces(w.ctx.Surfaces, file.string()); };
                break;
            }
        }
        w.Start();
        std::string shown;
        if (c.broken == Broken::Replay) {
            EXPECT_TRUE(w.hp.display.Errors().empty());
            w.ctx.ScreenState = scrMainMenu;
            w.Keys({dik::R});
            w.Keys({dik::RETURN});
            ASSERT_NE(w.form->ReplayList, nullptr);
            shown = Utf8FromWindows1252(w.form->ReplayList->note);
        } else {
            ASSERT_EQ(w.hp.display.Errors().size(), 1u);
            shown = w.hp.display.Errors()[0].message;
        }
        for (const char* words : c.words) EXPECT_NE(shown.find(words), std::string::npos) << shown;
        if (c.notShown) {
            EXPECT_EQ(shown.find(c.notShown), std::string::npos) << shown;
        }
        EXPECT_NE(shown.find(file.string()), std::string::npos) << shown;
    }
}

}  // namespace
}  // namespace bw
