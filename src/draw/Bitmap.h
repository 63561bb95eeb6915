#pragma once
// Windows bitmap files: decoding every common variant, and writing 24-bit ones.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bw {

// A decoded picture, top-down rows of 0x00RRGGBB pixels.
struct Bitmap {
    int32_t Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int32_t x, int32_t y) const { return Pixels[size_t(y) * Width + x]; }
};

struct BitmapResult {
    std::optional<Bitmap> bitmap;
    std::string error;  // what is wrong with the data, when bitmap is empty
};

// Never reads outside data; fails with a message on anything malformed.
BitmapResult DecodeBitmap(std::span<const uint8_t> data);

// A complete 24-bit bottom-up bitmap file of the picture.
std::vector<uint8_t> EncodeBitmap24(const Bitmap& bitmap);

}  // namespace bw
