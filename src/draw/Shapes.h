#pragma once
// Strict point-in-rectangle tests and rounded frames and bars on a surface: the drawn controls
// need them as much as the game does, so they live with the drawing.
#include <cstdint>
#include <vector>

#include "draw/Types.h"

namespace bw {

class Surface;

// Strict tests: a point on any edge is outside.
bool PointInBox(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y);
bool PointInRect(const Rect& rect, int16_t x, int16_t y);

// 1-pixel outline of (x, y)-(x + width, y + height), right and bottom exclusive, with 5 by 5
// rounded corners; the inside is left as it was. Nothing is drawn while the surface is lost.
void FrameRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour, Surface& surface);
// The same rectangle filled and outlined in the colour, with square corners.
void FillRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour, Surface& surface);

// FrameRoundRect for a frame drawn every frame (the HUD's chosen weapon): its pixels are worked
// out once for its size and colour, then only written where it goes. Same pixels.
class RoundFrame {
public:
    void Draw(int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour, Surface& surface);

private:
    int32_t width_ = -1, height_ = -1;
    uint32_t pixel_ = 0;
    std::vector<Point> outline_;  // from the frame's top-left
};

}  // namespace bw
