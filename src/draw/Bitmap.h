#pragma once
// Windows bitmap files: decoding every common variant, and writing 24-bit ones.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace bw {

// A decoded picture, top-down rows of 0x00RRGGBB pixels.
struct Bitmap {
    int32_t Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int32_t x, int32_t y) const { return Pixels[size_t(y) * Width + x]; }
};

// The decoded picture, or what is wrong with the data.
using BitmapResult = Result<Bitmap>;

// Largest picture the decoder accepts: no side above kMaxBitmapSide, no more than
// kMaxBitmapPixels in all (compressed files can claim any size in a few bytes).
constexpr int32_t kMaxBitmapSide = 16384;
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 25;

// Tighter bounds a caller knows for a picture, checked before any pixel memory is taken.
struct BitmapLimits {
    int32_t maxWidth = kMaxBitmapSide, maxHeight = kMaxBitmapSide;
};

// Accepts the core, info, V2/V3, V4 and V5 headers; 1-, 4- and 8-bit palettes (short ones
// too), 16- and 32-bit pixels plain or with bit masks, 24-bit pixels, RLE4 and RLE8, rows
// bottom-up or top-down. Pixels an RLE stream skips are black.
// Never reads outside data; fails with a message on anything malformed.
BitmapResult DecodeBitmap(std::span<const uint8_t> data, const BitmapLimits& limits = {});

// A complete 24-bit bottom-up bitmap file of the picture.
std::vector<uint8_t> EncodeBitmap24(const Bitmap& bitmap);

}  // namespace bw
