/*
 * Draws the ten high-score rows as shadowed text in three columns (rank at x 67, name at 126,
 * score at 430), the best row in orange and the others in dark blue.
 */
#include <string>

#include "draw/ShadowText.h"
#include "resources/Options.h"

namespace bw {

void DrawHighScores(FontEngine& fonts, const HighScoreTable& table, Surface& surface) {
    constexpr Rgb kOrange{255, 153, 0}, kDarkBlue{0, 51, 153};
    for (int k = 1; k <= 10; ++k) {
        // Rows are 26 pixels apart from y 224, so row 10 sits at 224 + 26 * 9 = 458.
        const int32_t y = 224 + 26 * (k - 1);
        const Rgb colour = k == 1 ? kOrange : kDarkBlue;
        const HighScoreRow& row = table[k - 1];
        DrawShadowText(fonts, 67, y, 24, 16, std::to_string(k), surface, colour);
        DrawShadowText(fonts, 126, y, 24, 14, row.Name, surface, colour);
        DrawShadowText(fonts, 430, y, 24, 16, std::to_string(row.Score), surface, colour);
    }
}

}  // namespace bw
