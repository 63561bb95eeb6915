/*
 * Exercises the window-fitting rules for an 800 by 600 picture. FitPicture places it in windows of
 * many sizes in both scale modes, and OutputToPicture maps window points back to picture pixels.
 * WindowScaleFor picks the first window's scale from the screen's density and size, and
 * ScaleModeFromName parses mode names. Each table case runs through the same call and prints the
 * rectangle it got when it differs.
 */
#include "platform/Scaling.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

TEST(Scaling, PictureRectInWindowsOfManySizes) {
    // Sharp takes the largest whole multiple that fits and centres it: 1700x1250 takes twice
    // (1600x1200), leaving (100, 50) split to (50, 25). Smooth at 1920x1080 is bound by the
    // height, 1080/600 = 1.8, so the width is 1440 and x = (1920-1440)/2 = 240. At 640x400 the
    // width is 800*400/600 = 533 truncated and x = (640-533)/2 = 53. A zero window gives the
    // picture at its own size.
    struct Case { int32_t w, h; ScaleMode mode; PictureRect want; const char* what; } cases[] = {
        {800, 600, ScaleMode::Sharp, {0, 0, 800, 600, true, false}, "the picture's own size"},
        {1700, 1250, ScaleMode::Sharp, {50, 25, 1600, 1200, true, false}, "twice, with bars around"},
        {2400, 1800, ScaleMode::Sharp, {0, 0, 2400, 1800, true, false}, "three times exactly"},
        {1920, 1080, ScaleMode::Smooth, {240, 0, 1440, 1080, false, false}, "smooth fills the height"},
        {1600, 1800, ScaleMode::Smooth, {0, 300, 1600, 1200, true, false}, "smooth at a whole multiple stays sharp"},
        {640, 400, ScaleMode::Sharp, {53, 0, 533, 400, false, false}, "smaller than the picture: shrunk smoothly"},
        {0, 0, ScaleMode::Sharp, {0, 0, 800, 600, true, false}, "no size yet"},
    };
    for (const Case& c : cases) {
        const PictureRect r = FitPicture(c.w, c.h, c.mode);
        EXPECT_EQ(r, c.want) << c.what << ": " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

// Whole multiples that would leave over a third of the screen black give way to the largest
// fit that keeps the picture's shape; at two thirds or more covered they stay.
TEST(Scaling, SharpGivesWayWhenWholeMultiplesLeaveOverAThirdBlack) {
    // Coverage is the picture's area over the window's. At 1280x1024, once covers 480000/1310720 =
    // 36.6 %, so the fit becomes 1280/800 = 1.6 times: 960 high, y = (1024-960)/2 = 32. At 960x750
    // once covers exactly 480000/720000 = 2/3 and stays; 960x751 falls just under and fits 1.2
    // times, 960x720 at y = 15.
    struct Case { int32_t w, h; PictureRect want; const char* what; } cases[] = {
        {1280, 1024, {0, 32, 1280, 960, false, true}, "once fills 37 %"},
        {1024, 768, {0, 0, 1024, 768, false, true}, "once fills 61 %"},
        {1920, 1080, {240, 0, 1440, 1080, false, true}, "once fills 23 % of a wide screen"},
        {3840, 2160, {480, 0, 2880, 2160, false, true}, "three times fills 52 % of 4K"},
        {2560, 1600, {213, 0, 2133, 1600, false, true}, "twice fills 47 % of 16:10"},
        {960, 720, {80, 60, 800, 600, true, false}, "once fills 69 %: stays sharp"},
        {960, 750, {80, 75, 800, 600, true, false}, "once fills two thirds exactly: stays sharp"},
        {960, 751, {0, 15, 960, 720, false, true}, "a line more: gives way"},
        {1700, 1250, {50, 25, 1600, 1200, true, false}, "twice fills 90 %"},
    };
    for (const Case& c : cases) {
        const PictureRect r = FitPicture(c.w, c.h, ScaleMode::Sharp);
        EXPECT_EQ(r, c.want) << c.what << ": " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

TEST(Scaling, ClicksMapIntoThePictureAndBarsClamp) {
    // Each picture pixel covers 2x2 window pixels starting at (50, 25).
    const PictureRect twice = FitPicture(1700, 1250, ScaleMode::Sharp);  // at (50, 25)
    // A point maps as ((px-50)/2, (py-25)/2) truncated: (52, 27) gives (1, 1) and (850, 625) gives
    // (400, 300). (1699, 1249) would give (824, 612) and clamps to (799, 599); (10, 5) clamps to
    // (0, 0).
    struct Case { int32_t px, py, x, y; } cases[] = {
        {50, 25, 0, 0}, {51, 26, 0, 0}, {52, 27, 1, 1}, {1649, 1224, 799, 599},
        {10, 5, 0, 0},         // in the bars: the nearest edge
        {1699, 1249, 799, 599},
        {850, 625, 400, 300},  // the middle
    };
    for (const Case& c : cases) {
        int32_t x = -1, y = -1;
        OutputToPicture(twice, c.px, c.py, x, y);
        EXPECT_EQ(x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(y, c.y) << c.px << "," << c.py;
    }
}

TEST(Scaling, FirstWindowFollowsTheScreensDensityButFits) {
    // Density 192 is twice 96, so 1600x1200 is tried and fits 3840x2100 but not 1920x1040. At 288,
    // three times (2400x1800) is taller than 1400, so twice is used. An unknown density of 0 falls
    // back to once.
    EXPECT_EQ(WindowScaleFor(96, 1920, 1040), 1);
    EXPECT_EQ(WindowScaleFor(192, 3840, 2100), 2) << "a 2x screen: 1600 x 1200, not a tiny window";
    EXPECT_EQ(WindowScaleFor(192, 1920, 1040), 1) << "too large for the screen";
    EXPECT_EQ(WindowScaleFor(288, 2560, 1400), 2) << "three times does not fit: twice";
    EXPECT_EQ(WindowScaleFor(0, 3840, 2100), 1) << "unknown density";
}

TEST(Scaling, ModeNames) {
    // Names match regardless of case; an unknown or empty name gives a result that tests false.
    EXPECT_EQ(ScaleModeFromName("sharp"), ScaleMode::Sharp);
    EXPECT_EQ(ScaleModeFromName("Smooth"), ScaleMode::Smooth);
    EXPECT_FALSE(ScaleModeFromName("blurry"));
    EXPECT_FALSE(ScaleModeFromName(""));
}

}  // namespace
}  // namespace bw
