#include "resources/Options.h"

#include <utility>

namespace bw {

void ResetHighScores(HighScoreTable& table) {
    for (int i = 0; i < 10; ++i) table[i] = {"Anonymous", (10 - i) * 100};
}

void SwapHighScoreRows(HighScoreTable& table, int j) {
    if (j < 1 || j > 9) return;
    std::swap(table[j - 1], table[j]);
}

void SortHighScores(HighScoreTable& table) {
    for (int i = 0; i <= 9; ++i)
        for (int j = 9; j >= i + 1; --j)
            if (table[j - 1].Score < table[j].Score) SwapHighScoreRows(table, j);
}

void InsertHighScoreRow(HighScoreTable& table, const std::string& name, int32_t score) {
    table[9] = {name, score};
    SortHighScores(table);
}

}  // namespace bw
