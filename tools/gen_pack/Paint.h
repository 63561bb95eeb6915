#pragma once
// A small painter for the game's pictures: anti-aliased shapes with colour shaders on a float
// RGBA canvas, seeded noise, text masks from the font engine, and the conversions to sprites
// (hard magenta key with a dark rim) and to opaque interface images.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "draw/Bitmap.h"
#include "draw/Surface.h"

namespace bw {
class FontEngine;
}

namespace bw::art {

// A colour in 0..255 per channel, kept in floats so mixing and shading do not band.
struct Col {
    float r = 0, g = 0, b = 0;
};
constexpr Col Hex(uint32_t rgb) { return {float((rgb >> 16) & 255), float((rgb >> 8) & 255), float(rgb & 255)}; }
Col Mix(Col a, Col b, float t);
Col Shade(Col c, float k);  // k < 1 darker, > 1 lighter (towards white)

// A point in canvas pixels; fractions let an edge fall inside a pixel.
struct Pt {
    float x = 0, y = 0;
};
using Shader = std::function<Col(float x, float y)>;
Shader Solid(Col c);
Shader VGrad(float y0, Col c0, float y1, Col c1);
Shader HGrad(float x0, Col c0, float x1, Col c1);

// Fixed-seed generator: the same seed gives the same pictures everywhere.
class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next();
    float Uniform();  // [0, 1)
    float Range(float a, float b) { return a + (b - a) * Uniform(); }
    int Int(int n) { return int(Next() % uint32_t(n)); }

private:
    uint32_t s_;
};

float Hash01(int x, int y, uint32_t seed);
// Smooth value noise in [0, 1]; periodic in x and y when the periods are positive.
float Noise(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0);
float Fbm(float x, float y, int octaves, uint32_t seed, int periodX = 0, int periodY = 0);

// One canvas pixel: colour 0..255 and cover 0..1.
struct Px {
    float r, g, b, a;
};

// The picture a painter works on, in floats so layers blend without rounding; it becomes a
// surface only when finished (ToSprite, ToOpaque).
class Canvas {
public:
    Canvas(int w, int h);
    static Canvas FromSurface(const Surface& s);

    int W, H;
    std::vector<Px> px;
    Px& At(int x, int y) { return px[size_t(y) * W + x]; }
    const Px& At(int x, int y) const { return px[size_t(y) * W + x]; }

    void Over(int x, int y, Col c, float alpha);
    // Even-odd fill of one or more closed contours; coverage is computed exactly across each
    // pixel on 5 sub-rows, so edges are smooth.
    void FillPolys(const std::vector<std::vector<Pt>>& contours, const Shader& s, float alpha = 1.f);
    void FillPoly(const std::vector<Pt>& pts, const Shader& s, float alpha = 1.f) { FillPolys({pts}, s, alpha); }
    void FillEllipse(float cx, float cy, float rx, float ry, const Shader& s, float alpha = 1.f);
    void FillRect(float x0, float y0, float x1, float y1, const Shader& s, float alpha = 1.f);
    void FillRoundRect(float x0, float y0, float x1, float y1, float rad, const Shader& s, float alpha = 1.f);
    void Line(float x0, float y0, float x1, float y1, float width, Col c, float alpha = 1.f);
    void Ring(float cx, float cy, float r, float width, Col c, float alpha = 1.f);
    // Paints through a coverage mask (mask.W x mask.H, alpha channel) placed at (ox, oy).
    void FillMask(const Canvas& mask, int ox, int oy, const Shader& s, float alpha = 1.f);
    // Layer composition.
    void Draw(const Canvas& src, int ox, int oy, float alpha = 1.f);

    // Sprite finishing: pixels below half cover become transparent; opaque pixels next to a
    // transparent one are darkened into a rim.
    Surface ToSprite(Col rim = Hex(0x101418), float rimStrength = 0.6f, bool ditherAlpha = false) const;
    // Opaque picture over a background colour.
    Surface ToOpaque(Col background = {}) const;
};

// Coverage mask of a text (alpha = ink) rendered by the font engine; ink starts at (pad, pad).
Canvas TextMask(FontEngine& fonts, std::string_view text, int height, int width, int weight, int pad = 0);
// Grows a mask by r pixels (for outlines and glows) and softens it.
Canvas Dilate(const Canvas& mask, int r);
Canvas Blur(const Canvas& mask, int r);

// A surface's pixels as a decoded bitmap; no pixel but transparent ones may be exactly magenta.
Bitmap ToBitmap(const Surface& s);
// Nudges every exact-magenta pixel of an opaque picture one step off the key.
void AvoidKey(Surface& s);

}  // namespace bw::art
