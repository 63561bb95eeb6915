/*
 * Checks WrapText on a long message with paths, an unbreakable 150-character path, a short text,
 * text with its own line break and an empty text: every output line fits the column limit and,
 * once spaces and line breaks are removed, the words come out unchanged and in order. Two exact
 * cases show a break at a space and an over-long word cut at the limit.
 */
#include "platform/WrapText.h"

#include <gtest/gtest.h>

#include <sstream>

namespace bw {
namespace {

TEST(WrapText, LinesFitAndKeepEveryWordInOrder) {
    const std::string damaged =
        "The settings file /home/player/.local/share/brinewatch/Config.cfg is damaged: it ends (after 40 bytes) "
        "inside the name of high-score row 3; the missing values are defaults; it will be kept as "
        "/home/player/.local/share/brinewatch/Config.cfg.damaged when the settings are next saved.";
    const std::string longPath = "cannot write /" + std::string(150, 'x') + "/Config.cfg: No space left on device";
    struct Case {
        std::string text;
        size_t columns;
    } cases[] = {{damaged, 64}, {longPath, 64}, {"short", 64}, {"two\nlines already", 8}, {"", 10}};
    for (const Case& c : cases) {
        const std::string wrapped = WrapText(c.text, c.columns);
        std::istringstream lines(wrapped);
        std::string line, joined;
        while (std::getline(lines, line)) {
            EXPECT_LE(line.size(), c.columns) << line;
            joined += line;
        }
        std::string original;
        // Input line breaks are dropped too, as getline drops them from the output.
        for (char ch : c.text)
            if (ch != ' ' && ch != '\n') original += ch;
        std::string kept;
        for (char ch : joined)
            if (ch != ' ') kept += ch;
        EXPECT_EQ(kept, original) << "nothing lost or reordered";
    }
    EXPECT_EQ(WrapText("aaa bbb ccc", 7), "aaa bbb\nccc");
    EXPECT_EQ(WrapText("abcdefghij", 4), "abcd\nefgh\nij");
}

}  // namespace
}  // namespace bw
