// Games recorded once and kept under tests/replays, each played again against the score,
// level, frame count and frame hash it ended with when it was known good (expected.txt). Every
// other game test compares a build with itself; these catch a change of play that both runs of
// one build would share. A deliberate change of play re-records them: see tools/replay_bot.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/ReplayCheck.h"
#include "platform/Paths.h"
#include "resources/ReplayFile.h"

namespace bw {
namespace {

const std::string kReplayDir = std::string(BRINEWATCH_SOURCE_DIR) + "/tests/replays/";

struct Expected {
    std::string file;
    int32_t score = 0;
    int level = 0;
    uint32_t frames = 0;
    uint64_t frameHash = 0;
};

// "file score level frames hash" per line; '#' starts a comment.
std::vector<Expected> ReadExpected() {
    std::ifstream in(kReplayDir + "expected.txt");
    EXPECT_TRUE(in) << kReplayDir << "expected.txt cannot be read";
    std::vector<Expected> rows;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        Expected e;
        std::string hash;
        if (!(words >> e.file)) continue;
        EXPECT_TRUE(words >> e.score >> e.level >> e.frames >> hash) << "expected.txt: " << line;
        e.frameHash = std::stoull(hash, nullptr, 16);
        rows.push_back(e);
    }
    return rows;
}

TEST(KnownReplays, PlayToTheirRecordedEndAndFrames) {
    const std::vector<Expected> rows = ReadExpected();
    ASSERT_FALSE(rows.empty());
    const GamePaths paths{BRINEWATCH_GAME_DIR, {}};
    const uint64_t packHash = HashFile(paths.PackFile().string());
    for (const Expected& e : rows) {
        SCOPED_TRACE(e.file);
        Replay replay;
        const ReplayReadResult read = ReadReplayFile(kReplayDir + e.file, replay);
        ASSERT_TRUE(read.ok()) << read.error().message();
        EXPECT_EQ(replay.header.finalScore, e.score) << "the file and expected.txt disagree";
        EXPECT_EQ(replay.header.level, e.level) << "the file and expected.txt disagree";

        // As brinewatch-headless --replay plays it.
        const HeadlessGameWorld world(paths);
        ASSERT_EQ(world.LoadError(), "");
        const ReplayOutcome o = CheckReplay(world.Services(), replay, {.HashFrames = true});
        const char* pack = packHash == replay.header.packHash ? "" : " (the sprite pack is not the one recorded with)";
        EXPECT_TRUE(o.matched) << "diverged at frame " << o.divergedAt << ": " << o.divergence << pack;
        EXPECT_EQ(o.score, e.score);
        EXPECT_EQ(o.level, e.level);
        EXPECT_EQ(o.frames, e.frames);
        char hash[24];
        std::snprintf(hash, sizeof hash, "%016" PRIx64, o.frameHash);
        EXPECT_EQ(o.frameHash, e.frameHash) << "frames drawn differently: hash " << hash << pack;
    }
}

// A replay names the sprite pack it was played with, and the server re-runs only games of its
// own pack: a build whose generator paints other bytes (clang took the arguments of one call in
// the other order) makes games that no server of another build can prove. A deliberate change
// of the pictures re-records these replays, as a change of play does.
TEST(KnownReplays, WereMadeWithTheSpritePackThisBuildPaints) {
    const uint64_t packHash = HashFile(GamePaths{BRINEWATCH_GAME_DIR, {}}.PackFile().string());
    for (const Expected& e : ReadExpected()) {
        Replay replay;
        const ReplayReadResult read = ReadReplayFile(kReplayDir + e.file, replay);
        ASSERT_TRUE(read.ok()) << read.error().message();
        EXPECT_EQ(replay.header.packHash, packHash) << e.file << ": this build's sprite pack is another";
    }
}

}  // namespace
}  // namespace bw
