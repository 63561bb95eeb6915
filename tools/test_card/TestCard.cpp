// Draws one 800 x 600 card with the drawing routines the game relies on and saves it as a PNG,
// so that a person can look at text, rotation, clipping and frames without a display.
//
//   test_card [output.png]     (default: test_card.png in the working directory)
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "draw/DeviceContext.h"
#include "draw/PngWriter.h"
#include "draw/Rotate.h"
#include "draw/ShadowText.h"
#include "draw/Surface.h"
#include "draw/Shapes.h"

namespace bw {
namespace {

constexpr Rgb kDarkBlue = Rgb::Hex(0x003399), kOrange = Rgb::Hex(0xFF9900), kWhite = Rgb::Hex(0xFFFFFF),
              kBanner = Rgb::Hex(0xF3F300), kRed = Rgb::Hex(0xFF0000), kIntroGold{255, 162, 22},
              kIntroBlue{0, 0, 255}, kBlack{0, 0, 0};
constexpr uint32_t kSea = 0x00185A8C, kLight = 0x00E6DEC8;

void Fill(Surface& s, Rect r, uint32_t pixel) { s.BltColorFill(&r, pixel); }

// An arrow pointing up the sheet, on the transparent colour. Drawing turns a sprite half a turn at
// angle 0, so on screen the arrow points the way a turret at that angle fires: 0 down, pi/2 left.
Surface MakeArrow() {
    Surface arrow(17, 25);
    arrow.BltColorFill(nullptr, kMagentaPixel);
    arrow.SetColorKey(kMagentaPixel);
    DeviceContext dc(arrow);
    dc.SelectSolidPen(kBlack);
    dc.SelectSolidBrush(kOrange);
    const Point shape[] = {{6, 24}, {10, 24}, {10, 10}, {16, 10}, {8, 0}, {0, 10}, {6, 10}};
    dc.Polygon(shape, 7);
    dc.SelectSolidBrush(kWhite);
    dc.SelectNullPen();
    dc.Rectangle(7, 19, 10, 24);  // a light tail end, so a half turn is easy to see
    return arrow;
}

// A small sheet of two frames, opaque with a magenta border, for the clipped blits.
Surface MakeSheet() {
    Surface sheet(80, 40);
    sheet.BltColorFill(nullptr, kMagentaPixel);
    sheet.SetColorKey(kMagentaPixel);
    DeviceContext dc(sheet);
    dc.SelectSolidPen(kBlack);
    dc.SelectSolidBrush(Rgb::Hex(0x71B33C));
    dc.Ellipse(2, 2, 38, 38);
    dc.SelectSolidBrush(Rgb::Hex(0xC02020));
    dc.RoundRect(42, 4, 78, 36, 9, 9);
    return sheet;
}

// Band layout: texts on sea blue (left) and on a light panel (right), the intro on black, then
// sprites on sea blue and frames on the light panel.
constexpr int kTextBandBottom = 212, kIntroBandBottom = 322, kSpriteBandBottom = 450;

void DrawTexts(FontEngine& fonts, Surface& card) {
    struct Line { int x, y, height, width; Rgb colour; const char* text; };
    const Line lines[] = {
        {8, 4, 16, 10, kWhite, "16x10 white: Ammo 250"},
        {8, 24, 24, 14, kBanner, "24x14 banner: Level 3"},
        {8, 50, 24, 15, kRed, "24x15 red: Repeat?"},
        {8, 76, 24, 16, kWhite, "24x16 Please wait..."},
        {8, 102, 32, 20, kOrange, "32x20 Pause"},
        {8, 138, 46, 20, kOrange, "Yes"},
        {108, 138, 46, 20, kDarkBlue, "No"},
        {408, 4, 16, 10, kDarkBlue, "16x10 dark blue: Ammo 250"},
        {408, 24, 24, 14, kDarkBlue, "24x14 Do you want to clear"},
        {408, 50, 24, 15, kRed, "24x15 server! Repeat?"},
        {408, 76, 24, 16, kDarkBlue, "24x16 Please wait..."},
        {408, 102, 32, 20, kDarkBlue, "32x20 Exit game?"},
        {408, 138, 46, 20, kOrange, "Yes"},
        {508, 138, 46, 20, kDarkBlue, "No"},
        {608, 138, 24, 14, kWhite, "white"},
        {608, 162, 24, 14, kBanner, "banner"},
    };
    for (const Line& l : lines) DrawShadowText(fonts, l.x, l.y, l.height, l.width, l.text, card, l.colour);

    // The cell of a 24x14 text outlined in grey: accents and descenders stay inside it.
    const char* cellText = "\xC9gypt qu\xE9 Wg";
    for (int x : {8, 408}) {
        const int y = 184;
        const Extent extent = fonts.TextExtent(24, 14, 800, cellText);
        DeviceContext dc(card);
        dc.SelectHollowBrush();
        dc.SelectSolidPen(Rgb::Hex(0x808080));
        dc.Rectangle(x - 1, y - 1, x + extent.cx + 1, y + extent.cy + 1);
        DrawShadowText(fonts, x, y, 24, 14, cellText, card, x < 400 ? kWhite : kDarkBlue);
    }

    // The intro's two texts where its slide ends (120, 281) and (260, 328), moved up into their
    // band, on the black of a cleared back buffer.
    const int introY = kTextBandBottom + 8;
    DrawShadowText(fonts, 120, introY, 58, 54, "Fenmarrow", card, kIntroGold);
    DrawShadowText(fonts, 260, introY + 47, 38, 30, "presents", card, kIntroBlue);
}

void DrawSprites(FontEngine& fonts, Surface& card) {
    DrawShadowText(fonts, 470, kIntroBandBottom + 8, 16, 10, "DrawRotated, 0 to 7 pi/4", card, kWhite);
    DrawShadowText(fonts, 470, kIntroBandBottom + 26, 16, 10, "(0 fires down, pi/2 left)", card, kWhite);
    DrawShadowText(fonts, 60, kIntroBandBottom + 84, 16, 10, "ClippedBlit: edges and corners", card, kWhite);
    const Surface arrow = MakeArrow();
    Surface source = arrow;  // the rotation routine takes a mutable source
    const Point centre{8, 12};
    for (int i = 0; i < 8; ++i) {
        const long double angle = i * std::numbers::pi_v<long double> / 4;
        // The arrow's centre lands at (X - centre.X, Y - centre.Y).
        const int cx = 60 + i * 50, cy = kIntroBandBottom + 36;
        DrawRotated(source, card, centre, angle, uint16_t(arrow.Width()), uint16_t(arrow.Height()),
                    uint16_t(cx + centre.X), uint16_t(cy + centre.Y));
    }
    Surface sheet = MakeSheet();
    // Frames cut at each edge of the picture, and two whole ones.
    const Rect first{0, 0, 40, 40}, second{40, 0, 80, 40};
    ClippedBlit(sheet, card, first, -20, kIntroBandBottom + 70);     // left edge
    ClippedBlit(sheet, card, second, 780, kIntroBandBottom + 70);    // right edge
    ClippedBlit(sheet, card, first, 740, -25);                        // top edge
    ClippedBlit(sheet, card, second, 400, 580);                       // bottom edge
    ClippedBlit(sheet, card, first, -15, 575);                        // bottom-left corner
    ClippedBlit(sheet, card, second, 770, 575);                       // bottom-right corner
    ClippedBlit(sheet, card, first, 500, kIntroBandBottom + 70);
    ClippedBlit(sheet, card, second, 550, kIntroBandBottom + 70);
}

void DrawFrames(FontEngine& fonts, Surface& card) {
    const int top = kSpriteBandBottom + 16;
    // The status bar's health display: a bar and its 123 x 17 frame, at 100, 50 and 0.
    for (int i = 0; i < 3; ++i) {
        const int x = 40 + i * 150, health = 100 - i * 50;
        const int w = int(RoundHalfEven(health * 1.23));
        if (w > 0) Fill(card, {x, top, x + w, top + 17}, 0x0040C040);
        FrameRoundRect(x, top, 123, 17, kBlack, card);
    }
    // The selected weapon cell of the status bar.
    FrameRoundRect(616, top - 8, 35, 51, kDarkBlue, card);
    // Enemy health bars, 3 pixels high, out of 30, each in a grey frame to show its length.
    for (int i = 0; i <= 6; ++i) {
        const int x = 40 + i * 50, y = top + 40;
        const int w = int(RoundHalfEven(30.0 * (6 - i) / 6));
        if (w > 0) FillRoundRect(x, y, w, 3, kRed, card);
        FrameRoundRect(x - 2, y - 4, 34, 11, Rgb::Hex(0xA0A0A0), card);
    }
    DrawShadowText(fonts, 40, top + 64, 16, 10, ("font: " + fonts.FontFile()).c_str(), card, kDarkBlue);
}

}  // namespace
}  // namespace bw

int main(int argc, char** argv) {
    using namespace bw;
    const std::string path = argc > 1 ? argv[1] : "test_card.png";
    FontEngine fonts(BRINEWATCH_FONT_FILE);
    if (!fonts.HasFont()) std::fprintf(stderr, "test_card: no scalable font found; the texts are left out\n");
    Surface card(800, 600);
    Fill(card, {0, 0, 400, kTextBandBottom}, kSea);
    Fill(card, {400, 0, 800, kTextBandBottom}, kLight);
    Fill(card, {0, kTextBandBottom, 800, kIntroBandBottom}, 0);
    Fill(card, {0, kIntroBandBottom, 800, kSpriteBandBottom}, kSea);
    Fill(card, {0, kSpriteBandBottom, 800, 600}, kLight);
    DrawTexts(fonts, card);
    DrawSprites(fonts, card);
    DrawFrames(fonts, card);
    if (const Result<void> written = WritePng(path, card); !written) {
        std::fprintf(stderr, "test_card: %s\n", written.error().c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
