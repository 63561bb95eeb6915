// The audio device's callback bookkeeping: a callback more than two buffers after the one before
// is an underrun, exactly two is not; the worst gap and the worst mix are the longest seen.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/AudioCallbackTiming.h"

namespace bw {
namespace {

constexpr int64_t kBuffer = 10'000'000;  // 10 ms in nanoseconds

// Ten callbacks three buffers apart, each late.
std::vector<std::pair<int64_t, int64_t>> TenLate() {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (int64_t i = 0; i <= 10; ++i) out.emplace_back(3 * i * kBuffer, 3 * i * kBuffer);
    return out;
}

TEST(AudioCallbackTiming, UnderrunsAndWorstTimes) {
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, int64_t>> callbacks;  // start, end
        uint64_t underruns;
        double worstGapMs, worstMixMs;
        std::vector<int64_t> lateStarts;  // the late callbacks kept, in order
    } cases[] = {
        {"the first callback has no gap", {{5 * kBuffer, 5 * kBuffer + 300'000}}, 0, 0, 0.3, {}},
        {"on time", {{0, 100}, {kBuffer, kBuffer + 200}, {2 * kBuffer, 2 * kBuffer + 100}}, 0, 10, 0.0002, {}},
        {"two buffers apart is still in time", {{0, 0}, {2 * kBuffer, 2 * kBuffer}}, 0, 20, 0, {}},
        {"a nanosecond later runs dry", {{0, 0}, {2 * kBuffer + 1, 2 * kBuffer + 1}}, 1, 20.000001, 0, {2 * kBuffer + 1}},
        {"each late one counts, the longest gap stays",
         {{0, 0}, {50 * kBuffer, 50 * kBuffer + 2'000'000}, {51 * kBuffer, 51 * kBuffer}, {54 * kBuffer, 54 * kBuffer}},
         2, 500, 2, {50 * kBuffer, 54 * kBuffer}},
        {"only the first eight are kept",
         TenLate(),
         10,
         30,
         0,
         {3 * kBuffer, 6 * kBuffer, 9 * kBuffer, 12 * kBuffer, 15 * kBuffer, 18 * kBuffer, 21 * kBuffer, 24 * kBuffer}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioCallbackTiming timing;
        timing.Reset(kBuffer);
        for (const auto& [start, end] : c.callbacks) timing.Note(start, end);
        const AudioCallbackStats s = timing.Stats();
        EXPECT_EQ(s.callbacks, c.callbacks.size());
        EXPECT_EQ(s.underruns, c.underruns);
        EXPECT_DOUBLE_EQ(s.worstGapMs, c.worstGapMs);
        EXPECT_DOUBLE_EQ(s.worstMixMs, c.worstMixMs);
        std::vector<int64_t> kept(s.underrunStarts.begin(), s.underrunStarts.end());
        std::vector<int64_t> expected = c.lateStarts;
        expected.resize(kept.size(), 0);
        EXPECT_EQ(kept, expected);
    }
}

// A device opened again counts afresh: no gap across the reopening, no old figures.
TEST(AudioCallbackTiming, ResetStartsAfresh) {
    AudioCallbackTiming timing;
    timing.Reset(kBuffer);
    timing.Note(0, 5'000'000);
    timing.Note(9 * kBuffer, 9 * kBuffer);
    timing.Reset(kBuffer);
    timing.Note(100 * kBuffer, 100 * kBuffer + 1000);
    const AudioCallbackStats s = timing.Stats();
    EXPECT_EQ(s.callbacks, 1u);
    EXPECT_EQ(s.underruns, 0u);
    EXPECT_EQ(s.worstGapMs, 0);
    EXPECT_DOUBLE_EQ(s.worstMixMs, 0.001);
    EXPECT_EQ(s.underrunStarts[0], 0);
}

}  // namespace
}  // namespace bw
