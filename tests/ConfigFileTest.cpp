#include "resources/ConfigFile.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace bw {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

THiScoreTable DefaultTable() {
    THiScoreTable t;
    ResetHiScores(t);
    return t;
}

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("bw_config_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "Config.cfg";
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    fs::path dir, path;
};

TEST_F(ConfigFileTest, StartValuesAndDefaultTableMake144Bytes) {
    ConfigFile file(path);
    std::string error;
    ASSERT_TRUE(file.Save(TOptions{}, DefaultTable(), error)) << error;
    const auto bytes = ReadBytes(path);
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
    EXPECT_FALSE(fs::exists(dir / "Config.cfg.tmp"));
}

TEST_F(ConfigFileTest, FlagsAreStoredWindowMusicSound) {
    TOptions o;
    o.Windowed = false;
    o.Sound = true;
    o.Music = false;
    const auto bytes = EncodeConfig(o, DefaultTable());
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0) << "music comes second in the file";
    EXPECT_EQ(bytes[2], 1) << "sound comes third";
}

TEST_F(ConfigFileTest, OnlyFlagValueOneReadsTrue) {
    struct Case {
        uint8_t windowed, music, sound;
        bool w, m, s;
    } cases[] = {{1, 1, 2, true, true, false}, {2, 1, 1, false, true, true}, {0, 255, 1, false, false, true}};
    for (const Case& c : cases) {
        auto bytes = EncodeConfig(TOptions{}, DefaultTable());
        bytes[0] = c.windowed;
        bytes[1] = c.music;
        bytes[2] = c.sound;
        TOptions o;
        THiScoreTable t;
        ASSERT_TRUE(DecodeConfig(bytes, o, t).complete);
        EXPECT_EQ(o.Windowed, c.w);
        EXPECT_EQ(o.Music, c.m);
        EXPECT_EQ(o.Sound, c.s);
    }
}

TEST_F(ConfigFileTest, NamesAndScoresRoundTrip) {
    TOptions o;
    o.Name = "Abcdefghij";  // ten characters, the most a name field takes
    THiScoreTable t = DefaultTable();
    t[0] = {"Kapitanova", 2147483647};
    t[9] = {"", -5};
    ConfigFile file(path);
    std::string error;
    ASSERT_TRUE(file.Save(o, t, error)) << error;
    TOptions o2;
    THiScoreTable t2;
    const auto r = ConfigFile(path).Load(o2, t2);
    ASSERT_EQ(r.status, ConfigFile::Status::Ok) << r.error;
    EXPECT_EQ(o2.Name, "Abcdefghij");
    EXPECT_EQ(t2, t);
}

TEST_F(ConfigFileTest, BytesAfterTheTenthRowAreIgnored) {
    auto bytes = EncodeConfig(TOptions{}, DefaultTable());
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    TOptions o;
    THiScoreTable t;
    EXPECT_TRUE(DecodeConfig(bytes, o, t).complete);
    EXPECT_EQ(t, DefaultTable());
}

TEST_F(ConfigFileTest, ShortFileKeepsValuesReadSaysWhereItEndsAndIsKeptOnSave) {
    THiScoreTable written = DefaultTable();
    written[0] = {"Ann", 5000};
    TOptions options;
    options.Music = false;
    auto bytes = EncodeConfig(options, written);
    // Cut inside row 2's score: rows 0 and 1 are whole.
    const size_t cut = 4 + (4 + 4) + (10 + 4) + 10 + 2;
    bytes.resize(cut);
    WriteBytes(path, bytes);

    ConfigFile file(path);
    TOptions o;
    THiScoreTable t = DefaultTable();
    const auto r = file.Load(o, t);
    EXPECT_EQ(r.status, ConfigFile::Status::Damaged);
    EXPECT_NE(r.error.find(path.string()), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("row 3"), std::string::npos) << r.error;
    EXPECT_FALSE(o.Music);
    EXPECT_EQ(t[0], written[0]);
    EXPECT_EQ(t[1], written[1]);
    EXPECT_EQ(t[3], DefaultTable()[3]) << "rows not reached keep their defaults";

    std::string error;
    ASSERT_TRUE(file.Save(o, t, error)) << error;
    EXPECT_EQ(file.DamagedCopyPath(), path.string() + ".damaged");
    EXPECT_EQ(ReadBytes(file.DamagedCopyPath()), bytes) << "the damaged file is kept as it was";
    EXPECT_EQ(ReadBytes(path).size(), 144u - 9 + 3);

    // A second damaged file does not replace the first copy.
    WriteBytes(path, {1});
    ConfigFile again(path);
    again.Load(o, t);
    ASSERT_TRUE(again.Save(o, t, error)) << error;
    EXPECT_EQ(again.DamagedCopyPath(), path.string() + ".damaged.2");
    EXPECT_EQ(ReadBytes(path.string() + ".damaged"), bytes);
}

TEST_F(ConfigFileTest, EmptyFileIsDamagedNotFatal) {
    WriteBytes(path, {});
    TOptions o;
    THiScoreTable t = DefaultTable();
    const auto r = ConfigFile(path).Load(o, t);
    EXPECT_EQ(r.status, ConfigFile::Status::Damaged);
    EXPECT_TRUE(o.Windowed);
    EXPECT_EQ(t, DefaultTable());
}

TEST_F(ConfigFileTest, UnreadableFileIsReportedAndMovedAsideBeforeSaving) {
    // A directory in the file's place cannot be read by anyone, root included.
    fs::create_directory(path);
    WriteBytes(path / "inside", {7});
    ConfigFile file(path);
    TOptions o;
    THiScoreTable t;
    const auto r = file.Load(o, t);
    EXPECT_EQ(r.status, ConfigFile::Status::Unreadable);
    EXPECT_NE(r.error.find("Config.cfg"), std::string::npos) << r.error;
    std::string error;
    ASSERT_TRUE(file.Save(o, DefaultTable(), error)) << error;
    EXPECT_EQ(ReadBytes(path.string() + ".damaged/inside"), std::vector<uint8_t>{7});
    EXPECT_EQ(ReadBytes(path).size(), 144u);
}

TEST_F(ConfigFileTest, LockedFileIsReportedAsLocked) {
    WriteBytes(path, EncodeConfig(TOptions{}, DefaultTable()));
    const int other = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    TOptions o;
    THiScoreTable t;
    const auto r = ConfigFile(path).Load(o, t);
    ::close(other);
    EXPECT_EQ(r.status, ConfigFile::Status::Unreadable);
    EXPECT_NE(r.error.find("locked"), std::string::npos) << r.error;
}

TEST_F(ConfigFileTest, FailedSaveIsReportedAndLeavesTheOldFile) {
    ConfigFile file(path);
    std::string error;
    ASSERT_TRUE(file.Save(TOptions{}, DefaultTable(), error));
    const auto before = ReadBytes(path);
    fs::create_directory(dir / "Config.cfg.tmp");  // the temporary file cannot be made
    TOptions changed;
    changed.Name = "Zed";
    EXPECT_FALSE(file.Save(changed, DefaultTable(), error));
    EXPECT_NE(error.find("Config.cfg"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(ConfigFileTest, InterruptedSaveLeavesTheOldFileWhole) {
    // A save killed before its rename leaves only a stray temporary file behind.
    ConfigFile file(path);
    std::string error;
    ASSERT_TRUE(file.Save(TOptions{}, DefaultTable(), error));
    const auto before = ReadBytes(path);
    WriteBytes(dir / "Config.cfg.tmp", {1, 0});  // what a killed save could leave
    TOptions o;
    THiScoreTable t;
    EXPECT_EQ(ConfigFile(path).Load(o, t).status, ConfigFile::Status::Ok);
    EXPECT_EQ(t, DefaultTable());
    // The next save replaces the stray temporary file and completes.
    o.Name = "Bo";
    ASSERT_TRUE(file.Save(o, t, error)) << error;
    EXPECT_FALSE(fs::exists(dir / "Config.cfg.tmp"));
    EXPECT_NE(ReadBytes(path), before);
}

// ---- the table's rules ----

TEST(HiScoreTable, DefaultRows) {
    THiScoreTable t;
    ResetHiScores(t);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(t[i].Name, "Anonymous");
        EXPECT_EQ(t[i].Score, (10 - i) * 100);
    }
}

TEST(HiScoreTable, Inserting500PutsItBelowTheOld500AndDropsThe100) {
    THiScoreTable t;
    ResetHiScores(t);
    InsertHiScoreRow(t, "New", 500);
    const int32_t expected[10] = {1000, 900, 800, 700, 600, 500, 500, 400, 300, 200};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(t[i].Score, expected[i]) << i;
    EXPECT_EQ(t[5].Name, "Anonymous");
    EXPECT_EQ(t[6].Name, "New");
}

TEST(HiScoreTable, OnlyAScoreAboveTheTenthRowEnters) {
    THiScoreTable t;
    ResetHiScores(t);
    EXPECT_FALSE(EntersHiScores(t, 100));
    EXPECT_TRUE(EntersHiScores(t, 101));
    InsertHiScoreRow(t, "Top", 101);
    EXPECT_EQ(t[9].Name, "Top");
    EXPECT_EQ(t[9].Score, 101);
}

TEST(HiScoreTable, NewBestScoreGoesToTheTop) {
    THiScoreTable t;
    ResetHiScores(t);
    InsertHiScoreRow(t, "Ace", 5000);
    EXPECT_EQ(t[0].Name, "Ace");
    EXPECT_EQ(t[1].Score, 1000);
    EXPECT_EQ(t[9].Score, 200);
}

}  // namespace
}  // namespace bw
