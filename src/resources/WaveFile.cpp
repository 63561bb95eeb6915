/*
 * Reads and writes RIFF WAVE sound files that hold mono 8-bit uncompressed PCM. ParseWave walks
 * the chunk list of an in-memory image. It checks each declared length against the RIFF size
 * before reading the bytes, remembers the fields of the format chunk, and returns the samples of
 * the first data chunk once that format passes its checks. LoadWaveFile reads a file under the
 * same byte cap and hands the bytes to ParseWave. EncodeWave writes the fixed 44-byte layout,
 * which ParseWave accepts.
 */
#include "resources/WaveFile.h"

#include "resources/SafeFile.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace bw {
namespace {

// Assembles a little-endian value. The top byte is widened to uint32_t before the shift by 24, so
// a byte of 128 or more cannot shift into the sign bit of an int. For example, the bytes 0x2C 0x01
// 0x00 0x00 give 300.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
// The shifted byte is an int, so the sum is narrowed back to 16 bits.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

Result<WaveData> ParseWave(std::span<const uint8_t> bytes, const std::string& name) {
    auto fail = [&](const std::string& why) { return Fail(name + ": " + why); };
    // The size is checked before anything else, so an oversized image is refused without being
    // scanned.
    if (bytes.size() > kMaxWaveBytes) return fail("file too large for a sound effect (" + std::to_string(bytes.size()) + " bytes)");
    // Twelve bytes hold "RIFF", the 32-bit size and "WAVE".
    if (bytes.size() < 12) return fail("too short for a RIFF header");
    if (std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    // The RIFF size counts the bytes after its own first 8, so the end is size + 8. The sum is
    // computed in 64 bits so that a size near 4 GiB cannot wrap. Bytes past riffEnd are ignored.
    uint64_t riffEnd = uint64_t(Le32(bytes.data() + 4)) + 8;
    if (riffEnd > bytes.size()) return fail("RIFF size " + std::to_string(riffEnd) + " runs past the end of the file (" + std::to_string(bytes.size()) + " bytes)");

    bool haveFormat = false;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t pos = 12;
    // A chunk header needs 8 bytes inside riffEnd. A shorter tail ends the loop and falls through
    // to the "no data/format chunk" failure.
    while (pos + 8 <= riffEnd) {
        const uint8_t* chunk = bytes.data() + pos;
        // The size is widened so that pos + 8 + size cannot overflow in the check below. That
        // check runs before any byte of the body is read.
        uint64_t size = Le32(chunk + 4);
        if (pos + 8 + size > riffEnd) return fail(std::string("chunk '") + std::string(reinterpret_cast<const char*>(chunk), 4) + "' of " + std::to_string(size) + " bytes runs past the end of the file");
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The first 16 bytes are the PCM format fields. A longer chunk is accepted and its
            // extra bytes are skipped. Format is read at offset 0, channels at 2, rate at 4 and
            // bits at 14; offsets 8 and 12 are not read.
            if (size < 16) return fail("format chunk too short (" + std::to_string(size) + " bytes)");
            format = Le16(body);
            channels = Le16(body + 2);
            rate = Le32(body + 4);
            bits = Le16(body + 14);
            // A later format chunk overwrites the values of an earlier one.
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Only the first data chunk is used; the parse returns as soon as it is reached.
            if (!haveFormat) return fail("data chunk before the format chunk");
            if (format != 1) return fail("not uncompressed PCM (format " + std::to_string(format) + ")");
            if (channels != 1 || bits != 8) return fail("expected mono 8-bit samples, found " + std::to_string(channels) + " channel(s) of " + std::to_string(bits) + " bits");
            if (rate < 1000 || rate > 192000) return fail("implausible sample rate " + std::to_string(rate));
            WaveData out;
            out.rate = int32_t(rate);
            // Exactly size bytes are copied; any pad byte after an odd-sized chunk is left out.
            out.samples.assign(body, body + size);
            return out;
        }
        // Chunk bodies are padded to an even length. For example, a 5-byte chunk at pos 12 moves
        // pos to 12 + 8 + 5 + 1 = 26.
        pos += 8 + size + (size & 1);
    }
    return fail(haveFormat ? "no data chunk" : "no format chunk");
}

Result<WaveData> LoadWaveFile(const std::string& path) {
    // The file is read under the same byte cap that ParseWave checks.
    const Result<std::vector<uint8_t>, FileFault> bytes = ReadRegularFile(path, kMaxWaveBytes);
    if (!bytes) return Fail(bytes.error().message());
    // The path serves as the name, so every parse failure message begins with the path.
    return ParseWave(*bytes, path);
}

std::vector<uint8_t> EncodeWave(int32_t rate, std::span<const uint8_t> samples) {
    const uint32_t dataSize = uint32_t(samples.size());
    // An odd sample count gets one zero pad byte, which the zero-filled vector already holds. For
    // example, 3 samples give a 48-byte vector and a RIFF size of 40.
    const uint32_t pad = dataSize & 1;
    std::vector<uint8_t> v(44 + dataSize + pad, 0);
    auto put = [&](size_t at, uint32_t x, int bytes) {
        for (int i = 0; i < bytes; ++i) v[at + i] = uint8_t(x >> (8 * i));
    };
    std::memcpy(&v[0], "RIFF", 4);
    // The RIFF size is the 36 header bytes after the first 8, plus the data and the pad.
    put(4, 36 + dataSize + pad, 4);
    std::memcpy(&v[8], "WAVEfmt ", 8);
    // This is the size of the format chunk's body.
    put(16, 16, 4);
    put(20, 1, 2);               // PCM
    put(22, 1, 2);               // mono
    put(24, uint32_t(rate), 4);
    // With one byte per mono 8-bit sample, the byte rate equals the sample rate.
    put(28, uint32_t(rate), 4);  // bytes per second
    put(32, 1, 2);               // block align
    put(34, 8, 2);               // bits
    std::memcpy(&v[36], "data", 4);
    // The data size excludes the pad byte, matching what ParseWave copies back.
    put(40, dataSize, 4);
    // An empty span may carry a null data pointer, so the copy is skipped for zero samples.
    if (dataSize) std::memcpy(&v[44], samples.data(), dataSize);
    return v;
}

}  // namespace bw
