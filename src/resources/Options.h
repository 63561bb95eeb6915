#pragma once
// The player's settings and the local high-score table.
#include <array>
#include <cstdint>
#include <string>

namespace bw {

struct TOptions {
    bool Windowed = true;
    bool Sound = true;
    bool Music = true;
    std::string Name;
};

struct THiScores {
    std::string Name;
    int32_t Score = 0;
};

using THiScoreTable = std::array<THiScores, 10>;

}  // namespace bw
