#pragma once
// Where the 800 x 600 picture goes in a window of any size: by the largest whole multiple that
// fits, with sharp pixels (a window smaller than the picture shrinks it smoothly instead), or
// smoothly as large as fits; centred either way, with black bars around. And back: a point of
// the window to a point of the picture, for the pointer.
#include <cstdint>
#include <optional>
#include <string>

namespace bw {

enum class ScaleMode { Sharp, Smooth };

// "sharp" or "smooth" (any case); nothing for other words.
std::optional<ScaleMode> ScaleModeFromName(const std::string& name);

// Where the picture goes in the output, in output pixels, and whether it is scaled sharp.
struct PictureRect {
    int32_t x = 0, y = 0, w = 800, h = 600;
    bool nearest = true;  // pixels copied, not blended
    // Sharp was asked for, but whole multiples would leave over a third of the output black
    // (800 x 600 once on 1280 x 1024 fills 37 %): the picture is fitted smoothly instead.
    bool sharpGaveWay = false;
    bool operator==(const PictureRect&) const = default;
};

PictureRect FitPicture(int32_t outWidth, int32_t outHeight, ScaleMode mode);
// A point of the output (in its pixels) in picture coordinates, clamped to the picture.
void OutputToPicture(const PictureRect& rect, int32_t px, int32_t py, int32_t& x, int32_t& y);
// How many output pixels a window of the desktop's size shows each picture pixel by, for the
// first window: whole steps from the screen's dots per inch (96 is one), never larger than fits.
int32_t WindowScaleFor(float dotsPerInch, int32_t usableWidth, int32_t usableHeight);

}  // namespace bw
