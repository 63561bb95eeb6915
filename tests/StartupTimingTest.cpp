// --timing: one line a step, in order, times that only grow, "first frame" once; nothing at all
// without an output, so a normal start prints nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StartupTiming.h"

namespace bw {
namespace {

struct Line {
    double sinceStart = 0;
    std::string step;
};

// "timing: <ms since start> ms (+<ms since the last>)  monotonic <s.us>  <step>"
std::vector<Line> Lines(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        constexpr std::string_view kPrefix = "timing: ";
        char* unit = nullptr;
        const double since = std::strtod(row.c_str() + std::min(row.size(), kPrefix.size()), &unit);
        const size_t monotonic = row.find("  monotonic ");
        const size_t step = monotonic == std::string::npos ? monotonic : row.find("  ", monotonic + 12);
        const bool ok = row.starts_with(kPrefix) && std::string_view(unit).starts_with(" ms (+") &&
                        step != std::string::npos;
        EXPECT_TRUE(ok) << "not a timing line: " << row;
        if (ok) lines.push_back({since, row.substr(step + 2)});
    }
    return lines;
}

TEST(StartupTiming, OneLineAStepInOrderAndTheFirstFrameOnce) {
    std::ostringstream out;
    StartupTiming timing;
    timing.Mark("before the output");  // silent: no output yet
    timing.SetOutput(&out);
    timing.Mark("window");
    timing.Mark("sprite pack");
    timing.FirstFrame();
    timing.FirstFrame();
    timing.Mark("after");
    const std::vector<Line> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 4u) << out.str();
    const char* steps[] = {"window", "sprite pack", "first frame", "after"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].step, steps[i]);
        if (i > 0) {
            EXPECT_GE(lines[i].sinceStart, lines[i - 1].sinceStart);
        }
    }
}

TEST(StartupTiming, SilentWithoutAnOutput) {
    std::ostringstream out;
    StartupTiming timing(&out);
    timing.SetOutput(nullptr);
    timing.Mark("window");
    timing.FirstFrame();
    EXPECT_FALSE(timing.Enabled());
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace bw
