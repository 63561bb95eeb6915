// Files in the game's folders that are not what they claim (sounds, replays, the player's
// brinewatch.ini): directories, FIFOs, huge files. Each is refused with a message naming it, at
// once; the one bounded reader behind them takes a file of exactly its cap and no byte more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "resources/PlayerIni.h"
#include "resources/ReplayFile.h"
#include "resources/SafeFile.h"
#include "resources/SoundMusic.h"
#include "resources/WaveFile.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

class HostileFiles : public ::testing::Test {
protected:
    // Each test gets its own folder named after the process and the test, and anything an earlier
    // run left there is removed first.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("bw_hostile_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* words;
    };
    // Builds the four hostile shapes at a given path, each with the words its error message must
    // contain; tooLarge is passed as the loader's cap plus one, so the file is just one byte too
    // big.
    std::vector<Case> Cases(size_t tooLarge) const {
        return {
            {"missing", [](const fs::path&) {}, "No such file"},
            {"directory", [](const fs::path& p) { fs::create_directory(p); }, "directory"},
            {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "not a regular file"},
            // Sparse: takes no disk space.
            {"too large", [tooLarge](const fs::path& p) {
                 { std::ofstream touch(p); }
                 // Extending an empty file gives a file of exactly tooLarge bytes.
                 fs::resize_file(p, tooLarge);
             }, "larger than"},
        };
    }
    // Runs load with a deadline; a FIFO that blocked it is released by opening its other end.
    static std::string Within5s(const fs::path& p, std::function<std::string()> load) {
        auto result = std::async(std::launch::async, std::move(load));
        if (result.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return result.get();
        // Opening the write end without blocking lets a reader stuck opening the FIFO go on; if no
        // reader is waiting, the open simply fails.
        const int writer = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << p << ": the load hung";
        // The load must be joined either way, since a future from std::async blocks in its
        // destructor until the task ends.
        return result.get();
    }
    fs::path dir;
};

TEST_F(HostileFiles, MusicModuleMustBeARegularFileOfSaneSize) {
    for (const Case& c : Cases(kMaxModuleBytes + 1)) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / (std::string(c.name) + "2.xm");
        c.make(p);
        // The lambda hands the error text to the checks outside; a track that loaded returns an
        // empty string, which then fails both find checks.
        const std::string error = Within5s(p, [&] {
            const auto track = MusicTrack::Load(p.string(), 48000);
            EXPECT_FALSE(track.ok());
            return track ? std::string() : track.error();
        });
        // Every refusal has to name the file and say why in the case's words.
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
    }
}

TEST_F(HostileFiles, WaveMustBeARegularFileOfSaneSize) {
    for (const Case& c : Cases(kMaxWaveBytes + 1)) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / (std::string(c.name) + "Shot.wav");
        c.make(p);
        const std::string error = Within5s(p, [&] {
            const Result<WaveData> w = LoadWaveFile(p.string());
            EXPECT_FALSE(w.ok());
            return w ? std::string() : w.error();
        });
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
    }
}

TEST_F(HostileFiles, ReplayMustBeARegularFileOfSaneSize) {
    for (const Case& c : Cases(kMaxReplayFileBytes + 1)) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / (std::string(c.name) + ".bwr");
        c.make(p);
        const std::string error = Within5s(p, [&] {
            Replay r;
            const ReplayReadResult read = ReadReplayFile(p.string(), r);
            // Only the too-large case maps to TooLarge; the missing file, the directory and the
            // FIFO all map to Unreadable.
            EXPECT_EQ(read.error().code, std::string(c.name) == "too large" ? ReplayError::TooLarge : ReplayError::Unreadable);
            return read.error().message();
        });
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
    }
}

TEST_F(HostileFiles, PlayerIniMustBeARegularFileOfSaneSize) {
    // The test takes 64 KiB as the ini's cap, so the too-large case is 65537 bytes.
    for (const Case& c : Cases(64 * 1024 + 1)) {
        if (std::string(c.name) == "missing") continue;  // no file means the defaults
        SCOPED_TRACE(c.name);
        const fs::path p = dir / (std::string(c.name) + ".ini");
        c.make(p);
        const std::string error = Within5s(p, [&] { 
            const auto ini = LoadPlayerIni(p.string());
            return ini ? std::string() : ini.error().message();
        });
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
    }
}

TEST_F(HostileFiles, TheReaderTakesExactlyItsCap) {
    const fs::path p = dir / "bytes";
    std::ofstream(p) << "0123456789";
    struct Cap {
        size_t cap;
        bool ok;
    } cases[] = {{11, true}, {10, true}, {9, false}, {0, false}};
    for (const Cap& c : cases) {
        const Result<std::vector<uint8_t>, FileFault> read = ReadRegularFile(p.string(), c.cap);
        EXPECT_EQ(read.ok(), c.ok) << c.cap << ": " << (read ? "" : read.error().message());
        if (read) {
            EXPECT_EQ(read->size(), 10u) << c.cap;
        }
        if (!c.ok && !read) {
            EXPECT_EQ(read.error().kind, FileFault::Kind::TooLarge) << c.cap;
            EXPECT_NE(read.error().message().find(p.string()), std::string::npos) << read.error().message();
        }
    }
    // A descriptor (a pipe, say) is read up to the cap and says whether that was all.
    for (const Cap& c : cases) {
        const UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
        // ReadUpTo does not fail on size here, even at cap 0: it returns min(cap, 10) bytes and
        // sets whole only when the cap reached the end, e.g. cap 10 gives all 10 bytes and whole,
        // cap 9 gives 9 bytes and not whole.
        const Result<ReadPart, FileFault> read = ReadUpTo(fd.Get(), c.cap);
        ASSERT_TRUE(read.ok()) << read.error().message();
        EXPECT_EQ(read->whole, c.ok) << c.cap;
        EXPECT_EQ(read->bytes.size(), std::min<size_t>(c.cap, 10)) << c.cap;
    }
}

}  // namespace
}  // namespace bw
