/*
 * Renders single-byte text with FreeType: each byte becomes a Unicode code point, is looked up in
 * one scalable face, scaled to a requested cell height and average character width, and rendered
 * as 8-bit coverage that is blended into a surface's pixels. FontEngine::Impl keeps the opened
 * faces, a cache of sized fonts keyed by height, width and weight, and for each size a table of
 * 256 glyphs filled on first use. GlyphOf relies on the face's FreeType size and transform, which
 * it sets again whenever a different size used the face last. ForEachPiece lays the glyphs along a
 * 26.6 pen and hands each surface-clipped bitmap to a callback, which either blends it at once
 * (DrawText) or copies it into a RecordedText for later replay. The shadow-text functions fit the
 * width to a per-character budget and draw a shadow one pixel right and down before the text;
 * ShadowTextLine also reuses the blended pixels while neither its inputs nor the pixels beneath
 * change.
 */
#include "draw/ShadowText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "draw/Surface.h"

namespace bw {
namespace {

// Bytes 0x80 to 0x9F of the Windows Western code page; the rest of the byte range is Latin-1.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80 through 0x9F go through the table; every other byte is its own code point, so 0x41
// gives U+0041 and 0xE9 gives U+00E9.
uint32_t CodePoint(uint8_t byte) { return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte; }

// Deleters so that unique_ptr calls FT_Done_Face or FT_Done_FreeType when the handle is destroyed.
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FaceHandle = std::unique_ptr<FT_FaceRec_, FaceCloser>;
struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using LibraryHandle = std::unique_ptr<FT_LibraryRec_, LibraryCloser>;

// One opened face with the metrics that sizing needs, read once in OpenFace; only activeSize
// changes afterwards.
struct Face {
    FaceHandle owner;
    FT_Face ft = nullptr;  // owner.get()
    std::string file;
    int32_t weight = 400;      // the face's own weight on the 100..900 scale
    int32_t unitsPerEm = 2048;
    int32_t cellAscent = 0;    // font units; the old platform sized fonts by these two
    int32_t cellDescent = 0;
    int32_t avgCharWidth = 0;  // font units
    double averageAdvance = 0;  // font units, over running text (see AverageAdvance)
    // SizeKey of the size GlyphOf last set on ft; SizeKey keeps its top four bits zero, so the
    // all-ones start value matches no size.
    uint64_t activeSize = ~uint64_t(0);
};

// How often each lower-case letter and the space occur in running text, per thousand characters
// (the classic weights for a font's average character width).
constexpr std::array<std::pair<char, int>, 27> kTextWeights = {{
    {'a', 64}, {'b', 14}, {'c', 27}, {'d', 35}, {'e', 100}, {'f', 20}, {'g', 14}, {'h', 42}, {'i', 63},
    {'j', 3}, {'k', 6}, {'l', 35}, {'m', 20}, {'n', 56}, {'o', 56}, {'p', 17}, {'q', 4}, {'r', 49},
    {'s', 56}, {'t', 71}, {'u', 31}, {'v', 10}, {'w', 18}, {'x', 3}, {'y', 18}, {'z', 2}, {' ', 166},
}};

// The weighted average advance of running text in font units; 0 when a letter is missing.
double AverageAdvance(FT_Face ft) {
    // The 27 weights add up to 1000, so the result is the advance per character of typical text; a
    // letter with no glyph or no positive unscaled advance gives 0, and Size then uses
    // avgCharWidth instead.
    double sum = 0;
    int weights = 0;
    for (auto [c, w] : kTextWeights) {
        const FT_UInt index = FT_Get_Char_Index(ft, FT_ULong(c));
        FT_Fixed advance = 0;
        if (!index || FT_Get_Advance(ft, index, FT_LOAD_NO_SCALE, &advance) != 0 || advance <= 0) return 0;
        sum += double(advance) * w;
        weights += w;
    }
    return sum / weights;
}

// The face to render with, and whether its outlines are thickened to reach a heavier weight.
struct FaceChoice {
    Face* face = nullptr;
    bool embolden = false;
};

// Empty coverage means nothing to draw: a failed load or render, or ink wholly outside the cell.
// The advance stays 0 when loading fails or the glyph is not an outline.
struct Glyph {
    int32_t left = 0, top = 0;  // bitmap position relative to the top-left of the cell at the pen
    int32_t width = 0, rows = 0;
    int32_t advance = 0;  // 26.6 pixels: rounding every glyph's advance would add up along a line
    std::vector<uint8_t> coverage;  // rows x width, 0 = untouched, 255 = full colour
};

// One height, width and weight of the face, with cell metrics in whole pixels and one glyph per
// byte value; loaded marks the bytes already tried.
struct SizedFont {
    FaceChoice choice;
    uint64_t key = 0;
    FT_F26Dot6 ppem = 0;   // 26.6 pixels per em
    FT_Fixed xStretch = 0x10000;  // 16.16 horizontal scale of the outlines, for the asked width
    int32_t ascent = 0, cellHeight = 0;
    std::bitset<256> loaded;
    std::array<Glyph, 256> glyphs;
};

// Packs the low 20 bits of height at bit 40, the low 20 bits of width at bit 16 and the low 16
// bits of weight, so the fields never overlap; a negative height such as -16 keeps its
// two's-complement bits and differs from 16.
uint64_t SizeKey(int32_t height, int32_t width, int32_t weight) {
    return (uint64_t(uint32_t(height) & 0xFFFFF) << 40) | (uint64_t(uint32_t(width) & 0xFFFFF) << 16) |
           uint64_t(uint32_t(weight) & 0xFFFF);
}

// Rounded division by 255 of two 16-bit lanes at once (bits 0..15 and 16..31).
inline uint32_t Div255Lanes(uint32_t v) {
    // Per lane this is (v + 128 + ((v + 128) >> 8)) >> 8, which rounds v / 255 for v up to 255 *
    // 255: 65025 becomes 65153, plus 254 gives 65407, shifted gives 255. No lane carries into the
    // next, since 65407 is below 65536.
    v += 0x00800080u;
    return ((v + ((v >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Mixes each channel as (dst * (255 - a) + src * a) / 255, red and blue together in the two lanes
// and green alone; each sum is at most 255 * 255, so it fits its lane. The top byte of the result
// is always zero.
inline uint32_t Blend(uint32_t dst, uint32_t src, uint32_t a) {
    const uint32_t inv = 255 - a;
    const uint32_t rb = Div255Lanes((dst & 0x00FF00FFu) * inv + (src & 0x00FF00FFu) * a);
    const uint32_t g = Div255Lanes(((dst >> 8) & 0xFFu) * inv + ((src >> 8) & 0xFFu) * a);
    return rb | (g << 8);
}

// Once this many sizes are kept, Size drops all of them before adding the next.
constexpr size_t kMaxCachedSizes = 64;

}  // namespace

// Owns the FreeType state for one font file: the faces opened from it, the sized fonts made from
// the main face, and the size used last, so repeated draws at one size skip the map lookup.
struct FontEngine::Impl {
    // Declared first so that it goes last: the faces and sizes below belong to it.
    LibraryHandle library;
    std::string fontFile;
    ErrorText error;
    Face* mainFace = nullptr;  // the font file's first face
    std::map<std::string, std::unique_ptr<Face>> faces;  // by file and face index
    std::unordered_map<uint64_t, std::unique_ptr<SizedFont>> sizes;
    SizedFont* lastSize = nullptr;

    // Returns the face already opened for this file and index, or opens it. A face that fails to
    // open, is not scalable, has no Unicode charmap or has a zero em size gives null, is closed by
    // owner and is not stored, so a later call tries again.
    Face* OpenFace(const std::string& file, int index) {
        const std::string name = file + "#" + std::to_string(index);
        if (auto it = faces.find(name); it != faces.end()) return it->second.get();
        FT_Face ft = nullptr;
        if (FT_New_Face(library.get(), file.c_str(), index, &ft) != 0) return nullptr;
        FaceHandle owner(ft);
        if (!FT_IS_SCALABLE(ft) || FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0 || ft->units_per_EM == 0)
            return nullptr;
        auto face = std::make_unique<Face>();
        face->owner = std::move(owner);
        face->ft = ft;
        face->file = file;
        face->unitsPerEm = ft->units_per_EM;
        face->weight = (ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
        face->cellAscent = ft->ascender;
        face->cellDescent = -ft->descender;
        // The OS/2 table overrides the defaults: its Win ascent and descent set the cell when
        // their sum is positive, its weight class when within 1..1000, and it supplies the average
        // width; FreeType marks a missing table with version 0xFFFF.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF) {
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                face->cellAscent = os2->usWinAscent;
                face->cellDescent = os2->usWinDescent;
            }
            if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) face->weight = os2->usWeightClass;
            face->avgCharWidth = os2->xAvgCharWidth;
        }
        // With no usable cell metrics the em is split 4 to 1 around the baseline, e.g. 1638 and
        // 409 units for a 2048-unit em.
        if (face->cellAscent + face->cellDescent <= 0) {
            face->cellAscent = face->unitsPerEm * 4 / 5;
            face->cellDescent = face->unitsPerEm / 5;
        }
        face->averageAdvance = AverageAdvance(ft);
        // With no average width, half an em is used, or the unscaled advance of 'x' when that
        // glyph loads, at least 1.
        if (face->avgCharWidth <= 0) {
            face->avgCharWidth = face->unitsPerEm / 2;
            if (FT_UInt x = FT_Get_Char_Index(ft, 'x'); x && FT_Load_Glyph(ft, x, FT_LOAD_NO_SCALE) == 0)
                face->avgCharWidth = std::max<FT_Pos>(1, ft->glyph->advance.x);
        }
        Face* raw = face.get();
        faces.emplace(name, std::move(face));
        return raw;
    }

    // Always the main face; a 400 face asked for 800 is emboldened, while a 700 face asked for
    // 800, only 100 apart, is not.
    FaceChoice ChooseFace(int32_t weight) const {
        FaceChoice choice;
        choice.face = mainFace;
        // A regular face asked to be bold is thickened, as the old platform did.
        if (mainFace) choice.embolden = weight >= 600 && weight - mainFace->weight >= 200;
        return choice;
    }

    // Zero or negative weights mean the regular 400; weights above 1000 are capped.
    static int32_t NormalWeight(int32_t weight) { return weight <= 0 ? 400 : std::min(weight, 1000); }

    // A positive height is the cell height in pixels, a negative one the em size in pixels; sizes
    // out of range give null.
    SizedFont* Size(int32_t height, int32_t width, int32_t weight) {
        weight = NormalWeight(weight);
        if (height == 0) height = 16;
        if (height < -kMaxFontSize || height > kMaxFontSize || width < -kMaxFontSize || width > kMaxFontSize)
            return nullptr;
        const uint64_t key = SizeKey(height, width, weight);
        if (lastSize && lastSize->key == key) return lastSize;
        if (auto it = sizes.find(key); it != sizes.end()) return lastSize = it->second.get();

        const FaceChoice choice = ChooseFace(weight);
        if (!choice.face) return nullptr;
        const Face& face = *choice.face;
        auto sized = std::make_unique<SizedFont>();
        sized->choice = choice;
        sized->key = key;
        const double cellUnits = double(face.cellAscent + face.cellDescent);
        double yScale;  // pixels per font unit
        // E.g. a cell of 1900 + 500 units, em 2048, height 24: yScale 0.01, ascent 19, cellHeight
        // 24, ppem 1311 (about 20.5 px). Height -24 instead: yScale 24/2048, ascent 22, descent 6,
        // cellHeight 28, ppem 1536.
        if (height > 0) {
            yScale = height / cellUnits;
            sized->cellHeight = height;
            sized->ascent = int32_t(RoundHalfEven(face.cellAscent * yScale));
        } else {
            yScale = double(-height) / face.unitsPerEm;
            sized->ascent = int32_t(RoundHalfEven(face.cellAscent * yScale));
            sized->cellHeight = sized->ascent + int32_t(RoundHalfEven(face.cellDescent * yScale));
        }
        sized->ppem = std::max<FT_F26Dot6>(1, FT_F26Dot6(RoundHalfEven(yScale * face.unitsPerEm * 64)));
        if (width != 0) {
            // The outlines are stretched or narrowed so that running text advances by the asked
            // width per character on average; the callers lay their texts out by that width.
            const double average = face.averageAdvance > 0 ? face.averageAdvance : double(face.avgCharWidth);
            // natural is the average advance in pixels at ppem: an average of 1000 units at ppem
            // 1311 and em 2048 is about 10 px, so width 8 gives a scale just under 0.8, about
            // 52420 in 16.16. A negative width acts as its magnitude.
            const double natural = average * double(sized->ppem) / 64.0 / face.unitsPerEm;
            sized->xStretch = std::max<FT_Fixed>(1, FT_Fixed(RoundHalfEven(std::abs(width) / natural * 65536.0)));
        }

        // Clearing frees every SizedFont, the one lastSize pointed to included; lastSize is set to
        // the new one right after.
        if (sizes.size() >= kMaxCachedSizes) sizes.clear();
        lastSize = sized.get();
        sizes.emplace(key, std::move(sized));
        return lastSize;
    }

    // The byte is marked loaded before any FreeType call, so a glyph that fails keeps whatever it
    // had by then and is not tried again.
    const Glyph& GlyphOf(SizedFont& size, uint8_t byte) {
        Glyph& glyph = size.glyphs[byte];
        if (size.loaded[byte]) return glyph;
        size.loaded[byte] = true;
        Face& face = *size.choice.face;
        // All sizes share the face, so the char size and the horizontal stretch are set again only
        // when another size used this face last.
        if (face.activeSize != size.key) {
            if (FT_Set_Char_Size(face.ft, size.ppem, size.ppem, 72, 72) != 0) return glyph;
            FT_Matrix stretch{size.xStretch, 0, 0, 0x10000};
            FT_Set_Transform(face.ft, &stretch, nullptr);
            face.activeSize = size.key;
        }
        const FT_UInt index = FT_Get_Char_Index(face.ft, CodePoint(byte));
        if (FT_Load_Glyph(face.ft, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return glyph;
        FT_GlyphSlot slot = face.ft->glyph;
        // The unhinted advance (16.16), stretched as the outline is, kept in 26.6.
        FT_Pos advance = FT_Pos(RoundHalfEven(double(slot->linearHoriAdvance) * double(size.xStretch) / 65536.0 / 1024.0));
        // The advance is stored only after this test, so a glyph that is not an outline keeps
        // advance 0.
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return glyph;
        if (size.choice.embolden) {
            // The strength is a 24th of the stretched em in 26.6, at least one pixel: ppem 1536 at
            // stretch 1 gives 64, and the advance widens by the same amount.
            const FT_Pos strength = std::max<FT_Pos>(64, FT_Pos(int64_t(size.ppem) * size.xStretch / 0x10000 / 24));
            FT_Outline_EmboldenXY(&slot->outline, strength, 0);
            advance += strength;
        }
        glyph.advance = int32_t(advance);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return glyph;
        // Ink outside the cell is cut off, as the old platform cut glyphs at the font's
        // ascent and descent; a text then never reaches outside its line.
        const int32_t top = size.ascent - slot->bitmap_top;
        // top counts rows from the top of the cell: ascent 19 and bitmap_top 21 give top -2, so
        // the first two rows are dropped and glyph.top becomes 0.
        const int32_t firstRow = std::max(0, -top);
        // Rows at or below cellHeight are dropped too; a glyph with no row inside the cell keeps
        // empty coverage.
        const int32_t endRow = std::min(int32_t(bitmap.rows), size.cellHeight - top);
        if (firstRow >= endRow) return glyph;
        glyph.left = slot->bitmap_left;
        glyph.top = top + firstRow;
        glyph.width = int32_t(bitmap.width);
        glyph.rows = endRow - firstRow;
        glyph.coverage.resize(size_t(glyph.width) * glyph.rows);
        // Copied into a tight buffer with rows width bytes apart, whatever pitch FreeType used.
        for (int32_t r = 0; r < glyph.rows; ++r) {
            const uint8_t* src = bitmap.buffer + ptrdiff_t(r + firstRow) * bitmap.pitch;
            std::copy(src, src + glyph.width, glyph.coverage.begin() + ptrdiff_t(r) * glyph.width);
        }
        return glyph;
    }
};

// Each failure leaves HasFont false and an ErrorText naming the cause; once started, the library
// is kept even when the file is missing or unreadable.
FontEngine::FontEngine(const std::string& fontFile) : impl_(std::make_unique<Impl>()) {
    impl_->fontFile = fontFile;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        impl_->error = ErrorText::Tr("cannot start the font renderer (FreeType)", {});
        return;
    }
    impl_->library.reset(library);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fontFile, ec)) {
        impl_->error = ErrorText::Tr("the font file {} is missing", {fontFile});
        return;
    }
    // Only face index 0 of the file is ever opened.
    impl_->mainFace = impl_->OpenFace(fontFile, 0);
    if (!impl_->mainFace) impl_->error = ErrorText::Tr("the font file {} cannot be read as a scalable font", {fontFile});
}

FontEngine::~FontEngine() = default;

const std::string& FontEngine::FontFile() const { return impl_->fontFile; }

bool FontEngine::HasFont() const { return impl_->mainFace != nullptr; }

const ErrorText& FontEngine::Error() const { return impl_->error; }

// Calls piece(area, coverage, stride) for each glyph with ink on the surface: area is clipped to
// 0..surfaceW and 0..surfaceH, and coverage points at the area's top-left inside the glyph's
// bitmap. Nothing happens when Size rejects the font.
template <typename PieceFn>
void FontEngine::ForEachPiece(int64_t surfaceW, int64_t surfaceH, int32_t x, int32_t y, int32_t height,
                              int32_t width, int32_t weight, std::string_view text, PieceFn&& piece) {
    SizedFont* size = impl_->Size(height, width, weight);
    if (!size) return;
    int64_t pen = int64_t(x) * 64;  // 26.6; each glyph starts at the whole pixel nearest the pen
    for (char c : text) {
        const Glyph& glyph = impl_->GlyphOf(*size, uint8_t(c));
        // The pen is rounded to the nearest pixel before the glyph's offset is added: pen 330
        // (5.16 px) gives pixel 5, pen 352 (5.5 px) gives 6.
        const int64_t gx = ((pen + 32) >> 6) + glyph.left, gy = int64_t(y) + glyph.top;
        // The pen moves even for glyphs skipped below, so blanks and clipped glyphs still take
        // their room.
        pen += glyph.advance;
        if (glyph.coverage.empty()) continue;
        const int64_t x0 = std::max<int64_t>(gx, 0), x1 = std::min<int64_t>(gx + glyph.width, surfaceW);
        const int64_t y0 = std::max<int64_t>(gy, 0), y1 = std::min<int64_t>(gy + glyph.rows, surfaceH);
        if (x0 >= x1 || y0 >= y1) continue;
        piece(Rect{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)},
              glyph.coverage.data() + (y0 - gy) * glyph.width + (x0 - gx), glyph.width);
    }
}

namespace {

// Blends one glyph's coverage (rows of stride bytes from its top-left) into area of the surface.
void BlendPiece(Surface& surface, const Rect& area, const uint8_t* coverage, int32_t stride, uint32_t pixel) {
    // The row step is the surface width, so the buffer from PixelsToWrite is used as rows of
    // exactly Width() pixels; zero coverage leaves a pixel alone and full coverage writes the
    // colour without blending.
    uint32_t* const pixels = surface.PixelsToWrite(area);
    const int64_t surfaceW = surface.Width();
    for (int32_t py = area.Top; py < area.Bottom; ++py, coverage += stride) {
        const uint8_t* cov = coverage;
        uint32_t* row = pixels + py * surfaceW;
        for (int32_t px = area.Left; px < area.Right; ++px, ++cov) {
            const uint32_t a = *cov;
            if (a == 0) continue;
            row[px] = a == 255 ? pixel : Blend(row[px], pixel, a);
        }
    }
}

}  // namespace

void FontEngine::DrawText(Surface& surface, int32_t x, int32_t y, int32_t height, int32_t width, int32_t weight,
                          std::string_view text, Rgb colour) {
    // Empty text or a lost surface draws nothing.
    if (text.empty() || surface.IsLost()) return;
    const uint32_t pixel = colour.Pixel();
    ForEachPiece(surface.Width(), surface.Height(), x, y, height, width, weight, text,
                 [&](const Rect& area, const uint8_t* coverage, int32_t stride) {
                     BlendPiece(surface, area, coverage, stride, pixel);
                 });
}

void FontEngine::RecordText(int32_t surfaceW, int32_t surfaceH, int32_t x, int32_t y, int32_t height, int32_t width,
                            int32_t weight, std::string_view text, Rgb colour, RecordedText& out) {
    // Records the pieces DrawText would blend on a surface of surfaceW x surfaceH: each clipped
    // coverage block is copied tight (stride equal to the area's width) and appended to out with
    // its start offset; pieces already in out are kept.
    const uint32_t pixel = colour.Pixel();
    ForEachPiece(surfaceW, surfaceH, x, y, height, width, weight, text,
                 [&](const Rect& area, const uint8_t* coverage, int32_t stride) {
                     const size_t at = out.coverage.size();
                     for (int32_t r = 0; r < area.Height(); ++r, coverage += stride)
                         out.coverage.insert(out.coverage.end(), coverage, coverage + area.Width());
                     out.pieces.push_back({area, pixel, at});
                 });
}

void RecordedText::Draw(Surface& surface) const {
    // Replays the pieces in recording order, so later pieces blend over earlier ones just as when
    // drawn directly.
    for (const Piece& p : pieces) BlendPiece(surface, p.area, coverage.data() + p.coverageAt, p.area.Width(), p.pixel);
}

Extent FontEngine::TextExtent(int32_t height, int32_t width, int32_t weight, std::string_view text) {
    // The width is the sum of the 26.6 advances rounded to whole pixels and capped at the int32
    // maximum, so empty text is 0 wide; the height is the cell height, and a rejected size gives
    // an empty Extent.
    SizedFont* size = impl_->Size(height, width, weight);
    if (!size) return {};
    int64_t cx = 0;
    for (char c : text) cx += impl_->GlyphOf(*size, uint8_t(c)).advance;
    return {int32_t(std::min<int64_t>((cx + 32) >> 6, std::numeric_limits<int32_t>::max())), size->cellHeight};
}

namespace {
// Every shadow-text routine below asks for this weight, so a main face of weight 600 or less is
// emboldened (see ChooseFace).
constexpr int32_t kExtraBold = 800;

}  // namespace

// Lowers the width one step at a time until the text fits within fontWidth pixels per character,
// stopping at 1: 10 characters at width 8 have a budget of 80 px, and a text measuring 84 at width
// 8 is measured again at 7. Zero or negative widths and empty text come back unchanged.
int32_t FittedWidth(FontEngine& fonts, int32_t fontHeight, int32_t fontWidth, std::string_view text) {
    if (fontWidth <= 0 || text.empty()) return fontWidth;
    const int64_t budget = int64_t(fontWidth) * int64_t(text.size());
    int32_t width = fontWidth;
    while (width > 1 && fonts.TextExtent(fontHeight, width, kExtraBold, text).cx > budget) --width;
    return width;
}

Extent ShadowTextExtent(FontEngine& fonts, int32_t fontHeight, int32_t fontWidth, std::string_view text) {
    return fonts.TextExtent(fontHeight, FittedWidth(fonts, fontHeight, fontWidth, text), kExtraBold, text);
}

void DrawShadowText(FontEngine& fonts, int32_t x, int32_t y, int32_t fontHeight, int32_t fontWidth,
                    std::string_view text, Surface& surface, Rgb colour) {
    if (text.empty() || surface.IsLost()) return;
    fontWidth = FittedWidth(fonts, fontHeight, fontWidth, text);
    // A text at the very end of the coordinate range has its shadow off the surface anyway.
    const auto next = [](int32_t v) { return v == std::numeric_limits<int32_t>::max() ? v : v + 1; };
    // The shadow goes first, one pixel right and down, so the text is blended over it.
    fonts.DrawText(surface, next(x), next(y), fontHeight, fontWidth, kExtraBold, text, kTextShadowColour);
    fonts.DrawText(surface, x, y, fontHeight, fontWidth, kExtraBold, text, colour);
}

// Gives the same pixels as DrawShadowText, but keeps the recorded glyphs and the last result: it
// records again only when position, size, colour, surface size, text or font engine change, and
// blends again only when the pixels under the box differ from those it saw last.
void ShadowTextLine::Draw(FontEngine& fonts, int32_t x, int32_t y, int32_t fontHeight, int32_t fontWidth,
                          std::string_view text, Surface& surface, Rgb colour) {
    if (text.empty() || surface.IsLost()) return;
    const Key key{x, y, fontHeight, fontWidth, colour.Pixel(), surface.Width(), surface.Height()};
    if (!(key == key_) || text != text_ || &fonts != fonts_) {
        key_ = key;
        text_.assign(text);
        fonts_ = &fonts;
        recorded_.pieces.clear();
        recorded_.coverage.clear();
        // Exactly what DrawShadowText would blend, in its order: the shadow, then the text.
        const int32_t fitted = FittedWidth(fonts, fontHeight, fontWidth, text);
        const auto next = [](int32_t v) { return v == std::numeric_limits<int32_t>::max() ? v : v + 1; };
        fonts.RecordText(key.surfaceW, key.surfaceH, next(x), next(y), fontHeight, fitted, kExtraBold, text,
                         kTextShadowColour, recorded_);
        fonts.RecordText(key.surfaceW, key.surfaceH, x, y, fontHeight, fitted, kExtraBold, text, colour, recorded_);
        // box_ is the union of every piece's area, shadow and text alike; with no pieces it stays
        // empty and nothing is drawn.
        box_ = recorded_.pieces.empty() ? Rect{} : recorded_.pieces.front().area;
        for (const RecordedText::Piece& p : recorded_.pieces)
            box_ = {std::min(box_.Left, p.area.Left), std::min(box_.Top, p.area.Top),
                    std::max(box_.Right, p.area.Right), std::max(box_.Bottom, p.area.Bottom)};
        // Snapshots taken for an earlier text or key no longer apply.
        under_.clear();
        over_.clear();
    }
    if (box_.Empty()) return;
    // The blend reads nothing outside the box, so the same pixels under it give the same result.
    const size_t w = size_t(box_.Width()), stride = size_t(surface.Width());
    // Read through the const view: the other one would make the surface forget what was written.
    const uint32_t* const pixels = std::as_const(surface).Pixels() + size_t(box_.Top) * stride + size_t(box_.Left);
    // An empty under_, as on the first draw after recording, always leads to a fresh blend.
    bool same = !under_.empty();
    for (int32_t r = 0; same && r < box_.Height(); ++r)
        same = std::memcmp(pixels + size_t(r) * stride, under_.data() + size_t(r) * w, w * 4) == 0;
    // PixelsToWrite is called on both paths, since copying the saved result writes the box just as
    // blending does.
    uint32_t* const out = surface.PixelsToWrite(box_) + size_t(box_.Top) * stride + size_t(box_.Left);
    if (same) {
        // The same pixels under the box blend to the same result, so the saved result is copied
        // back.
        for (int32_t r = 0; r < box_.Height(); ++r)
            std::memcpy(out + size_t(r) * stride, over_.data() + size_t(r) * w, w * 4);
        return;
    }
    under_.resize(w * size_t(box_.Height()));
    over_.resize(under_.size());
    // The untouched pixels are saved, the pieces blended, then the result saved; the next call
    // compares against the first copy and reuses the second.
    for (int32_t r = 0; r < box_.Height(); ++r) std::memcpy(under_.data() + size_t(r) * w, out + size_t(r) * stride, w * 4);
    recorded_.Draw(surface);
    for (int32_t r = 0; r < box_.Height(); ++r) std::memcpy(over_.data() + size_t(r) * w, out + size_t(r) * stride, w * 4);
}

}  // namespace bw
