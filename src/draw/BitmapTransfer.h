#pragma once
// Turning a decoded bitmap into a sprite surface: copying the picture in, finding how the
// surface stores a colour, and making that colour the source colour key.
#include <cstdint>
#include <optional>

#include "draw/Surface.h"
#include "draw/Types.h"

namespace bw {

struct Bitmap;

// Restores the surface, then stretches the bitmap's area (x, y, dx, dy) onto the whole surface by
// dropping or repeating pixels; dx = 0 means the bitmap's width, dy = 0 its height. Negative
// extents mirror. Parts of the area outside the bitmap leave the surface as it was.
// False for a null surface, a broken bitmap, or a surface that stays lost (nothing drawn).
bool CopyBitmapToSurface(Surface* surface, const Bitmap* bitmap, int32_t x, int32_t y, int32_t dx, int32_t dy);

// The 32-bit value the surface stores for the colour, found by writing it to pixel (0, 0) and
// reading the word back; pixel (0, 0) keeps its value. No colour means: read pixel (0, 0) as it
// is. None when the surface cannot be locked (lost, empty, null, or still busy after
// kMatchColorLockTries tries).
std::optional<uint32_t> MatchSurfaceColor(Surface* surface, std::optional<Rgb> colour);
constexpr int kMatchColorLockTries = 10000;

// The key set when matching failed: no stored 0x00RRGGBB pixel equals it, so nothing is left out.
constexpr uint32_t kUnmatchedColorKey = 0xFFFFFFFFu;

// Sets the source colour key to the matched value of the colour (kUnmatchedColorKey when matching
// failed). False for a null surface.
bool SetSurfaceColorKey(Surface* surface, Rgb colour);

}  // namespace bw
