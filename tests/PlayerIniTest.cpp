/*
 * Checks the player's ini file. ParsePlayerIni turns text into settings (a key map, a pad map,
 * scaling, two volumes and a language), or into an error that lists every bad line as "file, line
 * N: ...". BindKey and BindPadButton decide whether a binding is new, moved, already usual or
 * refused. WithKeyBindings, WithPadBindings and WithSetting rewrite only their own lines of a
 * text. SavePlayerKeys, SavePlayerChoices and LoadPlayerIni write and read the file on disk,
 * through links, in one step.
 */
#include "resources/PlayerIni.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace bw {
namespace {

// Empty when parsing succeeded, so comparing with "" prints the whole message on failure.
std::string ErrorOf(const Result<PlayerIniFile, ErrorText>& r) { return r ? std::string() : r.error().message(); }

TEST(PlayerIni, BindingsAddKeysAndDisplayChoosesTheScaling) {
    // Section and action names are matched without regard to case, values are comma-separated key
    // names, and both '#' and ';' start a comment.
    const Result<PlayerIniFile, ErrorText> r = ParsePlayerIni(
        "# my keys\n"
        "[Keys]\n"
        "  fire = F, lctrl   ; both fire\n"
        "left=A\n"
        "Up = W\n"
        "\n"
        "[display]\n"
        "scaling = Smooth\n",
        "brinewatch.ini");
    ASSERT_EQ(ErrorOf(r), "");
    EXPECT_TRUE(r->found);
    const KeyMap& k = r->settings.keys;
    // A key maps to the key code of the action it triggers: fire's code is RCONTROL, so F and
    // LCONTROL both map to it.
    EXPECT_EQ(k[dik::F], dik::RCONTROL);
    EXPECT_EQ(k[dik::LCONTROL], dik::RCONTROL);
    EXPECT_EQ(k[dik::A], dik::LEFT);
    EXPECT_EQ(k[dik::W], dik::UP);
    EXPECT_EQ(k[dik::LEFT], dik::LEFT) << "the usual key keeps working";
    // A key with no binding maps to itself.
    EXPECT_EQ(k[dik::S], dik::S);
    EXPECT_EQ(r->settings.scaling, ScaleMode::Smooth);
}

TEST(PlayerIni, AnyFaultMeansDefaultsAndSaysWhere) {
    struct Case { const char* text; const char* error; } cases[] = {
        {"[keys]\nfire = NOSUCH\n", "brinewatch.ini, line 2: unknown key \"NOSUCH\""},
        {"[keys]\njump = SPACE\n", "brinewatch.ini, line 2: unknown action \"jump\""},
        {"[volume]\n", "brinewatch.ini, line 1: unknown section [volume]"},
        {"[sound]\nmusic = 101\n", "brinewatch.ini, line 2: music is a volume from 0 to 100 (per cent), not \"101\""},
        {"[sound]\neffects = -5\n", "brinewatch.ini, line 2: effects is a volume from 0 to 100 (per cent), not \"-5\""},
        {"[sound]\nmusic = loud\n", "brinewatch.ini, line 2: music is a volume from 0 to 100"},
        {"[sound]\nmusic = 5.5\n", "brinewatch.ini, line 2: music is a volume from 0 to 100"},
        {"[sound]\nmusic =\n", "brinewatch.ini, line 2: music is a volume from 0 to 100"},
        {"[sound]\nvoices = 3\n", "brinewatch.ini, line 2: unknown sound setting \"voices\""},
        {"[display]\nlanguage = ../../etc\n", "brinewatch.ini, line 2: language is a name such as en, de or fr"},
        {"[display]\nlanguage = deutsch\n", "brinewatch.ini, line 2: language is a name such as en, de or fr"},
        {"[keys\n", "brinewatch.ini, line 1: a section name needs a closing ]"},
        {"[keys]\nfire F\n", "brinewatch.ini, line 2: expected name = value"},
        {"[keys]\nfire =\n", "brinewatch.ini, line 2: no key given for fire"},
        {"[keys]\nfire = A\nleft = A\n", "brinewatch.ini, line 3: key A is bound to both fire and left"},
        {"[display]\nscaling = blurry\n", "brinewatch.ini, line 2: scaling is sharp or smooth, not \"blurry\""},
        {"[display]\nzoom = 2\n", "brinewatch.ini, line 2: unknown display setting \"zoom\""},
        {"[pad]\nfire = z\n", "brinewatch.ini, line 2: unknown pad button \"z\" (there are a, b, x, y, back,"},
        {"[pad]\njump = x\n", "brinewatch.ini, line 2: unknown action \"jump\""},
        {"[pad]\nfire =\n", "brinewatch.ini, line 2: no pad button given for fire"},
        {"[pad]\nfire = x\nweapon = X\n", "brinewatch.ini, line 3: pad button X is bound to both fire and weapon"},
        {"[pad]\nweapon = a\n", "brinewatch.ini, line 2: pad button a is kept for fire and cannot also be weapon"},
        {"[pad]\nfire = b\n", "brinewatch.ini, line 2: pad button b is kept for back and cannot also be fire"},
        {"[pad]\nweapon = leftshoulder\n",
         "brinewatch.ini, line 2: pad button leftshoulder is kept for the previous weapon and cannot also be weapon"},
    };
    for (const Case& c : cases) {
        const Result<PlayerIniFile, ErrorText> r = ParsePlayerIni(std::string("[display]\nscaling = smooth\n") + c.text, "brinewatch.ini");
        // The two lines in front shift the line numbers by two.
        std::string want = c.error;
        const size_t at = want.find("line ") + 5;
        want.replace(at, 1, std::to_string(std::stoi(want.substr(at, 1)) + 2));
        // Only the start of the message is compared, since several messages go on to list the
        // allowed names.
        EXPECT_EQ(ErrorOf(r).substr(0, want.size()), want) << c.text;
    }
    EXPECT_EQ(ErrorOf(ParsePlayerIni("fire = F\n", "b.ini")),
              "b.ini, line 1: \"fire\" is outside [keys], [pad], [display] and [sound]");
    const Result<PlayerIniFile, ErrorText> huge = ParsePlayerIni(std::string(70000, '#'), "brinewatch.ini");
    // 70000 bytes is more than 64 KiB (65536 bytes).
    EXPECT_NE(ErrorOf(huge).find("larger than 64 KiB"), std::string::npos);
    const Result<PlayerIniFile, ErrorText> longLine = ParsePlayerIni("[keys]\n" + std::string(2000, ' ') + "fire = F\n", "x.ini");
    EXPECT_EQ(ErrorOf(longLine), "x.ini, line 2: line longer than 1024 characters");
}

TEST(PlayerIni, EveryBadLineIsReportedAndAByteOrderMarkIsNoFault) {
    const Result<PlayerIniFile, ErrorText> r = ParsePlayerIni(
        "\xEF\xBB\xBF[keys]\n"
        "fire = NOSUCH\n"
        "left = A\n"
        "jump = SPACE\n"
        "[speakers]\n"
        "volume = 3\n",
        "b.ini");
    EXPECT_EQ(ErrorOf(r),
              "b.ini, line 2: unknown key \"NOSUCH\"\n"
              "b.ini, line 4: unknown action \"jump\" (there are left, right, up, down, fire, weapon, pause, back, "
              "choose, yes, no)\n"
              "b.ini, line 5: unknown section [speakers] (there are [keys], [pad], [display] and [sound])\n"
              "b.ini, line 6: \"volume\" is outside [keys], [pad], [display] and [sound]");

    // The UTF-8 byte order mark in front of the first header is skipped.
    const Result<PlayerIniFile, ErrorText> bom = ParsePlayerIni("\xEF\xBB\xBF[keys]\nleft = A\n", "b.ini");
    ASSERT_EQ(ErrorOf(bom), "");
    EXPECT_EQ(bom->settings.keys[dik::A], dik::LEFT);
}

// A usual key keeps its own meaning: Escape must still leave the game, Left Ctrl still fire.
TEST(PlayerIni, AUsualKeyIsNotTakenFromItsOwnAction) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"fire = ESCAPE", "line 2: key ESCAPE is kept for back and cannot also be fire"},
        {"left = LCTRL", "line 2: key LCTRL is kept for fire and cannot also be left"},
        {"weapon = RETURN", "line 2: key RETURN is kept for choose and cannot also be weapon"},
        {"pause = F11", "line 2: key F11 is kept for the display switch and cannot also be pause"},
        {"fire = RCTRL, LCTRL, F", ""},
        {"back = ESCAPE", ""},
    };
    // A key can be bound to its own action ("back = ESCAPE", "fire = RCTRL, LCTRL, F") but never
    // taken from another; after any accepted text, ESCAPE and LCONTROL still map to back and fire.
    for (const Case& c : cases) {
        const Result<PlayerIniFile, ErrorText> r = ParsePlayerIni(std::string("[keys]\n") + c.text + "\n", "b.ini");
        EXPECT_EQ(ErrorOf(r), *c.error ? std::string("b.ini, ") + c.error : "") << c.text;
        if (!r) continue;
        EXPECT_EQ(r->settings.keys[dik::ESCAPE], dik::ESCAPE) << c.text;
        EXPECT_EQ(r->settings.keys[dik::LCONTROL], dik::RCONTROL) << c.text;
    }
}

TEST(PlayerIni, BindingMovesAKeyAndRefusesAUsualOne) {
    using Kind = BindResult::Kind;
    KeyMap keys;
    // Bound: the key had no binding before.
    EXPECT_EQ(BindKey(keys, dik::F, dik::RCONTROL).kind, Kind::Bound);
    const BindResult moved = BindKey(keys, dik::F, dik::LEFT);
    // Moved: the key left the action named by from, which then has no bound key.
    EXPECT_EQ(moved.kind, Kind::Moved);
    ASSERT_NE(moved.from, nullptr);
    EXPECT_STREQ(moved.from->name, "fire");
    EXPECT_EQ(keys[dik::F], dik::LEFT);
    EXPECT_EQ(BoundKeys(keys, dik::RCONTROL), std::vector<uint8_t>{}) << "moved, not copied";
    // AlreadyUsual: LCONTROL is one of fire's usual keys, as UsualKeys(RCONTROL) shows below.
    EXPECT_EQ(BindKey(keys, dik::LCONTROL, dik::RCONTROL).kind, Kind::AlreadyUsual);
    const BindResult refused = BindKey(keys, dik::ESCAPE, dik::RCONTROL);
    // Refused: ESCAPE is back's usual key; from names back, and the map keeps ESCAPE on itself.
    EXPECT_EQ(refused.kind, Kind::Refused);
    EXPECT_STREQ(refused.from->name, "back");
    EXPECT_EQ(keys[dik::ESCAPE], dik::ESCAPE);
    EXPECT_EQ(UsualKeys(dik::RCONTROL), (std::vector<uint8_t>{dik::RCONTROL, dik::LCONTROL}));
    // ClearBindings puts F back on itself.
    ClearBindings(keys);
    EXPECT_EQ(keys[dik::F], dik::F);
}

TEST(PlayerIni, PadButtonsAreBoundOnTopOfTheirUsualOnes) {
    const Result<PlayerIniFile, ErrorText> r =
        ParsePlayerIni("[pad]\nweapon = X, leftstick   # thumb\nPause = Y\nfire = a\n[keys]\nleft = A\n", "b.ini");
    ASSERT_EQ(ErrorOf(r), "");
    const PadMap& pad = r->settings.pad;
    // Pad buttons map to an action's key code as keys do: weapon's is SPACE and pause's is P.
    // Button and action names ignore case, and '#' starts a trailing comment.
    EXPECT_EQ(pad[PadButton::X], dik::SPACE);
    EXPECT_EQ(pad[PadButton::LeftStick], dik::SPACE);
    EXPECT_EQ(pad[PadButton::Y], dik::P);
    // 0 means no binding: A already fires, so fire = a is accepted and stores nothing.
    EXPECT_EQ(pad[PadButton::A], 0) << "A fires already: nothing to bind";
    EXPECT_EQ(r->settings.keys[dik::A], dik::LEFT) << "pad button A and key A are not one another";
    EXPECT_EQ(BoundPadButtons(pad, dik::SPACE), (std::vector<PadButton>{PadButton::X, PadButton::LeftStick}));
    EXPECT_EQ(UsualPadButtons(dik::RCONTROL), std::vector<PadButton>{PadButton::A});
    // The usual buttons per action: A for fire, B and Back for back, and none for the code Y.
    EXPECT_EQ(UsualPadButtons(dik::ESCAPE), (std::vector<PadButton>{PadButton::B, PadButton::Back}));
    EXPECT_EQ(UsualPadButtons(dik::Y), std::vector<PadButton>{});
}

TEST(PlayerIni, BindingAPadButtonMovesItAndRefusesAUsualOne) {
    using Kind = BindResult::Kind;
    struct Case {
        PadButton button;
        uint8_t code;
        Kind kind;
        const char* from;  // the action named, if any
    } cases[] = {
        {PadButton::X, dik::RCONTROL, Kind::Bound, nullptr},
        {PadButton::X, dik::SPACE, Kind::Moved, "fire"},
        {PadButton::X, dik::SPACE, Kind::Bound, nullptr},  // again: nothing moves
        {PadButton::Y, dik::Y, Kind::Bound, nullptr},
        {PadButton::A, dik::RETURN, Kind::AlreadyUsual, nullptr},  // A chooses in the menus
        {PadButton::A, dik::RCONTROL, Kind::AlreadyUsual, nullptr},
        {PadButton::A, dik::P, Kind::Refused, "fire"},
        {PadButton::B, dik::SPACE, Kind::Refused, "back"},
        {PadButton::RightShoulder, dik::RCONTROL, Kind::Refused, "weapon"},
        {PadButton::DpadUp, dik::DOWN, Kind::Refused, "up"},
        {PadButton::LeftShoulder, dik::SPACE, Kind::Refused, nullptr},
    };
    PadMap pad;
    for (const Case& c : cases) {
        // All cases run in order on one map, so each starts where the one before left it.
        const PadMap before = pad;
        const BindResult r = BindPadButton(pad, c.button, c.code);
        SCOPED_TRACE(PadButtonName(c.button));
        EXPECT_EQ(r.kind, c.kind);
        // from names the action the button was moved from, or the action it is kept for;
        // LeftShoulder is refused with no action named.
        EXPECT_STREQ(r.from ? r.from->name : nullptr, c.from);
        // A stored binding sets the button's code; every other result leaves the whole map as it
        // was.
        if (c.kind == Kind::Bound || c.kind == Kind::Moved) EXPECT_EQ(pad[c.button], c.code);
        else EXPECT_EQ(pad, before) << "nothing changes";
    }
    EXPECT_EQ(BoundPadButtons(pad, dik::RCONTROL), std::vector<PadButton>{}) << "moved, not copied";
}

TEST(PlayerIni, WritingKeysKeepsEveryOtherLine) {
    KeyMap keys;
    BindKey(keys, dik::F, dik::RCONTROL);
    BindKey(keys, dik::G, dik::RCONTROL);
    BindKey(keys, dik::W, dik::UP);
    // Two keys for fire and one for up; left has none, so any left line is dropped.
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        // A line per action rewritten with its comment, one with nothing bound dropped, the
        // missing one added to the section, the rest as it was.
        {"\xEF\xBB\xBF# mine\r\n[keys]\r\nfire = X   # the trigger\r\nleft = A\r\nmystery = 1\r\n\r\n[display]\r\nscaling = smooth\r\n",
         "\xEF\xBB\xBF# mine\r\n[keys]\r\nfire = F, G    # the trigger\r\nmystery = 1\r\nup = W\n\r\n[display]\r\nscaling = smooth\r\n"},
        {"[display]\nscaling = smooth\n", "[display]\nscaling = smooth\n\n[keys]\nup = W\nfire = F, G\n"},
        {"", "[keys]\nup = W\nfire = F, G\n"},
        {"[keys]\nfire = A\nfire = B\n", "[keys]\nfire = F, G\nup = W\n"},
    };
    // An action's line is rewritten in place, keeping its line ending and trailing comment, which
    // then follows four spaces: "fire = X   # the trigger" becomes "fire = F, G    # the trigger".
    // A missing action's line goes after the section's last non-blank line, with a plain newline.
    // Without a [keys] section, one is added at the end after a blank line, with up before fire. A
    // repeated line is rewritten once and its duplicate dropped; unknown lines, other sections and
    // a byte order mark stay.
    for (const Case& c : cases) EXPECT_EQ(WithKeyBindings(c.before, keys), c.after) << c.before;
    // With nothing bound, the fire line goes with its comment, but the comment line after it
    // stays.
    EXPECT_EQ(WithKeyBindings("[keys]\nfire = F # x\n; note\n", KeyMap()), "[keys]\n; note\n");

    // The pad's lines likewise, in a section of their own.
    PadMap pad;
    BindPadButton(pad, PadButton::X, dik::SPACE);
    BindPadButton(pad, PadButton::Y, dik::SPACE);
    BindPadButton(pad, PadButton::Guide, dik::P);
    Case padCases[] = {
        {"[keys]\nfire = F\n[pad]\r\nweapon = b   # old\r\nodd line\r\nfire = x\r\n",
         "[keys]\nfire = F\n[pad]\r\nweapon = x, y    # old\r\nodd line\r\npause = guide\n"},
        {"[keys]\nfire = F\n", "[keys]\nfire = F\n\n[pad]\nweapon = x, y\npause = guide\n"},
    };
    // Pad lines follow the same rules: fire = x goes because no button is bound to fire, and
    // buttons are written by their lower-case names.
    for (const Case& c : padCases) EXPECT_EQ(WithPadBindings(c.before, pad), c.after) << c.before;
    // [PAD] is found regardless of case; its weapon line goes because the empty map binds nothing.
    EXPECT_EQ(WithPadBindings("[PAD]\nweapon = x\n[keys]\nfire = F\n", PadMap()), "[PAD]\n[keys]\nfire = F\n");
}

TEST(PlayerIni, SavedKeysReadBackAndReplaceTheFileWhole) {
    const auto dir = std::filesystem::temp_directory_path() / ("bw_ini_save_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "brinewatch.ini").string();
    std::ofstream(path) << "# keep me\n[display]\nscaling = smooth\n";
    KeyMap keys;
    BindKey(keys, dik::A, dik::LEFT);
    PadMap pad;
    BindPadButton(pad, PadButton::X, dik::SPACE);
    BindPadButton(pad, PadButton::RightStick, dik::N);
    // SavePlayerKeys writes keys and pad into the file's text, keeping other lines such as "# keep
    // me" and the display section.
    const Result<void, ErrorText> saved = SavePlayerKeys(path, keys, pad);
    ASSERT_TRUE(saved.ok()) << saved.error();
    const Result<PlayerIniFile, ErrorText> read = LoadPlayerIni(path);
    ASSERT_EQ(ErrorOf(read), "");
    EXPECT_EQ(read->settings.keys[dik::A], dik::LEFT);
    EXPECT_EQ(read->settings.pad, pad);
    EXPECT_EQ(read->settings.scaling, ScaleMode::Smooth);
    EXPECT_EQ(read->text.rfind("# keep me\n", 0), 0u);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no temporary file is left";

    // A folder without write permission makes saving fail with the path in the message; the check
    // is skipped where the process can write anyway.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::access(dir.c_str(), W_OK) != 0) {  // root writes anyway
        const Result<void, ErrorText> refused = SavePlayerKeys(path, keys, pad);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().message().find(path), std::string::npos) << refused.error();
    }
    // Write permission is given back so remove_all can empty the folder.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir);
}

// A brinewatch.ini kept elsewhere (a dotfiles folder) and linked in: saving writes the file the
// link leads to, in one step, and the link stays a link.
TEST(PlayerIni, SavingThroughALinkWritesItsTarget) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("bw_ini_link_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "dotfiles");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link -> what it names
        std::string target;
    } cases[] = {
        {"relative", {{"brinewatch.ini", "dotfiles/game.ini"}}, "dotfiles/game.ini"},
        {"absolute", {{"brinewatch.ini", (dir / "dotfiles/game.ini").string()}}, "dotfiles/game.ini"},
        {"chain", {{"brinewatch.ini", "middle.ini"}, {"middle.ini", "dotfiles/game.ini"}}, "dotfiles/game.ini"},
        {"dangling", {{"brinewatch.ini", "dotfiles/new.ini"}}, "dotfiles/new.ini"},
    };
    KeyMap keys;
    BindKey(keys, dik::A, dik::LEFT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "brinewatch.ini");
        fs::remove(dir / "middle.ini");
        fs::remove(dir / "dotfiles/new.ini");
        // game.ini is reset to "# mine" before each case's save.
        std::ofstream(dir / "dotfiles/game.ini") << "# mine\n";
        for (const auto& [link, to] : c.links) fs::create_symlink(to, dir / link);
        const Result<void, ErrorText> saved = SavePlayerKeys((dir / "brinewatch.ini").string(), keys, PadMap());
        ASSERT_TRUE(saved.ok()) << saved.error();
        // Every link is still a link after saving, and the new bindings are read from the file the
        // last link names, even when that file did not exist before.
        for (const auto& [link, to] : c.links) EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
        const Result<PlayerIniFile, ErrorText> read = LoadPlayerIni((dir / c.target).string());
        ASSERT_EQ(ErrorOf(read), "");
        EXPECT_EQ(read->settings.keys[dik::A], dik::LEFT);
        size_t strays = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            strays += e.path().filename().string().find(".new-") != std::string::npos;
        EXPECT_EQ(strays, 0u);
    }
    EXPECT_EQ(LoadPlayerIni((dir / "dotfiles/game.ini").string()).value().text.rfind("# mine\n", 0), 0u);

    // A loop of links has no file to write.
    fs::remove(dir / "brinewatch.ini");
    fs::create_symlink("brinewatch.ini", dir / "brinewatch.ini");
    // A link naming itself leads to no file, so saving fails and the message names brinewatch.ini.
    const Result<void, ErrorText> looped = SavePlayerKeys((dir / "brinewatch.ini").string(), keys, PadMap());
    ASSERT_FALSE(looped.ok());
    EXPECT_NE(looped.error().message().find("brinewatch.ini"), std::string::npos) << looped.error();
    fs::remove_all(dir);
}

TEST(PlayerIni, VolumesAndLanguageAreReadWithTheirDefaults) {
    // With no line, both volumes are 100 and the language is empty; a '%' after a volume is
    // allowed with or without a space, and the language is stored in lower case.
    struct Case { const char* text; int32_t music, effects; const char* language; } cases[] = {
        {"", 100, 100, ""},
        {"[sound]\nmusic = 40\n", 40, 100, ""},
        {"[sound]\neffects = 0 %\nmusic=100%\n", 100, 0, ""},
        {"[Sound]\nMusic = 0\n[display]\nlanguage = DE\n", 0, 100, "de"},
        {"[display]\nlanguage = pt_BR\n", 100, 100, "pt_br"},
    };
    for (const Case& c : cases) {
        const Result<PlayerIniFile, ErrorText> r = ParsePlayerIni(c.text, "brinewatch.ini");
        ASSERT_EQ(ErrorOf(r), "") << c.text;
        EXPECT_EQ(r->settings.musicVolume, c.music) << c.text;
        EXPECT_EQ(r->settings.effectsVolume, c.effects) << c.text;
        EXPECT_EQ(r->settings.language, c.language) << c.text;
    }
}

TEST(PlayerIni, WithSettingRewritesItsLineOrAddsItAndKeepsTheRest) {
    struct Case { const char* before; const char* after; } cases[] = {
        {"", "[sound]\nmusic = 30\n"},
        {"[keys]\nfire = F\n", "[keys]\nfire = F\n\n[sound]\nmusic = 30\n"},
        {"[sound]\neffects = 5\n\n[keys]\nfire = F\n", "[sound]\neffects = 5\nmusic = 30\n\n[keys]\nfire = F\n"},
        {"[sound]\nMUSIC = 90   # loud\r\n", "[sound]\nmusic = 30    # loud\r\n"},
        {"[display]\nmusic = 1\n[sound]\nmusic = 2\n", "[display]\nmusic = 1\n[sound]\nmusic = 30\n"},
        {"\xEF\xBB\xBF[sound]\nmusic = 2\n", "\xEF\xBB\xBF[sound]\nmusic = 30\n"},
    };
    // WithSetting changes the name only inside its section, matching it without regard to case and
    // writing it in lower case; a comment keeps its place after four spaces, and the line keeps
    // its CRLF. A missing line goes after the section's last non-blank line, and a missing section
    // goes at the end after a blank line.
    for (const Case& c : cases) EXPECT_EQ(WithSetting(c.before, "sound", "music", "30"), c.after) << c.before;
}

TEST(PlayerIni, SavedChoicesReadBackBesideTheKeys) {
    const auto dir = std::filesystem::temp_directory_path() / ("bw_ini_choices_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "brinewatch.ini").string();
    std::ofstream(path) << "[keys]\nfire = F\n[display]\nscaling = smooth\nlanguage = fr\n";
    // SavePlayerChoices rewrites the language and both volumes; the keys and scaling in the same
    // file read back unchanged.
    Result<void, ErrorText> saved = SavePlayerChoices(path, {.language = "de", .musicVolume = 70, .effectsVolume = 20});
    ASSERT_TRUE(saved.ok()) << saved.error();
    Result<PlayerIniFile, ErrorText> read = LoadPlayerIni(path);
    ASSERT_EQ(ErrorOf(read), "");
    EXPECT_EQ(read->settings.musicVolume, 70);
    EXPECT_EQ(read->settings.effectsVolume, 20);
    EXPECT_EQ(read->settings.language, "de");
    EXPECT_EQ(read->settings.keys[dik::F], dik::RCONTROL);
    EXPECT_EQ(read->settings.scaling, ScaleMode::Smooth);

    // The system's language again: the line goes.
    saved = SavePlayerChoices(path, {.language = "", .musicVolume = 100, .effectsVolume = 0});
    ASSERT_TRUE(saved.ok()) << saved.error();
    read = LoadPlayerIni(path);
    ASSERT_EQ(ErrorOf(read), "");
    EXPECT_EQ(read->settings.language, "");
    // An empty language removes the language line rather than writing an empty value.
    EXPECT_EQ(read->text.find("language"), std::string::npos) << read->text;
    EXPECT_EQ(read->settings.effectsVolume, 0);

    std::filesystem::remove(path);
    std::filesystem::create_directories(path);
    // A folder at the file's path cannot be written over, and the message names the path.
    saved = SavePlayerChoices(path, {});
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message().find(path), std::string::npos) << saved.error();
    std::filesystem::remove_all(dir);
}

TEST(PlayerIni, MissingFileIsTheDefaultsWithoutAMessage) {
    const auto dir = std::filesystem::temp_directory_path() / ("bw_ini_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const Result<PlayerIniFile, ErrorText> missing = LoadPlayerIni((dir / "brinewatch.ini").string());
    ASSERT_EQ(ErrorOf(missing), "");
    EXPECT_FALSE(missing->found);

    std::ofstream((dir / "brinewatch.ini").string()) << "[keys]\nfire = F\n";
    const Result<PlayerIniFile, ErrorText> read = LoadPlayerIni((dir / "brinewatch.ini").string());
    ASSERT_EQ(ErrorOf(read), "");
    EXPECT_TRUE(read->found);
    EXPECT_EQ(read->settings.keys[dik::F], dik::RCONTROL);

    std::filesystem::create_directories(dir / "folder.ini");
    const Result<PlayerIniFile, ErrorText> folder = LoadPlayerIni((dir / "folder.ini").string());
    // A path that exists but is a folder is an error, unlike a missing one.
    EXPECT_NE(ErrorOf(folder).find("folder.ini: cannot be read"), std::string::npos) << ErrorOf(folder);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bw
