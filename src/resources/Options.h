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
struct Settings {
    bool Windowed = true;
    bool Sound = true;
    bool Music = true;
    std::string Name;
};

// One row of the local table; the name is as typed, one byte a character.
struct HighScoreRow {
    std::string Name;
    int32_t Score = 0;
    bool operator==(const HighScoreRow&) const = default;
};

using HighScoreTable = std::array<HighScoreRow, 10>;

// Row i: "Anonymous" with (10 - i) * 100.
void ResetHighScores(HighScoreTable& table);
// Exchanges rows j - 1 and j (j from 1 to 9).
void SwapHighScoreRows(HighScoreTable& table, int j);
// Replaces row 9 and bubbles it up; equal scores keep the older row above. Saving is the caller's.
void InsertHighScoreRow(HighScoreTable& table, const std::string& name, int32_t score);
// Whether a finished game's score enters the table: strictly above row 9.
inline bool EntersHighScores(const HighScoreTable& table, int32_t score) { return score > table[9].Score; }
// Sorts highest first without moving rows of equal score past each other.
void SortHighScores(HighScoreTable& table);
// A name as stored (Latin-1, one byte a character) in UTF-8, for text that leaves the program.
std::string Latin1ToUtf8(const std::string& latin1);
// Places, names and scores at y = 224 + 26 * row; place 1 orange, the others dark blue.
void DrawHighScores(FontEngine& fonts, const HighScoreTable& table, Surface& surface);

}  // namespace bw
