#pragma once
// The pictures of the sprite pack and the application icon, all made by code.
#include <cstdint>
#include <vector>

#include "draw/PackSlots.h"
#include "draw/Surface.h"

namespace bw {
class FontEngine;
}

namespace bw::art {

constexpr int kSpriteRecords = kSpriteSlots, kUiRecords = kUiSlots;

// The fonts the pictures use: the game's own face for labels, and a
// serif face for the title.
struct ArtFonts {
    FontEngine& label;
    FontEngine& title;
};

// Pack records 0 to 39 in order.
std::vector<Surface> MakeSprites(ArtFonts& fonts);
// Pack records 40 to 69 in order; some pages show the sprites.
std::vector<Surface> MakeUiImages(ArtFonts& fonts, const std::vector<Surface>& sprites);
// 64 x 64 application icon over black.
Surface MakeIcon(const std::vector<Surface>& sprites);
// The same picture at size x size, its corners transparent: the pixels' top byte is alpha.
Surface MakeIconWithAlpha(const std::vector<Surface>& sprites, int size);

// Land outlines by picture: record 12 + n holds outline n (the harbour is outline 0).
struct Outline {
    std::vector<int32_t> xy;  // x0, y0, x1, y1, ...
};
const Outline& LandOutline(int n);
// The width and height of each land picture.
void LandSize(int n, int& w, int& h);

}  // namespace bw::art
