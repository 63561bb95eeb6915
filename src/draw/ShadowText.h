#pragma once
// Text: one font file of ours, loaded by path and drawn with FreeType, anti-aliased, onto a surface.
// Faces, sizes and glyphs are cached; text is drawn many times a frame.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "draw/DeviceContext.h"  // Extent
#include "draw/Types.h"
#include "platform/ErrorText.h"

namespace bw {

class Surface;

// A text as the font engine would blend it onto a surface of a given size: each glyph's clipped
// area, colour and coverage, in drawing order. Drawing it again gives the same pixels as drawing
// the text, without asking the font engine anything.
struct RecordedText {
    struct Piece {
        Rect area;
        uint32_t pixel = 0;
        size_t coverageAt = 0;  // area.Width() x area.Height() bytes from here in coverage
    };
    std::vector<Piece> pieces;
    std::vector<uint8_t> coverage;
    void Draw(Surface& surface) const;
};

// Built once from the font file by whoever makes a world (Program, a replay check, a test) and lent
// to every context that draws text; its caches are why there is one. Not for several threads.
class FontEngine {
public:
    // fontFile: a scalable TrueType or OpenType file. Nothing on the machine is asked for a
    // substitute, so the text looks the same everywhere; a regular face asked for bold text is
    // thickened.
    explicit FontEngine(const std::string& fontFile);
    ~FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    // height: the font's cell height in pixels (ascent + descent; a negative value is the em
    // height instead); width: its average character width (0 = natural). The text's top-left is
    // the top-left of its cell. Bytes are Windows-1252 characters. Pixels between the glyphs are
    // left alone; a lost surface, or a size beyond kMaxFontSize, draws nothing.
    void DrawText(Surface& surface, int32_t x, int32_t y, int32_t height, int32_t width, int32_t weight,
                  std::string_view text, Rgb colour);
    // Appends to out what DrawText would blend onto a surface of surfaceW x surfaceH.
    void RecordText(int32_t surfaceW, int32_t surfaceH, int32_t x, int32_t y, int32_t height, int32_t width,
                    int32_t weight, std::string_view text, Rgb colour, RecordedText& out);
    // Sum of the advance widths and the cell height, from the same metrics DrawText uses.
    Extent TextExtent(int32_t height, int32_t width, int32_t weight, std::string_view text);
    const std::string& FontFile() const;
    // False when the file could not be used: then every text is left out and Error says why.
    bool HasFont() const;
    // Names the file and what is wrong with it; empty when the font is usable.
    const ErrorText& Error() const;

    static constexpr int32_t kMaxFontSize = 2048;

private:
    // Calls piece(area, coverage, stride) for each glyph of the text that lands on the surface.
    template <typename PieceFn>
    void ForEachPiece(int64_t surfaceW, int64_t surfaceH, int32_t x, int32_t y, int32_t height, int32_t width,
                      int32_t weight, std::string_view text, PieceFn&& piece);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

constexpr Rgb kTextShadowColour = Rgb::Hex(0x346DAF);

// The callers lay a text out as its length times the character width. The face is fitted to
// that width on average; a text of wider letters than the average is drawn at a narrower width,
// the widest that keeps it within length times fontWidth. This is that width.
int32_t FittedWidth(FontEngine& fonts, int32_t fontHeight, int32_t fontWidth, std::string_view text);

// Draws text with a one-pixel shadow in a fixed blue, right and below, on a transparent background,
// at the fitted width.
void DrawShadowText(FontEngine& fonts, int32_t x, int32_t y, int32_t fontHeight, int32_t fontWidth,
                    std::string_view text, Surface& surface, Rgb colour);
// The advance width and cell height DrawShadowText gives the text, without its shadow.
Extent ShadowTextExtent(FontEngine& fonts, int32_t fontHeight, int32_t fontWidth, std::string_view text);

// A shadowed text drawn every frame at one place, as the HUD's level, score and shells are: laid
// out through the font engine only when the text or where it goes changes, and blended from what
// was recorded then; when the pixels under it are also as they were last time, the finished pixels
// of last time are copied instead. Same pixels as DrawShadowText. Owned by whoever draws the line.
class ShadowTextLine {
public:
    void Draw(FontEngine& fonts, int32_t x, int32_t y, int32_t fontHeight, int32_t fontWidth, std::string_view text,
              Surface& surface, Rgb colour);

private:
    struct Key {
        int32_t x = 0, y = 0, fontHeight = 0, fontWidth = 0;
        uint32_t pixel = 0;
        int32_t surfaceW = -1, surfaceH = -1;
        bool operator==(const Key&) const = default;
    };
    Key key_;
    std::string text_;
    const FontEngine* fonts_ = nullptr;
    RecordedText recorded_;
    Rect box_;                          // every piece lies inside it
    std::vector<uint32_t> under_, over_;  // the box before and after the last drawing; empty: none
};

}  // namespace bw
