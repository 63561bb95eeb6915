#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/HeadlessPlatform.h"
#include "platform/WriteFailure.h"
#include "resources/ConfigFile.h"
#include "shell/ScreenState.h"
#include "resources/SoundSystem.h"
#include "shell/HeadlessRun.h"
#include "shell/Program.h"

namespace bw {
namespace {

// A fresh folder for one run of the program, removed at the end: the player's folder, and with
// withData also the data folder (empty: the run has to find its data elsewhere).
struct ScratchDir {
    std::filesystem::path dir;
    GamePaths paths;
    explicit ScratchDir(const std::string& name, bool withData = false) {
        namespace fs = std::filesystem;
        dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        paths.dataDir = withData ? dir : fs::path(BRINEWATCH_GAME_DIR);
        paths.configDir = dir;
    }
    ~ScratchDir() { std::filesystem::remove_all(dir); }

    struct Run {
        int code = -1;
        std::string out, err;
    };
    // Parses the script and runs it with this folder as the player's; a bad script fails the test.
    Run RunScript(const std::string& script, HeadlessRunOptions options = {}) const {
        std::istringstream text(script);
        Run run;
        const Result<std::vector<ScriptCommand>> cmds = ParseScript(text);
        if (!cmds) {
            ADD_FAILURE() << cmds.error();
            return run;
        }
        std::ostringstream out, err;
        options.paths = paths;
        run.code = RunHeadless(cmds.value(), options, out, err);
        run.out = out.str();
        run.err = err.str();
        return run;
    }
    // Links the built game's data file into the scratch data folder.
    void Link(const std::filesystem::path& built, const std::filesystem::path& here) const {
        std::filesystem::create_directories(here.parent_path());
        std::filesystem::create_symlink(std::filesystem::path(BRINEWATCH_GAME_DIR) / built, here);
    }
};

TEST(ShellRunnerScript, ParsesTimesAndRejectsBadLinesWithTheirNumber) {
    std::istringstream ok("# menu walk\nframe 5 press SPACE\n+3 click 200 250\ntick 900 shot a.png\n+2 wheel -1\n"
                          "+1 pad-connect\n+1 pad-press LeftShoulder\n");
    const Result<std::vector<ScriptCommand>> parsed = ParseScript(ok);
    ASSERT_TRUE(parsed) << parsed.error();
    const std::vector<ScriptCommand>& cmds = parsed.value();
    ASSERT_EQ(cmds.size(), 6u);
    EXPECT_EQ(cmds[1].at, 8u);
    EXPECT_EQ(cmds[2].when, ScriptCommand::When::Tick);
    EXPECT_EQ(cmds[3].at, 10u) << "+N counts from the last frame command";

    struct Case {
        const char* text;
        const char* message;
    } bad[] = {{"frame x press A", "line 1"},      {"\nframe 3 press NOSUCHKEY", "line 2: unknown key"},
               {"frame 1 jump", "unknown action"}, {"frame 1 move 3", "wrong number"},
               {"press A", "starts with"},          {"frame 1 move a b", "not a number"},
               {"frame 1 text", "wrong number"},    {"frame 1 pad-press z", "line 1: unknown pad button 'z'"},
               {"frame 1 pad-connect x", "wrong number"}};
    for (const Case& c : bad) {
        std::istringstream in(c.text);
        const Result<std::vector<ScriptCommand>> none = ParseScript(in);
        ASSERT_FALSE(none) << c.text;
        EXPECT_NE(none.error().find(c.message), std::string::npos) << none.error();
    }
}

TEST(ShellRunnerScript, GotoTakesAStateByNameOrNumber) {
    const struct {
        const char* text;
        std::optional<uint32_t> state;
    } cases[] = {{"NameEntry", scrNameEntry}, {"nameentry", scrNameEntry}, {"IntroSlide", scrIntroSlide},
                 {"38", scrRetryQuestion},   {"77", 77u},                  {"Name", std::nullopt},
                 {"", std::nullopt},         {"4x", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ParseScreenState(c.text), c.state) << c.text;
    for (uint32_t s = 0; s <= 100; ++s) {
        if (const char* name = ScreenStateName(s)) {
            EXPECT_EQ(ParseScreenState(name), s) << name;
        }
    }

    std::istringstream good("frame 1 goto RetryQuestion\n+1 goto 4\n");
    const Result<std::vector<ScriptCommand>> read = ParseScript(good);
    EXPECT_TRUE(read) << read.error();
    std::istringstream bad("frame 1 goto Nowhere\n");
    const Result<std::vector<ScriptCommand>> refused = ParseScript(bad);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("Nowhere"), std::string::npos) << refused.error();
}

TEST(ShellRunner, RunsTheProgramFromItsDirectoryAndReportsStates) {
    namespace fs = std::filesystem;
    ScratchDir scratch("bw_runner");
    const fs::path& dir = scratch.dir;
    HeadlessRunOptions options;
    options.shotDir = dir.string();
    const auto run =
        scratch.RunScript("frame 3 press A\n+2 press ESCAPE\n+2 shot exit.png\n+1 press RETURN\n", options);
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string& lines = run.out;
    EXPECT_NE(lines.find("\"state\":1,"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"state\":7,"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"event\":\"end\",\"frame\":8,"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"closed\":true"), std::string::npos) << lines;
    EXPECT_TRUE(fs::exists(dir / "exit.png"));
    EXPECT_EQ(fs::file_size(dir / "Config.cfg"), 144u);
}

TEST(ShellRunner, AMouseButtonHeldAcrossFramesFiresUntilReleased) {
    ScratchDir scratch("bw_runner_mouse");
    // By frame 300 the game is in play. The light gun fires about three times a second while the
    // button is held; its shells are off the screen within two seconds.
    const auto run = scratch.RunScript(
        "frame 5 press RETURN\nframe 10 press RETURN\nframe 299 state\nframe 300 mousedown 400 300\n"
        "+60 state\n+1 mouseup 400 300\n+90 state\n");
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<int> shells;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"event\":\"state\"") == std::string::npos) continue;
        const size_t at = line.find("\"playerShells\":");
        ASSERT_NE(at, std::string::npos) << line;
        shells.push_back(std::stoi(line.substr(at + 15)));
    }
    ASSERT_EQ(shells.size(), 3u) << run.out;
    EXPECT_EQ(shells[0], 0) << "nothing fired before the press";
    EXPECT_GE(shells[1], 2) << "still firing after a second held";
    EXPECT_EQ(shells[2], 0) << "the release stops the fire";
}

// A name typed as text in the options reaches Config.cfg in the bytes it keeps.
TEST(ShellRunner, TextTypesIntoTheOptionsNameField) {
    ScratchDir scratch("bw_runner_text");
    const auto run = scratch.RunScript(
        "frame 3 goto Options\n+1 press UP\n+1 press RETURN\n+2 text Zo\xC3\xAB\n+2 press ESCAPE\n+2 quit\n");
    EXPECT_EQ(run.code, 0) << run.err;
    Settings o;
    HighScoreTable t;
    (void)ConfigFile((scratch.dir / "Config.cfg").string()).Load(o, t);  // only the values read matter here
    EXPECT_EQ(o.Name, "Zo\xEB") << run.out;
}

// Under `ulimit -f` a save that goes past the limit is refused like one on a full disk: the game
// says so (standard error and its message box, from the same call) and goes on, instead of dying
// by SIGXFSZ. In a child, since the limit holds for the whole process; its standard error goes
// through a pipe, which the limit does not cover, where a file would cut the message short.
void RunUnderA100ByteFileLimit(const ScratchDir& scratch) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::exit(3);
    const int savedErr = ::dup(2);
    ::dup2(pipeFds[1], 2);
    ::close(pipeFds[1]);
    std::string said;
    std::thread reader([&said, fd = pipeFds[0]] {
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    });
    IgnoreFileSizeSignal();
    const rlimit small{100, 100};  // Config.cfg takes 144 bytes
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The options' back button saves at once; the game then runs on to its end.
    const auto run = scratch.RunScript("frame 3 goto Options\n+2 press ESCAPE\n+2 state\n+1 quit\n");
    ::dup2(savedErr, 2);  // the pipe's last writer goes: the reader sees its end
    reader.join();
    // The message box may wrap the line: compare with every run of white space as one space.
    std::string flat;
    for (const char c : said)
        if (!std::isspace(static_cast<unsigned char>(c))) flat += c;
        else if (!flat.empty() && flat.back() != ' ') flat += ' ';
    const bool reported =
        flat.find("Brinewatch: Cannot save the settings: cannot write ") != std::string::npos &&
        flat.find("Config.cfg: the disk is full for this session (its file size limit, ulimit -f, is reached)") !=
            std::string::npos;
    if (!reported) std::fprintf(stderr, "not reported as expected: %s\n", said.c_str());
    const bool wentOn = run.code == 0 && run.out.find("\"event\":\"state\"") != std::string::npos;
    std::exit(reported && wentOn ? 0 : 1);
}

TEST(ShellRunner, SavingPastTheFileSizeLimitIsReportedAndTheGameGoesOn) {
    ScratchDir scratch("bw_runner_fsize");
    EXPECT_EXIT(RunUnderA100ByteFileLimit(scratch), ::testing::ExitedWithCode(0), "");
}

// Without its pictures or its font the game would show a blank or textless screen: it says which
// file is wrong, in a message box as well, and ends with exit code 1.
TEST(ShellProgram, MissingDataEndsTheProgramWithOneMessageNamingTheFile) {
    namespace fs = std::filesystem;
    const fs::path pack = "Data/Data.pp", font = "fonts/DejaVuSans-Bold.ttf";
    struct Case {
        const char* name;
        bool linkPack, linkFont, junkFont;
        fs::path named;
        const char* what;
    } cases[] = {
        {"no pack", false, true, false, pack, ""},
        {"no font", true, false, false, font, "missing"},
        {"junk font", true, false, true, font, "cannot be read"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch("bw_nodata", true);
        if (c.linkPack) scratch.Link(pack, scratch.dir / pack);
        if (c.linkFont) scratch.Link(font, scratch.dir / font);
        if (c.junkFont) {
            fs::create_directories((scratch.dir / font).parent_path());
            std::ofstream(scratch.dir / font) << "not a font";
        }
        HeadlessPlatform hp;
        RecordingSoundSystem sound;
        int code = 0;
        {
            Program program(hp.platform, sound, scratch.paths);
            code = program.Run();
        }
        EXPECT_EQ(code, 1) << c.name;
        ASSERT_EQ(hp.display.Errors().size(), 1u) << c.name;
        const std::string& message = hp.display.Errors()[0].message;
        EXPECT_NE(message.find((scratch.dir / c.named).string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.what), std::string::npos) << message;
        EXPECT_TRUE(hp.links.opened.empty());
    }
}

// A pack in the data folder that is no file at all: named, exit code 1, and no hang on a FIFO.
TEST(ShellProgram, PackThatIsNoFileEndsTheProgramWithItsMessage) {
    namespace fs = std::filesystem;
    const fs::path font = "fonts/DejaVuSans-Bold.ttf";
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        const char* words;
    } cases[] = {
        {"directory", [](const fs::path& p) { fs::create_directories(p); }, "directory"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch("bw_packnofile", true);
        scratch.Link(font, scratch.dir / font);
        fs::create_directories(scratch.dir / "Data");
        c.make(scratch.dir / "Data" / "Data.pp");
        HeadlessPlatform hp;
        RecordingSoundSystem sound;
        int code = 0;
        {
            Program program(hp.platform, sound, scratch.paths);
            code = program.Run();
        }
        EXPECT_EQ(code, 1);
        ASSERT_EQ(hp.display.Errors().size(), 1u);
        const std::string& message = hp.display.Errors()[0].message;
        EXPECT_NE(message.find((scratch.dir / "Data" / "Data.pp").string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
    }
}

TEST(ShellProgram, PlayUrlIsOpenedOnceAfterTheWindowHasClosed) {
    namespace fs = std::filesystem;
    ScratchDir scratch("bw_playurl");
    const fs::path& dir = scratch.dir;
    { std::ofstream(dir / "play.url") << "[InternetShortcut]\nURL=https://example.org/\n"; }
    HeadlessPlatform hp;
    RecordingSoundSystem sound;
    {
        Program program(hp.platform, sound, scratch.paths);
        program.Start();
        program.Context().ScreenState = scrMainMenu;
        for (int i = 0; i < 3; ++i) program.Form().RunPass();
        EXPECT_TRUE(hp.links.opened.empty()) << "never while the window is open";
        program.Form().ExitConfirmed = true;
        program.Form().Close();
        ASSERT_TRUE(program.Form().Closed());
        program.Finish();
        program.Finish();
    }
    EXPECT_EQ(hp.links.opened, std::vector<std::string>{(dir / "play.url").string()});
}

}  // namespace
}  // namespace bw
