/*
 * Writes and reads replay files: the frame stream, the header around it, and the checks made
 * before a file is believed. ReplayStreamWriter turns each frame into a record that holds only
 * what changed since the record before. EncodeReplay puts the header in front of the compressed
 * stream and appends a CRC-32. DecodeReplay undoes this and checks every layer, down to each
 * record, through a ReplayStreamReader. The writer and the reader each carry state from one record
 * to the next: the last tick, and the keys, buttons, weapon and state. Records can therefore only
 * be read in order, from the first.
 */
#include "resources/ReplayFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/UniqueFd.h"
#include "platform/WriteFailure.h"
#include "resources/SafeFile.h"

namespace bw {

namespace {

// ---- primitive writers

void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }

// Writes sizeof(T) bytes, lowest first. A signed value goes through uint64_t and keeps its
// two's-complement low bytes, so an int32_t of -2 becomes FE FF FF FF.
template <typename T>
void PutLe(std::vector<uint8_t>& out, T v) {
    const auto u = static_cast<uint64_t>(v);
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Writes seven bits per byte, low group first, and sets the high bit on every byte but the last.
// For example, 300 becomes AC 02, and a uint32_t never takes more than five bytes.
void PutVarint(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Maps small values of either sign to small unsigned ones, so that their varints stay short: 0→0,
// -1→1, 1→2, -2→3. The right shift gives all ones for a negative v and zero otherwise.
uint32_t ZigZag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
// Inverse of ZigZag: 3 gives 1 ^ -1, which is -2.
int32_t UnZigZag(uint32_t v) { return static_cast<int32_t>(v >> 1) ^ -static_cast<int32_t>(v & 1); }

// How much of a text field of n bytes a file holds: the writer cuts to it and the reader refuses
// any length it would have cut, so that the two can never disagree.
size_t StoredTextLength(size_t n) { return std::min(n, kMaxReplayText); }

// Writes one length byte and then at most kMaxReplayText bytes, so a longer string is cut.
void PutText(std::vector<uint8_t>& out, const std::string& s) {
    const size_t n = StoredTextLength(s.size());
    PutU8(out, static_cast<uint8_t>(n));
    out.insert(out.end(), s.begin(), s.begin() + static_cast<ptrdiff_t>(n));
}

// ---- a bounds-checked cursor

class Cursor {
public:
    // Reads little-endian values from a span without passing its end. U8, Le and Bytes leave the
    // position unchanged when they fail, but Varint may have consumed bytes before it fails.
    // Callers therefore drop the cursor after any failure.
    explicit Cursor(std::span<const uint8_t> bytes, size_t pos = 0) : bytes_(bytes), pos_(pos) {}
    size_t Pos() const { return pos_; }
    size_t Left() const { return bytes_.size() - pos_; }
    bool U8(uint8_t& v) {
        if (Left() < 1) return false;
        v = bytes_[pos_++];
        return true;
    }
    template <typename T>
    bool Le(T& v) {
        if (Left() < sizeof(T)) return false;
        uint64_t u = 0;
        // Assembles the value lowest byte first, mirroring PutLe.
        for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<uint64_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += sizeof(T);
        v = static_cast<T>(u);
        return true;
    }
    // At most five bytes, and no bits past 32.
    bool Varint(uint32_t& v) {
        v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            uint8_t b = 0;
            if (!U8(b)) return false;
            // The fifth byte has only four bits left below bit 32, so any of bits 0x70 would
            // overflow. FF FF FF FF 0F reads as 0xFFFFFFFF, while FF FF FF FF 1F is refused.
            if (shift == 28 && (b & 0x70) != 0) return false;
            v |= static_cast<uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return true;
        }
        // Reached when the fifth byte still has its continuation bit set.
        return false;
    }
    bool Bytes(size_t n, std::span<const uint8_t>& out) {
        if (Left() < n) return false;
        out = bytes_.subspan(pos_, n);
        pos_ += n;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_;
};

// Every flag Add can set. Next refuses a record whose flag byte has any other bit.
constexpr uint8_t kKnownFlags = ReplayFrame::kWeaponState | ReplayFrame::kKeyReadFailed | ReplayFrame::kKeyChanges |
                                ReplayFrame::kMouseMotion | ReplayFrame::kMouseButtons | ReplayFrame::kCounter |
                                ReplayFrame::kCheckpoint | ReplayFrame::kHeld;

// Puts the source's name before the reason and carries the error code with it, as the ReplayFault
// of a failed ReplayReadResult.
Failure<ReplayFault> Damaged(ReplayError error, const std::string& source, ErrorText what) {
    return Fail(ReplayFault{error, ErrorText::Tr("replay \"{}\": {}", {source, std::move(what)})});
}

// A reason without parts of its own.
ErrorText Why(const char* what) { return ErrorText::Tr(what, {}); }

}  // namespace

const char* ReplayErrorName(ReplayError error) {
    switch (error) {
        case ReplayError::None: return "ok";
        case ReplayError::Unreadable: return "unreadable";
        case ReplayError::TooLarge: return "too-large";
        case ReplayError::Truncated: return "truncated";
        case ReplayError::BadMagic: return "bad-magic";
        case ReplayError::UnsupportedVersion: return "unsupported-version";
        case ReplayError::FieldTooLong: return "field-too-long";
        case ReplayError::BadLength: return "bad-length";
        case ReplayError::BadChecksum: return "bad-checksum";
        case ReplayError::BadCompression: return "bad-compression";
        case ReplayError::BadFrame: return "bad-frame";
        case ReplayError::FrameCountMismatch: return "frame-count-mismatch";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

// ---------------------------------------------------------------- frame stream

void ReplayStreamWriter::Add(const ReplayFrame& f) {
    // p holds what the reader will hold before this record, so every field coded as a change is
    // compared against it. The fields go out in the order Next reads them.
    const ReplayFrame& p = previous_;
    uint8_t flags = 0;
    // The first record always carries weapon and state, so the reader never relies on a starting
    // value for them.
    if (records_ == 0 || f.weapon != p.weapon || f.state != p.state) flags |= ReplayFrame::kWeaponState;
    if (!f.keysRead) flags |= ReplayFrame::kKeyReadFailed;
    std::vector<uint8_t> changes;
    if (f.keysRead) {
        // One (code, value) pair for each of the 256 keys that differs. That gives at most 256
        // pairs, the bound Next enforces. A failed read writes no pairs.
        for (size_t k = 0; k < f.keys.size(); ++k) {
            if (f.keys[k] == p.keys[k]) continue;
            changes.push_back(static_cast<uint8_t>(k));
            changes.push_back(f.keys[k]);
        }
    }
    if (!changes.empty()) flags |= ReplayFrame::kKeyChanges;
    // Motion is a per-frame amount, not a state, so it is sent whenever it is nonzero rather than
    // when it changes.
    if (f.mouse.X != 0 || f.mouse.Y != 0 || f.mouse.Z != 0) flags |= ReplayFrame::kMouseMotion;
    if (f.mouse.Buttons != p.mouse.Buttons) flags |= ReplayFrame::kMouseButtons;
    if (f.counterReads != 0) flags |= ReplayFrame::kCounter;
    if (f.hasCheckpoint) flags |= ReplayFrame::kCheckpoint;
    if (f.held) flags |= ReplayFrame::kHeld;

    PutU8(bytes_, flags);
    if (flags & ReplayFrame::kWeaponState) {
        PutU8(bytes_, f.weapon);
        PutU8(bytes_, static_cast<uint8_t>(f.state));
    }
    if (flags & ReplayFrame::kKeyChanges) {
        PutVarint(bytes_, static_cast<uint32_t>(changes.size() / 2));
        bytes_.insert(bytes_.end(), changes.begin(), changes.end());
    }
    if (flags & ReplayFrame::kMouseMotion) {
        PutVarint(bytes_, ZigZag(f.mouse.X));
        PutVarint(bytes_, ZigZag(f.mouse.Y));
        PutVarint(bytes_, ZigZag(f.mouse.Z));
    }
    if (flags & ReplayFrame::kMouseButtons) bytes_.insert(bytes_.end(), f.mouse.Buttons.begin(), f.mouse.Buttons.end());
    if (flags & ReplayFrame::kCounter) PutVarint(bytes_, f.counterReads);
    if (flags & ReplayFrame::kCheckpoint) {
        PutLe<uint32_t>(bytes_, f.checkpoint);
        PutVarint(bytes_, ZigZag(f.checkpointScore));
    }

    // Readings within a frame mostly repeat the same tick: runs of equal deltas.
    std::vector<std::pair<int32_t, uint32_t>> runs;
    // Tick deltas continue from the last tick of the record before, or from 0 in the first record.
    // For example, with lastTick_ 84 and ticks 100, 100, 100, 116, the deltas are 16, 0, 0, 16,
    // which give the runs (16,1), (0,2), (16,1). The unsigned subtraction turns a tick that goes
    // back into a small negative delta.
    uint32_t last = lastTick_;
    for (uint32_t t : f.ticks) {
        const auto delta = static_cast<int32_t>(t - last);
        last = t;
        if (!runs.empty() && runs.back().first == delta) {
            ++runs.back().second;
        } else {
            runs.emplace_back(delta, 1);
        }
    }
    // The run count is always written, even when it is 0, because Next always reads it.
    PutVarint(bytes_, static_cast<uint32_t>(runs.size()));
    for (const auto& [delta, count] : runs) {
        PutVarint(bytes_, ZigZag(delta));
        PutVarint(bytes_, count);
    }
    lastTick_ = last;

    // Keeps only the fields the next record is compared against. Motion, ticks, counter and
    // checkpoint are coded whole in every record.
    ReplayFrame kept;
    kept.weapon = f.weapon;
    kept.state = f.state;
    // After a failed key read the previous keys stay, as they do in the reader, which leaves
    // out.keys untouched.
    kept.keys = f.keysRead ? f.keys : p.keys;
    kept.mouse.Buttons = f.mouse.Buttons;
    previous_ = kept;
    ++records_;
}

// Decodes into a cursor started at pos_, and moves pos_ and lastTick_ forward only on success. A
// damaged record therefore leaves the reader's position where it was, and the error gives the byte
// where the record starts. The fields of out that a record does not carry either keep their
// earlier values (weapon, state, keys, buttons, and the checkpoint values) or are reset (motion,
// counter, ticks).
bool ReplayStreamReader::Next(ReplayFrame& f) {
    Cursor c(bytes_, pos_);
    auto bad = [&](const char* what) {
        error_ = ErrorText::Tr("frame record at byte {}: {}", {std::to_string(pos_), Why(what)});
        return false;
    };
    uint8_t flags = 0;
    if (!c.U8(flags)) return bad("missing");
    if (flags & ~kKnownFlags) return bad("unknown flags");
    if (flags & ReplayFrame::kWeaponState) {
        uint8_t state = 0;
        if (!c.U8(f.weapon) || !c.U8(state)) return bad("cut short in the weapon and state");
        f.state = static_cast<int8_t>(state);
    }
    f.keysRead = (flags & ReplayFrame::kKeyReadFailed) == 0;
    f.held = (flags & ReplayFrame::kHeld) != 0;
    if (flags & ReplayFrame::kKeyChanges) {
        // The writer sets kKeyChanges only when the keys were read, so both flags together cannot
        // come from Add.
        if (!f.keysRead) return bad("key changes on a failed read");
        uint32_t n = 0;
        // Zero is refused because Add sets the flag only with at least one change. More than 256
        // would need some key to appear twice.
        if (!c.Varint(n) || n == 0 || n > 256) return bad("bad number of key changes");
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t code = 0, value = 0;
            if (!c.U8(code) || !c.U8(value)) return bad("cut short in the key changes");
            f.keys[code] = value;
        }
    }
    // Motion is reset to zero because it is not coded as a change.
    f.mouse.X = f.mouse.Y = f.mouse.Z = 0;
    if (flags & ReplayFrame::kMouseMotion) {
        uint32_t x = 0, y = 0, z = 0;
        if (!c.Varint(x) || !c.Varint(y) || !c.Varint(z)) return bad("cut short in the mouse motion");
        f.mouse.X = UnZigZag(x);
        f.mouse.Y = UnZigZag(y);
        f.mouse.Z = UnZigZag(z);
    }
    if (flags & ReplayFrame::kMouseButtons) {
        for (uint8_t& b : f.mouse.Buttons)
            if (!c.U8(b)) return bad("cut short in the mouse buttons");
    }
    f.counterReads = 0;
    if ((flags & ReplayFrame::kCounter) && !c.Varint(f.counterReads)) return bad("cut short in the counter readings");
    f.hasCheckpoint = (flags & ReplayFrame::kCheckpoint) != 0;
    if (f.hasCheckpoint) {
        uint32_t score = 0;
        if (!c.Le(f.checkpoint) || !c.Varint(score)) return bad("cut short in the checkpoint");
        f.checkpointScore = UnZigZag(score);
    }
    uint32_t runs = 0;
    if (!c.Varint(runs)) return bad("cut short in the tick readings");
    // Each run takes at least two bytes, which bounds runs by what is left.
    if (runs > c.Left() / 2) return bad("more tick runs than bytes");
    f.ticks.clear();
    uint32_t tick = lastTick_;
    for (uint32_t r = 0; r < runs; ++r) {
        uint32_t delta = 0, count = 0;
        if (!c.Varint(delta) || !c.Varint(count)) return bad("cut short in the tick readings");
        // Add never writes a run of 0. The subtraction cannot go below zero, because this same
        // check keeps f.ticks.size() at or under kMaxTickReadsPerFrame.
        if (count == 0 || count > kMaxTickReadsPerFrame - f.ticks.size()) return bad("bad number of tick readings");
        // Adding modulo 2^32 undoes the writer's unsigned subtraction, so a negative delta steps
        // the tick back.
        const auto d = static_cast<uint32_t>(UnZigZag(delta));
        for (uint32_t i = 0; i < count; ++i) {
            tick += d;
            f.ticks.push_back(tick);
        }
    }
    lastTick_ = tick;
    pos_ = c.Pos();
    return true;
}

// ---------------------------------------------------------------- file

std::vector<uint8_t> EncodeReplay(const ReplayHeader& h, std::span<const uint8_t> stream) {
    // Writes the fields in the order DecodeReplay reads them. The version written is always the
    // current one, so serverSeed is always present.
    std::vector<uint8_t> out(kReplayMagic, kReplayMagic + 4);
    PutLe<uint16_t>(out, kReplayFormatVersion);
    PutText(out, h.gameVersion);
    PutLe<uint64_t>(out, h.packHash);
    PutLe<int64_t>(out, h.startTime);
    PutText(out, h.playerName);
    PutLe<int32_t>(out, h.finalScore);
    PutU8(out, h.level);
    PutLe<uint32_t>(out, h.frameCount);
    PutLe<uint32_t>(out, h.rngSeed);
    PutLe<uint64_t>(out, h.counterBase);
    PutLe<uint64_t>(out, h.serverSeed);
    // compressBound gives the worst-case compressed size. packed goes in as the room available and
    // comes back as the length used.
    uLongf packed = compressBound(static_cast<uLong>(stream.size()));
    std::vector<uint8_t> z(packed);
    if (compress2(z.data(), &packed, stream.data(), static_cast<uLong>(stream.size()), Z_BEST_COMPRESSION) != Z_OK)
        packed = 0;  // cannot happen with a buffer of compressBound's size
    z.resize(packed);
    // The inflated length is stored so that the reader can allocate exactly that much and check
    // that inflation filled it.
    PutLe<uint32_t>(out, static_cast<uint32_t>(stream.size()));
    PutLe<uint32_t>(out, static_cast<uint32_t>(z.size()));
    out.insert(out.end(), z.begin(), z.end());
    // The CRC covers everything written so far, magic included, and is itself left out of it.
    const uLong crc = crc32(0L, out.data(), static_cast<uInt>(out.size()));
    PutLe<uint32_t>(out, static_cast<uint32_t>(crc));
    return out;
}

// Checks run from the cheapest to the costliest: size, magic, checksum, header, lengths,
// inflation, then every record. out is written only after all of them pass, so a failure leaves it
// as it was.
ReplayReadResult DecodeReplay(std::span<const uint8_t> bytes, const std::string& source, Replay& out) {
    if (bytes.size() > kMaxReplayFileBytes)
        return Damaged(ReplayError::TooLarge, source,
                       ErrorText::Tr("larger than {} bytes", {std::to_string(kMaxReplayFileBytes)}));
    Cursor c(bytes);
    std::span<const uint8_t> magic;
    if (!c.Bytes(4, magic)) return Damaged(ReplayError::Truncated, source, Why("too short for a replay"));
    if (std::memcmp(magic.data(), kReplayMagic, 4) != 0) return Damaged(ReplayError::BadMagic, source, Why("not a replay file"));
    // The checksum covers every field, so it is checked before any of them is believed: a flipped
    // bit reads as damage, not as a strange version or an overlong name.
    constexpr size_t kChecksumBytes = 4;
    // The smallest file that can hold magic, version and checksum is 10 bytes. This also keeps the
    // checksum cursor inside the file.
    if (bytes.size() < 4 + 2 + kChecksumBytes) return Damaged(ReplayError::Truncated, source, Why("too short for a replay"));
    const size_t body = bytes.size() - kChecksumBytes;
    Cursor tail(bytes, body);
    uint32_t stored = 0;
    // This read cannot fail, since at least four bytes lie from body to the end.
    tail.Le(stored);
    if (static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(body))) != stored)
        return Damaged(ReplayError::BadChecksum, source,
                       Why("checksum does not match (the file is damaged or cut short)"));
    const auto covered = bytes.first(body);
    // The cursor restarts after the magic but over the bytes before the checksum only, so header
    // and stream reads can never run into the checksum.
    c = Cursor(covered, 4);

    uint16_t version = 0;
    if (!c.Le(version)) return Damaged(ReplayError::Truncated, source, Why("ends in the header"));
    if (version < kOldestReplayFormat || version > kReplayFormatVersion)
        return Damaged(ReplayError::UnsupportedVersion, source,
                       ErrorText::Tr("format version {}, this game reads {} to {}",
                                     {std::to_string(version), std::to_string(kOldestReplayFormat),
                                      std::to_string(kReplayFormatVersion)}));
    // Returns a code instead of failing at once, so that the caller can name which field was too
    // long. A length that StoredTextLength would have cut can only come from a file Add and
    // EncodeReplay did not write.
    auto text = [&](std::string& s) -> ReplayError {
        uint8_t n = 0;
        std::span<const uint8_t> b;
        if (!c.U8(n)) return ReplayError::Truncated;
        if (StoredTextLength(n) != n) return ReplayError::FieldTooLong;
        if (!c.Bytes(n, b)) return ReplayError::Truncated;
        s.assign(b.begin(), b.end());
        return ReplayError::None;
    };
    ReplayHeader h;
    h.formatVersion = version;
    ReplayError e = text(h.gameVersion);
    if (e == ReplayError::FieldTooLong) return Damaged(e, source, ErrorText::Tr("game version longer than {}", {std::to_string(kMaxReplayText)}));
    if (e != ReplayError::None || !c.Le(h.packHash) || !c.Le(h.startTime))
        return Damaged(ReplayError::Truncated, source, Why("ends in the header"));
    e = text(h.playerName);
    if (e == ReplayError::FieldTooLong) return Damaged(e, source, ErrorText::Tr("player name longer than {}", {std::to_string(kMaxReplayText)}));
    uint32_t streamLength = 0, packedLength = 0;
    // serverSeed exists only from version 2 on. For version 1 it stays at 0.
    if (e != ReplayError::None || !c.Le(h.finalScore) || !c.U8(h.level) || !c.Le(h.frameCount) || !c.Le(h.rngSeed) ||
        !c.Le(h.counterBase) || (version >= 2 && !c.Le(h.serverSeed)) || !c.Le(streamLength) || !c.Le(packedLength))
        return Damaged(ReplayError::Truncated, source, Why("ends in the header"));
    // The compressed stream must fill exactly what is left before the checksum, with no bytes
    // missing and none left over.
    if (packedLength != c.Left())
        return Damaged(ReplayError::BadLength, source,
                       ErrorText::Tr("compressed length {} but {} bytes follow the header",
                                     {std::to_string(packedLength), std::to_string(c.Left())}));
    // Caps the allocation below, since a 1 MiB file could otherwise claim any inflated size.
    if (streamLength > kMaxReplayStreamBytes)
        return Damaged(ReplayError::BadLength, source,
                       ErrorText::Tr("frame stream of {} bytes is too long", {std::to_string(streamLength)}));
    if (h.frameCount > kMaxReplayFrames)
        return Damaged(ReplayError::BadLength, source, ErrorText::Tr("{} frames is too many", {std::to_string(h.frameCount)}));

    std::vector<uint8_t> stream(streamLength);
    uLongf inflated = streamLength;
    // c.Pos() counts from the start of covered, which is also the start of bytes. uncompress fails
    // when the data would overflow streamLength, and the check on inflated refuses data that falls
    // short of it.
    const int z = uncompress(stream.data(), &inflated, bytes.data() + c.Pos(), packedLength);
    if (z != Z_OK || inflated != streamLength)
        return Damaged(ReplayError::BadCompression, source,
                       Why("the frame stream does not inflate to its stated length"));

    // One frame is reused for all records, because each record builds on the values the one before
    // left in it.
    ReplayStreamReader reader(stream);
    ReplayFrame frame;
    uint64_t records = 0;
    while (!reader.AtEnd()) {
        if (!reader.Next(frame)) return Damaged(ReplayError::BadFrame, source, reader.error());
        // A header of 3 frames expects 4 records. The loop stops at the fifth, so an overlong
        // stream is not decoded to its end.
        if (++records > uint64_t(h.frameCount) + 1) break;
    }
    if (records > uint64_t(h.frameCount) + 1)
        return Damaged(ReplayError::FrameCountMismatch, source,
                       ErrorText::Tr("the header says {} frames, the stream holds more", {std::to_string(h.frameCount)}));
    if (records != uint64_t(h.frameCount) + 1)
        return Damaged(ReplayError::FrameCountMismatch, source,
                       ErrorText::Tr("the header says {} frames, the stream holds {}",
                                     {std::to_string(h.frameCount), std::to_string(records == 0 ? 0 : records - 1)}));
    out.header = std::move(h);
    out.stream = std::move(stream);
    return {};
}

// Passes the size cap to ReadRegularFile, so an oversized file is refused by its size or as soon
// as reading passes the cap. TooLarge stays its own code and every other failure counts as
// Unreadable. The path is used as the source in messages.
ReplayReadResult ReadReplayFile(const std::string& path, Replay& out) {
    const Result<std::vector<uint8_t>, FileFault> read = ReadRegularFile(path, kMaxReplayFileBytes);
    if (!read) {
        const bool large = read.error().kind == FileFault::Kind::TooLarge;
        return Fail(ReplayFault{large ? ReplayError::TooLarge : ReplayError::Unreadable,
                                ErrorText::Tr("replay {}", {read.error().text})});
    }
    return DecodeReplay(*read, path, out);
}

Result<void, ErrorText> WriteReplayFile(const std::string& path, std::span<const uint8_t> bytes) {
    return WriteFileAtomically(path, bytes);
}

uint64_t HashFile(const std::string& path) {
    const Result<UniqueFd, FileFault> opened = OpenRegularFile(path);
    if (!opened) return 0;
    const UniqueFd& fd = *opened;
    // These are the FNV-1a 64-bit offset basis and prime. Bytes are read in 64 KiB blocks, and a
    // read cut by a signal is retried. A read error ends the loop with the hash of the bytes read
    // so far, and a file that cannot be opened gives 0.
    uint64_t h = 1469598103934665603ull;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) h = (h ^ buffer[i]) * 1099511628211ull;
    }
    return h;
}

}  // namespace bw
