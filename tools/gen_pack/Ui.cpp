// Interface images: menu background and highlights, the three panels with their controls,
// the dialog, the sea tile, the top bar and the six help pages.
#include <algorithm>
#include <cmath>
#include <string>

#include "Art.h"
#include "ShipsInternal.h"
#include "draw/ShadowText.h"

namespace bw::art {

namespace {

// Shared interface colours: kPanel is the flat panel interior, and the toggle key-out in
// MakeUiImages relies on it.
const Col kDarkBlue = Hex(0x003399), kOrange = Hex(0xFF9900), kPanel = Hex(0xE2E7EC), kInk = Hex(0x14203C);
const Col kPlate = Hex(0xCCD6E0), kPlateRim = Hex(0x8A9AB0);

// Edges are half-open, so w() and h() are simple differences; {0, 0, 800, 600} is the full screen.
struct Box {
    int l, t, r, b;
    int w() const { return r - l; }
    int h() const { return b - t; }
};

// Text mask cropped to its ink; ox, oy: where the cell's origin lies relative to the ink.
struct Ink {
    // The mask has a 1 px transparent border around the ink. w and h are the ink size alone, and 0
    // means no ink was found.
    Canvas mask{1, 1};
    int w = 0, h = 0;
};

// Renders the text, takes the bounding box of pixels whose alpha exceeds 0.25 and copies it with a
// 1 px margin. Ink 40x12 gives a 42x14 mask; text with no such pixel returns w = h = 0 and the 1x1
// mask.
Ink InkOf(FontEngine& f, const std::string& text, int height, int weight) {
    Canvas m = TextMask(f, text, height, 0, weight, 2);
    int x0 = m.W, y0 = m.H, x1 = -1, y1 = -1;
    for (int y = 0; y < m.H; ++y)
        for (int x = 0; x < m.W; ++x)
            if (m.At(x, y).a > 0.25f) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    Ink ink;
    // x1 stays -1 only when no pixel passed the threshold.
    if (x1 < 0) return ink;
    ink.w = x1 - x0 + 1;
    ink.h = y1 - y0 + 1;
    ink.mask = Canvas(ink.w + 2, ink.h + 2);
    for (int y = 0; y < ink.mask.H; ++y)
        for (int x = 0; x < ink.mask.W; ++x) {
            // Margin pixels that fall outside the rendered mask become fully transparent.
            const int sx = x0 - 1 + x, sy = y0 - 1 + y;
            ink.mask.At(x, y) = (sx >= 0 && sy >= 0 && sx < m.W && sy < m.H) ? m.At(sx, sy) : Px{0, 0, 0, 0};
        }
    return ink;
}

// The largest font height whose ink fits w x h.
int FitHeight(FontEngine& f, const std::string& text, int w, int h, int weight) {
    // Tries every size from 2*h downward and renders the text at each, returning the first size
    // whose ink fits. For h = 78 the search starts at 156; 6 is the floor when nothing fits.
    for (int size = h * 2; size > 6; --size) {
        Ink ink = InkOf(f, text, size, weight);
        if (ink.w <= w && ink.h <= h) return size;
    }
    return 6;
}

enum class Align { Left, Centre, Right };

// Paints text with its ink box placed in the rectangle (vertically centred).
void Text(Canvas& c, FontEngine& f, const std::string& text, Box r, int height, int weight, const Shader& fill,
          Align align = Align::Left, int outline = 0, Col outlineCol = {}, float glow = 0, Col glowCol = {}) {
    // Places the ink box rather than the font cell, so the spacing is the same for every string.
    // Centring uses integer division, and the -1 offsets below cancel the mask's 1 px margin.
    Ink ink = InkOf(f, text, height, weight);
    int x = r.l;
    if (align == Align::Centre) x = r.l + (r.w() - ink.w) / 2;
    if (align == Align::Right) x = r.r - ink.w;
    const int y = r.t + (r.h() - ink.h) / 2;
    if (glow > 0) {
        // Halo: the ink is grown by g and then blurred by g, and placed g px further up and left
        // than the ink mask.
        const int g = int(glow);
        Canvas halo = Blur(Dilate(ink.mask, g), g);
        c.FillMask(halo, x - 1 - g, y - 1 - g, Solid(glowCol), 0.9f);
    }
    // Glow, then outline, then fill, so the fill stays on top.
    if (outline > 0) c.FillMask(Dilate(ink.mask, outline), x - 1 - outline, y - 1 - outline, Solid(outlineCol));
    c.FillMask(ink.mask, x - 1, y - 1, fill);
}

// A shadow offset down-right, then a head shaded from light at the top to dark at the bottom.
void Rivet(Canvas& c, float x, float y) {
    c.FillEllipse(x + 0.6f, y + 0.6f, 2.2f, 2.2f, Solid(Hex(0x1A2230)), 0.6f);
    c.FillEllipse(x, y, 2, 2, VGrad(y - 2, Hex(0xE8EEF4), y + 2, Hex(0x7A8898)));
}

// ---- menu background -------------------------------------------------------------------

const Box kMenuRects[6] = {{184, 171, 547, 209}, {184, 228, 434, 274}, {184, 285, 529, 332},
                            {184, 343, 360, 390}, {184, 399, 578, 439}, {184, 457, 357, 497}};
// kMenuLabels[i] is painted inside kMenuRects[i].
const char* const kMenuLabels[6] = {"New game", "Options", "High scores", "Help", "Home page", "Exit"};

// Painted in back-to-front order: sky, clouds, sun, sea, horizon line, headland, ship, turrets,
// wake and gulls. It reads the already built player ship and turret sprites.
Canvas MenuScene(const std::vector<Surface>& sprites) {
    Canvas c(800, 600);
    const float horizon = 318;
    c.FillRect(0, 0, 800, horizon, [](float x, float y) {
        // Night blue brightens toward the horizon. An orange tint grows from y 180 to the horizon
        // as a square ramp (up to 0.75), and a round sun glow sits at (640, 300).
        Col sky = Mix(Hex(0x0A1430), Hex(0x2A3E6A), std::pow(y / 318.f, 1.3f));
        sky = Mix(sky, Hex(0xE08A4A), std::pow(std::max(0.f, (y - 180) / 138.f), 2.f) * 0.75f);
        const float sun = std::exp(-((x - 640) * (x - 640) + (y - 300) * (y - 300)) / 9000.f);
        return Mix(sky, Hex(0xFFD890), sun * 0.8f);
    });
    // clouds
    for (int y = 120; y < 300; ++y)
        for (int x = 0; x < 800; ++x) {
            // Clouds only in rows 120 to 299. Alpha is (n - 0.55)*3 clamped to 0 to 0.55 and faded
            // in over the first 40 rows, so n = 0.7 gives 0.45 from row 160 down.
            const float n = Fbm(x * 0.006f, y * 0.025f, 5, 7);
            const float a = std::clamp((n - 0.55f) * 3.f, 0.f, 0.55f) * std::min(1.f, (y - 120) / 40.f);
            if (a > 0) c.Over(x, y, Mix(Hex(0x3A3A5A), Hex(0xD88A64), (y - 120) / 180.f), a);
        }
    c.FillEllipse(640, 306, 26, 26, Solid(Hex(0xFFE8B0)), 0.95f);
    // sea with glitter under the sun
    c.FillRect(0, horizon, 800, 600, [](float x, float y) {
        // d is 0 at the horizon and 1 at the bottom. Dividing the noise coordinates by 0.2 + d
        // makes the waves finer near the horizon, like perspective.
        const float d = (y - 318) / 282.f;
        Col sea = Mix(Hex(0x30506E), Hex(0x0A1E36), std::pow(d, 0.6f));
        const float wave = Fbm(x * 0.02f / (0.2f + d), y * 0.12f / (0.2f + d), 4, 3);
        sea = Shade(sea, 0.85f + wave * 0.35f);
        // Glitter: a column around x 640 that widens downward, present only where wave > 0.62 and
        // fading toward the bottom through (1 - d).
        const float glint = std::exp(-(x - 640) * (x - 640) / (1800.f + d * 30000.f)) * (wave > 0.62f ? 1.f : 0.f);
        return Mix(sea, Hex(0xFFD8A0), glint * (1 - d) * 0.85f);
    });
    // One-pixel warm line along the horizon.
    for (int x = 0; x < 800; ++x) c.Over(x, int(horizon), Hex(0xF0B070), 0.5f);
    // distant headland
    std::vector<Pt> hill = {{0, horizon}, {0, horizon - 26}, {60, horizon - 34}, {130, horizon - 22}, {170, horizon - 10}, {200, horizon}};
    c.FillPoly(hill, Solid(Hex(0x1E2438)));
    // the gun ship, large, sailing right in the lower right
    const Surface& ship = sprites[kSpritePlayerShip];
    const float scale = 1.55f;
    // At 1.55 the 167x85 frame becomes 258x131, so ox = 800 - 258 - 6 = 536.
    const int sw = int(167 * scale), sh = int(85 * scale);
    const int ox = 800 - sw - 6, oy = 420;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // Nearest-neighbour sampling, mirrored in x. sy never passes 83, so only the first of
            // the two stacked frames is used.
            const int sx = 166 - int(x / scale), sy = int(y / scale);  // mirrored: bow to the right
            const uint32_t p = ship.At(sx, sy);
            // Magenta pixels are transparent in these sprites.
            if (p == kMagentaPixel) continue;
            // Unpacks red, green and blue from bits 16-23, 8-15 and 0-7.
            Col col{float((p >> 16) & 255), float((p >> 8) & 255), float(p & 255)};
            col = Mix(col, Hex(0xFFB070), 0.12f);  // evening light
            c.Over(ox + x, oy + y, col, 1.f);
        }
    // its turrets, trained forward and up (turret sprites point up from their pivot)
    struct Gun { int kind; float x, y, px, py, angle; };
    // Each entry holds the turret kind, its place on the ship, the sprite pivot and the angle in
    // radians. The x values are 166 minus the stored turret x (127, 80, 33) to follow the
    // mirroring; y and the pivots match PlayerShip's mounts and MakeTurret.
    const Gun guns[3] = {{2, 39, 33, 13, 22, 0.5f}, {0, 86, 28, 8, 25, 0.75f}, {1, 133, 34, 12, 34, 0.9f}};
    for (const Gun& g : guns) {
        const Surface& t = sprites[size_t(kSpriteTurret + g.kind)];
        // For each screen pixel, the offset is rotated back by the angle and divided by the scale
        // to find the sprite pixel. Sampling this way leaves no holes; reach = 93 covers sprite
        // pixels up to 60 px from the pivot.
        const float cs = std::cos(g.angle), sn = std::sin(g.angle);
        const float cx = ox + g.x * scale, cy = oy + g.y * scale;
        const int reach = int(60 * scale);
        for (int y = -reach; y <= reach; ++y)
            for (int x = -reach; x <= reach; ++x) {
                // turn back by the angle, then unscale, into the sprite around its pivot
                const float u = (x * cs + y * sn) / scale + g.px, v = (-x * sn + y * cs) / scale + g.py;
                const int su = int(std::floor(u)), sv = int(std::floor(v));
                if (su < 0 || sv < 0 || su >= t.Width() || sv >= t.Height()) continue;
                const uint32_t p = t.At(su, sv);
                if (p == kMagentaPixel) continue;
                Col col{float((p >> 16) & 255), float((p >> 8) & 255), float(p & 255)};
                c.Over(int(cx) + x, int(cy) + y, Mix(col, Hex(0xFFB070), 0.12f), 1.f);
            }
    }
    // Faint wake ellipse under the hull.
    c.FillEllipse(ox + sw * 0.5f, oy + sh - 2.f, sw * 0.55f, 6, Solid(Hex(0xC0D8E8)), 0.25f);
    // a few gulls
    for (auto g : {Pt{560, 170}, Pt{600, 150}, Pt{700, 200}, Pt{520, 210}}) {
        c.Line(g.x - 6, g.y - 2, g.x, g.y + 1, 1.4f, Hex(0x1A1A24));
        c.Line(g.x, g.y + 1, g.x + 6, g.y - 2, 1.4f, Hex(0x1A1A24));
    }
    return c;
}

// Fits "Brinewatch" into 520x78 and centres it in the band from 14 to 104 with an outline and a
// dark glow. The subtitle goes in the 18 px band below.
void Title(Canvas& c, ArtFonts& fonts) {
    const Box r{0, 14, 800, 104};
    const int size = FitHeight(fonts.title, "Brinewatch", 520, 78, 800);
    Text(c, fonts.title, "Brinewatch", r, size, 800, VGrad(26, Hex(0xFFF2B0), 96, Hex(0xE07A18)), Align::Centre, 3, Hex(0x1A1008), 7,
         Hex(0x000814));
    Text(c, fonts.label, "COASTAL GUNNERY", Box{0, 104, 800, 122}, 15, 700, Solid(Hex(0xB8CCE4)), Align::Centre, 1, Hex(0x0A1020));
}

// Both states start the label 36 px in, so the text does not shift when a plate lights up. The lit
// state adds the glossy top, the orange glowing label and the arrow in that gap.
void MenuPlate(Canvas& c, FontEngine& f, int i, bool lit, int textSize) {
    const Box r = kMenuRects[i];
    if (lit) {
        c.FillRoundRect(r.l + 1, r.t + 1, r.r - 1, r.b - 1, 9, VGrad(r.t, Hex(0x2A5698), r.b, Hex(0x0E2650)), 0.92f);
        c.FillRoundRect(r.l + 3, r.t + 3, r.r - 3, r.t + r.h() * 0.45f, 7, Solid(Hex(0xFFFFFF)), 0.12f);
        Text(c, f, kMenuLabels[i], Box{r.l + 36, r.t, r.r, r.b}, textSize, 800, VGrad(r.t + 6, Hex(0xFFD060), r.b - 6, kOrange),
             Align::Left, 2, Hex(0x281400), 4, Hex(0xFF8A00));
        // an arrow marker in front of the label
        const float my = (r.t + r.b) / 2.f;
        c.FillPoly({{r.l + 12.f, my - 8}, {r.l + 26.f, my}, {r.l + 12.f, my + 8}}, Solid(kOrange));
    } else {
        c.FillRoundRect(r.l + 1, r.t + 1, r.r - 1, r.b - 1, 9, VGrad(r.t, Hex(0x14243E), r.b, Hex(0x08101E)), 0.55f);
        Text(c, f, kMenuLabels[i], Box{r.l + 36, r.t, r.r, r.b}, textSize, 800, VGrad(r.t + 6, Hex(0xF2F6FA), r.b - 6, Hex(0xA8BCD4)),
             Align::Left, 2, Hex(0x06101E));
    }
}

// One size for all six labels, the smallest that fits each with 48 px width and 14 px height to
// spare. Help's plate (176x47), for example, must fit ink in 128x33.
int MenuTextSize(FontEngine& f) {
    int size = 100;
    for (int i = 0; i < 6; ++i) size = std::min(size, FitHeight(f, kMenuLabels[i], kMenuRects[i].w() - 48, kMenuRects[i].h() - 14, 800));
    return size;
}

// Copies rectangle r of s into a new surface of r's size.
Surface Crop(const Surface& s, Box r) {
    Surface out(r.w(), r.h());
    bw::Rect src{r.l, r.t, r.r, r.b};
    out.BltFast(0, 0, s, &src, Blit::Opaque);
    return out;
}

// ---- panels ------------------------------------------------------------------------------

constexpr int kPanelBottom = 593;

// Frame and flat interior, painted in screen coordinates so that the panels agree wherever they
// share controls (the back button).
void Panel(Canvas& c, FontEngine& f, int top, const std::string& caption) {
    // The frame spans x 18 to 782 down to kPanelBottom; the gradient runs over 0 to 600 in screen
    // space rather than from top. Above the 2 px orange rule sits a 42 px title bar.
    const float l = 18, r = 782, b = kPanelBottom;
    c.FillRect(l, float(top), r, b, VGrad(0, Hex(0x9AA8B8), 600, Hex(0x5A6878)));
    c.FillRect(l + 1, top + 1.f, r - 1, top + 2.f, Solid(Hex(0xF0F4F8)), 0.8f);
    c.FillRect(l + 4, top + 4.f, r - 4, b - 4, Solid(kPanel));
    c.FillRect(l + 4, top + 4.f, r - 4, top + 42.f, VGrad(float(top), Hex(0x2A5090), top + 42.f, Hex(0x0E2A5A)));
    c.FillRect(l + 4, top + 42.f, r - 4, top + 44.f, Solid(kOrange));
    Text(c, f, caption, Box{40, top + 6, 760, top + 40}, 30, 800, VGrad(top + 8.f, Hex(0xFFFFFF), top + 38.f, Hex(0xC8D8F0)), Align::Left,
         1, Hex(0x061020));
    // One rivet at each end of the title bar.
    for (float x : {l + 9, r - 9}) Rivet(c, x, top + 23.f);
}

// A button of a panel: a light plate with its label, or the navy plate with the orange label.
void PanelButton(Canvas& c, FontEngine& f, Box r, const std::string& label, bool lit, int size) {
    if (lit) {
        c.FillRoundRect(r.l, r.t, r.r, r.b, 6, VGrad(r.t, Hex(0x2A5698), r.b, Hex(0x0E2650)));
        Text(c, f, label, Box{r.l, r.t, r.r, r.b}, size, 800, Solid(kOrange), Align::Centre, 1, Hex(0x1A0C00));
    } else {
        c.FillRoundRect(r.l, r.t, r.r, r.b, 6, Solid(kPlateRim));
        c.FillRoundRect(r.l + 1, r.t + 1, r.r - 1, r.b - 1, 5, VGrad(r.t, Hex(0xE8EEF4), r.b, kPlate));
        Text(c, f, label, Box{r.l, r.t, r.r, r.b}, size, 800, Solid(kDarkBlue), Align::Centre);
    }
}

// Same place on all three panels. MakeUiImages crops a single lit Back image, from the options
// screen.
const Box kBack{19, 558, 143, 582};

struct Toggle {
    Box r;
    const char* label;
};
// Images 9, 17, 8, 18 are drawn at these places; 8 and 18 serve two rows each.
const Toggle kToggles[6] = {{{201, 227, 337, 245}, "Window"}, {{352, 229, 562, 242}, "Full screen"},
                            {{165, 299, 223, 312}, "On"},     {{239, 299, 294, 311}, "Off"},
                            {{173, 369, 231, 382}, "On"},     {{248, 369, 303, 381}, "Off"}};

// Smallest size that fits every label; the width loses 2 px because ToggleLabel starts 1 px in.
int ToggleSize(FontEngine& f) {
    int size = 100;
    for (auto& t : kToggles) size = std::min(size, FitHeight(f, t.label, t.r.w() - 2, t.r.h(), 800));
    return size;
}

void ToggleLabel(Canvas& c, FontEngine& f, const Toggle& t, int size, Col colour) {
    Text(c, f, t.label, Box{t.r.l + 1, t.r.t, t.r.r, t.r.b}, size, 800, Solid(colour), Align::Left);
}

// "Previous" fitted to 150x15 gives one size, shared by every panel button so their labels match.
int ButtonTextSize(FontEngine& f) { return FitHeight(f, "Previous", 150, 15, 800); }

// A panel's button lit on its screen, cut out where it stands.
Surface LitButton(const Canvas& screen, FontEngine& f, Box r, const std::string& label) {
    // The button is drawn on a copy of the whole screen, so its rounded corners show the real
    // panel behind them, and then cropped.
    Canvas c = screen;
    PanelButton(c, f, r, label, true, ButtonTextSize(f));
    return Crop(c.ToOpaque(), r);
}

Canvas OptionsScreen(ArtFonts& fonts, const Canvas& bg) {
    FontEngine& f = fonts.label;
    Canvas c = bg;
    Panel(c, f, 123, "Options");
    const int cap = 22;
    // All captions are right-aligned so they end just before their controls.
    Text(c, f, "Display:", Box{40, 224, 190, 248}, cap, 800, Solid(kInk), Align::Right);
    Text(c, f, "Music:", Box{40, 294, 155, 318}, cap, 800, Solid(kInk), Align::Right);
    Text(c, f, "Sound:", Box{40, 364, 163, 388}, cap, 800, Solid(kInk), Align::Right);
    Text(c, f, "Name:", Box{40, 425, 274, 450}, cap, 800, Solid(kInk), Align::Right);
    const int size = ToggleSize(f);
    for (auto& t : kToggles) ToggleLabel(c, f, t, size, kDarkBlue);
    // Separators sit in the gaps between each toggle pair: 343 between 337 and 352, 230 between
    // 223 and 239, and 239 between 231 and 248.
    c.FillRect(343, 229, 345, 243, Solid(kPlateRim));
    c.FillRect(230, 299, 232, 312, Solid(kPlateRim));
    c.FillRect(239, 369, 241, 382, Solid(kPlateRim));
    // the name field's box
    c.FillRect(284, 420, 562, 455, Solid(Hex(0x8A9AB0)));
    c.FillRect(285, 421, 561, 454, VGrad(421, Hex(0xF0F4F8), 454, Hex(0xFFFFFF)));
    Text(c, f, "Arrows choose, Enter or Left/Right changes, Enter on the name starts typing.", Box{40, 488, 760, 508}, 15, 700,
         Solid(Hex(0x4A5A74)), Align::Left);
    PanelButton(c, f, kBack, "Back", false, ButtonTextSize(f));
    return c;
}

const Box kClear{364, 522, 573, 549}, kWorld{264, 558, 573, 584}, kPrev{18, 510, 195, 534}, kNext{446, 510, 567, 533};

Canvas ScoresScreen(ArtFonts& fonts, const Canvas& bg) {
    FontEngine& f = fonts.label;
    Canvas c = bg;
    Panel(c, f, 126, "High scores");
    // Stripes on the even rows: five bands 26 tall starting at 222, 274, 326, 378 and 430.
    for (int k = 0; k < 10; ++k)
        if (k % 2 == 0) c.FillRect(40, 222.f + 26 * k, 620, 248.f + 26 * k, Solid(Hex(0xD2DAE4)));
    Text(c, f, "#", Box{67, 188, 120, 212}, 22, 800, Solid(kInk), Align::Left);
    Text(c, f, "Name", Box{126, 188, 400, 212}, 22, 800, Solid(kInk), Align::Left);
    Text(c, f, "Score", Box{430, 188, 600, 212}, 22, 800, Solid(kInk), Align::Left);
    c.FillRect(40, 214, 620, 216, Solid(kOrange));
    // a medal beside the table
    c.FillPoly({{680, 200}, {700, 200}, {715, 240}, {695, 240}}, Solid(Hex(0xB02A2A)));
    c.FillPoly({{720, 200}, {740, 200}, {725, 240}, {705, 240}}, Solid(Hex(0x2A4A9A)));
    c.FillEllipse(710, 262, 30, 30, VGrad(232, Hex(0xFFE890), 292, Hex(0xC88A18)));
    c.Ring(710, 262, 24, 2, Hex(0xA06A10));
    Text(c, fonts.title, "10", Box{680, 242, 740, 282}, 30, 800, Solid(Hex(0x6A4408)), Align::Centre);
    const int size = ButtonTextSize(f);
    PanelButton(c, f, kClear, "Clear table", false, size);
    PanelButton(c, f, kWorld, "World table", false, size);
    PanelButton(c, f, kBack, "Back", false, size);
    return c;
}

Canvas HelpScreen(ArtFonts& fonts, const Canvas& bg) {
    FontEngine& f = fonts.label;
    Canvas c = bg;
    Panel(c, f, 123, "Help");
    const int size = ButtonTextSize(f);
    PanelButton(c, f, kPrev, "Previous", false, size);
    PanelButton(c, f, kNext, "Next", false, size);
    PanelButton(c, f, kBack, "Back", false, size);
    return c;
}

// ---- help pages ---------------------------------------------------------------------------

constexpr int kPageW = 760, kPageH = 320;

// Draws a sprite (or a part) scaled, skipping magenta, with box filtering.
void DrawSprite(Canvas& c, const Surface& s, bw::Rect src, float x, float y, float scale) {
    // The output size is rounded, and each output pixel averages a 3x3 grid of source samples.
    // Samples past src's right or bottom edge or on magenta are skipped, and coverage n/total
    // becomes the alpha, so 5 of 9 samples give 0.56.
    const int dw = int(src.Width() * scale + 0.5f), dh = int(src.Height() * scale + 0.5f);
    for (int dy = 0; dy < dh; ++dy)
        for (int dx = 0; dx < dw; ++dx) {
            float r = 0, g = 0, b = 0, n = 0, total = 0;
            for (int sy = 0; sy < 3; ++sy)
                for (int sx = 0; sx < 3; ++sx) {
                    const int px = src.Left + int((dx + (sx + 0.5f) / 3) / scale), py = src.Top + int((dy + (sy + 0.5f) / 3) / scale);
                    total += 1;
                    if (px >= src.Right || py >= src.Bottom) continue;
                    const uint32_t p = s.At(px, py);
                    if (p == kMagentaPixel) continue;
                    r += (p >> 16) & 255, g += (p >> 8) & 255, b += p & 255, n += 1;
                }
            if (n > 0) c.Over(int(x) + dx, int(y) + dy, Col{r / n, g / n, b / n}, n / total);
        }
}

// Draws the full surface through DrawSprite.
void DrawWhole(Canvas& c, const Surface& s, float x, float y, float scale) {
    DrawSprite(c, s, bw::Rect{0, 0, s.Width(), s.Height()}, x, y, scale);
}

// A 760x320 page with a frame, heading, page number and orange rule. y is the cursor for Line and
// starts under the rule; LineAt ignores it. f is a reference, so the font engine must outlive the
// page.
struct Page {
    Canvas c{kPageW, kPageH};
    FontEngine& f;
    int y = 58;
    Page(FontEngine& fonts, int number, const std::string& heading) : f(fonts) {
        c.FillRect(0, 0, kPageW, kPageH, Solid(Hex(0x8A9AB0)));
        c.FillRect(1, 1, kPageW - 1, kPageH - 1, VGrad(0, Hex(0xF6F8FA), kPageH, Hex(0xE6ECF2)));
        Text(c, f, heading, Box{16, 8, 600, 42}, 28, 800, Solid(kDarkBlue), Align::Left);
        Text(c, f, "Page " + std::to_string(number) + " of 6", Box{560, 12, 744, 36}, 16, 700, Solid(Hex(0x6A7A94)), Align::Right);
        c.FillRect(16, 46, kPageW - 16, 48, Solid(kOrange));
    }
    // Draws at the cursor and then moves it down by step.
    void Line(const std::string& s, int x = 20, int size = 17, Col col = kInk, int step = 24) {
        Canvas m = TextMask(f, s, size, 0, 700);
        c.FillMask(m, x, y, Solid(col));
        y += step;
    }
    void LineAt(const std::string& s, int x, int yy, int size = 17, Col col = kInk, int weight = 700) {
        Canvas m = TextMask(f, s, size, 0, weight);
        c.FillMask(m, x, yy, Solid(col));
    }
};

// w = 0 sizes the key to its label: max(26, ink + 14). The label is centred in the 21 px face
// above the key's darker lower edge.
void Key(Canvas& c, FontEngine& f, float x, float y, const std::string& label, float w = 0) {
    Ink ink = InkOf(f, label, 15, 800);
    if (w == 0) w = std::max(26.f, ink.w + 14.f);
    c.FillRoundRect(x, y, x + w, y + 24, 4, Solid(Hex(0x5A6A80)));
    c.FillRoundRect(x + 1, y + 1, x + w - 1, y + 21, 3, VGrad(y, Hex(0xFFFFFF), y + 21, Hex(0xD0D8E2)));
    c.FillMask(ink.mask, int(x + (w - ink.w) / 2) - 1, int(y + (21 - ink.h) / 2) - 1, Solid(kInk));
}

Surface PageControls(FontEngine& f) {
    Page p(f, 1, "Controls");
    struct Row {
        std::vector<std::string> keys;
        std::string text;
    } rows[] = {
        {{"<-", "->"}, "or move the mouse sideways: sail the gun ship left and right"},
        {{"Up", "Down"}, "or move the mouse up and down: turn the active turret"},
        {{"Ctrl"}, "(left or right) or the left mouse button: fire (hold it to keep firing)"},
        {{"Space"}, "or the mouse wheel: change weapon (only weapons with shells)"},
        {{"P"}, "pause and resume"},
        {{"Esc"}, "leave the game (you are asked first)"},
        {{"Alt", "Enter"}, "or F11: switch between window and full screen"},
    };
    // A local row cursor; the page's own y is not used here.
    int y = 58;
    for (auto& r : rows) {
        float x = 20;
        // Keys go left to right, 6 px apart, with the same width formula as Key.
        for (auto& k : r.keys) {
            Ink ink = InkOf(f, k, 15, 800);
            const float w = std::max(26.f, ink.w + 14.f);
            Key(p.c, f, x, float(y), k, w);
            x += w + 6;
        }
        // Descriptions all start at x 196 and rows are 31 px apart.
        p.LineAt(r.text, 196, y + 2);
        y += 31;
    }
    // The pad does the same through the keys above.
    Key(p.c, f, 20, float(y), "Gamepad");
    p.LineAt("stick or d-pad: sail and turn;  A or right trigger: fire;  shoulders: weapon;", 120, y + 3, 15,
             Hex(0x3A4A64));
    p.LineAt("Start: pause;  Back: leave;  in menus the d-pad moves, A chooses and B goes back", 120, y + 23, 15,
             Hex(0x3A4A64));
    return p.c.ToOpaque();
}

Surface PageWeapons(FontEngine& f, const std::vector<Surface>& sprites) {
    Page p(f, 2, "Weapons and ammunition");
    const char* names[5] = {"Light gun", "Medium gun", "Twin medium", "Heavy gun", "Heavy fan"};
    const char* texts[5] = {"never runs out; quick light shells, damage 2",
                            "one medium shell, damage 5",
                            "two medium shells side by side, damage 5 each",
                            "one heavy shell, damage 15, slow to reload",
                            "three heavy shells in a fan, damage 15 each"};
    for (int w = 0; w < 5; ++w) {
        const int y = 56 + w * 40;
        p.c.FillRoundRect(20, y, 58, y + 38, 5, Solid(Hex(0x2A3C5A)));
        // Icon cells are 35 px apart in the weapon strip, 30 wide and 51 tall. At 0.68 they become
        // 20x35, which fits the 38 px box.
        DrawSprite(p.c, sprites[kSpriteWeaponIcons], bw::Rect{35 * w, 0, 35 * w + 30, 51}, 24, y + 2.f, 0.68f);
        p.LineAt(names[w], 70, y + 2, 18, kDarkBlue, 800);
        p.LineAt(texts[w], 70, y + 20, 15);
    }
    p.LineAt("The light gun is always loaded. Every other weapon needs shells from supply crates:", 20, 262, 15);
    p.LineAt("each crate brings 10. The top bar shows the shots left; an empty weapon falls back to the light gun.", 20, 282, 15);
    return p.c.ToOpaque();
}

Surface PageBonuses(FontEngine& f, const std::vector<Surface>& sprites) {
    Page p(f, 3, "Bonuses");
    const char* texts[8] = {"10 shells for the heavy gun", "10 shells for the medium gun",
                            "10 shells for the heavy fan", "10 shells for the twin medium",
                            "Repair: +50 to your hull", "Freeze: enemies stop for 8 seconds",
                            "100 points", "Air support: a friendly bomber"};
    for (int k = 0; k < 8; ++k) {
        // Two columns of four: k/4 picks the column and k%4 the row. Icons are 40x38 cells of the
        // bonus strip.
        const int col = k / 4, row = k % 4;
        const int x = 20 + col * 370, y = 56 + row * 46;
        DrawSprite(p.c, sprites[kSpriteBonusIcons], bw::Rect{40 * k, 0, 40 * k + 40, 38}, float(x), float(y), 1.f);
        p.LineAt(texts[k], x + 50, y + 10, 16);
    }
    p.LineAt("A friendly supply plane flies up the screen and drops a crate into your lane. Sail over it", 20, 250, 15);
    p.LineAt("to take it; crates sink after 8 seconds. Air support climbs from the crate's place, bombing.", 20, 270, 15);
    return p.c.ToOpaque();
}

Surface PageEnemies(FontEngine& f, const std::vector<Surface>& sprites) {
    Page p(f, 4, "Enemies");
    struct Foe {
        int kind;
        const char* name;
        int points;
        float x, y, scale;
    } foes[] = {{0, "Patrol boat", 10, 20, 60, 0.8f},  {1, "Corvette", 15, 20, 104, 0.8f},  {2, "Destroyer", 30, 20, 150, 0.8f},
                {3, "Cruiser", 50, 20, 198, 0.8f},      {4, "Flak car", 10, 400, 60, 1.f},     {5, "Tank", 15, 400, 100, 1.f},
                {6, "Field gun", 15, 400, 140, 1.f},    {7, "Bomber", 10, 400, 180, 0.55f},    {8, "Helicopter", 25, 560, 180, 0.55f}};
    for (auto& e : foes) {
        // Uses sprites[kSpriteUnit + kind].
        const Surface& s = sprites[size_t(kSpriteUnit + e.kind)];
        // Width 62 is one helicopter frame, so only the first of the four frames is shown.
        const int w = e.kind == 8 ? 62 : s.Width();
        DrawSprite(p.c, s, bw::Rect{0, 0, w, s.Height()}, e.x, e.y, e.scale);
        // Name and points start 8 px right of the scaled sprite.
        const float tx = e.x + w * e.scale + 8;
        p.LineAt(e.name, int(tx), int(e.y), 16, kDarkBlue, 800);
        p.LineAt(std::to_string(e.points) + " points", int(tx), int(e.y) + 18, 14);
    }
    p.LineAt("Warships keep to the water, land units to the coasts. Bombers bomb your lane,", 20, 262, 15);
    p.LineAt("helicopters fire whenever they can. A sunk enemy scores its hit points.", 20, 282, 15);
    return p.c.ToOpaque();
}

Surface PageLevels(FontEngine& f, const std::vector<Surface>& sprites) {
    Page p(f, 5, "Levels and the harbour");
    const char* lines[] = {
        "Level 1 is won after 5 kills, level 2 after 10: every level asks 5 more.",
        "The coasts and the island change with every level and every lost life.",
        "Every third level is the STORM OF HARBOUR: the enemy harbour fills the",
        "top of the sea, defended mostly by land units and aircraft.",
        "Hits wear down your hull (the bar in the top bar). When it is gone you",
        "lose one of your three lives; the kills of the level still count.",
        "The ten best scores are kept; a new one can go to the world table.",
    };
    int y = 58;
    for (auto* l : lines) {
        p.LineAt(l, 20, y, 16);
        y += 26;
    }
    // the harbour in miniature
    p.c.FillRect(556, 196, 744, 300, Solid(Hex(0x1E4A78)));
    // The land sprite shrunk into the 188x104 box, with the first player ship frame on top.
    DrawWhole(p.c, sprites[kSpriteLand], 556, 196, 0.235f);
    DrawSprite(p.c, sprites[kSpritePlayerShip], bw::Rect{0, 0, 167, 85}, 620, 278, 0.25f);
    p.c.FillRect(556, 196, 744, 197, Solid(Hex(0x5A6A80)));
    return p.c.ToOpaque();
}

Surface PageCredits(ArtFonts& fonts) {
    Page p(fonts.label, 6, "Credits");
    // The game title in the title font, drawn on a page whose heading uses the label font.
    Text(p.c, fonts.title, "Brinewatch", Box{0, 60, kPageW, 120}, 52, 800, VGrad(64, Hex(0xFFC040), 116, Hex(0xD06010)), Align::Centre, 2,
         Hex(0x3A1A00));
    const char* lines[] = {"A game by the Brinewatch team",
                           "Code, pictures, sounds and music made from scratch with our own tools",
                           "Published by Fenmarrow",
                           "Built on SDL2, FreeType, libxmp, libcurl and SQLite; text in DejaVu Sans",
                           "Thank you for playing!"};
    int y = 136;
    // Lines centred across the page, 34 px apart from y 136.
    for (auto* l : lines) {
        Text(p.c, fonts.label, l, Box{0, y, kPageW, y + 24}, 18, 700, Solid(kInk), Align::Centre);
        y += 34;
    }
    return p.c.ToOpaque();
}

// ---- dialog, sea, top bar -----------------------------------------------------------------

Surface Dialog() {
    // Square corners: the box is copied opaque over any screen.
    Canvas c(380, 200);
    // Same frame colours as Panel, but the title bar is only 12 px with the orange rule over its
    // last 2 px.
    c.FillRect(0, 0, 380, 200, VGrad(0, Hex(0x9AA8B8), 200, Hex(0x5A6878)));
    c.FillRect(0, 0, 380, 1, Solid(Hex(0xF0F4F8)), 0.8f);
    c.FillRect(4, 4, 376, 196, Solid(kPanel));
    c.FillRect(4, 4, 376, 16, VGrad(4, Hex(0x2A5090), 16, Hex(0x0E2A5A)));
    c.FillRect(4, 14, 376, 16, Solid(kOrange));
    // Rivets only along the bottom edge.
    for (float x : {12.f, 368.f}) {
        Rivet(c, x, 188);
    }
    return c.ToOpaque();
}

Surface SeaTile() {
    Canvas c(200, 88);
    for (int y = 0; y < 88; ++y)
        for (int x = 0; x < 200; ++x) {
            // periodic noise: 200 and 88 are whole multiples of the lattice steps, so the tile
            // repeats without seams; crests are stretched across like swell seen from above
            const float m = Fbm(x / 50.f, y / 22.f, 3, 9, 4, 4);
            const float n = Fbm(x / 40.f, y / 8.f, 4, 5, 5, 11);
            const float fine = Fbm(x / 10.f, y / 4.f, 2, 13, 20, 22);
            Col col = Mix(Hex(0x123C68), Hex(0x1C5686), m);
            col = Shade(col, 0.82f + 0.3f * n + 0.08f * fine);
            const float crest = n * 0.8f + fine * 0.35f;
            // Crests where crest > 0.72 blend toward pale foam; crest 0.86 gives a weight of 0.49,
            // and about 1.0 gives full foam.
            if (crest > 0.72f) col = Mix(col, Hex(0x9CD0EC), std::min(1.f, (crest - 0.72f) * 3.5f));
            // Written straight with alpha 1, so the tile is fully opaque.
            c.At(x, y) = Px{col.r, col.g, col.b, 1.f};
        }
    return c.ToOpaque();
}

Surface TopBar(FontEngine& f) {
    Canvas c(800, 72);
    // Dark gradient with faint noise across the bar.
    c.FillRect(0, 0, 800, 72, [](float x, float y) {
        Col base = Mix(Hex(0x3A4C66), Hex(0x1A2538), y / 72.f);
        return Shade(base, 0.95f + 0.1f * Noise(x * 0.2f, y * 0.6f, 81));
    });
    c.FillRect(0, 0, 800, 2, Solid(Hex(0x7A8CA8)));
    c.FillRect(0, 68, 800, 70, Solid(kOrange));
    c.FillRect(0, 70, 800, 72, Solid(Hex(0x0A1220)));
    // A light rim, then a dark fill 1 px smaller at the right and bottom so the rim shows only
    // there, then the gradient interior.
    auto well = [&](float l, float t, float r, float b) {
        c.FillRoundRect(l, t, r, b, 4, Solid(Hex(0x5A6C88)));
        c.FillRoundRect(l, t, r - 1, b - 1, 4, Solid(Hex(0x060A12)));
        c.FillRoundRect(l + 1, t + 1, r - 1, b - 1, 3, VGrad(t, Hex(0x0A1424), b, Hex(0x16243A)));
    };
    auto label = [&](const std::string& s, float x, float y) {
        Canvas m = TextMask(f, s, 12, 0, 800);
        c.FillMask(m, int(x), int(y), Solid(Hex(0xA8BCD8)));
    };
    // Labels and wells are placed in pairs: each label sits beside or above its well.
    label("LEVEL", 10, 28);
    well(64, 8, 134, 60);
    label("SCORE", 180, 11);
    well(174, 28, 334, 62);
    label("LIVES", 342, 5);
    well(338, 18, 414, 46);
    label("HULL", 442, 16);
    well(438, 31, 569, 56);
    // one tray for the shots left (at 592, 20) and the weapon icons (from 616, 6)
    well(584, 3, 795, 61);
    // Below the shots left, narrowed to end before the first weapon cell at 616.
    int ammoWidth = 0;
    // Tries the natural width (0) first. While "AMMO" measures over 26 px it sets the width
    // argument to 8, 7 and so on down to 3, and ends at 3 unchecked if nothing earlier fits. 587 +
    // 26 stays left of the weapon cell at 616.
    for (int w = 8; w >= 3 && f.TextExtent(10, ammoWidth, 800, "AMMO").cx > 26; --w) ammoWidth = w;
    Canvas ammo = TextMask(f, "AMMO", 10, ammoWidth, 800);
    c.FillMask(ammo, 587, 46, Solid(Hex(0x7890B0)));
    // A rivet at the top and bottom of each of four columns.
    for (float x : {6.f, 160.f, 424.f, 576.f}) {
        Rivet(c, x, 8);
        Rivet(c, x, 60);
    }
    return c.ToOpaque();
}

// Round navy badge with an orange ring, holding an anchor or three wave lines.
Surface Emblem(bool anchor) {
    Canvas c(64, 64);
    c.FillEllipse(32, 32, 31, 31, VGrad(0, Hex(0x2A5090), 64, Hex(0x0E2A5A)));
    c.Ring(32, 32, 27, 2, kOrange);
    if (anchor) {
        c.Line(32, 14, 32, 50, 4, Hex(0xE8EEF4));
        c.Line(22, 22, 42, 22, 3, Hex(0xE8EEF4));
        c.Ring(32, 12, 3.5f, 2, Hex(0xE8EEF4));
        // The anchor's lower ring is drawn as a full circle first.
        c.Ring(32, 36, 15, 3, Hex(0xE8EEF4));
        c.FillRect(10, 20, 54, 36, Solid(Hex(0x1A3A70)));  // only the lower arc of the ring stays
        // The shaft and stock are drawn again because the rectangle above covered them.
        c.Line(32, 14, 32, 50, 4, Hex(0xE8EEF4));
        c.Line(22, 22, 42, 22, 3, Hex(0xE8EEF4));
    } else {
        for (int i = 0; i < 3; ++i) c.Line(14, 26.f + i * 8, 50, 26.f + i * 8, 3, Hex(0x8CC8E8));
    }
    return c.ToSprite();
}

}  // namespace

// Builds the scene and title once. bare is copied before any plate is painted, so each lit plate
// is drawn over the scene alone rather than over its unlit version. Entries of ui that are not
// assigned below stay 1x1.
std::vector<Surface> MakeUiImages(ArtFonts& fonts, const std::vector<Surface>& sprites) {
    FontEngine& f = fonts.label;
    Canvas scene = MenuScene(sprites);
    Title(scene, fonts);
    const Canvas bare = scene;  // the screens behind the panels show the scene and the title
    const int textSize = MenuTextSize(f);
    // The unlit plates become part of the menu screen itself.
    for (int i = 0; i < 6; ++i) MenuPlate(scene, f, i, false, textSize);
    Surface menu = scene.ToOpaque();

    std::vector<Surface> ui(kUiRecords, Surface(1, 1));
    ui[kUiMenuScreen] = Crop(menu, {0, 0, 800, 600});
    for (int i = 0; i < 6; ++i) {
        Canvas lit = bare;
        MenuPlate(lit, f, i, true, textSize);
        ui[size_t(kUiMenuButton + i)] = Crop(lit.ToOpaque(), kMenuRects[i]);
    }

    // Panels are drawn over the finished menu, so the menu shows around them.
    const Canvas behind = Canvas::FromSurface(menu);
    // options: panel, and the orange sides of the toggles keyed out of the flat panel colour
    {
        Canvas screen = OptionsScreen(fonts, behind);
        ui[kUiOptionsPanel] = Crop(screen.ToOpaque(), {18, 123, 782, kPanelBottom});
        const int size = ToggleSize(f);
        const int image[4] = {kUiWindowedLit, kUiFullScreenLit, kUiOnLit, kUiOffLit};
        for (int i = 0; i < 4; ++i) {
            const Toggle& t = kToggles[i];
            // Each lit toggle is drawn in orange on a screen filled flat with kPanel and cropped.
            // Every pixel equal to the flat colour then becomes magenta, leaving the label and its
            // blended edges; pixel (0,0) lies outside every toggle rectangle, so it serves as the
            // key.
            Canvas flat(800, 600);
            flat.FillRect(0, 0, 800, 600, Solid(kPanel));
            ToggleLabel(flat, f, t, size, kOrange);
            Surface s = Crop(flat.ToOpaque(), t.r);
            const uint32_t bg = flat.ToOpaque().At(0, 0);
            for (int y = 0; y < s.Height(); ++y)
                for (int x = 0; x < s.Width(); ++x)
                    if (s.At(x, y) == bg) s.At(x, y) = kMagentaPixel;
            ui[size_t(image[i])] = std::move(s);
        }
        // The one lit Back image, also used by the scores and help panels, which draw the button
        // in the same place.
        ui[kUiBackButton] = LitButton(screen, f, kBack, "Back");
    }
    {
        Canvas screen = ScoresScreen(fonts, behind);
        ui[kUiScoresPanel] = Crop(screen.ToOpaque(), {18, 126, 782, kPanelBottom});
        ui[kUiClearTableButton] = LitButton(screen, f, kClear, "Clear table");
        ui[kUiWorldTableButton] = LitButton(screen, f, kWorld, "World table");
    }
    {
        Canvas screen = HelpScreen(fonts, behind);
        // The help panel is cropped from x 18 to 782 and from 123 down to kPanelBottom, the same
        // as the options panel.
        ui[kUiHelpPanel] = Crop(screen.ToOpaque(), {18, 123, 782, kPanelBottom});
        ui[kUiPreviousButton] = LitButton(screen, f, kPrev, "Previous");
        ui[kUiNextButton] = LitButton(screen, f, kNext, "Next");
    }
    ui[kUiDialog] = Dialog();
    ui[kUiAnchorEmblem] = Emblem(true);
    ui[kUiPlainEmblem] = Emblem(false);
    ui[kUiSeaTile] = SeaTile();
    ui[kUiHudPanel] = TopBar(f);
    ui[kUiHelpControls] = PageControls(f);
    ui[kUiHelpWeapons] = PageWeapons(f, sprites);
    ui[kUiHelpBonuses] = PageBonuses(f, sprites);
    ui[kUiHelpEnemies] = PageEnemies(f, sprites);
    ui[kUiHelpLevels] = PageLevels(f, sprites);
    ui[kUiHelpCredits] = PageCredits(fonts);
    return ui;
}

}  // namespace bw::art
