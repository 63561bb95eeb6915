#include "resources/PlayerIni.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace bw {
namespace {

TEST(PlayerIni, BindingsAddKeysAndDisplayChoosesTheScaling) {
    const PlayerIniResult r = ParsePlayerIni(
        "# my keys\n"
        "[Keys]\n"
        "  fire = F, lctrl   ; both fire\n"
        "left=A\n"
        "Up = W\n"
        "\n"
        "[display]\n"
        "scaling = Smooth\n",
        "brinewatch.ini");
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.found);
    const KeyMap& k = r.settings.keys;
    EXPECT_EQ(k[dik::F], dik::RCONTROL);
    EXPECT_EQ(k[dik::LCONTROL], dik::RCONTROL);
    EXPECT_EQ(k[dik::A], dik::LEFT);
    EXPECT_EQ(k[dik::W], dik::UP);
    EXPECT_EQ(k[dik::LEFT], dik::LEFT) << "the usual key keeps working";
    EXPECT_EQ(k[dik::S], dik::S);
    EXPECT_EQ(r.settings.scaling, ScaleMode::Smooth);
}

TEST(PlayerIni, AnyFaultMeansDefaultsAndSaysWhere) {
    struct Case { const char* text; const char* error; } cases[] = {
        {"[keys]\nfire = NOSUCH\n", "brinewatch.ini, line 2: unknown key \"NOSUCH\""},
        {"[keys]\njump = SPACE\n", "brinewatch.ini, line 2: unknown action \"jump\""},
        {"[sound]\n", "brinewatch.ini, line 1: unknown section [sound]"},
        {"[keys\n", "brinewatch.ini, line 1: a section name needs a closing ]"},
        {"[keys]\nfire F\n", "brinewatch.ini, line 2: expected name = value"},
        {"[keys]\nfire =\n", "brinewatch.ini, line 2: no key given for fire"},
        {"[keys]\nfire = A\nleft = A\n", "brinewatch.ini, line 3: key A is bound to both fire and left"},
        {"[display]\nscaling = blurry\n", "brinewatch.ini, line 2: scaling is sharp or smooth, not \"blurry\""},
        {"[display]\nzoom = 2\n", "brinewatch.ini, line 2: unknown display setting \"zoom\""},
    };
    for (const Case& c : cases) {
        const PlayerIniResult r = ParsePlayerIni(std::string("[display]\nscaling = smooth\n") + c.text, "brinewatch.ini");
        // The two lines in front shift the line numbers by two.
        std::string want = c.error;
        const size_t at = want.find("line ") + 5;
        want.replace(at, 1, std::to_string(std::stoi(want.substr(at, 1)) + 2));
        EXPECT_EQ(r.error.substr(0, want.size()), want) << c.text;
        EXPECT_EQ(r.settings.scaling, ScaleMode::Sharp) << "nothing of a damaged file is used: " << c.text;
        EXPECT_EQ(r.settings.keys[dik::LCONTROL], dik::RCONTROL) << c.text;
    }
    EXPECT_EQ(ParsePlayerIni("fire = F\n", "b.ini").error, "b.ini, line 1: \"fire\" is outside [keys] and [display]");
    const PlayerIniResult huge = ParsePlayerIni(std::string(70000, '#'), "brinewatch.ini");
    EXPECT_NE(huge.error.find("larger than 64 KiB"), std::string::npos);
    const PlayerIniResult longLine = ParsePlayerIni("[keys]\n" + std::string(2000, ' ') + "fire = F\n", "x.ini");
    EXPECT_EQ(longLine.error, "x.ini, line 2: line longer than 1024 characters");
}

TEST(PlayerIni, MissingFileIsTheDefaultsWithoutAMessage) {
    const auto dir = std::filesystem::temp_directory_path() / ("bw_ini_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const PlayerIniResult missing = LoadPlayerIni((dir / "brinewatch.ini").string());
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.error, "");

    std::ofstream((dir / "brinewatch.ini").string()) << "[keys]\nfire = F\n";
    const PlayerIniResult read = LoadPlayerIni((dir / "brinewatch.ini").string());
    EXPECT_TRUE(read.found);
    EXPECT_EQ(read.settings.keys[dik::F], dik::RCONTROL);

    std::filesystem::create_directories(dir / "folder.ini");
    const PlayerIniResult folder = LoadPlayerIni((dir / "folder.ini").string());
    EXPECT_NE(folder.error.find("folder.ini: cannot be read"), std::string::npos) << folder.error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bw
