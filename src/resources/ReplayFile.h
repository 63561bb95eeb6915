#pragma once
// Replay files: what one game read from outside its world, frame by frame, so that the game can
// be run again to the same end.
//
// Layout (little-endian): "BWRP", u16 format version, u8 length + game version, u64 pack hash,
// i64 start time (Unix seconds), u8 length + player name, i32 final score, u8 level, u32 frame
// count, u32 generator seed at creation, u64 counter base, [version 2: u64 server seed],
// u32 stream length, u32 compressed length, the zlib-compressed frame stream, u32 CRC-32 of
// everything before it.
//
// Version 1 files are still read and played: they hash less state in their checkpoints and do not
// mark the frames that follow a held clock.
//
// The frame stream holds frame count + 1 records: the first covers what the game read while it
// was being created, each further one a frame. A record is delta-coded against the one before:
//   u8 flags                                (kHeld: the clock was held since the frame before)
//   [kWeaponState]  u8 weapon, u8 state     (the fields the shell writes, when they changed)
//   [kKeyChanges]   varint n, n x (u8 code, u8 value)
//   [kMouseMotion]  zigzag varints x, y, z
//   [kMouseButtons] 4 bytes
//   [kCounter]      varint number of counter readings
//   [kCheckpoint]   u32 state hash, zigzag varint score
//   varint runs, runs x (zigzag varint tick delta from the previous reading, varint repeats)
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/ErrorText.h"
#include "platform/Result.h"

namespace bw {

inline constexpr char kReplayMagic[4] = {'B', 'W', 'R', 'P'};
// Written; the reader also takes every version from kOldestReplayFormat on.
inline constexpr uint16_t kReplayFormatVersion = 2;
inline constexpr uint16_t kOldestReplayFormat = 1;
// Also the upload cap: a ten-minute game is a few tens of kilobytes.
inline constexpr size_t kMaxReplayFileBytes = size_t(1) << 20;
// Bounds what a small file may expand to.
inline constexpr uint32_t kMaxReplayStreamBytes = 64u << 20;
inline constexpr size_t kMaxReplayText = 64;
inline constexpr uint32_t kMaxReplayFrames = 10'000'000;
inline constexpr uint32_t kMaxTickReadsPerFrame = 1'000'000;

// What a replay says about its game: what it was played with (game version, pack, generator
// seed, counter base) and where it ended (score, level, frame count), which a re-run must reach.
struct ReplayHeader {
    uint16_t formatVersion = kReplayFormatVersion;  // as read; EncodeReplay always writes the current one
    std::string gameVersion;
    uint64_t packHash = 0;
    int64_t startTime = 0;
    std::string playerName;
    int32_t finalScore = 0;
    uint8_t level = 0;
    uint32_t frameCount = 0;
    uint32_t rngSeed = 0;
    uint64_t counterBase = 0;
    // The seed the score server drew for the session the game was played in; 0 when the game
    // was played without one (offline, or a version 1 file).
    uint64_t serverSeed = 0;
};

// What the game read during one frame, decoded: the key and mouse state, every tick reading,
// the number of counter readings and, every few frames, a checkpoint of the game's state.
struct ReplayFrame {
    enum Flags : uint8_t {
        kWeaponState = 0x01,
        kKeyReadFailed = 0x02,
        kKeyChanges = 0x04,
        kMouseMotion = 0x08,
        kMouseButtons = 0x10,
        kCounter = 0x20,
        kCheckpoint = 0x40,
        kHeld = 0x80,
    };
    uint8_t weapon = 0;
    int8_t state = 0;
    bool keysRead = true;
    bool held = false;  // a pause or a question stopped the game's clock before this frame
    std::array<uint8_t, 256> keys{};
    MouseState mouse{};
    std::vector<uint32_t> ticks;
    uint32_t counterReads = 0;
    bool hasCheckpoint = false;
    uint32_t checkpoint = 0;
    int32_t checkpointScore = 0;
};

enum class ReplayError {
    None,
    Unreadable,        // the file could not be opened or read
    TooLarge,          // bigger than kMaxReplayFileBytes
    Truncated,         // ends inside the header or before the checksum
    BadMagic,          // not a replay file
    UnsupportedVersion,
    FieldTooLong,      // a text field over kMaxReplayText
    BadLength,         // a length field disagrees with the file
    BadChecksum,
    BadCompression,    // the stream does not inflate to its stated length
    BadFrame,          // a frame record is cut short or holds an impossible value
    FrameCountMismatch,
};

// Short stable name ("bad-checksum"), for logs and JSON.
const char* ReplayErrorName(ReplayError error);

// Appends frame records, delta-coded against the previous one.
class ReplayStreamWriter {
public:
    void Add(const ReplayFrame& frame);
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    uint32_t Records() const { return records_; }

private:
    std::vector<uint8_t> bytes_;
    ReplayFrame previous_;
    uint32_t lastTick_ = 0;
    uint32_t records_ = 0;
};

// Reads frame records back; every length and count is checked against the bytes left.
class ReplayStreamReader {
public:
    explicit ReplayStreamReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool AtEnd() const { return pos_ == bytes_.size(); }
    // False (and error() says why) when the record is damaged. out keeps the previous record's
    // keys and mouse buttons, since those are coded as changes.
    bool Next(ReplayFrame& out);
    const ErrorText& error() const { return error_; }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    uint32_t lastTick_ = 0;
    ErrorText error_;
};

// A decoded replay file: the header and the inflated frame stream, read with ReplayStreamReader.
struct Replay {
    ReplayHeader header;
    std::vector<uint8_t> stream;  // inflated
};

std::vector<uint8_t> EncodeReplay(const ReplayHeader& header, std::span<const uint8_t> stream);

// Why a replay could not be read, as a code and as words for people.
struct ReplayFault {
    ReplayError code = ReplayError::None;
    ErrorText text;  // names the source and what is wrong
    std::string message() const { return text.message(); }
};
using ReplayReadResult = Result<void, ReplayFault>;

// Checks the whole file: lengths, checksum, inflation, every frame record, the frame count.
ReplayReadResult DecodeReplay(std::span<const uint8_t> bytes, const std::string& source, Replay& out);
ReplayReadResult ReadReplayFile(const std::string& path, Replay& out);
// Through a temporary file and a rename (WriteFileAtomically), so a crash never leaves half a
// replay.
Result<void, ErrorText> WriteReplayFile(const std::string& path, std::span<const uint8_t> bytes);

// 64-bit FNV-1a of a file's bytes, 0 when it cannot be read.
uint64_t HashFile(const std::string& path);

}  // namespace bw
