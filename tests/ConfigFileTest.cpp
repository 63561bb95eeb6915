/*
 * Tests ConfigFile, which stores the settings and the high-score table in a fixed byte layout, and
 * the table helpers beside it. EncodeConfig and DecodeConfig are checked on bytes directly. Load
 * and Save are checked on real files in a fresh folder for each test: short and empty files, a
 * directory in the file's place, a lock held elsewhere, symbolic links, two games saving in turn
 * or at once, a full disk and a read-only folder. Load records what it found, and the next Save
 * acts on it. A damaged file is set aside under a .damaged name before the new file takes its
 * place.
 */
#include "platform/WriteFailure.h"
#include "resources/ConfigFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "ResultTesting.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// What a Load came to, one word for each outcome.
enum class Loaded { File, Nothing, Damaged, Unreadable };
// Reduces a Load result to one of four words so tests can compare outcomes directly. A success
// holding anything but Found::File counts as Nothing.
Loaded Outcome(const Result<ConfigFile::Found, ConfigFile::LoadFault>& r) {
    if (r) return *r == ConfigFile::Found::File ? Loaded::File : Loaded::Nothing;
    return r.error().kind == ConfigFile::LoadFault::Kind::Damaged ? Loaded::Damaged : Loaded::Unreadable;
}

std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A missing file reads as no bytes.
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

HighScoreTable DefaultTable() {
    HighScoreTable t;
    ResetHighScores(t);
    return t;
}

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test name so separate runs cannot share
        // it. Removing it first clears what an earlier interrupted run left behind.
        dir = fs::temp_directory_path() / ("bw_config_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "Config.cfg";
    }
    void TearDown() override {
        // A test may take write permission off the folder; without giving it back, remove_all
        // could not delete the contents.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    fs::path dir, path;
};

TEST_F(ConfigFileTest, StartValuesAndDefaultTableMake144Bytes) {
    ConfigFile file(path);
    ASSERT_TRUE(Succeeded(file.Save(Settings{}, DefaultTable())));
    const auto bytes = ReadBytes(path);
    // The file holds three flag bytes and a length byte for the empty player name, then ten rows.
    // Each row is a length byte, nine name bytes and a four-byte score, so the total is 4 + 10 ×
    // (1 + 9 + 4) = 144.
    ASSERT_EQ(bytes.size(), 144u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 0) << "an empty name is the single length byte 0";
    EXPECT_EQ(bytes[4], 9) << "\"Anonymous\"";
    EXPECT_EQ(bytes[5], uint8_t('A' ^ kNameMask));
    // Row 0's score, 1000, little-endian right after its name.
    EXPECT_EQ(bytes[14], 0xE8);
    EXPECT_EQ(bytes[15], 0x03);
}

TEST_F(ConfigFileTest, FlagsAreStoredWindowMusicSound) {
    Settings o;
    o.Windowed = false;
    o.Sound = true;
    o.Music = false;
    const auto bytes = EncodeConfig(o, DefaultTable());
    EXPECT_EQ(bytes[0], 0);
    // The file order is windowed, music, sound, whatever order the fields are set in.
    EXPECT_EQ(bytes[1], 0) << "music comes second in the file";
    EXPECT_EQ(bytes[2], 1) << "sound comes third";
}

TEST_F(ConfigFileTest, OnlyFlagValueOneReadsTrue) {
    struct Case {
        uint8_t windowed, music, sound;
        bool w, m, s;
    } cases[] = {{1, 1, 2, true, true, false}, {2, 1, 1, false, true, true}, {0, 255, 1, false, false, true}};
    // Any byte other than 1, here 0, 2 or 255, reads as false, and decoding still counts as
    // complete.
    for (const Case& c : cases) {
        auto bytes = EncodeConfig(Settings{}, DefaultTable());
        bytes[0] = c.windowed;
        bytes[1] = c.music;
        bytes[2] = c.sound;
        Settings o;
        HighScoreTable t;
        ASSERT_TRUE(DecodeConfig(bytes, o, t).complete);
        EXPECT_EQ(o.Windowed, c.w);
        EXPECT_EQ(o.Music, c.m);
        EXPECT_EQ(o.Sound, c.s);
    }
}

TEST_F(ConfigFileTest, NamesAndScoresRoundTrip) {
    Settings o;
    o.Name = "Abcdefghij";  // ten characters, the most a name field takes
    HighScoreTable t = DefaultTable();
    // The largest int32 score, an empty name and a negative score must all survive the round trip.
    t[0] = {"Kapitanova", 2147483647};
    t[9] = {"", -5};
    ConfigFile file(path);
    ASSERT_TRUE(Succeeded(file.Save(o, t)));
    Settings o2;
    HighScoreTable t2;
    const auto r = ConfigFile(path).Load(o2, t2);
    ASSERT_EQ(Outcome(r), Loaded::File) << Why(r);
    EXPECT_EQ(o2.Name, "Abcdefghij");
    EXPECT_EQ(t2, t);
}

TEST_F(ConfigFileTest, BytesAfterTheTenthRowAreIgnored) {
    auto bytes = EncodeConfig(Settings{}, DefaultTable());
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    Settings o;
    HighScoreTable t;
    EXPECT_TRUE(DecodeConfig(bytes, o, t).complete);
    EXPECT_EQ(t, DefaultTable());
}

TEST_F(ConfigFileTest, ShortFileKeepsValuesReadSaysWhereItEndsAndIsKeptOnSave) {
    HighScoreTable written = DefaultTable();
    written[0] = {"Ann", 5000};
    Settings options;
    options.Music = false;
    auto bytes = EncodeConfig(options, written);
    // Cut inside row 2's score: rows 0 and 1 are whole.
    const size_t cut = 4 + (4 + 4) + (10 + 4) + 10 + 2;
    bytes.resize(cut);
    WriteBytes(path, bytes);

    ConfigFile file(path);
    Settings o;
    HighScoreTable t = DefaultTable();
    const auto r = file.Load(o, t);
    EXPECT_EQ(Outcome(r), Loaded::Damaged);
    EXPECT_NE(Why(r).find(path.string()), std::string::npos) << Why(r);
    // Rows are counted from 1 in the message, so a cut inside index 2 reads as 'row 3'.
    EXPECT_NE(Why(r).find("row 3"), std::string::npos) << Why(r);
    EXPECT_FALSE(o.Music);
    EXPECT_EQ(t[0], written[0]);
    EXPECT_EQ(t[1], written[1]);
    EXPECT_EQ(t[3], DefaultTable()[3]) << "rows not reached keep their defaults";

    // Saving after a damaged Load copies the damaged file aside before writing the new one.
    ASSERT_TRUE(Succeeded(file.Save(o, t)));
    EXPECT_EQ(file.DamagedCopyPath(), path.string() + ".damaged");
    EXPECT_EQ(ReadBytes(file.DamagedCopyPath()), bytes) << "the damaged file is kept as it was";
    // The new file differs from a default one only in row 0's name, 'Ann' in place of 'Anonymous':
    // 144 - 9 + 3 = 138.
    EXPECT_EQ(ReadBytes(path).size(), 144u - 9 + 3);

    // A second damaged file does not replace the first copy.
    WriteBytes(path, {1});
    // A fresh object loads the one-byte file, which is damaged too. Its save must pick the next
    // free name, .damaged.2, so the first copy is kept.
    ConfigFile again(path);
    (void)again.Load(o, t);  // damaged: known, and kept on the next save
    ASSERT_TRUE(Succeeded(again.Save(o, t)));
    EXPECT_EQ(again.DamagedCopyPath(), path.string() + ".damaged.2");
    EXPECT_EQ(ReadBytes(path.string() + ".damaged"), bytes);
}

TEST_F(ConfigFileTest, EmptyFileIsDamagedNotFatal) {
    WriteBytes(path, {});
    Settings o;
    HighScoreTable t = DefaultTable();
    const auto r = ConfigFile(path).Load(o, t);
    EXPECT_EQ(Outcome(r), Loaded::Damaged);
    // The defaults the caller passed in stay untouched when nothing can be read.
    EXPECT_TRUE(o.Windowed);
    EXPECT_EQ(t, DefaultTable());
}

TEST_F(ConfigFileTest, UnreadableFileIsReportedAndMovedAsideBeforeSaving) {
    // A directory in the file's place cannot be read by anyone, root included.
    fs::create_directory(path);
    WriteBytes(path / "inside", {7});
    ConfigFile file(path);
    Settings o;
    HighScoreTable t;
    const auto r = file.Load(o, t);
    EXPECT_EQ(Outcome(r), Loaded::Unreadable);
    EXPECT_NE(Why(r).find("Config.cfg"), std::string::npos) << Why(r);
    // Save moves the whole directory aside under .damaged, contents and all, then writes a full
    // default file.
    ASSERT_TRUE(Succeeded(file.Save(o, DefaultTable())));
    EXPECT_EQ(ReadBytes(path.string() + ".damaged/inside"), std::vector<uint8_t>{7});
    EXPECT_EQ(ReadBytes(path).size(), 144u);
}

TEST_F(ConfigFileTest, NoFileAtAllIsAFirstStartNotAnError) {
    ConfigFile file(path);
    Settings o;
    HighScoreTable t = DefaultTable();
    // A missing file is a success with no message, and saving afterwards sets nothing aside.
    const auto r = file.Load(o, t);
    EXPECT_EQ(Outcome(r), Loaded::Nothing);
    EXPECT_EQ(Why(r), "");
    EXPECT_EQ(t, DefaultTable());
    ASSERT_TRUE(Succeeded(file.Save(o, t)));
    EXPECT_EQ(file.DamagedCopyPath(), "");
}

TEST_F(ConfigFileTest, HealthyFileLockedByAnotherProgramIsReadAfterAShortWait) {
    Settings written;
    written.Name = "Held";
    WriteBytes(path, EncodeConfig(written, DefaultTable()));
    // Another descriptor holds an exclusive flock on the file itself for 150 ms. Load must still
    // return the file's contents, and Save must not treat the lock as damage.
    const int other = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ::close(other);
    });
    ConfigFile file(path);
    Settings o;
    HighScoreTable t;
    const auto r = file.Load(o, t);
    release.join();
    EXPECT_EQ(Outcome(r), Loaded::File) << Why(r);
    EXPECT_EQ(o.Name, "Held");
    ASSERT_TRUE(Succeeded(file.Save(o, t)));
    EXPECT_EQ(file.DamagedCopyPath(), "") << "a locked file is not damage";
}

TEST_F(ConfigFileTest, LinkToARegularFileIsReadAndItsTargetReplaced) {
    fs::create_directory(dir / "real");
    const fs::path target = dir / "real" / "settings.bin";
    WriteBytes(target, EncodeConfig(Settings{}, DefaultTable()));
    // The link is relative and resolves from the link's own folder.
    fs::create_symlink("real/settings.bin", path);

    ConfigFile file(path);
    Settings o;
    HighScoreTable t;
    const auto r = file.Load(o, t);
    ASSERT_EQ(Outcome(r), Loaded::File) << Why(r);
    o.Name = "Linked";
    ASSERT_TRUE(Succeeded(file.Save(o, t)));
    EXPECT_TRUE(fs::is_symlink(path)) << "the link stays a link";
    EXPECT_EQ(file.DamagedCopyPath(), "");
    Settings back;
    HighScoreTable bt;
    ASSERT_TRUE(DecodeConfig(ReadBytes(target), back, bt).complete);
    EXPECT_EQ(back.Name, "Linked");
    // No temporary file or damaged copy may remain in the target's folder.
    for (const auto& e : fs::directory_iterator(dir / "real"))
        EXPECT_EQ(e.path().filename(), "settings.bin") << "nothing left beside the target";
}

// A link whose file is not there yet gets the file, as a first save through any link would; a
// link into a folder that is not there is refused with both names, and nothing is written.
TEST_F(ConfigFileTest, ALinkToAMissingFileIsKeptWhateverTheSaveComesTo) {
    fs::create_directory(dir / "real");
    // A link into an existing folder gets its file created. A link into a missing folder is
    // refused, and that folder is not made.
    struct Case { const char* to; bool saved; } cases[] = {{"real/new.bin", true}, {"gone/settings.bin", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        fs::remove(path);
        fs::create_symlink(c.to, path);
        ConfigFile file(path);
        Settings o;
        o.Name = "Linked";
        const Result<void, ErrorText> saved = file.Save(o, DefaultTable());
        EXPECT_EQ(saved.ok(), c.saved);
        EXPECT_TRUE(fs::is_symlink(path)) << "the link stays a link";
        EXPECT_EQ(fs::read_symlink(path), c.to);
        if (saved) {
            Settings back;
            HighScoreTable bt;
            ASSERT_TRUE(DecodeConfig(ReadBytes(dir / c.to), back, bt).complete);
            EXPECT_EQ(back.Name, "Linked");
        } else {
            // The refusal names both the link and where it points.
            const std::string why = saved.error().message();
            EXPECT_NE(why.find(path.string()), std::string::npos) << why;
            EXPECT_NE(why.find(c.to), std::string::npos) << why;
            EXPECT_FALSE(fs::exists(dir / "gone"));
        }
    }
}

TEST_F(ConfigFileTest, AGameSavingAfterAnotherKeepsTheOthersNewRows) {
    WriteBytes(path, EncodeConfig(Settings{}, DefaultTable()));
    ConfigFile first(path), second(path);
    Settings o1, o2;
    HighScoreTable t1, t2;
    ASSERT_EQ(Outcome(first.Load(o1, t1)), Loaded::File);
    ASSERT_EQ(Outcome(second.Load(o2, t2)), Loaded::File);
    // Both games loaded the same file. The first saves Ann's row; then the second, which never saw
    // it, saves Bob's.
    InsertHighScoreRow(t1, "Ann", 5000);
    InsertHighScoreRow(t2, "Bob", 950);
    o2.Name = "Bob";
    ASSERT_TRUE(Succeeded(first.Save(o1, t1)));
    ASSERT_TRUE(Succeeded(second.Save(o2, t2)));

    HighScoreTable expected = DefaultTable();
    InsertHighScoreRow(expected, "Ann", 5000);
    InsertHighScoreRow(expected, "Bob", 950);
    // Save also updates the caller's table to the merged result.
    EXPECT_EQ(t2, expected) << "the saving game sees the merged table";
    Settings o;
    HighScoreTable t;
    ASSERT_EQ(Outcome(ConfigFile(path).Load(o, t)), Loaded::File);
    EXPECT_EQ(t, expected);
    EXPECT_EQ(o.Name, "Bob") << "the settings are the last saver's";
}

// A new row equal to one the table already held ("Anonymous 500" twice) is a row of its own:
// the merge must not take it for the old one once the other game's rows are in.
TEST_F(ConfigFileTest, AGameSavingAfterAnotherKeepsANewRowEqualToAnOldOne) {
    struct Case {
        const char* what;
        const char* name;
        int32_t score;
        int copies;
    } cases[] = {
        {"equal to a default row", "Anonymous", 500, 1},
        {"twice, equal to a default row", "Anonymous", 500, 2},
        {"twice, a new name", "Cid", 700, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, EncodeConfig(Settings{}, DefaultTable()));
        ConfigFile first(path), second(path);
        Settings o1, o2;
        HighScoreTable t1, t2;
        ASSERT_EQ(Outcome(first.Load(o1, t1)), Loaded::File);
        ASSERT_EQ(Outcome(second.Load(o2, t2)), Loaded::File);
        InsertHighScoreRow(t1, "Ann", 5000);
        // Repeating the insert puts equal rows in the table, and every copy must survive the
        // merge, not just one.
        for (int i = 0; i < c.copies; ++i) InsertHighScoreRow(t2, c.name, c.score);
        ASSERT_TRUE(Succeeded(first.Save(o1, t1)));
        ASSERT_TRUE(Succeeded(second.Save(o2, t2)));

        HighScoreTable expected = DefaultTable();
        InsertHighScoreRow(expected, "Ann", 5000);
        for (int i = 0; i < c.copies; ++i) InsertHighScoreRow(expected, c.name, c.score);
        Settings o;
        HighScoreTable t;
        ASSERT_EQ(Outcome(ConfigFile(path).Load(o, t)), Loaded::File);
        EXPECT_EQ(t, expected);
    }
}

// Runs `body` in a child process and returns its exit code, so a test can change limits or
// the user without touching the test process.
int InChild(const std::function<int()>& body) {
    // Flushing before fork keeps buffered output from being written by both processes.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // _exit skips the exit handlers in the child, which belong to the parent's test run.
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal reports 128 plus the signal number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(ConfigFileTest, TwoRunningGamesSavingAtOnceLoseNoRowAndNeverLeaveABadFile) {
    WriteBytes(path, EncodeConfig(Settings{}, DefaultTable()));
    constexpr int kSaves = 25;
    std::vector<pid_t> games;
    for (int g = 0; g < 2; ++g) {
        // Each game is its own process, so the saves contend as two separate programs would.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ConfigFile file(path);
            Settings o;
            HighScoreTable t = DefaultTable();
            if (Outcome(file.Load(o, t)) != Loaded::File) ::_exit(3);
            for (int i = 0; i < kSaves; ++i) {
                // Game 0 saves even scores and game 1 odd ones, 2000 to 2049 between them, so no
                // two rows are equal.
                InsertHighScoreRow(t, g == 0 ? "Ann" : "Bob", 2000 + 2 * i + g);
                // Exit code 3 marks a failed load and 4 a failed save.
                if (!file.Save(o, t)) ::_exit(4);
            }
            ::_exit(0);
        }
        games.push_back(pid);
    }
    // Meanwhile the file is never missing, short or damaged.
    bool bad = false;
    for (int live = 2; live > 0;) {
        Settings o;
        HighScoreTable t;
        // The file is read over and over while either game runs. A missing file reads as no bytes
        // and so counts as bad too.
        if (!DecodeConfig(ReadBytes(path), o, t).complete) bad = true;
        live = 0;
        // WNOHANG gives 0 only while a child still runs. A child already reaped gives -1 and
        // counts as finished.
        for (pid_t pid : games) live += ::waitpid(pid, nullptr, WNOHANG) == 0 ? 1 : 0;
    }
    for (pid_t pid : games) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    EXPECT_FALSE(bad);
    Settings o;
    HighScoreTable t;
    ASSERT_EQ(Outcome(ConfigFile(path).Load(o, t)), Loaded::File);
    // The ten best of the fifty rows both games made.
    for (int i = 0; i < 10; ++i) {
        // The top score is 2000 + 2 × 24 + 1 = 2049 from game 1. The ten best then go down by one,
        // alternating Bob and Ann.
        EXPECT_EQ(t[i].Score, 2000 + 2 * kSaves - 1 - i) << "row " << i;
        EXPECT_EQ(t[i].Name, i % 2 == 0 ? "Bob" : "Ann") << "row " << i;
    }
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        // Only the file and its lock file may remain.
        EXPECT_TRUE(name == "Config.cfg" || name == "Config.cfg.lock") << "left behind: " << name;
    }
}

TEST_F(ConfigFileTest, WriteFailureKeepsTheOldFileInPlaceAndSaysWhy) {
    // A damaged file, and a disk that takes no more than 20 bytes per file.
    const std::vector<uint8_t> damaged = {1, 1, 1, 3};
    WriteBytes(path, damaged);
    std::string error;
    const int code = InChild([&] {
        ConfigFile file(path);
        Settings o;
        HighScoreTable t = DefaultTable();
        if (Outcome(file.Load(o, t)) != Loaded::Damaged) return 3;
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t was = limit.rlim_cur;
        // 20 bytes is less than the 144 a full file needs, so writing the new file cannot
        // complete.
        limit.rlim_cur = 20;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Result<void, ErrorText> saved = file.Save(o, t);
        limit.rlim_cur = was;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (saved) return 4;
        // The child's memory does not reach the parent, so the message is passed through a file.
        std::ofstream(dir / "error.txt") << saved.error();
        return 0;
    });
    ASSERT_EQ(code, 0);
    std::getline(std::ifstream(dir / "error.txt"), error);
    EXPECT_NE(error.find("cannot write " + path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(WriteFailureReason(EFBIG).message()), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(path), damaged) << "the old file stays where it was";
    EXPECT_FALSE(fs::exists(path.string() + ".damaged")) << "nothing is set aside before the new file is written";
    // Temporary files carry '.new-' in their name, and none may be left after the failure.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << "temporary file left behind";
}

TEST_F(ConfigFileTest, FolderThatCannotBeWrittenIsNamedAsTheCause) {
    // Root writes anywhere, so the child gives up root first.
    WriteBytes(path, {1, 1, 1, 3});
    const int code = InChild([&] {
        // Root may write anywhere, so as root the child switches to another user and group.
        // Otherwise, taking away the folder's write bit is enough.
        if (::geteuid() == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
        } else {
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        }
        ConfigFile file(path);
        Settings o;
        HighScoreTable t = DefaultTable();
        const auto r = file.Load(o, t);
        if (Outcome(r) != Loaded::Damaged) return 3;
        // The Load message must already name the folder as the cause, and must not mention a
        // .damaged copy that cannot be made.
        if (Why(r).find("folder " + dir.string() + " cannot be written") == std::string::npos) return 4;
        if (Why(r).find(".damaged") != std::string::npos) return 5;
        const Result<void, ErrorText> saved = file.Save(o, t);
        if (saved) return 6;
        if (saved.error().message().find("folder " + dir.string() + " cannot be written") == std::string::npos) return 7;
        return 0;
    });
    EXPECT_EQ(code, 0) << "3: not damaged, 4/5: load message, 6: saved, 7: save message";
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 1, 1, 3}));
}

TEST_F(ConfigFileTest, InterruptedSaveLeavesTheOldFileWhole) {
    // A save killed before its rename leaves only a stray temporary file behind.
    ConfigFile file(path);
    ASSERT_TRUE(Succeeded(file.Save(Settings{}, DefaultTable())));
    const auto before = ReadBytes(path);
    WriteBytes(dir / "Config.cfg.new-Ab3xYz", {1, 0});  // what a killed save could leave
    WriteBytes(dir / "Config.cfg.backup", {9});         // the player's own file
    Settings o;
    HighScoreTable t;
    // A stray temporary file beside the real one does not change what Load finds.
    EXPECT_EQ(Outcome(ConfigFile(path).Load(o, t)), Loaded::File);
    EXPECT_EQ(t, DefaultTable());
    // The next save clears the stray file away and completes.
    o.Name = "Bo";
    ASSERT_TRUE(Succeeded(file.Save(o, t)));
    // Save removes the temporary file but keeps Config.cfg.backup, which has no '.new-' in its
    // name.
    EXPECT_FALSE(fs::exists(dir / "Config.cfg.new-Ab3xYz"));
    EXPECT_TRUE(fs::exists(dir / "Config.cfg.backup"));
    EXPECT_NE(ReadBytes(path), before);
}

// ---- the table's rules ----

TEST(HighScoreTable, DefaultRows) {
    HighScoreTable t;
    ResetHighScores(t);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(t[i].Name, "Anonymous");
        // Row i holds (10 - i) × 100, so 1000 is at the top and 100 at the bottom.
        EXPECT_EQ(t[i].Score, (10 - i) * 100);
    }
}

TEST(HighScoreTable, Inserting500PutsItBelowTheOld500AndDropsThe100) {
    HighScoreTable t;
    ResetHighScores(t);
    InsertHighScoreRow(t, "New", 500);
    // The new 500 goes below the existing 500, and the old bottom row of 100 drops out.
    const int32_t expected[10] = {1000, 900, 800, 700, 600, 500, 500, 400, 300, 200};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(t[i].Score, expected[i]) << i;
    EXPECT_EQ(t[5].Name, "Anonymous");
    EXPECT_EQ(t[6].Name, "New");
}

TEST(HighScoreTable, OnlyAScoreAboveTheTenthRowEnters) {
    HighScoreTable t;
    ResetHighScores(t);
    // A score equal to the tenth row's does not enter. Only a higher one does, and it takes the
    // last place.
    EXPECT_FALSE(EntersHighScores(t, 100));
    EXPECT_TRUE(EntersHighScores(t, 101));
    InsertHighScoreRow(t, "Top", 101);
    EXPECT_EQ(t[9].Name, "Top");
    EXPECT_EQ(t[9].Score, 101);
}

TEST(HighScoreTable, NewBestScoreGoesToTheTop) {
    HighScoreTable t;
    ResetHighScores(t);
    InsertHighScoreRow(t, "Ace", 5000);
    EXPECT_EQ(t[0].Name, "Ace");
    // Every row moves down one, so the old 100 at the bottom is gone and 200 is now last.
    EXPECT_EQ(t[1].Score, 1000);
    EXPECT_EQ(t[9].Score, 200);
}

}  // namespace
}  // namespace bw
