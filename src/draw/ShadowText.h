#pragma once
// Text: one font file of ours, loaded by path and drawn with FreeType, anti-aliased, onto a surface.
// Faces, sizes and glyphs are cached; text is drawn many times a frame.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "draw/DeviceContext.h"  // Extent
#include "draw/Types.h"

namespace bw {

class Surface;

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
    // Sum of the advance widths and the cell height, from the same metrics DrawText uses.
    Extent TextExtent(int32_t height, int32_t width, int32_t weight, std::string_view text);
    const std::string& FontFile() const;
    // False when the file could not be used: then every text is left out and Error says why.
    bool HasFont() const;
    // Names the file and what is wrong with it; empty when the font is usable.
    const std::string& Error() const;

    static constexpr int32_t kMaxFontSize = 2048;

private:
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

}  // namespace bw
