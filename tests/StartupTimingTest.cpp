// --timing: one line a step, in order, times that only grow, "first frame" once; nothing at all
// without an output, so a normal start prints nothing.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/StartupTiming.h"

namespace bw {
namespace {

struct Line {
    double sinceStart = 0;
    std::string step;
};

std::vector<Line> Lines(const std::string& text) {
    static const std::regex kLine(R"(timing: +([0-9.]+) ms \(\+ *[0-9.]+\)  monotonic [0-9]+\.[0-9]{6}  (.+))");
    std::vector<Line> lines;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(row, m, kLine)) << "not a timing line: " << row;
        if (m.empty()) continue;
        lines.push_back({std::stod(m[1].str()), m[2].str()});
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
