/*
 * Decodes BMP files into a Bitmap of 0xRRGGBB pixels stored top row first, and writes a Bitmap
 * back out as an uncompressed 24-bit BMP. DecodeBitmap reads the file header and one of six info
 * header sizes, then checks the picture against the global and the caller's size limits. It also
 * checks that the bit depth fits the compression, and it checks the colour masks, the pixel offset
 * and the palette. RLE streams go to DecodeRle; other pixel data is unpacked row by row here, with
 * Channel widening masked 16- and 32-bit channels and Palette bounds-checking indices. Every
 * rejection returns Fail with a message naming the offending value.
 */
#include "draw/Bitmap.h"

#include <algorithm>
#include <array>
#include <bit>

namespace bw {
namespace {

// BMP compression codes. JPEG and PNG are rejected; alpha bitfields are read like bitfields, and
// only the three colour masks are used.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                   kBiAlphaBitfields = 6;
// Its fields are 'BM', the file size, reserved words and, at byte 10, the pixel data offset.
constexpr size_t kFileHeaderSize = 14;

// Little-endian reads; each caller has already checked that the bytes lie inside the data.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// One colour channel of a bit-mask format, widened to 8 bits by repeating its bits
// (a 5-bit 31 becomes 255, not 248).
struct Channel {
    uint32_t mask = 0;
    int shift = 0, bits = 0;

    // For example, mask 0x7C00 gives shift 10 and bits 5.
    static Channel FromMask(uint32_t mask) {
        Channel c;
        c.mask = mask;
        if (mask) {
            c.shift = std::countr_zero(mask);
            c.bits = std::popcount(mask);
        }
        return c;
    }
    // Shifted down, a single run is 2^k-1, and adding 1 gives a power of two with no common bit.
    // 0x7C00 gives 0x1F & 0x20 = 0, while 0b101 gives 5 & 6 = 4 and is refused.
    bool Contiguous() const { return mask == 0 || ((mask >> shift) & ((mask >> shift) + 1)) == 0; }
    uint32_t Extract(uint32_t pixel) const {
        // A zero mask is allowed for one channel, which then always reads 0.
        if (bits == 0) return 0;
        uint32_t v = (pixel & mask) >> shift;
        // Channels wider than 8 bits keep their top 8 bits.
        if (bits >= 8) return v >> (bits - 8);
        // The value is repeated until at least 8 bits are filled, then cut to 8. A 5-bit 16 gives
        // 16, then 528 with 10 bits, and 528 >> 2 = 132.
        uint32_t r = 0;
        int filled = 0;
        while (filled < 8) {
            r = (r << bits) | v;
            filled += bits;
        }
        return r >> (filled - 8);
    }
};

std::string MaskName(int i) { return i == 0 ? "red" : i == 1 ? "green" : "blue"; }

// Always eight upper-case digits, e.g. 0x00007C00, for mask error messages.
std::string Hex(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int i = 28; i >= 0; i -= 4) s += digits[(v >> i) & 15];
    return s;
}

std::string Dimensions(int64_t w, int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

struct Header {
    int64_t width = 0, height = 0;  // height as stored: negative for top-down rows
    uint32_t bitCount = 0, compression = kBiRgb, sizeImage = 0, colorsUsed = 0;
    // Core (12-byte) headers store B,G,R triples; all longer headers use 4-byte entries.
    size_t paletteEntrySize = 4;
    std::array<uint32_t, 3> masks{};
    // Headers of 52 bytes or more hold the red, green and blue masks at offsets 40, 44 and 48.
    bool masksInHeader = false;
};

// Palette-index pixels: both the plain and the RLE paths check every index against the
// palette the file really holds.
struct Palette {
    std::vector<uint32_t> colours;
    std::string IndexError(uint32_t index, int64_t x, int64_t y) const {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") uses palette index " +
               std::to_string(index) + " but the palette has only " + std::to_string(colours.size()) + " colours";
    }
};

// Pixels start at 0. Pixels skipped by a delta or by an early end of line, and rows never reached,
// stay black.
BitmapResult DecodeRle(std::span<const uint8_t> stream, bool rle8, const Palette& palette, int32_t width,
                       int32_t height) {
    Bitmap bmp{width, height, std::vector<uint32_t>(size_t(width) * size_t(height), 0)};
    const size_t end = stream.size();
    size_t pos = 0;
    int64_t x = 0, y = 0;  // y counts file rows, bottom row first
    auto put = [&](uint32_t index) -> Result<void> {
        // Pixels past the right edge or above the top are dropped, but they still advance x. Only
        // drawn pixels have their index checked.
        if (x < width && y < height) {
            // File rows count from the bottom, so y is flipped into the top-first layout.
            const int64_t row = height - 1 - y;
            if (index >= palette.colours.size()) return Fail(palette.IndexError(index, x, row));
            bmp.Pixels[size_t(row) * size_t(width) + size_t(x)] = palette.colours[index];
        }
        ++x;
        return {};
    };
    for (;;) {
        if (pos + 2 > end) {
            // A stream that ends without its end marker is accepted only when every row has been
            // reached.
            if (y >= height) break;  // every row is complete; only the end marker is missing
            return Fail("compressed pixel data ends before its end-of-bitmap marker (row " + std::to_string(y) +
                        " of " + std::to_string(height) + ")");
        }
        const uint8_t count = stream[pos], value = stream[pos + 1];
        pos += 2;
        // An encoded run repeats value count times. In RLE4 it alternates the high and low nibble,
        // so count 5 with 0x12 gives 1,2,1,2,1.
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                const uint32_t index = rle8 ? value : (i % 2 == 0 ? value >> 4 : value & 15);
                if (Result<void> placed = put(index); !placed) return Fail(placed.error());
            }
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta: move right and up without drawing
            if (pos + 2 > end) return Fail("compressed pixel data ends inside a delta escape");
            // Both offsets are unsigned bytes, so a delta only moves right and toward the top.
            x += stream[pos];
            y += stream[pos + 1];
            pos += 2;
        } else {  // absolute run, padded to a 16-bit boundary
            // Absolute run of value pixels. RLE4 packs two per byte, so 5 pixels take 3 bytes.
            const size_t bytes = rle8 ? value : (size_t(value) + 1) / 2;
            if (pos + bytes > end) return Fail("compressed pixel data ends inside an absolute run");
            for (int i = 0; i < value; ++i) {
                const uint8_t b = stream[pos + (rle8 ? i : i / 2)];
                const uint32_t index = rle8 ? b : (i % 2 == 0 ? b >> 4 : b & 15);
                if (Result<void> placed = put(index); !placed) return Fail(placed.error());
            }
            // Runs are padded to an even byte count: 3 bytes skip 4. The min keeps a missing final
            // pad byte from moving pos past the end.
            pos = std::min(end, pos + bytes + (bytes & 1));
        }
    }
    return bmp;
}

}  // namespace

BitmapResult DecodeBitmap(std::span<const uint8_t> data, const BitmapLimits& limits) {
    const size_t size = data.size();
    const uint8_t* d = data.data();
    // At least the file header and the info header's size field, 18 bytes.
    if (size < kFileHeaderSize + 4)
        return Fail("file is too short to be a bitmap (" + std::to_string(size) + " bytes)");
    if (d[0] != 'B' || d[1] != 'M') return Fail("not a bitmap file: it does not start with \"BM\"");
    const uint32_t pixelOffset = U32(d + 10);
    const uint32_t headerSize = U32(d + 14);

    Header h;
    // Accepted sizes are the core header (12), the info header (40), the mask-extended ones (52,
    // 56) and the V4 (108) and V5 (124) headers.
    switch (headerSize) {
        case 12: case 40: case 52: case 56: case 108: case 124: break;
        default: return Fail("unsupported info header size " + std::to_string(headerSize));
    }
    if (kFileHeaderSize + headerSize > size)
        return Fail("file ends inside the " + std::to_string(headerSize) + "-byte info header");
    const uint8_t* ih = d + kFileHeaderSize;
    uint32_t planes;
    if (headerSize == 12) {
        // Core headers hold unsigned 16-bit sizes, so they cannot describe top-down rows.
        h.width = U16(ih + 4);
        h.height = U16(ih + 6);
        planes = U16(ih + 8);
        h.bitCount = U16(ih + 10);
        h.paletteEntrySize = 3;
    } else {
        // Signed 32-bit values are widened to int64, so negating the smallest height cannot
        // overflow.
        h.width = int32_t(U32(ih + 4));
        h.height = int32_t(U32(ih + 8));
        planes = U16(ih + 12);
        h.bitCount = U16(ih + 14);
        h.compression = U32(ih + 16);
        h.sizeImage = U32(ih + 20);
        h.colorsUsed = U32(ih + 32);
        if (headerSize >= 52) {
            h.masks = {U32(ih + 40), U32(ih + 44), U32(ih + 48)};
            h.masksInHeader = true;
        }
    }
    if (planes != 1) return Fail("plane count " + std::to_string(planes) + " is not 1");
    if (h.width <= 0) return Fail("width " + std::to_string(h.width) + " is not positive");
    if (h.height == 0) return Fail("height is 0");
    const bool topDown = h.height < 0;
    const int64_t height = topDown ? -h.height : h.height;
    // The global limits are checked first; the product is taken in 64 bits.
    if (h.width > kMaxBitmapSide || height > kMaxBitmapSide || h.width * height > kMaxBitmapPixels)
        return Fail("picture of " + Dimensions(h.width, height) + " pixels is too large (the limit is " +
                    Dimensions(kMaxBitmapSide, kMaxBitmapSide) + " and " + std::to_string(kMaxBitmapPixels) +
                    " pixels)");
    // Then the caller's own limits, which may be tighter.
    if (h.width > limits.maxWidth || height > limits.maxHeight)
        return Fail("picture of " + Dimensions(h.width, height) + " pixels is larger than the " +
                    Dimensions(limits.maxWidth, limits.maxHeight) + " allowed here");
    const int32_t width = int32_t(h.width), rows = int32_t(height);

    // Which bit depth goes with which compression.
    const uint32_t bits = h.bitCount, comp = h.compression;
    if (comp == kBiJpeg || comp == kBiPng)
        return Fail(std::string("pixels compressed as ") + (comp == kBiJpeg ? "JPEG" : "PNG") + " are not supported");
    const bool bitfields = comp == kBiBitfields || comp == kBiAlphaBitfields;
    // Allowed pairs: 1, 4 or 8 bits uncompressed, or 8 with RLE8 and 4 with RLE4. 24 bits must be
    // uncompressed. 16 and 32 bits are uncompressed or bitfields, but never with a core header.
    switch (bits) {
        case 1: case 4: case 8:
            if (comp != kBiRgb && !(bits == 8 && comp == kBiRle8) && !(bits == 4 && comp == kBiRle4))
                return Fail("compression " + std::to_string(comp) + " does not fit " + std::to_string(bits) +
                            "-bit pixels");
            break;
        case 24:
            if (comp != kBiRgb) return Fail("compression " + std::to_string(comp) + " does not fit 24-bit pixels");
            break;
        case 16: case 32:
            if (headerSize == 12) return Fail("a core header cannot describe " + std::to_string(bits) + "-bit pixels");
            if (comp != kBiRgb && !bitfields)
                return Fail("compression " + std::to_string(comp) + " does not fit " + std::to_string(bits) +
                            "-bit pixels");
            break;
        default:
            return Fail("unsupported bit count " + std::to_string(bits));
    }
    const bool rle = comp == kBiRle8 || comp == kBiRle4;
    // RLE streams always run bottom-up here.
    if (rle && topDown) return Fail("a top-down bitmap cannot be RLE-compressed");

    // Colour masks: inside the longer headers, after a 40-byte header.
    size_t headersEnd = kFileHeaderSize + headerSize;
    std::array<Channel, 3> channels{};
    if (bits == 16 || bits == 32) {
        if (bitfields) {
            // A 40-byte header keeps its masks just after it: 12 bytes, or 16 with the alpha mask,
            // which is skipped.
            if (!h.masksInHeader) {
                const size_t maskBytes = comp == kBiAlphaBitfields ? 16 : 12;
                if (headersEnd + maskBytes > size) return Fail("file ends inside the colour masks");
                const uint8_t* m = d + headersEnd;
                h.masks = {U32(m), U32(m + 4), U32(m + 8)};
                headersEnd += maskBytes;
            }
        } else if (bits == 16) {
            // Uncompressed 16-bit pixels are 5-5-5; uncompressed 32-bit pixels use the low three
            // bytes.
            h.masks = {0x7C00, 0x03E0, 0x001F};
        } else {
            h.masks = {0xFF0000, 0x00FF00, 0x0000FF};
        }
        // For 16 bits a mask above 0xFFFF could never match a pixel bit.
        const uint64_t limit = (uint64_t(1) << bits) - 1;
        for (int i = 0; i < 3; ++i) {
            channels[i] = Channel::FromMask(h.masks[i]);
            if (h.masks[i] > limit)
                return Fail("the " + MaskName(i) + " mask " + Hex(h.masks[i]) + " has bits beyond the " +
                            std::to_string(bits) + "-bit pixel");
            if (!channels[i].Contiguous())
                return Fail("the " + MaskName(i) + " mask " + Hex(h.masks[i]) + " is not one run of bits");
        }
        if ((h.masks[0] & h.masks[1]) || (h.masks[0] & h.masks[2]) || (h.masks[1] & h.masks[2]))
            return Fail("the colour masks overlap");
        // One or two zero masks are allowed; all three leave no colour at all.
        if ((h.masks[0] | h.masks[1] | h.masks[2]) == 0) return Fail("the colour masks are all zero");
    }

    if (pixelOffset < headersEnd)
        return Fail("pixel data offset " + std::to_string(pixelOffset) + " points inside the headers (they end at " +
                    std::to_string(headersEnd) + ")");
    if (pixelOffset > size)
        return Fail("pixel data offset " + std::to_string(pixelOffset) + " is beyond the end of the file (" +
                    std::to_string(size) + " bytes)");

    // A palette may be shorter than the bit depth allows: by its colour count, or because the
    // pixel data starts before its end.
    Palette palette;
    if (bits <= 8) {
        // A colour count of 0 or above 2^bits means the full palette. The count is then clipped to
        // the entries that fit before the pixel data. With 8 bits, a 40-byte header and offset
        // 118, room is 64/4 = 16 colours, so index 20 later fails.
        const uint32_t maxColours = 1u << bits;
        uint32_t count = (h.colorsUsed == 0 || h.colorsUsed > maxColours) ? maxColours : h.colorsUsed;
        const size_t room = (pixelOffset - headersEnd) / h.paletteEntrySize;
        count = uint32_t(std::min<size_t>(count, room));
        if (count == 0) return Fail("the palette is missing");
        palette.colours.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = d + headersEnd + size_t(i) * h.paletteEntrySize;
            // Entries are stored blue, green, red.
            palette.colours[i] = (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
        }
    }

    const size_t available = size - pixelOffset;
    if (rle) {
        size_t streamSize = available;
        // A declared compressed size bounds the stream; 0 means all the bytes after the offset.
        if (h.sizeImage != 0) {
            if (h.sizeImage > available)
                return Fail("compressed pixel data is truncated: " + std::to_string(h.sizeImage) + " bytes declared, " +
                            std::to_string(available) + " present");
            streamSize = h.sizeImage;
        }
        return DecodeRle(data.subspan(pixelOffset, streamSize), comp == kBiRle8, palette, width, rows);
    }

    // Rows are padded to 4 bytes: width 5 at 24 bits is 120 bits, (120+31)/32*4 = 16 bytes.
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    // Kept in 64 bits so that a huge stride times the row count cannot wrap.
    const uint64_t needed = stride * uint64_t(rows);
    if (needed > available)
        return Fail("pixel data is truncated: " + std::to_string(needed) + " bytes needed at offset " +
                    std::to_string(pixelOffset) + ", " + std::to_string(available) + " present");

    Bitmap bmp{width, rows, std::vector<uint32_t>(size_t(width) * size_t(rows))};
    for (int32_t fileRow = 0; fileRow < rows; ++fileRow) {
        const uint8_t* src = d + pixelOffset + size_t(fileRow) * stride;
        // Bottom-up files put their first row at the bottom of the output.
        const int32_t y = topDown ? fileRow : rows - 1 - fileRow;
        uint32_t* out = bmp.Pixels.data() + size_t(y) * size_t(width);
        switch (bits) {
            case 1: case 4: case 8:
                for (int32_t x = 0; x < width; ++x) {
                    uint32_t index;
                    if (bits == 8) index = src[x];
                    else if (bits == 4) index = (x % 2 == 0) ? src[x / 2] >> 4 : src[x / 2] & 15;
                    else index = (src[x / 8] >> (7 - x % 8)) & 1;
                    // The palette may be shorter than the depth allows, so each index is checked.
                    if (index >= palette.colours.size()) return Fail(palette.IndexError(index, x, y));
                    out[x] = palette.colours[index];
                }
                break;
            case 24:
                for (int32_t x = 0; x < width; ++x, src += 3)
                    out[x] = (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | src[0];
                break;
            default: {  // 16 or 32 bits through the masks
                const bool wide = bits == 32;
                for (int32_t x = 0; x < width; ++x) {
                    // With the default 5-5-5 masks, a 16-bit 0x7FFF becomes 0xFFFFFF.
                    const uint32_t p = wide ? U32(src + size_t(x) * 4) : U16(src + size_t(x) * 2);
                    out[x] = (channels[0].Extract(p) << 16) | (channels[1].Extract(p) << 8) | channels[2].Extract(p);
                }
            }
        }
    }
    return bmp;
}

// Returns an empty vector when the size is not positive or the pixel count does not match.
std::vector<uint8_t> EncodeBitmap24(const Bitmap& bitmap) {
    const int32_t w = bitmap.Width, h = bitmap.Height;
    if (w <= 0 || h <= 0 || bitmap.Pixels.size() != size_t(w) * size_t(h)) return {};
    // Rows are padded to 4 bytes: width 5 needs 15 bytes, padded to 16.
    const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    const size_t imageSize = stride * size_t(h);
    const size_t offset = kFileHeaderSize + 40;
    // Zero-filled, so row padding and the header fields never written (reserved, colours used,
    // important colours) stay 0.
    std::vector<uint8_t> out(offset + imageSize, 0);
    auto put16 = [&](size_t at, uint32_t v) { out[at] = uint8_t(v); out[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    out[0] = 'B';
    out[1] = 'M';
    // The total file size, then the pixel offset 54 and the 40-byte info header with width,
    // positive height (bottom-up), 1 plane, 24 bits and no compression.
    put32(2, uint32_t(out.size()));
    put32(10, uint32_t(offset));
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    put16(26, 1);
    put16(28, 24);
    put32(30, kBiRgb);
    put32(34, uint32_t(imageSize));
    put32(38, 2835);  // 72 dpi
    put32(42, 2835);
    for (int32_t y = 0; y < h; ++y) {
        // Bottom-up: the top row goes last in the file.
        uint8_t* row = out.data() + offset + size_t(h - 1 - y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = bitmap.Pixels[size_t(y) * size_t(w) + size_t(x)];
            // Written blue, green, red; the top byte of each pixel is dropped.
            row[x * 3] = uint8_t(p);
            row[x * 3 + 1] = uint8_t(p >> 8);
            row[x * 3 + 2] = uint8_t(p >> 16);
        }
    }
    return out;
}

}  // namespace bw
