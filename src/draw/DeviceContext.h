#pragma once
// The drawing operations of a graphics device context, on one of our surfaces: solid pens,
// solid and hollow brushes, rectangles, rounded rectangles, lines, pixels, text, and stretching a
// decoded bitmap. Pixel rules follow the old GDI: right and bottom edges are exclusive.
//
// Getting a context: DeviceContext::Get(surface) gives none while the surface is lost, as GetDC
// fails on a lost display surface; callers that must know skip their drawing then. A context
// kept while its surface gets lost stays harmless: Valid() turns false and every drawing call
// does nothing (GetPixel gives no colour, SetPixel and StretchBlt false). Every write is clipped to
// the surface.
//
// Shapes (Rectangle, RoundRect, Ellipse) given (left, top, right, bottom):
// - the outline of a one-pixel pen runs over the outermost pixels of left..right-1, top..bottom-1;
//   the brush fills what lies inside it; a hollow brush leaves the inside as it was;
// - a wider pen is centred on that outline (width 3 reaches one pixel out and one in; for even
//   widths the extra pixel goes up and left) with round ends and joins;
// - with the null pen only the brush is drawn, one pixel smaller: left..right-2, top..bottom-2;
// - RoundRect's corners are quarters of an ellipse whose bounding box is ellipseW by ellipseH
//   pixels, drawn as Ellipse draws that box; 1 by 1 gives square corners, 5 by 5 cuts exactly
//   the corner pixel. The ellipse is limited to the rectangle's size.
// - Ellipse(l, t, r, b) is RoundRect with the whole box as its corner ellipse. A pixel at offset
//   (dx, dy) from the centre (half-pixel offsets for even sizes) lies inside an ellipse of radii
//   a = (width-1)/2, b = (height-1)/2 when dx²/(a²+a) + dy²/(b²+b) < 1, the midpoint circle rule.
//   Outline pixels are the inside ones at the ends of each row, joined to the next row
//   diagonally, so 5 by 5 is a ring of 12 pixels without its four corners.
// Polygon fills with the even-odd rule of Region::FromPolygon and outlines every edge with the pen.
#include <cstdint>
#include <optional>
#include <string_view>

#include "draw/Types.h"

namespace bw {

class Surface;
class FontEngine;
struct Bitmap;

// A text's extent in pixels: advance width and cell height.
struct Extent {
    int32_t cx = 0, cy = 0;
    bool operator==(const Extent&) const = default;
};

// Made for one piece of drawing and dropped after it: it refers to its surface and font engine,
// which must outlive it, and keeps the selected pen, brush, font and position only for itself.
class DeviceContext {
public:
    // The surface's context, or none while the surface is lost.
    static std::optional<DeviceContext> Get(Surface& surface, FontEngine* fonts = nullptr);
    // fonts may be null when no text is drawn through this context.
    explicit DeviceContext(Surface& surface, FontEngine* fonts = nullptr);

    bool Valid() const;  // false while the surface is lost

    // A width of 0 or less draws one pixel wide, as a cosmetic pen; widths are limited to
    // kMaxPenWidth (the program uses 1 to 3).
    static constexpr int32_t kMaxPenWidth = 64;
    void SelectSolidPen(Rgb colour, int32_t width = 1);
    void SelectNullPen();
    void SelectSolidBrush(Rgb colour);
    void SelectHollowBrush();

    void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseW, int32_t ellipseH);
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Polygon(const Point* points, int32_t count);
    void MoveTo(int32_t x, int32_t y);
    // A one-pixel line leaves out its end point (so joined lines never draw a pixel twice); a
    // wider pen has round ends and covers both. A line with a coordinate beyond ±2^27 draws
    // nothing, as the old GDI refuses those.
    void LineTo(int32_t x, int32_t y);
    Point CurrentPosition() const { return position_; }
    std::optional<Rgb> GetPixel(int32_t x, int32_t y) const;  // none outside
    // False outside: nothing written.
    bool SetPixel(int32_t x, int32_t y, Rgb colour);

    // Text: a font by height and average character width, weight 800 unless told otherwise.
    void SelectFont(int32_t height, int32_t width, int32_t weight = 800);
    void SetTextColor(Rgb colour) { textColour_ = colour; }
    // Transparent background only: the pixels between the glyphs are left as they were.
    // Without a font engine nothing is drawn and the extent is 0 by 0.
    void TextOut(int32_t x, int32_t y, std::string_view text);
    Extent GetTextExtent(std::string_view text) const;

    // Copies (sx, sy, sw, sh) of the bitmap onto (dx, dy, dw, dh), stretched by dropping or
    // repeating pixels (the old default stretch mode): destination pixel i takes source pixel
    // floor((i + 1/2) * sw / dw). A negative width or height takes the rectangle from x + w to x
    // and mirrors when the signs of source and destination differ. Source pixels outside the
    // bitmap are left out. False when nothing can be copied (lost surface, zero size, a bitmap
    // whose pixels do not match its size).
    bool StretchBlt(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Bitmap& src, int32_t sx, int32_t sy,
                    int32_t sw, int32_t sh);

    Surface& Target() { return surface_; }

private:
    void Plot(int32_t x, int32_t y, uint32_t pixel);
    void Span(int32_t y, int32_t x0, int32_t x1, uint32_t pixel);  // x0..x1 inclusive
    void PenDot(int32_t x, int32_t y);                               // one pen-sized dot
    void Line(Point from, Point to, bool withLast);
    // Rounded shape over the inclusive box with the given corner ellipse size.
    void RoundShape(int64_t l, int64_t t, int64_t r, int64_t b, int32_t ellipseW, int32_t ellipseH);

    Surface& surface_;
    FontEngine* fonts_;
    Rgb penColour_{};
    int32_t penWidth_ = 1;
    bool nullPen_ = false;
    Rgb brushColour_{255, 255, 255};
    bool hollowBrush_ = false;
    Point position_{};
    int32_t fontHeight_ = 16, fontWidth_ = 0, fontWeight_ = 800;
    Rgb textColour_{};
};

}  // namespace bw
