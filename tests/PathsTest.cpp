/*
 * Checks how the game finds its data folder and the player's folder. The data folder is the first
 * of an ordered list of candidates that holds Data/Data.pp, and a folder without the game's files
 * is refused before anything is created. The player's folder follows the XDG rule, and on a first
 * start an older Config.cfg is copied in. A last test runs the built headless game from an
 * unrelated folder. TempTree gives each test a folder named with the process id, emptied first and
 * removed at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ResultTesting.h"
#include "BuildConfig.h"
#include "platform/Paths.h"
#include "resources/ConfigFile.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

struct TempTree {
    fs::path root;
    explicit TempTree(const std::string& name) {
        root = fs::temp_directory_path() / ("bw_paths_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~TempTree() { fs::remove_all(root); }
    // Creates the parent folders and writes text to a file under the root; binary mode keeps the
    // bytes as given.
    void File(const fs::path& relative, const std::string& text = "x") const {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << text;
    }
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DataFolder, FirstCandidateHoldingThePackWins) {
    struct Case {
        const char* name;
        std::vector<const char*> packs;  // folders under the tree that hold Data/Data.pp
        const char* expected;            // relative to the tree; "" when none is found
    } cases[] = {
        {"build tree", {"game", "share/brinewatch", "installed"}, "game"},
        {"staged install", {"share/brinewatch", "installed"}, "share/brinewatch"},
        {"configured install", {"installed"}, "installed"},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        TempTree t("data");
        for (const char* dir : c.packs) t.File(fs::path(dir) / "Data" / "Data.pp");
        // A sound folder alone does not make a data folder.
        t.File("game/sound/1.xm");
        // The tree's game, share/brinewatch and installed folders are tried in that order; an
        // empty path means none holds the pack.
        const auto found = FindDataDir(DataDirCandidates(t.root / "game", t.root / "installed"));
        EXPECT_EQ(found, *c.expected ? t.root / c.expected : fs::path()) << c.name;
    }
    EXPECT_TRUE(DataDirCandidates({}, {}).empty()) << "no executable folder and no install: nothing to search";
}

TEST(DataFolder, AWrongFolderIsRefusedBeforeAnythingIsWritten) {
    const TempTree tree("wrongdata");
    tree.File("data/sound/1.xm");  // music alone is not the game's data
    // With kSystemFontFile set, the font comes from the system and only Data.pp must be named, so
    // it is listed twice to keep two names per case.
    struct Case { const char* dataDir; std::vector<std::string> named; } cases[] = {
        {"missing", {"not a folder"}},
        {"data", {"Data.pp", *kSystemFontFile ? "Data.pp" : "DejaVuSans-Bold.ttf"}},  // a package's font is the system's
    };
    for (const Case& c : cases) {
        PathRequest request{(tree.root / c.dataDir).string(), (tree.root / "player").string()};
        const Result<GamePaths, ErrorText> paths = ResolveGamePaths(request);
        ASSERT_FALSE(paths.ok()) << c.dataDir;
        const std::string error = paths.error().message();
        for (const std::string& name : c.named) EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_NE(error.find("--data-dir"), std::string::npos) << error;
        // The player's folder must still not exist: the data folder is checked before that folder
        // is made.
        EXPECT_FALSE(fs::exists(tree.root / "player")) << "the player's folder was made for " << c.dataDir;
    }
    tree.File("data/Data/Data.pp");
    tree.File("data/fonts/DejaVuSans-Bold.ttf");
    const Result<GamePaths, ErrorText> paths =
        ResolveGamePaths({(tree.root / "data").string(), (tree.root / "player").string()});
    EXPECT_TRUE(paths.ok()) << (paths ? "" : paths.error().message());
}

TEST(PlayerFolder, FollowsTheXdgRule) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/x/data", "/home/p", "/x/data/brinewatch"},
        {nullptr, "/home/p", "/home/p/.local/share/brinewatch"},
        {"", "/home/p", "/home/p/.local/share/brinewatch"},
        {"relative/data", "/home/p", "/home/p/.local/share/brinewatch"},  // relative values are ignored
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    // XDG_DATA_HOME counts only when it is absolute; otherwise HOME/.local/share is used, and with
    // no HOME or a relative one the result is an empty path.
    for (const Case& c : cases)
        EXPECT_EQ(PlayerDataDir(c.xdg, c.home), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
}

TEST(PlayerFolder, FirstStartCopiesAnOldConfigAndLeavesItWhereItWas) {
    TempTree t("seed");
    t.File("old/Config.cfg", "old table");
    t.File("cwd/Config.cfg", "cwd table");
    const fs::path dir = t.root / "xdg" / "brinewatch";
    // Seeds are tried in order: the missing first one is passed over and the second is copied, so
    // the third is not used.
    ASSERT_TRUE(Succeeded(PrepareConfigDir(dir, {t.root / "missing/Config.cfg", t.root / "old/Config.cfg",
                                                  t.root / "cwd/Config.cfg"})));
    EXPECT_EQ(ReadAll(dir / "Config.cfg"), "old table");
    EXPECT_EQ(ReadAll(t.root / "old/Config.cfg"), "old table") << "copied, never moved";
    EXPECT_FALSE(fs::exists(dir / "Config.cfg.copy"));

    // Once the player has a file, no seed replaces it.
    t.File("xdg/brinewatch/Config.cfg", "player's table");
    ASSERT_TRUE(Succeeded(PrepareConfigDir(dir, {t.root / "cwd/Config.cfg"})));
    EXPECT_EQ(ReadAll(dir / "Config.cfg"), "player's table");
}

TEST(PlayerFolder, AFolderThatCannotBeMadeIsNamedInTheError) {
    TempTree t("blocked");
    t.File("file");
    // A regular file stands where a folder is needed, so the folder cannot be made, and the error
    // names its full path.
    const Result<void, ErrorText> prepared = PrepareConfigDir(t.root / "file" / "brinewatch", {});
    ASSERT_FALSE(prepared.ok());
    const std::string error = prepared.error().message();
    EXPECT_NE(error.find((t.root / "file" / "brinewatch").string()), std::string::npos) << error;
}

// The built runner, started from an unrelated folder: settings go to the player's folder (with
// the working directory's old Config.cfg copied in), nothing is written where it was started.
TEST(PlayerFolder, RunnerFromAnotherFolderWritesOnlyThePlayersFolder) {
    TempTree t("runner");
    Settings options;
    options.Name = "Seed";
    HighScoreTable table;
    ResetHighScores(table);
    // Config.cfg is written in the game's own encoding with the name Seed, so reading the saved
    // file later shows whether the old settings were carried over.
    const std::vector<uint8_t> bytes = EncodeConfig(options, table);
    const std::string old(bytes.begin(), bytes.end());
    t.File("cwd/Config.cfg", old);
    const fs::path runner = fs::path(BRINEWATCH_GAME_DIR) / "brinewatch-headless";
    // env -u HOME leaves only XDG_DATA_HOME to place the player's folder; the game's output goes
    // to out.txt in the start folder, which is why that file is expected beside Config.cfg.
    const std::string cmd = "cd '" + (t.root / "cwd").string() + "' && env -u HOME XDG_DATA_HOME='" +
                            (t.root / "xdg").string() + "' '" + runner.string() +
                            "' --quiet -e 'frame 3 press A; +2 press ESCAPE; +2 press RETURN' > out.txt 2>&1";
    // std::system returns 0 only when the command line, and with it the game, ended with status 0.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(t.root / "cwd/out.txt");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(t.root / "cwd")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Config.cfg", "out.txt"}));
    EXPECT_EQ(ReadAll(t.root / "cwd/Config.cfg"), old) << "the old file stays as it was";
    const std::string saved = ReadAll(t.root / "xdg/brinewatch/Config.cfg");
    Settings loaded;
    DecodeConfig(std::span(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()), loaded, table);
    EXPECT_EQ(loaded.Name, "Seed") << "the old settings were brought in and saved at the exit";
}

}  // namespace
}  // namespace bw
