/*
 * Checks the WAVE reader and writer together. EncodeWave builds a file that ParseWave must read
 * back with the same rate and samples. Hand-edited copies of that file test chunk skipping and
 * each kind of rejection. LoadWaveFile is checked for naming a path it cannot open. Every failure
 * message from ParseWave must start with the name passed to it.
 */
#include "resources/WaveFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace bw {
namespace {

// 101 samples is an odd count, so the encoder must add a pad byte after the data chunk. i * 7
// wraps modulo 256, so the values are not a plain ramp.
std::vector<uint8_t> Sample() {
    std::vector<uint8_t> s(101);
    for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 7);
    return s;
}

// Writes x little-endian into the four bytes starting at offset at, which must all lie inside v.
// The tests use it to overwrite size and rate fields in the header.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

TEST(WaveFileTest, RoundTripKeepsRateAndSamples) {
    std::vector<uint8_t> file = EncodeWave(11025, Sample());
    // The 44-byte header, 101 data bytes and one pad byte make 146.
    EXPECT_EQ(file.size(), 44u + 101 + 1) << "odd data is padded";
    const Result<WaveData> w = ParseWave(file, "x.wav");
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(w->rate, 11025);
    EXPECT_EQ(w->samples, Sample());
}

TEST(WaveFileTest, SkipsOtherChunksWithPadding) {
    std::vector<uint8_t> file = EncodeWave(8000, Sample());
    // Insert an odd-sized LIST chunk (plus its pad byte) between "fmt " and "data".
    std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is 12 RIFF bytes plus the 8-byte fmt header plus its 16-byte body. The LIST chunk
    // therefore lands just before the data chunk's header.
    file.insert(file.begin() + 36, list.begin(), list.end());
    // The RIFF size counts every byte after its own 8, so it is rewritten to include the 12
    // inserted bytes.
    Put32(file, 4, uint32_t(file.size() - 8));
    const Result<WaveData> w = ParseWave(file, "x.wav");
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(w->samples, Sample());
}

TEST(WaveFileTest, RejectsDamagedFilesNamingThem) {
    const std::vector<uint8_t> good = EncodeWave(8000, Sample());
    // Each case damages a copy of a good file at a standard header offset and names a phrase the
    // error must contain. The offsets are 4 RIFF size, 16 fmt size, 20 format tag, 22 channels, 24
    // rate, 34 bits per sample and 40 data size.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    } cases[] = {
        {"empty", [](auto& f) { f.clear(); }, "too short"},
        {"truncated data", [](auto& f) { f.resize(f.size() > 10 ? f.size() - 10 : 0); }, "past the end"},
        {"data size too big", [](auto& f) { Put32(f, 40, 5000); }, "past the end"},
        {"riff size too big", [](auto& f) { Put32(f, 4, 1u << 30); }, "past the end"},
        {"data size near 4 GiB", [](auto& f) { Put32(f, 40, 0xFFFFFFF0u); }, "past the end"},
        {"not riff", [](auto& f) { f[0] = 'X'; }, "not a RIFF"},
        {"stereo", [](auto& f) { f[22] = 2; }, "mono 8-bit"},
        {"16-bit", [](auto& f) { f[34] = 16; }, "mono 8-bit"},
        {"float", [](auto& f) { f[20] = 3; }, "not uncompressed PCM"},
        {"zero rate", [](auto& f) { Put32(f, 24, 0); }, "sample rate"},
        {"short fmt", [](auto& f) { Put32(f, 16, 8); }, "format chunk too short"},
        {"no data", [](auto& f) { f.resize(36); Put32(f, 4, 28); }, "no data chunk"},
        {"oversized", [](auto& f) { f.resize(17u << 20); }, "too large"},
    };
    for (auto& c : cases) {
        std::vector<uint8_t> file = good;
        c.damage(file);
        const Result<WaveData> w = ParseWave(file, "broken.wav");
        ASSERT_FALSE(w.ok()) << c.what;
        const std::string& error = w.error();
        // rfind with start position 0 can only match at index 0, so this checks that the message
        // begins with the file name and ": ".
        EXPECT_EQ(error.rfind("broken.wav: ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(WaveFileTest, LoadFileReportsMissingFile) {
    // The directory does not exist, so the open fails, and the error must still carry the whole
    // path.
    const Result<WaveData> w = LoadWaveFile("/nonexistent/dir/Shot.wav");
    ASSERT_FALSE(w.ok());
    const std::string& error = w.error();
    EXPECT_NE(error.find("/nonexistent/dir/Shot.wav"), std::string::npos) << error;
}

}  // namespace
}  // namespace bw
