// Replays: the file format and its named errors, games recorded through the real shell and
// played back to the same frames and end, altered replays that must not reproduce, and the
// replay folder's keeping rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <zlib.h>

#include "ResultTesting.h"
#include "GameFixture.h"
#include "ReplayTestSupport.h"
#include "ShellTestSupport.h"
#include "game/GameRecorder.h"
#include "resources/ReplayFile.h"
#include "resources/SurfaceStore.h"
#include "game/ReplayCheck.h"
#include "shell/ReplayPlayer.h"

namespace bw {
namespace {

using testing::Altered;
using testing::FillTestSurfaces;
using testing::ReadAll;
using testing::Recorded;
using testing::RecordThroughShell;
using testing::ScriptedPlay;
using testing::SharedFonts;

// ---------------------------------------------------------------- frame stream

ReplayFrame Frame(std::vector<uint32_t> ticks) {
    ReplayFrame f;
    f.ticks = std::move(ticks);
    return f;
}

TEST(ReplayStream, RecordsComeBackAsWritten) {
    std::vector<ReplayFrame> in;
    in.push_back(Frame({0xFFFFFFF0u, 0xFFFFFFF0u}));  // wraps in the next record
    ReplayFrame a = Frame({0x00000008u, 0x00000008u, 0x00000008u, 0x00000017u, 5u});  // and goes back
    a.weapon = 3;
    a.state = -2;
    a.keys[dik::LEFT] = 0x80;
    a.keys[dik::RCONTROL] = 0x80;
    a.mouse = MouseState{-70000, 3, -1, {0x80, 0, 0, 0x80}};
    a.counterReads = 300;
    a.hasCheckpoint = true;
    a.checkpoint = 0xDEADBEEF;
    a.checkpointScore = -5;
    in.push_back(a);
    ReplayFrame failed = Frame({});
    failed.keysRead = false;
    failed.keys = a.keys;  // a failed read keeps what was there
    failed.weapon = 3;
    failed.state = -2;
    failed.mouse.Buttons = a.mouse.Buttons;
    failed.held = true;
    in.push_back(failed);
    ReplayFrame released = Frame({6, 6});
    released.weapon = 3;
    released.state = -2;
    released.keys[dik::RCONTROL] = 0x80;  // LEFT released
    in.push_back(released);

    ReplayStreamWriter writer;
    for (const ReplayFrame& f : in) writer.Add(f);
    const std::vector<ReplayFrame> out = ReadAll(writer.Bytes());
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].ticks, in[i].ticks);
        EXPECT_EQ(out[i].keysRead, in[i].keysRead);
        EXPECT_EQ(out[i].keys, in[i].keys);
        EXPECT_EQ(out[i].mouse.X, in[i].mouse.X);
        EXPECT_EQ(out[i].mouse.Y, in[i].mouse.Y);
        EXPECT_EQ(out[i].mouse.Z, in[i].mouse.Z);
        EXPECT_EQ(out[i].mouse.Buttons, in[i].mouse.Buttons);
        EXPECT_EQ(out[i].counterReads, in[i].counterReads);
        EXPECT_EQ(out[i].hasCheckpoint, in[i].hasCheckpoint);
        EXPECT_EQ(out[i].held, in[i].held);
        if (i > 0) {
            EXPECT_EQ(out[i].weapon, in[i].weapon);
            EXPECT_EQ(out[i].state, in[i].state);
        }
    }
    EXPECT_EQ(out[1].checkpoint, 0xDEADBEEFu);
    EXPECT_EQ(out[1].checkpointScore, -5);
}

TEST(ReplayStream, DamagedRecordsAreRefusedWithTheirPlace) {
    const std::vector<std::vector<uint8_t>> cases = {
        {0x80},                    // a held frame without its tick runs
        {0x01, 2},                 // weapon without the state
        {0x04, 0x00, 0x00},        // zero key changes
        {0x04, 0x02, 1, 0x80},     // two changes, one given
        {0x06, 0x01, 1, 0x80, 0},  // key changes on a failed read
        {0x20},                    // counter readings missing
        {0x00, 0x05, 0x00},        // five tick runs in one byte
        {0x00, 0x01, 0x02, 0x00},  // a run of zero readings
        {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01},  // a delta over 32 bits
    };
    for (const auto& bytes : cases) {
        ReplayStreamReader reader(bytes);
        ReplayFrame f;
        EXPECT_FALSE(reader.Next(f)) << ::testing::PrintToString(bytes);
        EXPECT_NE(reader.error().message().find("byte 0"), std::string::npos) << reader.error();
    }
}

// ---------------------------------------------------------------- file

ReplayHeader SampleHeader() {
    ReplayHeader h;
    h.gameVersion = "0.1";
    h.packHash = 0x0123456789ABCDEFull;
    h.startTime = 1'797'000'000;
    h.playerName = "Marta";
    h.finalScore = 4200;
    h.level = 4;
    h.frameCount = 2;
    h.rngSeed = 77;
    h.counterBase = 123456789012345ull;
    h.serverSeed = 0xFEEDFACE12345678ull;
    return h;
}

std::vector<uint8_t> SampleStream(int records = 3) {
    ReplayStreamWriter w;
    for (int i = 0; i < records; ++i) w.Add(Frame({uint32_t(1000 + 16 * i), uint32_t(1000 + 16 * i)}));
    return w.Bytes();
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void FixChecksum(std::vector<uint8_t>& b) {
    PutU32(b, b.size() - 4, uint32_t(crc32(0L, b.data(), uInt(b.size() - 4))));
}

// Offset of the u32 stream length: after magic, version, the texts and the fixed fields.
size_t StreamLengthAt(const ReplayHeader& h) {
    return 4 + 2 + 1 + h.gameVersion.size() + 8 + 8 + 1 + h.playerName.size() + 4 + 1 + 4 + 4 + 8 + 8;
}

// The same replay as a version 1 file, which had no server seed.
std::vector<uint8_t> AsVersion1(const ReplayHeader& h, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> b = EncodeReplay(h, stream);
    b[4] = 1;
    const auto seedAt = static_cast<ptrdiff_t>(StreamLengthAt(h) - 8);
    b.erase(b.begin() + seedAt, b.begin() + seedAt + 8);
    FixChecksum(b);
    return b;
}

TEST(ReplayFile, HeaderAndStreamComeBack) {
    const ReplayHeader h = SampleHeader();
    const std::vector<uint8_t> stream = SampleStream();
    Replay r;
    const ReplayReadResult result = DecodeReplay(EncodeReplay(h, stream), "x.bwr", r);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(r.header.gameVersion, h.gameVersion);
    EXPECT_EQ(r.header.packHash, h.packHash);
    EXPECT_EQ(r.header.startTime, h.startTime);
    EXPECT_EQ(r.header.playerName, h.playerName);
    EXPECT_EQ(r.header.finalScore, h.finalScore);
    EXPECT_EQ(r.header.level, h.level);
    EXPECT_EQ(r.header.frameCount, h.frameCount);
    EXPECT_EQ(r.header.rngSeed, h.rngSeed);
    EXPECT_EQ(r.header.counterBase, h.counterBase);
    EXPECT_EQ(r.header.serverSeed, h.serverSeed);
    EXPECT_EQ(r.header.formatVersion, kReplayFormatVersion);
    EXPECT_EQ(r.stream, stream);
}

TEST(ReplayFile, VersionOneFilesStillRead) {
    const ReplayHeader h = SampleHeader();
    Replay r;
    const ReplayReadResult result = DecodeReplay(AsVersion1(h, SampleStream()), "old.bwr", r);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(r.header.formatVersion, 1);
    EXPECT_EQ(r.header.serverSeed, 0u);
    EXPECT_EQ(r.header.counterBase, h.counterBase);
    EXPECT_EQ(r.stream, SampleStream());

    // One a player kept from before.
    const ReplayReadResult kept = ReadReplayFile(BRINEWATCH_SOURCE_DIR "/tests/corpus/replay/short.bwr", r);
    EXPECT_TRUE(kept.ok()) << kept.error().message();
    EXPECT_EQ(r.header.formatVersion, 1);
}

// Text fields up to the limit come back whole; longer ones are cut to it by the writer and the
// reader takes what the writer wrote.
TEST(ReplayFile, TextFieldsAtTheLimitComeBackAndLongerOnesAreCutToIt) {
    for (const size_t length : {size_t(0), size_t(1), kMaxReplayText - 1, kMaxReplayText, kMaxReplayText + 1,
                                size_t(255), size_t(300)}) {
        SCOPED_TRACE(length);
        ReplayHeader h = SampleHeader();
        h.gameVersion = std::string(length, 'v');
        h.playerName.clear();
        for (size_t i = 0; i < length; ++i) h.playerName += char(0xA0 + i % 0x60);  // Latin-1 letters
        Replay r;
        const ReplayReadResult result = DecodeReplay(EncodeReplay(h, SampleStream()), "text.bwr", r);
        ASSERT_TRUE(result.ok()) << result.error().message();
        EXPECT_EQ(r.header.gameVersion, h.gameVersion.substr(0, kMaxReplayText));
        EXPECT_EQ(r.header.playerName, h.playerName.substr(0, kMaxReplayText));
        EXPECT_EQ(r.stream, SampleStream());
    }
    // A length past the limit, written by something else, is refused by name.
    std::vector<uint8_t> bytes = EncodeReplay(SampleHeader(), SampleStream());
    const size_t nameAt = 4 + 2 + 1 + SampleHeader().gameVersion.size() + 8 + 8;
    ASSERT_EQ(bytes[nameAt], SampleHeader().playerName.size());
    bytes[nameAt] = uint8_t(kMaxReplayText + 1);
    FixChecksum(bytes);
    Replay r;
    EXPECT_EQ(DecodeReplay(bytes, "long.bwr", r).error().code, ReplayError::FieldTooLong);
}

TEST(ReplayFile, DamageGetsItsNamedError) {
    const ReplayHeader h = SampleHeader();
    const std::vector<uint8_t> good = EncodeReplay(h, SampleStream());
    const size_t lengths = StreamLengthAt(h);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        ReplayError expected;
    };
    // Every field is covered by the checksum, so damage anywhere reads as damage; the other errors
    // are for files whose checksum was made to fit.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, ReplayError::Truncated},
        {"not a replay", [](auto& b) { b[0] = 'P'; }, ReplayError::BadMagic},
        {"cut in the header", [](auto& b) { b.resize(20); }, ReplayError::BadChecksum},
        {"cut before the checksum", [&](auto& b) { b.resize(lengths + 8 + 2); }, ReplayError::BadChecksum},
        {"last byte lost", [](auto& b) { b.pop_back(); }, ReplayError::BadChecksum},
        {"a byte too many", [](auto& b) { b.push_back(0); }, ReplayError::BadChecksum},
        {"bit flip in the format version", [](auto& b) { b[4] ^= 0x02; }, ReplayError::BadChecksum},
        {"bit flip in a name length", [](auto& b) { b[6] ^= 0x80; }, ReplayError::BadChecksum},
        {"bit flip in the stream length", [&](auto& b) { b[lengths + 3] ^= 0x10; }, ReplayError::BadChecksum},
        {"bit flip in the body", [](auto& b) { b[b.size() - 6] ^= 0x10; }, ReplayError::BadChecksum},
        {"bit flip in the score", [&](auto& b) { b[lengths - 29] ^= 1; }, ReplayError::BadChecksum},
        {"header cut, checksum fixed",
         [](auto& b) {
             b.resize(4 + 2 + 1 + 3 + 4);
             FixChecksum(b);
         },
         ReplayError::Truncated},
        {"a byte too many, checksum fixed",
         [](auto& b) {
             b.insert(b.end() - 4, 0);
             FixChecksum(b);
         },
         ReplayError::BadLength},
        {"newer format, checksum fixed",
         [](auto& b) {
             b[4] = kReplayFormatVersion + 1;
             FixChecksum(b);
         },
         ReplayError::UnsupportedVersion},
        {"format 0, checksum fixed",
         [](auto& b) {
             b[4] = 0;
             FixChecksum(b);
         },
         ReplayError::UnsupportedVersion},
        {"long version, checksum fixed",
         [](auto& b) {
             b[6] = 200;
             FixChecksum(b);
         },
         ReplayError::FieldTooLong},
        {"stream too long, checksum fixed",
         [&](auto& b) {
             PutU32(b, lengths, kMaxReplayStreamBytes + 1);
             FixChecksum(b);
         },
         ReplayError::BadLength},
        {"garbage deflate, checksum fixed",
         [&](auto& b) {
             for (size_t i = lengths + 8; i + 4 < b.size(); ++i) b[i] = 0xA5;
             FixChecksum(b);
         },
         ReplayError::BadCompression},
        {"stream length off by one, checksum fixed",
         [&](auto& b) {
             PutU32(b, lengths, uint32_t(SampleStream().size() + 1));
             FixChecksum(b);
         },
         ReplayError::BadCompression},
        {"over the size cap", [](auto& b) { b.resize(kMaxReplayFileBytes + 1); }, ReplayError::TooLarge},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        Replay r;
        const ReplayReadResult result = DecodeReplay(bytes, "damaged.bwr", r);
        EXPECT_EQ(result.error().code, c.expected) << c.what << ": " << ReplayErrorName(result.error().code) << " " << result.error().message();
        EXPECT_NE(result.error().message().find("damaged.bwr"), std::string::npos) << c.what;
    }
}

TEST(ReplayFile, StreamMustHoldTheFramesTheHeaderPromises) {
    struct Case {
        uint32_t headerFrames;
        std::vector<uint8_t> stream;
        ReplayError expected;
    };
    const Case cases[] = {
        {2, SampleStream(3), ReplayError::None},
        {3, SampleStream(3), ReplayError::FrameCountMismatch},
        {1, SampleStream(3), ReplayError::FrameCountMismatch},
        {0, {}, ReplayError::FrameCountMismatch},
        {0, {0x01, 2}, ReplayError::BadFrame},
    };
    for (const Case& c : cases) {
        ReplayHeader h = SampleHeader();
        h.frameCount = c.headerFrames;
        Replay r;
        const ReplayReadResult result = DecodeReplay(EncodeReplay(h, c.stream), "f.bwr", r);
        const ReplayError got = result.ok() ? ReplayError::None : result.error().code;
        EXPECT_EQ(got, c.expected) << c.headerFrames << ": " << (result.ok() ? "" : result.error().message());
    }
}

TEST(ReplayFile, ReadingNamesAMissingFile) {
    Replay r;
    const ReplayReadResult result = ReadReplayFile("/nonexistent/game.bwr", r);
    EXPECT_EQ(result.error().code, ReplayError::Unreadable);
    EXPECT_NE(result.error().message().find("/nonexistent/game.bwr"), std::string::npos);
}

// ---------------------------------------------------------------- record and play back

ReplayOutcome PlayBack(const std::vector<uint8_t>& file) {
    Replay replay;
    const ReplayReadResult read = DecodeReplay(file, "recorded", replay);
    EXPECT_TRUE(read.ok()) << read.error().message();
    testing::GameWorld w;
    w.current.reset();  // the checker makes its own game with the world's services
    return CheckReplay(w.services, replay, {.HashFrames = true});
}

TEST(ReplayFile, TheJsonLineIsUtf8WhateverTheStoredName) {
    Replay r;
    r.header = SampleHeader();
    r.header.playerName = "Zo\xEB\xFF";  // Latin-1, as names are stored
    const std::string json = ReplayOutcomeJson("game.bwr", r, ReplayOutcome{}, true, false, 0.0);
    EXPECT_NE(json.find("\"player\":\"Zo\xC3\xAB\xC3\xBF\""), std::string::npos) << json;
}

TEST(ReplayPlayback, ScriptedGameThroughTheShellPlaysBackToTheSameFramesAndEnd) {
    const Recorded rec = RecordThroughShell("replay_scripted", ScriptedPlay, 1000);
    ASSERT_GT(rec.frames, 1000u);
    const ReplayOutcome o = PlayBack(rec.file);
    EXPECT_TRUE(o.matched) << "frame " << o.divergedAt << ": " << o.divergence;
    EXPECT_EQ(o.frames, rec.frames);
    EXPECT_EQ(o.score, rec.score);
    EXPECT_EQ(o.level, rec.level);
    EXPECT_EQ(o.frameHash, rec.frameHash);
    // Every state checkpoint of the recording was compared on the way.
    EXPECT_EQ(o.checkpoints, rec.frames / GameRecorder::kCheckpointFrames);

    // The script pauses for 40 passes; the recording holds the game's clock, which stood still.
    Replay r;
    ASSERT_TRUE(DecodeReplay(rec.file, "recorded", r).ok());
    uint32_t last = 0, widest = 0;
    for (const ReplayFrame& f : ReadAll(r.stream)) {
        for (uint32_t t : f.ticks) {
            if (last != 0) widest = std::max(widest, t - last);
            last = t;
        }
    }
    EXPECT_LT(widest, 100u) << "a pause shows in the game's clock";
}

TEST(ReplayPlayback, RandomInputGamesPlayBackToTheSameFramesAndEnd) {
    for (uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const uint8_t keys[] = {dik::LEFT, dik::RIGHT, dik::UP, dik::DOWN, dik::RCONTROL};
        auto script = [&](HeadlessDisplay& d, uint32_t, uint32_t) {
            const uint32_t r = rng() % 100;
            if (r < 20) d.QueueKey(keys[rng() % 5], rng() % 2 == 0);
            else if (r < 23) d.QueueKeyPress(dik::SPACE);
            else if (r < 26) d.QueueWheel(rng() % 2 ? 1 : -1);
            else if (r < 36) d.QueueMouseMotion(int32_t(rng() % 41) - 20, int32_t(rng() % 41) - 20);
            else if (r < 39) d.QueueMouseButton(0, rng() % 2 == 0);
            else if (r == 39) d.QueueKeyPress(dik::P);  // pauses, or resumes
        };
        const Recorded rec = RecordThroughShell("replay_random" + std::to_string(seed), script, 1200);
        const ReplayOutcome o = PlayBack(rec.file);
        EXPECT_TRUE(o.matched) << "frame " << o.divergedAt << ": " << o.divergence;
        EXPECT_EQ(o.frames, rec.frames);
        EXPECT_EQ(o.score, rec.score);
        EXPECT_EQ(o.frameHash, rec.frameHash);
    }
}

TEST(ReplayPlayback, AlteredReplaysDoNotReproduceAndSayWhere) {
    const Recorded rec = RecordThroughShell("replay_altered", ScriptedPlay, 1000);
    // One frame of play with the ship steered the other way.
    uint32_t altered = 0;
    const std::vector<uint8_t> oneFrame = Altered(rec.file, nullptr, [&](std::vector<ReplayFrame>& f) {
        altered = 700;
        while (altered < f.size() && f[altered].state != gsPlay) ++altered;
        ASSERT_LT(altered, f.size());
        std::array<uint8_t, 256>& k = f[altered].keys;
        const bool right = k[dik::RIGHT] != 0;
        k[dik::RIGHT] = right ? 0 : 0x80;
        k[dik::LEFT] = right ? 0x80 : 0;
    });
    ReplayOutcome o = PlayBack(oneFrame);
    EXPECT_FALSE(o.matched);
    EXPECT_GE(o.divergedAt, altered);
    EXPECT_LE(o.divergedAt, altered + GameRecorder::kCheckpointFrames);
    EXPECT_FALSE(o.divergence.empty());

    // A score the game never reached.
    o = PlayBack(Altered(rec.file, [](ReplayHeader& h) { h.finalScore += 100; }, nullptr));
    EXPECT_FALSE(o.matched);
    EXPECT_NE(o.divergence.find("score " + std::to_string(rec.score)), std::string::npos) << o.divergence;

    // A recording cut short: the game goes on past its end.
    o = PlayBack(Altered(
        rec.file, [](ReplayHeader& h) { h.frameCount -= 10; },
        [](std::vector<ReplayFrame>& f) { f.resize(f.size() - 10); }));
    EXPECT_FALSE(o.matched);
    EXPECT_EQ(o.divergedAt, rec.frames - 9);
}

TEST(ReplayPlayback, AHeadlessWorldWithoutItsSpritePackNamesTheFile) {
    GamePaths paths;
    paths.dataDir = "/nonexistent/brinewatch-data";
    const HeadlessGameWorld world(paths);
    EXPECT_NE(world.LoadError().find(paths.PackFile().string()), std::string::npos) << world.LoadError();
}

// First record at or after from whose state is state, with its frame's ticks read and no held clock.
size_t FirstFrameIn(const std::vector<ReplayFrame>& f, int8_t state, size_t from = 1) {
    size_t i = from;
    while (i < f.size() && (f[i].state != state || f[i].held || f[i].ticks.empty())) ++i;
    EXPECT_LT(i, f.size()) << "no frame in state " << int(state);
    return i;
}

// The fields the shell writes may hold only what a player could have set there.
TEST(ReplayForgery, ClaimedStatesAndWeaponsDivergeAtTheirFrame) {
    const Recorded rec = RecordThroughShell("replay_forged_state", ScriptedPlay, 1000);
    struct Case {
        const char* what;
        std::function<size_t(std::vector<ReplayFrame>&)> forge;  // returns the frame it forged
    };
    const Case cases[] = {
        {"play during the sail-in",
         [](auto& f) {
             const size_t i = FirstFrameIn(f, gsSailIn);
             f[i].state = gsPlay;
             return i;
         }},
        {"play while the sea is cleared",  // as after the last ship is lost
         [](auto& f) {
             size_t i = 1;
             while (i < f.size() && f[i].state != gsClearing) ++i;
             EXPECT_LT(i, f.size());
             f[i].state = gsPlay;
             return i;
         }},
        {"a heavy gun without shells",
         [](auto& f) {
             const size_t i = FirstFrameIn(f, gsPlay);
             f[i].weapon = wpHeavy;
             return i;
         }},
        {"a weapon picked during the sail-in",
         [](auto& f) {
             const size_t i = FirstFrameIn(f, gsSailIn);
             f[i].weapon = wpMedium;
             return i;
         }},
        {"a weapon that does not exist",
         [](auto& f) {
             const size_t i = FirstFrameIn(f, gsPlay, 600);
             f[i].weapon = kWeapons;
             return i;
         }},
    };
    for (const Case& c : cases) {
        size_t forged = 0;
        const ReplayOutcome o =
            PlayBack(Altered(rec.file, nullptr, [&](std::vector<ReplayFrame>& f) { forged = c.forge(f); }));
        EXPECT_FALSE(o.matched) << c.what;
        EXPECT_EQ(o.divergedAt, forged) << c.what << ": " << o.divergence;
        EXPECT_NE(o.divergence.find("recording"), std::string::npos) << c.what << ": " << o.divergence;
    }
}

// The clock must run as a real machine's: forward, a tick step or more a frame, rarely stalling.
TEST(ReplayForgery, WarpedClocksDivergeAtTheirFrame) {
    // A game played on a clock that runs 701 ms a frame fast from frame 600: the recording is
    // true to it, and the game reloads as fast as it is stepped.
    constexpr uint32_t kFastFrom = 600;
    const Recorded fast = RecordThroughShell("replay_fast_clock", ScriptedPlay, 1000, false,
                                             [](VirtualClock& clock, uint32_t frame) {
                                                 if (frame >= kFastFrom) clock.AdvanceMicros(701'000);
                                             });
    ReplayOutcome o = PlayBack(fast.file);
    EXPECT_FALSE(o.matched);
    // One stall is any machine's; the second step in a row is not.
    EXPECT_GT(o.divergedAt, kFastFrom);
    EXPECT_LE(o.divergedAt, kFastFrom + 3);
    EXPECT_NE(o.divergence.find("jumped"), std::string::npos) << o.divergence;

    // One stall of two seconds in an honest game is a real machine's.
    const Recorded stalled = RecordThroughShell("replay_stalled_clock", ScriptedPlay, 1000, false,
                                                [](VirtualClock& clock, uint32_t frame) {
                                                    if (frame == kFastFrom) clock.AdvanceMicros(2'000'000);
                                                });
    o = PlayBack(stalled.file);
    EXPECT_TRUE(o.matched) << "frame " << o.divergedAt << ": " << o.divergence;

    // Edited recordings: the clock is checked before the frame plays, so the edit is what shows.
    const Recorded rec = RecordThroughShell("replay_forged_clock", ScriptedPlay, 1000);
    struct Case {
        const char* what;
        std::function<uint32_t(uint32_t tick, uint32_t base)> warp;
        const char* says;
    };
    const Case cases[] = {
        {"5,000 ms back", [](uint32_t t, uint32_t) { return t - 5000; }, "went back"},
        {"a quarter of the speed", [](uint32_t t, uint32_t base) { return base + (t - base) / 4; }, "moved"},
    };
    for (const Case& c : cases) {
        size_t warped = 0;
        o = PlayBack(Altered(rec.file, nullptr, [&](std::vector<ReplayFrame>& f) {
            warped = FirstFrameIn(f, gsPlay, 700);
            uint32_t base = 0;
            for (size_t j = warped - 1; j > 0; --j)
                if (!f[j].ticks.empty()) {
                    base = f[j].ticks.back();
                    break;
                }
            for (size_t j = warped; j < f.size(); ++j)
                for (uint32_t& t : f[j].ticks) t = c.warp(t, base);
        }));
        EXPECT_FALSE(o.matched) << c.what;
        EXPECT_EQ(o.divergedAt, warped) << c.what << ": " << o.divergence;
        EXPECT_NE(o.divergence.find(c.says), std::string::npos) << c.what << ": " << o.divergence;
    }
}

// One recorded game written to a file, played in the replay window on the headless platform.
class ReplayWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rec_ = new Recorded(RecordThroughShell("replay_window", ScriptedPlay, 400, true));
        file_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                          ("bw_window_" + std::to_string(::getpid()) + ".bwr"));
        const auto written = WriteReplayFile(file_->string(), rec_->file);
        ASSERT_TRUE(written.ok()) << written.error();
    }
    static void TearDownTestSuite() {
        std::filesystem::remove(*file_);
        delete rec_;
        delete file_;
    }

    struct Run {
        uint64_t elapsedMs;
        int code;
        std::string json;
    };
    // input: queued before the first pass; seen: every picture presented, with the display to
    // queue more input on.
    Run Play(const std::function<void(HeadlessDisplay&)>& input,
             const std::function<void(HeadlessDisplay&, const uint32_t*)>& seen = nullptr) const {
        GamePaths paths;
        paths.dataDir = BRINEWATCH_GAME_DIR;
        paths.configDir = file_->parent_path() / "bw_window_no_settings";
        HeadlessPlatform hp;
        RecordingSoundSystem sound;
        input(hp.display);
        if (seen) hp.display.OnPresent([&seen, &hp](const uint32_t* pixels, uint64_t) { seen(hp.display, pixels); });
        std::ostringstream out, err;
        const uint64_t start = hp.clock.Micros();
        const int code = RunReplayWindow(hp.platform, sound, file_->string(), paths, out, err);
        return Run{(hp.clock.Micros() - start) / 1000, code, out.str()};
    }
    static uint32_t Frames() { return rec_->frames; }

private:
    static inline Recorded* rec_ = nullptr;
    static inline std::filesystem::path* file_ = nullptr;
};

TEST_F(ReplayWindow, PlaysAtTheRecordedPaceSpaceSpeedsUpEscapeEnds) {
    const Run normal = Play([](HeadlessDisplay&) {});
    EXPECT_EQ(normal.code, kReplayMatched);
    EXPECT_NE(normal.json.find("\"matched\":true"), std::string::npos) << normal.json;
    // 64 frames a second, less the skipped pause, plus the verdict shown at the end.
    EXPECT_GE(normal.elapsedMs, uint64_t(Frames()) * 15 - 1000);
    const uint64_t playedMs = normal.elapsedMs - 4000;

    // Each Space doubles the speed up to 16x; one more starts again at 1x.
    const struct Case {
        int spaces;
        uint64_t speed;
    } cases[] = {{1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 1}};
    for (const Case& c : cases) {
        // A press a picture, as a viewer's would come: the keyboard buffer holds only so many.
        int pressed = 0;
        const Run run = Play([](HeadlessDisplay&) {}, [&](HeadlessDisplay& d, const uint32_t*) {
            if (pressed++ < c.spaces) d.QueueKeyPress(dik::SPACE);
        });
        EXPECT_NE(run.json.find("\"matched\":true"), std::string::npos) << c.spaces << " x Space: " << run.json;
        const uint64_t ms = run.elapsedMs - 4000;
        EXPECT_GT(ms * c.speed, playedMs * 8 / 10) << c.spaces << " x Space";
        EXPECT_LT(ms * c.speed, playedMs * 12 / 10 + 100 * c.speed) << c.spaces << " x Space";
    }

    const Run stopped = Play([](HeadlessDisplay& d) { d.QueueKeyPress(dik::ESCAPE); });
    EXPECT_EQ(stopped.code, kReplayMatched);
    EXPECT_NE(stopped.json.find("\"frames\":0"), std::string::npos) << stopped.json;
}

TEST_F(ReplayWindow, TheBarAlongTheBottomFillsAsTheGamePlays) {
    // The bar's filled part, in pixels of the bottom row, at every picture shown.
    std::vector<int> filled;
    Play([](HeadlessDisplay& d) { d.QueueKeyPress(dik::SPACE); },
         [&filled](HeadlessDisplay&, const uint32_t* pixels) {
             const uint32_t* row = pixels + 599 * 800;
             filled.push_back(int(std::count(row, row + 800, 0xF3F300u)));
         });
    ASSERT_GT(filled.size(), 10u);
    EXPECT_LT(filled.front(), 10);
    EXPECT_EQ(filled.back(), 800) << "full at the verdict";
    EXPECT_TRUE(std::is_sorted(filled.begin(), filled.end()));
    // Half way through the pictures, about half way along.
    EXPECT_NEAR(filled[filled.size() / 2], 400, 160);
}

// The speed was drawn over the ammunition panel, over the other weapons' counts; it goes on the
// HUD's bare metal under "LEVEL", and nowhere else in the HUD. (The verdict below is the sea's.)
TEST_F(ReplayWindow, TheSpeedIsShownUnderTheLevelNotOverTheAmmunition) {
    constexpr Rect kBareMetal{8, 42, 62, 66};
    constexpr int32_t kHudHeight = 72;
    int pressed = 0, labelled = 0, elsewhere = 0;
    Play([](HeadlessDisplay&) {}, [&](HeadlessDisplay& d, const uint32_t* pixels) {
        if (pressed++ < 4) d.QueueKeyPress(dik::SPACE);  // 16x
        int inside = 0;
        for (int32_t y = 0; y < kHudHeight; ++y) {
            for (int32_t x = 0; x < 800; ++x) {
                if (pixels[y * 800 + x] != 0xF3F300u) continue;
                const bool bare = x >= kBareMetal.Left && x < kBareMetal.Right && y >= kBareMetal.Top &&
                                  y < kBareMetal.Bottom;
                ++(bare ? inside : elsewhere);
            }
        }
        labelled += inside > 0;
    });
    EXPECT_GT(labelled, 0) << "the speed is shown";
    EXPECT_EQ(elsewhere, 0) << "pixels of the label elsewhere in the HUD";
}

// ---------------------------------------------------------------- the replay folder

TEST(ReplayKeeping, KeepsTheTablesGamesAndTheLastFiftyOthers) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bw_replays_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ReplayKeeper keeper(dir.string());
    // Games 1 and 4 entered the table; 1's score has left it since, so it counts as any other.
    const std::vector<int32_t> table = {1000, 40, 20};
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        ReplayHeader h = SampleHeader();
        h.startTime = 1'797'000'000 + i * 60;
        h.finalScore = i * 10;
        const bool tableGame = i == 1 || i == 4;
        ASSERT_TRUE(Succeeded(keeper.Keep(h, {1, 2, 3}, tableGame, &table)));
        names.push_back(ReplayFileName(h.startTime, h.finalScore, tableGame));
    }
    for (int i = 0; i < 60; ++i) {
        const bool kept = i == 4 || i >= 10;  // the 50 newest others are 10 to 59
        EXPECT_EQ(std::filesystem::exists(dir / names[size_t(i)]), kept) << names[size_t(i)];
    }
    std::filesystem::remove_all(dir);
}

TEST(ReplayKeeping, ListsNewestFirstAndDeletesOnlyItsOwnFiles) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bw_replays_list_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ReplayKeeper keeper(dir.string());
    ReplayHeader h = SampleHeader();
    h.startTime = 1'797'000'000;
    h.finalScore = 1200;
    h.level = 3;
    ASSERT_TRUE(Succeeded(keeper.Keep(h, EncodeReplay(h, SampleStream()), true)));
    h.startTime += 600;
    h.finalScore = 80;
    h.level = 1;
    ASSERT_TRUE(Succeeded(keeper.Keep(h, EncodeReplay(h, SampleStream()), false)));
    // A damaged file is listed with its reason, so that it can be deleted.
    std::ofstream(dir / ReplayFileName(1'797'100'000, 5, false)) << "not a replay";
    std::ofstream(dir / "notes.txt") << "not ours";

    const std::vector<ReplayListing> list = keeper.List();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].score, 5);
    EXPECT_FALSE(list[0].error.empty());
    EXPECT_EQ(list[1].score, 80);
    EXPECT_EQ(list[1].level, 1);
    EXPECT_EQ(list[1].startTime, 1'797'000'600);
    EXPECT_FALSE(list[1].table);
    EXPECT_EQ(list[2].score, 1200);
    EXPECT_EQ(list[2].level, 3);
    EXPECT_TRUE(list[2].table);
    EXPECT_TRUE(list[2].error.empty());

    for (const char* refused : {"../outside.bwr", "notes.txt", ".bwr", "sub/x.bwr"})
        EXPECT_FALSE(keeper.Remove(refused).ok()) << refused;
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
    EXPECT_TRUE(keeper.Remove(list[1].fileName).ok());
    EXPECT_FALSE(keeper.Remove(list[1].fileName).ok()) << "a second delete says the file is gone";
    EXPECT_EQ(keeper.List().size(), 2u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bw
