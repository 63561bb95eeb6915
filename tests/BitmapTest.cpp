/*
 * Checks the bitmap decoder and the 24-bit encoder by building BMP files byte by byte and decoding
 * them. File writes every header field, PackRows stores pixel rows at a bit depth, and FileOrder
 * flips rows into the file's order. ExpectPixels then compares the decoded picture pixel by pixel,
 * top row first. Each malformed file must be refused with an error that names its fault, an
 * encoded bitmap must decode to the same pixels, and randomly damaged files must either decode to
 * a consistent picture or be refused with a reason.
 */
#include "draw/Bitmap.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace bw {
namespace {

// A bitmap file assembled field by field, so that every header variant and every broken
// field can be written on purpose.
struct File {
    // A header size of 12 selects the core layout, with 16-bit width and height and no compression
    // or colour fields. Any other size writes the 40 info bytes and zero-fills up to the declared
    // size.
    uint32_t headerSize = 40;
    // A negative height marks top-down rows, as the tests write it with `topDown ? -h : h`.
    int32_t width = 0, height = 0;
    uint16_t planes = 1, bits = 24;
    uint32_t compression = 0, sizeImage = 0, colorsUsed = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    // Headers of 52 bytes or more hold only the first three masks, so a fourth alpha mask is
    // written only after a 40-byte header.
    std::vector<uint32_t> masks;    // after a 40-byte header, or inside a longer one
    std::vector<uint8_t> pixels;
    // An offset smaller than the headers adds no padding: the pixels still follow the palette, but
    // the field points inside the headers.
    std::optional<uint32_t> offset;  // where the pixels are said to start; default: where they do

    // Writes every field little-endian. The file size and pixel offset are written as zero first
    // and patched once the pixels are placed.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        // Keeps only the low 16 bits of v, low byte first. u32 builds on it.
        auto u16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
        auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
        out.push_back('B');
        out.push_back('M');
        u32(0);  // file size, filled in below
        // Two reserved 16-bit fields, always zero.
        u32(0);
        u32(0);  // pixel offset, filled in below
        if (headerSize == 12) {
            u32(12);
            u16(uint32_t(width));
            u16(uint32_t(height));
            u16(planes);
            u16(bits);
        } else {
            u32(headerSize);
            u32(uint32_t(width));
            u32(uint32_t(height));
            u16(planes);
            u16(bits);
            u32(compression);
            u32(sizeImage);
            // The horizontal and vertical resolution fields, followed by colours used and
            // important colours.
            u32(2835);
            u32(2835);
            u32(colorsUsed);
            u32(0);
            // Missing masks are written as zero.
            if (headerSize >= 52)
                for (int i = 0; i < 3; ++i) u32(i < int(masks.size()) ? masks[i] : 0);
            while (out.size() < 14 + headerSize) out.push_back(0);
            // With a plain 40-byte header, every mask follows the header, which is where the
            // decoder must look for them.
            if (headerSize == 40)
                for (uint32_t m : masks) u32(m);
        }
        // Palette entries are blue, green, red, plus a zero byte except in core files.
        for (uint32_t c : palette) {
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c >> 16));
            if (headerSize != 12) out.push_back(0);
        }
        // For example, a 40-byte header with two palette entries puts the pixels at 14 + 40 + 8 =
        // 62.
        const uint32_t at = offset.value_or(uint32_t(out.size()));
        while (out.size() < at) out.push_back(0);
        out.insert(out.end(), pixels.begin(), pixels.end());
        const uint32_t size = uint32_t(out.size());
        // Patches the file size into bytes 2 to 5 and the pixel offset into bytes 10 to 13.
        for (int i = 0; i < 4; ++i) {
            out[2 + i] = uint8_t(size >> (8 * i));
            out[10 + i] = uint8_t(at >> (8 * i));
        }
        return out;
    }
};

// Rows as stored: each value packed at the bit depth (palette indices most significant bits
// first, 24-bit as blue, green, red), every row padded to four bytes.
std::vector<uint8_t> PackRows(int bits, const std::vector<std::vector<uint32_t>>& rows) {
    std::vector<uint8_t> out;
    for (const auto& row : rows) {
        std::vector<uint8_t> bytes;
        // Pixel x starts at bit x * bits counted from the top of the first byte. With 4 bits, x =
        // 1 gives bit 4 and shift 8 - 4 - 4 = 0, the low nibble. With 1 bit, x = 0 shifts by 7.
        if (bits < 8) {
            // For example, 11 pixels at 1 bit need (11 + 7) / 8 = 2 bytes, and at 4 bits need 6
            // bytes. Both are then padded to 4 and 8.
            bytes.assign((row.size() * bits + 7) / 8, 0);
            for (size_t x = 0; x < row.size(); ++x) {
                const size_t bit = x * bits;
                bytes[bit / 8] |= uint8_t(row[x] << (8 - bits - bit % 8));
            }
        } else {
            // Writes the low bits / 8 bytes of each value, lowest first. So 24-bit 0x123456
            // becomes 56 34 12, and a 16-bit row keeps two bytes per value.
            for (uint32_t v : row)
                for (int i = 0; i < bits / 8; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        }
        while (bytes.size() % 4) bytes.push_back(0);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// Tests describe rows top row first; a bottom-up file stores the bottom row first, so the rows are
// reversed unless the file is top-down.
std::vector<std::vector<uint32_t>> FileOrder(std::vector<std::vector<uint32_t>> topDownRows, bool topDown) {
    if (!topDown) std::reverse(topDownRows.begin(), topDownRows.end());
    return topDownRows;
}

// Being a helper, a failed ASSERT here returns only from this function. what names the case in
// every message.
void ExpectPixels(const BitmapResult& r, const std::vector<std::vector<uint32_t>>& expected, const std::string& what) {
    ASSERT_TRUE(r.ok()) << what << ": " << r.error();
    const Bitmap& b = *r;
    ASSERT_EQ(b.Height, int32_t(expected.size())) << what;
    // Reads expected[0], so expected must hold at least one row.
    ASSERT_EQ(b.Width, int32_t(expected[0].size())) << what;
    for (int y = 0; y < b.Height; ++y)
        for (int x = 0; x < b.Width; ++x)
            ASSERT_EQ(b.At(x, y), expected[y][x]) << what << " at (" << x << ", " << y << ")";
}

TEST(DecodeBitmap, PaletteFormats) {
    struct Case {
        const char* name;
        uint32_t header;
        uint16_t bits;
        bool topDown;
        uint32_t colours;     // palette entries written
        // A count of 0 leaves the palette size to the bit depth. The 5-colour core case instead
        // ends its palette where the pixel offset begins.
        uint32_t colorsUsed;  // as declared in the header
    } cases[] = {
        {"1-bit core", 12, 1, false, 2, 0},
        {"4-bit core, short palette ended by the pixel offset", 12, 4, false, 5, 0},
        {"8-bit core", 12, 8, false, 256, 0},
        {"1-bit info", 40, 1, false, 2, 0},
        {"4-bit info top-down", 40, 4, true, 16, 0},
        {"8-bit info, short palette by colour count", 40, 8, false, 20, 20},
        {"8-bit V2 header", 52, 8, false, 3, 3},
        {"8-bit V3 header top-down", 56, 8, true, 3, 3},
        {"4-bit V4 header", 108, 4, false, 7, 7},
        {"1-bit V5 header top-down", 124, 1, true, 2, 0},
    };
    for (const Case& c : cases) {
        // At 11 pixels, 1-bit rows take 2 bytes, 4-bit rows 6 and 8-bit rows 11, each padded to a
        // multiple of four.
        const int w = 11, h = 3;  // odd width: partial bytes and row padding
        std::vector<uint32_t> palette;
        // Colours are masked to 24 bits because palette entries hold three colour bytes.
        for (uint32_t i = 0; i < c.colours; ++i) palette.push_back((i * 0x2F1B07u + 0x103050u) & 0xFFFFFF);
        std::vector<std::vector<uint32_t>> indices(h, std::vector<uint32_t>(w)), expected = indices;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Cycles through every palette index. For example, x = 2 and y = 1 with 5 colours
                // gives 11 % 5 = 1.
                indices[y][x] = uint32_t(x * 3 + y * 5) % c.colours;
                expected[y][x] = palette[indices[y][x]];
            }
        File f;
        f.headerSize = c.header;
        f.width = w;
        f.height = c.topDown ? -h : h;
        f.bits = c.bits;
        f.colorsUsed = c.colorsUsed;
        f.palette = palette;
        f.pixels = PackRows(c.bits, FileOrder(indices, c.topDown));
        ExpectPixels(DecodeBitmap(f.Bytes()), expected, c.name);
    }
}

TEST(DecodeBitmap, DirectColourFormats) {
    struct Case {
        const char* name;
        uint32_t header;
        uint16_t bits;
        uint32_t compression;
        std::vector<uint32_t> masks;
        bool topDown;
        std::vector<uint32_t> raw;       // stored pixel values of one row
        // The expected values widen each channel by repeating its top bits. In 5-5-5, 0x4210 holds
        // 16 per channel, 16 << 3 | 16 >> 2 = 0x84, giving 0x848484. In 5-6-5, 0x0821 gives red
        // and blue 0x08 and green 1 << 2 = 0x04. A red mask of 0x0000FF turns 0x123456 into
        // 0x563412.
        std::vector<uint32_t> expected;  // what each decodes to
    } cases[] = {
        {"24-bit info", 40, 24, 0, {}, false, {0x123456, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF}, {0x123456, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF}},
        {"24-bit core", 12, 24, 0, {}, false, {0xABCDEF, 0x000001, 0x010000}, {0xABCDEF, 0x000001, 0x010000}},
        {"24-bit V5 top-down", 124, 24, 0, {}, true, {0x102030, 0x405060, 0x708090}, {0x102030, 0x405060, 0x708090}},
        {"32-bit plain ignores the top byte", 40, 32, 0, {}, false, {0xFF123456, 0x00FF00FF, 0x80000000}, {0x123456, 0xFF00FF, 0}},
        {"32-bit masks after the header, red and blue swapped", 40, 32, 3, {0x0000FF, 0x00FF00, 0xFF0000}, false,
         {0x0000FF, 0xFF0000, 0x123456}, {0xFF0000, 0x0000FF, 0x563412}},
        {"32-bit V4 masks in the header", 108, 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00}, true,
         {0x11223344, 0xFF000000}, {0x112233, 0xFF0000}},
        {"32-bit alpha masks after the header", 40, 32, 6, {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}, false,
         {0xAA336699}, {0x336699}},
        {"16-bit 5-5-5 by default", 40, 16, 0, {}, false, {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x4210, 0x8000, 0x0421},
         {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x848484, 0x000000, 0x080808}},
        {"16-bit 5-6-5 masks", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, false, {0xF800, 0x07E0, 0x001F, 0x0821, 0xFFFF},
         {0xFF0000, 0x00FF00, 0x0000FF, 0x080408, 0xFFFFFF}},
        {"16-bit 4-4-4 masks in a V3 header", 56, 16, 3, {0x0F00, 0x00F0, 0x000F}, false, {0x0F00, 0x0081, 0xF000},
         {0xFF0000, 0x008811, 0x000000}},
    };
    for (const Case& c : cases) {
        // Two rows: the values, then the values reversed.
        std::vector<std::vector<uint32_t>> raw{c.raw, {c.raw.rbegin(), c.raw.rend()}};
        std::vector<std::vector<uint32_t>> expected{c.expected, {c.expected.rbegin(), c.expected.rend()}};
        File f;
        f.headerSize = c.header;
        // One raw value per pixel, so the width follows the table.
        f.width = int32_t(c.raw.size());
        f.height = c.topDown ? -2 : 2;
        f.bits = c.bits;
        f.compression = c.compression;
        f.masks = c.masks;
        f.pixels = PackRows(c.bits, FileOrder(raw, c.topDown));
        ExpectPixels(DecodeBitmap(f.Bytes()), expected, c.name);
    }
}

// P0 is zero, so skipped RLE pixels expected as P0 match whether they are left zero or set to
// palette index 0.
constexpr uint32_t P0 = 0x000000, P1 = 0x111111, P2 = 0x2222FF, P3 = 0xFF3333, P4 = 0x44FF44;

File RleFile(uint16_t bits, int32_t width, int32_t height, std::vector<uint8_t> stream) {
    File f;
    f.width = width;
    f.height = height;
    f.bits = bits;
    // Compression 1 is RLE8 and 2 is RLE4. sizeImage carries the stream length, which the last
    // malformed case raises past the end of the file.
    f.compression = bits == 8 ? 1 : 2;
    f.palette = {P0, P1, P2, P3, P4};
    f.colorsUsed = 5;
    f.sizeImage = uint32_t(stream.size());
    f.pixels = std::move(stream);
    return f;
}

TEST(DecodeBitmap, Rle8RunsAbsoluteRunsDeltasAndEndOfLine) {
    const File f = RleFile(8, 4, 3, {
        3, 1, 1, 2, 0, 0,              // bottom row: 1 1 1 2, end of line
        0, 3, 2, 3, 1, 0, 0, 0,        // absolute run 2 3 1 (padded), end of line
        0, 2, 1, 0, 2, 3, 0, 1,        // delta one right, run 3 3, end of bitmap
    });
    // Rows are listed top row first, but the stream starts at the bottom. The delta skips column 0
    // of the top row, and pixels no code writes stay P0.
    ExpectPixels(DecodeBitmap(f.Bytes()), {{P0, P3, P3, P0}, {P2, P3, P1, P0}, {P1, P1, P1, P2}}, "RLE8");
}

TEST(DecodeBitmap, Rle8DeltaSkipsRows) {
    const File f = RleFile(8, 3, 4, {
        2, 4,          // bottom row: 4 4
        0, 2, 0, 2,    // two rows up
        1, 3, 0, 1,
    });
    // The first run ends at x = 2. The delta (0, 2) moves two rows up at that column, so the
    // single 3 lands in the second row from the top, and the row between stays P0.
    ExpectPixels(DecodeBitmap(f.Bytes()), {{P0, P0, P0}, {P0, P0, P3}, {P0, P0, P0}, {P4, P4, P0}}, "RLE8 delta");
}

TEST(DecodeBitmap, Rle4AlternatesNibbles) {
    const File f = RleFile(4, 5, 2, {
        5, 0x12, 0, 0,                // 1 2 1 2 1
        0, 5, 0x34, 0x12, 0x30, 0,    // absolute 3 4 1 2 3, padded to a word
        0, 1,
    });
    // A run alternates the high and low nibble of its byte. The absolute run's three bytes carry
    // five nibbles and get one pad byte to reach an even length.
    ExpectPixels(DecodeBitmap(f.Bytes()), {{P3, P4, P1, P2, P3}, {P1, P2, P1, P2, P1}}, "RLE4");
}

TEST(DecodeBitmap, RleRunsPastTheEdgeAreCut) {
    // After the end of line, the run of 3 falls on a row above the top of a one-row bitmap. Like
    // the cut run, it is dropped without an error.
    const File f = RleFile(8, 2, 1, {5, 1, 0, 0, 3, 2, 0, 1});  // 5 pixels in a 2-wide row, then a row above the top
    ExpectPixels(DecodeBitmap(f.Bytes()), {{P1, P1}}, "overlong run");
}

TEST(DecodeBitmap, RleWithoutEndMarkerAfterTheLastRowIsAccepted) {
    // The only row is complete when the stream ends. Compare the malformed case "RLE stream
    // without end", where a second row is still missing.
    const File f = RleFile(8, 2, 1, {2, 3, 0, 0});
    ExpectPixels(DecodeBitmap(f.Bytes()), {{P3, P3}}, "no end marker");
}

TEST(DecodeBitmap, MalformedFilesSayWhatIsWrong) {
    auto good = [] {
        File f;
        f.width = 2;
        f.height = 2;
        f.bits = 8;
        f.palette = {P1, P2};
        f.colorsUsed = 2;
        f.pixels = PackRows(8, {{0, 1}, {1, 0}});
        return f;
    };
    // Each case changes just one thing in this file, so any refusal comes from that change.
    ASSERT_TRUE(DecodeBitmap(good().Bytes()).ok()) << "the base file must be valid";
    // Applies a change to a fresh copy of the base file and serialises it.
    auto with = [&](auto change) {
        File f = good();
        change(f);
        return f.Bytes();
    };
    auto cut = [&](size_t length) {
        std::vector<uint8_t> b = good().Bytes();
        b.resize(length);
        return b;
    };
    // Overwrites one byte of an already serialised file.
    auto patched = [&](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    // cut(30) stops 16 bytes into the 40-byte info header, and INT32_MIN as a height has no
    // positive int32 counterpart. Patching bytes 10 and 11 to 0x88 and 0x13 sets the pixel offset
    // to 5000, past the end. The masks-cut-off file ends at offset 54, right after the 40-byte
    // header, leaving no room for the masks. 16 pixel bytes give the zero-mask file two rows of
    // two 32-bit pixels.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // A fragment the error text must contain, not the whole message.
        const char* mention;
    } cases[] = {
        {"empty", {}, "too short"},
        {"only a file header", cut(14), "too short"},
        {"wrong signature", patched(good().Bytes(), 0, 'X'), "\"BM\""},
        {"unknown header size", with([](File& f) { f.headerSize = 64; }), "header size 64"},
        {"cut inside the info header", cut(30), "inside the 40-byte info header"},
        {"zero width", with([](File& f) { f.width = 0; }), "width 0"},
        {"negative width", with([](File& f) { f.width = -3; }), "width -3"},
        {"zero height", with([](File& f) { f.height = 0; }), "height is 0"},
        {"too wide", with([](File& f) { f.width = 20000; }), "too large"},
        {"too many pixels", with([](File& f) { f.width = 10000; f.height = -10000; }), "too large"},
        {"most negative height", with([](File& f) { f.height = INT32_MIN; }), "too large"},
        {"two planes", with([](File& f) { f.planes = 2; }), "plane count 2"},
        {"odd bit count", with([](File& f) { f.bits = 7; }), "bit count 7"},
        {"RLE8 with 24 bits", with([](File& f) { f.bits = 24; f.compression = 1; }), "compression 1"},
        {"RLE4 with 8 bits", with([](File& f) { f.compression = 2; }), "compression 2"},
        {"JPEG pixels", with([](File& f) { f.compression = 4; }), "JPEG"},
        {"PNG pixels", with([](File& f) { f.compression = 5; }), "PNG"},
        {"top-down RLE", with([](File& f) { f.compression = 1; f.height = -2; }), "top-down"},
        {"core header with 32 bits", with([](File& f) { f.headerSize = 12; f.bits = 32; f.palette = {}; }), "core header"},
        {"offset inside the headers", with([](File& f) { f.offset = 20; }), "inside the headers"},
        {"offset beyond the file", patched(patched(good().Bytes(), 10, 0x88), 11, 0x13), "beyond the end"},
        {"pixel rows cut short", cut(good().Bytes().size() - 1), "truncated"},
        {"palette missing", with([](File& f) { f.palette = {}; f.colorsUsed = 0; }), "palette is missing"},
        {"palette index out of range", with([](File& f) { f.pixels = PackRows(8, {{0, 1}, {5, 0}}); }), "palette index 5"},
        {"masks cut off", with([](File& f) { f.bits = 32; f.compression = 3; f.palette = {}; f.pixels = {}; f.masks = {}; f.offset = 54; }), "colour masks"},
        {"mask with a gap", with([](File& f) { f.bits = 16; f.compression = 3; f.palette = {}; f.masks = {0xF00F, 0x0F00, 0x00F0}; }), "not one run"},
        {"overlapping masks", with([](File& f) { f.bits = 32; f.compression = 3; f.palette = {}; f.masks = {0xFF00, 0xFF0, 0xF}; }), "overlap"},
        {"16-bit mask too wide", with([](File& f) { f.bits = 16; f.compression = 3; f.palette = {}; f.masks = {0x1F0000, 0x7E0, 0x1F}; }), "beyond the 16-bit"},
        {"all masks zero", with([](File& f) { f.bits = 32; f.compression = 3; f.palette = {}; f.masks = {0, 0, 0}; f.pixels.resize(16); }), "all zero"},
        {"RLE stream without end", RleFile(8, 2, 2, {2, 1, 0, 0}).Bytes(), "end-of-bitmap"},
        {"RLE absolute run cut", RleFile(8, 4, 1, {0, 4, 1, 1}).Bytes(), "absolute run"},
        {"RLE delta cut", RleFile(8, 4, 2, {0, 2, 1}).Bytes(), "delta"},
        {"RLE palette index out of range", RleFile(8, 4, 1, {2, 9, 0, 1}).Bytes(), "palette index 9"},
        {"RLE size larger than the file", with([](File& f) { f = RleFile(8, 1, 1, {1, 1, 0, 1}); f.sizeImage = 99; }), "truncated"},
    };
    // Of the RLE cases, {0, 4, 1, 1} announces four absolute indices but supplies two. {0, 2, 1}
    // is a delta missing its vertical byte, and {2, 1, 0, 0} ends after one of two rows without
    // the end-of-bitmap pair.
    for (const Case& c : cases) {
        const BitmapResult r = DecodeBitmap(c.bytes);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_NE(r.error().find(c.mention), std::string::npos) << c.name << ": got \"" << r.error() << "\"";
    }
}

TEST(EncodeBitmap24, DecodesToTheSamePicture) {
    // 24-bit rows of 3, 6, 9, 12 and 15 bytes need 1, 2, 3, 0 and 1 padding bytes.
    for (int w : {1, 2, 3, 4, 5}) {  // every row padding
        Bitmap b{w, 3, {}};
        // Values are kept to 24 bits because a 24-bit file cannot carry a top byte back.
        for (int i = 0; i < w * 3; ++i) b.Pixels.push_back(uint32_t(i * 0x0A0B0C + 0x010203) & 0xFFFFFF);
        const std::vector<uint8_t> file = EncodeBitmap24(b);
        const BitmapResult r = DecodeBitmap(file);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->Width, w);
        EXPECT_EQ(r->Height, 3);
        EXPECT_EQ(r->Pixels, b.Pixels) << "width " << w;
        // Bytes 2 to 5, little-endian, must equal the real length.
        EXPECT_EQ(file.size(), uint32_t(file[2] | file[3] << 8 | file[4] << 16 | file[5] << 24)) << "file size field";
    }
    // A 2 by 2 bitmap needs four pixels; with three, the encoder returns an empty vector.
    EXPECT_TRUE(EncodeBitmap24(Bitmap{2, 2, {1, 2, 3}}).empty()) << "pixels that do not fit the size";
}

// Thousands of damaged copies of valid files of every kind: each must decode to a consistent
// picture or be refused with a reason, and never touch memory it does not own.
TEST(DecodeBitmap, SurvivesMutatedAndTruncatedFiles) {
    std::vector<std::vector<uint8_t>> samples;
    // A width of 9 leaves partial bytes and padding at every depth. Rows go in without FileOrder,
    // since only successful decoding of the samples is checked.
    auto indexed = [](uint16_t bits, uint32_t header, uint32_t colours, bool topDown) {
        File f;
        f.headerSize = header;
        f.width = 9;
        f.height = topDown ? -4 : 4;
        f.bits = bits;
        for (uint32_t i = 0; i < colours; ++i) f.palette.push_back(i * 0x030507);
        std::vector<std::vector<uint32_t>> rows(4, std::vector<uint32_t>(9));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x) rows[y][x] = uint32_t(x + y) % colours;
        f.pixels = PackRows(bits, rows);
        return f.Bytes();
    };
    samples.push_back(indexed(1, 12, 2, false));
    samples.push_back(indexed(4, 40, 16, true));
    samples.push_back(indexed(8, 124, 256, false));
    samples.push_back(indexed(8, 40, 6, false));
    auto direct = [](uint16_t bits, uint32_t header, uint32_t compression, std::vector<uint32_t> masks) {
        File f;
        f.headerSize = header;
        f.width = 7;
        f.height = 3;
        f.bits = bits;
        f.compression = compression;
        f.masks = std::move(masks);
        std::vector<std::vector<uint32_t>> rows(3, std::vector<uint32_t>(7));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) rows[y][x] = uint32_t(x * 0x1234567 + y * 0x89ABCD);
        f.pixels = PackRows(bits, rows);
        return f.Bytes();
    };
    samples.push_back(direct(16, 40, 0, {}));
    samples.push_back(direct(16, 40, 3, {0xF800, 0x7E0, 0x1F}));
    samples.push_back(direct(24, 12, 0, {}));
    samples.push_back(direct(32, 56, 3, {0xFF0000, 0xFF00, 0xFF}));
    samples.push_back(direct(32, 40, 0, {}));
    samples.push_back(RleFile(8, 4, 3, {3, 1, 1, 2, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 0, 2, 3, 0, 1}).Bytes());
    samples.push_back(RleFile(4, 5, 2, {5, 0x12, 0, 0, 0, 5, 0x34, 0x12, 0x30, 0, 0, 1}).Bytes());
    // Every sample must decode before damage, so later refusals come from the mutations. The index
    // is found by pointer difference.
    for (const auto& s : samples) ASSERT_TRUE(DecodeBitmap(s).ok()) << "sample " << (&s - samples.data());

    // A fixed seed replays the same mutations on every run.
    std::mt19937 rng(20240601);
    // Returns 0 for n == 0, because rng() % 0 is undefined.
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    // Boundary values, plus valid header sizes that can push a damaged file into another header
    // layout.
    const uint32_t interesting[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 12, 40, 124, 16384};
    int decoded = 0, refused = 0;
    for (int round = 0; round < 400; ++round) {
        for (const auto& sample : samples) {
            std::vector<uint8_t> b = sample;
            // Between one and four edits per copy.
            const int edits = 1 + int(pick(4));
            // Stops once a truncation has emptied the buffer, since every edit indexes into it.
            for (int e = 0; e < edits && !b.empty(); ++e) {
                switch (pick(5)) {
                    case 0: b[pick(b.size())] ^= uint8_t(1u << pick(8)); break;
                    case 1: b[pick(b.size())] = uint8_t(rng()); break;
                    case 2: {  // a 32-bit field set to a boundary value
                        const size_t at = pick(b.size());
                        const uint32_t v = interesting[pick(std::size(interesting))];
                        // Writes the value little-endian at a random spot, dropping bytes that
                        // would pass the end.
                        for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = uint8_t(v >> (8 * i));
                        break;
                    }
                    // pick(size) is always below the size, so the file always shrinks.
                    case 3: b.resize(pick(b.size())); break;
                    // Inserts one byte, shifting every later field and pixel by one.
                    default: b.insert(b.begin() + long(pick(b.size())), uint8_t(rng())); break;
                }
            }
            const BitmapResult r = DecodeBitmap(b);
            if (r) {
                ++decoded;
                ASSERT_GT(r->Width, 0);
                ASSERT_GT(r->Height, 0);
                // The product is taken in size_t, so large dimensions cannot overflow int here.
                ASSERT_EQ(r->Pixels.size(), size_t(r->Width) * size_t(r->Height));
                // No decoded pixel may carry a top byte.
                for (uint32_t p : r->Pixels) ASSERT_LE(p, 0xFFFFFFu);
            } else {
                ++refused;
                ASSERT_FALSE(r.error().empty());
            }
        }
    }
    // Over 400 rounds of 11 samples, both outcomes must occur, or the mutation mix is missing one
    // path.
    EXPECT_GT(decoded, 0) << "mutations too destructive to exercise the pixel paths";
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace bw
