#pragma once
// The drawing operations of a graphics device context, on one of our surfaces: solid pens,
// solid and hollow brushes, rectangles, rounded rectangles, lines, pixels, text, and stretching a
// decoded bitmap. Pixel rules follow the old GDI: right and bottom edges are exclusive.
#include <cstdint>
#include <string_view>

#include "draw/Types.h"

namespace bw {

class Surface;
class FontEngine;
struct Bitmap;

struct TSize {
    int32_t cx = 0, cy = 0;
};

class DeviceContext {
public:
    // fonts may be null when no text is drawn through this context.
    explicit DeviceContext(Surface& surface, FontEngine* fonts = nullptr);

    void SelectSolidPen(COLORREF colour, int32_t width = 1);
    void SelectNullPen();
    void SelectSolidBrush(COLORREF colour);
    void SelectHollowBrush();

    void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseW, int32_t ellipseH);
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Polygon(const TPoint* points, int32_t count);
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);  // the end point itself is not drawn
    COLORREF GetPixel(int32_t x, int32_t y) const;  // CLR_INVALID outside
    COLORREF SetPixel(int32_t x, int32_t y, COLORREF colour);

    // Text: a font by height and average character width, weight 800 unless told otherwise.
    void SelectFont(int32_t height, int32_t width, int32_t weight = 800);
    void SetTextColor(COLORREF colour) { textColour_ = colour; }
    // Transparent background only: the pixels between the glyphs are left as they were.
    void TextOut(int32_t x, int32_t y, std::string_view text);
    TSize GetTextExtent(std::string_view text) const;

    // Copies (sx, sy, sw, sh) of the bitmap onto (dx, dy, dw, dh), stretched by dropping or
    // repeating pixels (the old default stretch mode).
    bool StretchBlt(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Bitmap& src, int32_t sx, int32_t sy,
                    int32_t sw, int32_t sh);

    Surface& Target() { return surface_; }

private:
    Surface& surface_;
    FontEngine* fonts_;
    COLORREF penColour_ = 0;
    int32_t penWidth_ = 1;
    bool nullPen_ = false;
    COLORREF brushColour_ = 0xFFFFFF;
    bool hollowBrush_ = false;
    TPoint position_{};
    int32_t fontHeight_ = 16, fontWidth_ = 0, fontWeight_ = 800;
    COLORREF textColour_ = 0;
};

}  // namespace bw
