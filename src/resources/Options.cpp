/*
 * Keeps the ten-row local high-score table in order: default rows, a new score replacing row 9 and
 * bubbling up, and name text turned into UTF-8.
 */
#include "resources/Options.h"

#include <utility>

namespace bw {

void ResetHighScores(HighScoreTable& table) {
    // Row 0 gets 1000 and row 9 gets 100.
    for (int i = 0; i < 10; ++i) table[i] = {"Anonymous", (10 - i) * 100};
}

void SwapHighScoreRows(HighScoreTable& table, int j) {
    if (j < 1 || j > 9) return;
    std::swap(table[j - 1], table[j]);
}

void SortHighScores(HighScoreTable& table) {
    // Each pass bubbles the highest remaining score up to row i. The strict < keeps rows of equal
    // score in their order.
    for (int i = 0; i <= 9; ++i)
        for (int j = 9; j >= i + 1; --j)
            if (table[j - 1].Score < table[j].Score) SwapHighScoreRows(table, j);
}

void InsertHighScoreRow(HighScoreTable& table, const std::string& name, int32_t score) {
    // The old row 9, the lowest, is lost even when the new score is lower still.
    table[9] = {name, score};
    SortHighScores(table);
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size() * 2);
    for (const char c : latin1) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // A byte of 0x80 or more takes two bytes. For example, 0xE9 gives 0xC3 then 0xA9.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

}  // namespace bw
