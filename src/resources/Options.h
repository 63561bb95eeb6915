#pragma once
// The player's settings and the local high-score table, and the table's rules: the default rows,
// inserting a new score and drawing the table.
#include <array>
#include <cstdint>
#include <string>

namespace bw {

class Surface;
class FontEngine;

// The player's choices as Config.cfg keeps them; AppContext holds the live copy.
struct TOptions {
    bool Windowed = true;
    bool Sound = true;
    bool Music = true;
    std::string Name;
};

// One row of the local table; the name is as typed, one byte a character.
struct THiScores {
    std::string Name;
    int32_t Score = 0;
    bool operator==(const THiScores&) const = default;
};

using THiScoreTable = std::array<THiScores, 10>;

// Row i: "Anonymous" with (10 - i) * 100.
void ResetHiScores(THiScoreTable& table);
// Exchanges rows j - 1 and j (j from 1 to 9).
void SwapHiScoreRows(THiScoreTable& table, int j);
// Replaces row 9 and bubbles it up; equal scores keep the older row above. Saving is the caller's.
void InsertHiScoreRow(THiScoreTable& table, const std::string& name, int32_t score);
// Whether a finished game's score enters the table: strictly above row 9.
inline bool EntersHiScores(const THiScoreTable& table, int32_t score) { return score > table[9].Score; }
// Sorts highest first without moving rows of equal score past each other.
void SortHiScores(THiScoreTable& table);
// Places, names and scores at y = 224 + 26 * row; place 1 orange, the others dark blue.
void DrawHiScores(FontEngine& fonts, const THiScoreTable& table, Surface& surface);

}  // namespace bw
