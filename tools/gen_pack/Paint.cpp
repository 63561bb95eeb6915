/*
 * Implements the painter behind Paint.h. Every shape (ellipse, rectangle, rounded rectangle, line,
 * ring) becomes a polygon for one even-odd scanline filler, which blends each pixel through Over.
 * Colours stay in floats on the Canvas until ToSprite or ToOpaque rounds them through Pack, which
 * keeps opaque pixels off the magenta key. Rng, Hash01, Noise and Fbm are pure functions of their
 * seeds, so pictures repeat exactly. TextMask, Dilate and Blur build alpha masks that FillMask
 * paints through.
 */
#include "Paint.h"

#include <algorithm>
#include <cmath>

#include "draw/ShadowText.h"

namespace bw::art {

// t is not clamped, so values outside 0..1 extrapolate past a or b.
Col Mix(Col a, Col b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
// k up to 1 scales the channels; above 1 the colour moves towards white by k - 1, capped at 1. So
// 1.2 is 20% of the way to white, and 2 or more gives white.
Col Shade(Col c, float k) {
    if (k <= 1.f) return {c.r * k, c.g * k, c.b * k};
    return Mix(c, Col{255, 255, 255}, std::min(k - 1.f, 1.f));
}

Shader Solid(Col c) {
    return [c](float, float) { return c; };
}
Shader VGrad(float y0, Col c0, float y1, Col c1) {
    // The blend factor is clamped, so the colour holds at c0 above y0 and at c1 below y1.
    return [=](float, float y) { return Mix(c0, c1, std::clamp((y - y0) / (y1 - y0), 0.f, 1.f)); };
}
Shader HGrad(float x0, Col c0, float x1, Col c1) {
    return [=](float x, float) { return Mix(c0, c1, std::clamp((x - x0) / (x1 - x0), 0.f, 1.f)); };
}

// A 32-bit xorshift with shifts 13, 17 and 5. A nonzero state never becomes zero, which is why the
// constructor replaces a zero seed.
uint32_t Rng::Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
}
// The top 24 bits divided by 2^24 give a value in [0, 1) that a float holds exactly.
float Rng::Uniform() { return float(Next() >> 8) / float(1 << 24); }

float Hash01(int x, int y, uint32_t seed) {
    // Coordinates and seed are multiplied, combined, then mixed by alternating shifts and
    // multiplies. The top 24 bits give a value in [0, 1).
    uint32_t h = uint32_t(x) * 0x27D4EB2Du ^ uint32_t(y) * 0x165667B1u ^ seed * 0x9E3779B9u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    h *= 0xC2B2AE3Du;
    h ^= h >> 16;
    return float(h >> 8) / float(1 << 24);
}

// Value noise: hashes at the four surrounding integer corners are blended with smoothstep weights.
// For example, x 2.25 gives fx 0.25 and weight 0.15625. With a positive period, corner coordinates
// wrap so the pattern tiles.
float Noise(float x, float y, uint32_t seed, int px, int py) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto wrap = [](int v, int p) { return p > 0 ? ((v % p) + p) % p : v; };
    auto h = [&](int xi, int yi) { return Hash01(wrap(xi, px), wrap(yi, py), seed); };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = h(x0, y0) + (h(x0 + 1, y0) - h(x0, y0)) * sx;
    const float b = h(x0, y0 + 1) + (h(x0 + 1, y0 + 1) - h(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Each octave doubles the frequency and period, halves the weight and shifts the seed by 101.
// Dividing by the weight total (0.9375 for four octaves) keeps the result in [0, 1].
float Fbm(float x, float y, int octaves, uint32_t seed, int px, int py) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise(x, y, seed + uint32_t(o) * 101u, px, py);
        norm += amp;
        x *= 2;
        y *= 2;
        px *= 2;
        py *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Canvases start fully transparent black.
Canvas::Canvas(int w, int h) : W(w), H(h), px(size_t(w) * h, Px{0, 0, 0, 0}) {}

// Every pixel comes in fully opaque, including any that hold the magenta key.
Canvas Canvas::FromSurface(const Surface& s) {
    Canvas c(s.Width(), s.Height());
    for (int y = 0; y < c.H; ++y)
        for (int x = 0; x < c.W; ++x) {
            const uint32_t p = s.At(x, y);
            c.At(x, y) = Px{float((p >> 16) & 255), float((p >> 8) & 255), float(p & 255), 1.f};
        }
    return c;
}

// Source-over with straight, not premultiplied, colour. Alpha 0.5 over an opaque pixel lands
// halfway between the two colours. Over a transparent pixel, k is 0 and the result is simply c
// with alpha 0.5. Points off the canvas are ignored.
void Canvas::Over(int x, int y, Col c, float alpha) {
    if (x < 0 || y < 0 || x >= W || y >= H || alpha <= 0) return;
    alpha = std::min(alpha, 1.f);
    Px& d = At(x, y);
    const float outA = alpha + d.a * (1 - alpha);
    if (outA <= 0) return;
    const float k = d.a * (1 - alpha);
    d.r = (c.r * alpha + d.r * k) / outA;
    d.g = (c.g * alpha + d.g * k) / outA;
    d.b = (c.b * alpha + d.b * k) / outA;
    d.a = outA;
}

// Each row is sampled on 5 sub-rows at their centres. Crossings with each edge are collected,
// sorted and paired as even-odd spans. Each span adds its exact horizontal coverage per pixel
// divided by 5. For example, a span from 2.3 to 4.6 adds 0.7/5, 1/5 and 0.6/5 to pixels 2, 3 and
// 4.
void Canvas::FillPolys(const std::vector<std::vector<Pt>>& contours, const Shader& s, float alpha) {
    float minY = 1e9f, maxY = -1e9f;
    for (auto& c : contours)
        for (auto& p : c) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(H - 1, int(std::ceil(maxY)));
    constexpr int kSub = 5;
    std::vector<float> cover(size_t(W) + 2);
    std::vector<float> xs;
    for (int y = y0; y <= y1; ++y) {
        std::fill(cover.begin(), cover.end(), 0.f);
        int lo = W, hi = -1;
        for (int sub = 0; sub < kSub; ++sub) {
            const float sy = y + (sub + 0.5f) / kSub;
            xs.clear();
            for (auto& c : contours) {
                const size_t n = c.size();
                for (size_t i = 0; i < n; ++i) {
                    const Pt a = c[i], b = c[(i + 1) % n];
                    // The half-open test skips horizontal edges and counts a shared vertex once,
                    // so crossings always come in pairs.
                    if ((a.y <= sy) == (b.y <= sy)) continue;
                    xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
                }
            }
            std::sort(xs.begin(), xs.end());
            for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                // Spans are clamped to the canvas. When xb clamps to W, ib equals W and the
                // right-edge term is skipped.
                const float xa = std::clamp(xs[i], 0.f, float(W)), xb = std::clamp(xs[i + 1], 0.f, float(W));
                if (xb <= xa) continue;
                const int ia = int(xa), ib = int(xb);
                lo = std::min(lo, ia);
                hi = std::max(hi, std::min(ib, W - 1));
                if (ia == ib) {
                    cover[ia] += (xb - xa) / kSub;
                    continue;
                }
                cover[ia] += (ia + 1 - xa) / kSub;
                for (int x = ia + 1; x < ib; ++x) cover[x] += 1.f / kSub;
                if (ib < W) cover[ib] += (xb - ib) / kSub;
            }
        }
        for (int x = lo; x <= hi; ++x)
            if (cover[x] > 0.002f) Over(x, y, s(x + 0.5f, y + 0.5f), alpha * std::min(cover[x], 1.f));
    }
}

void Canvas::FillEllipse(float cx, float cy, float rx, float ry, const Shader& s, float alpha) {
    std::vector<Pt> pts;
    // The vertex count grows with size but never drops below 16; rx 10 and ry 8 give 36 vertices.
    const int n = std::max(16, int((rx + ry) * 2));
    for (int i = 0; i < n; ++i) {
        const float t = 6.2831853f * i / n;
        pts.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
    }
    FillPoly(pts, s, alpha);
}

void Canvas::FillRect(float x0, float y0, float x1, float y1, const Shader& s, float alpha) {
    FillPoly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, s, alpha);
}

void Canvas::FillRoundRect(float x0, float y0, float x1, float y1, float rad, const Shader& s, float alpha) {
    std::vector<Pt> pts;
    // The radius is limited to half the shorter side. Each corner contributes a 7-point quarter
    // arc, starting at the top-right corner at -90 degrees and going round in screen order.
    rad = std::min({rad, (x1 - x0) / 2, (y1 - y0) / 2});
    const Pt centres[4] = {{x1 - rad, y0 + rad}, {x1 - rad, y1 - rad}, {x0 + rad, y1 - rad}, {x0 + rad, y0 + rad}};
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i <= 6; ++i) {
            const float t = 1.5707963f * (q - 1 + i / 6.f);
            pts.push_back({centres[q].x + rad * std::cos(t), centres[q].y + rad * std::sin(t)});
        }
    FillPoly(pts, s, alpha);
}

void Canvas::Line(float x0, float y0, float x1, float y1, float width, Col c, float alpha) {
    float dx = x1 - x0, dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-4f) return;
    dx /= len;
    dy /= len;
    // The quad is offset by half the width along the perpendicular, so the ends are square and
    // stop at the endpoints. A line shorter than 1e-4 draws nothing.
    const float hx = -dy * width / 2, hy = dx * width / 2;
    FillPoly({{x0 + hx, y0 + hy}, {x1 + hx, y1 + hy}, {x1 - hx, y1 - hy}, {x0 - hx, y0 - hy}}, Solid(c), alpha);
}

void Canvas::Ring(float cx, float cy, float r, float width, Col c, float alpha) {
    std::vector<Pt> outer, inner;
    const int n = std::max(16, int(r * 4));
    for (int i = 0; i < n; ++i) {
        const float t = 6.2831853f * i / n;
        outer.push_back({cx + (r + width / 2) * std::cos(t), cy + (r + width / 2) * std::sin(t)});
        inner.push_back({cx + (r - width / 2) * std::cos(t), cy + (r - width / 2) * std::sin(t)});
    }
    // Outer and inner circles filled even-odd leave the inner one as a hole, giving a band width
    // pixels wide.
    FillPolys({outer, inner}, Solid(c), alpha);
}

void Canvas::FillMask(const Canvas& mask, int ox, int oy, const Shader& s, float alpha) {
    for (int y = 0; y < mask.H; ++y)
        for (int x = 0; x < mask.W; ++x) {
            const float a = mask.At(x, y).a;
            // The mask's alpha times alpha becomes the cover. The shader is sampled in destination
            // coordinates, and anything off this canvas is clipped by Over.
            if (a > 0.002f) Over(ox + x, oy + y, s(ox + x + 0.5f, oy + y + 0.5f), a * alpha);
        }
}

void Canvas::Draw(const Canvas& src, int ox, int oy, float alpha) {
    for (int y = 0; y < src.H; ++y)
        for (int x = 0; x < src.W; ++x) {
            const Px& p = src.At(x, y);
            // Source colours are taken as straight colour and weighted by their alpha.
            // Near-transparent pixels under 0.002 are skipped.
            if (p.a > 0.002f) Over(ox + x, oy + y, Col{p.r, p.g, p.b}, p.a * alpha);
        }
}

namespace {
uint32_t Pack(float r, float g, float b) {
    auto q = [](float v) { return uint32_t(std::clamp(int(std::lround(v)), 0, 255)); };
    uint32_t p = (q(r) << 16) | (q(g) << 8) | q(b);
    // An exact key colour is moved to 0x00FE00FF so opaque pixels never read as transparent.
    if (p == kMagentaPixel) p = 0x00FE00FF;
    return p;
}
// A 4 x 4 ordered-dither matrix; (v + 0.5) / 16 turns it into cover thresholds from 1/32 to 31/32.
constexpr float kBayer4[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
}  // namespace

Surface Canvas::ToSprite(Col rim, float rimStrength, bool ditherAlpha) const {
    // Solidity is settled for the whole canvas first, because the rim test needs every neighbour's
    // result. Pixels on the canvas border always count as edges, since off-canvas reads as not
    // solid.
    std::vector<uint8_t> solid(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float a = At(x, y).a;
            const float threshold = ditherAlpha ? (kBayer4[(y & 3) * 4 + (x & 3)] + 0.5f) / 16.f : 0.5f;
            solid[size_t(y) * W + x] = a > threshold;
        }
    Surface s(W, H);
    auto isSolid = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && solid[size_t(y) * W + x]; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!isSolid(x, y)) {
                s.At(x, y) = kMagentaPixel;
                continue;
            }
            const Px& p = At(x, y);
            Col c{p.r, p.g, p.b};
            const bool edge = !isSolid(x - 1, y) || !isSolid(x + 1, y) || !isSolid(x, y - 1) || !isSolid(x, y + 1);
            if (edge && rimStrength > 0) c = Mix(c, rim, rimStrength);
            s.At(x, y) = Pack(c.r, c.g, c.b);
        }
    return s;
}

Surface Canvas::ToOpaque(Col bg) const {
    Surface s(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Px& p = At(x, y);
            // Alpha is clamped before mixing, so the background shows through in proportion to
            // cover.
            const Col c = Mix(bg, Col{p.r, p.g, p.b}, std::clamp(p.a, 0.f, 1.f));
            s.At(x, y) = Pack(c.r, c.g, c.b);
        }
    return s;
}

Canvas TextMask(FontEngine& fonts, std::string_view text, int height, int width, int weight, int pad) {
    const Extent ext = fonts.TextExtent(height, width, weight, text);
    const int extra = height / 2 + 2;  // room for overhanging glyphs
    // The surface holds the text extent plus padding on both sides, plus extra room; height 20
    // gives 12 extra columns. It is cleared to 0 before the text is drawn in white.
    Surface s(ext.cx + 2 * pad + extra, ext.cy + 2 * pad + 2);
    s.BltColorFill(nullptr, 0);
    fonts.DrawText(s, pad, pad, height, width, weight, text, Rgb{255, 255, 255});
    Canvas m(s.Width(), s.Height());
    for (int y = 0; y < m.H; ++y)
        for (int x = 0; x < m.W; ++x) m.At(x, y) = Px{255, 255, 255, float((s.At(x, y) >> 8) & 255) / 255.f};
    return m;
}

Canvas Dilate(const Canvas& mask, int r) {
    // The output grows by r on every side. Each pixel takes the highest alpha within a disc where
    // dx² + dy² ≤ r² + r. With r 2, offset (2, 1) is included and (2, 2) is not.
    Canvas out(mask.W + 2 * r, mask.H + 2 * r);
    for (int y = 0; y < out.H; ++y)
        for (int x = 0; x < out.W; ++x) {
            float best = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    if (dx * dx + dy * dy > r * r + r) continue;
                    const int sx = x - r + dx, sy = y - r + dy;
                    if (sx < 0 || sy < 0 || sx >= mask.W || sy >= mask.H) continue;
                    best = std::max(best, mask.At(sx, sy).a);
                }
            out.At(x, y) = Px{255, 255, 255, best};
        }
    return out;
}

namespace {

// One pass of a box blur of the alpha, along x when dx is 1, along y when dy is 1.
void BoxPass(const Canvas& in, Canvas& out, int r, int dx, int dy) {
    // Samples off the canvas add nothing but still count in n, so alpha fades towards the canvas
    // border.
    const float n = float(2 * r + 1);
    for (int y = 0; y < in.H; ++y)
        for (int x = 0; x < in.W; ++x) {
            float sum = 0;
            for (int d = -r; d <= r; ++d) {
                const int sx = x + d * dx, sy = y + d * dy;
                if (sx >= 0 && sx < in.W && sy >= 0 && sy < in.H) sum += in.At(sx, sy).a;
            }
            out.At(x, y).a = sum / n;
        }
}

}  // namespace

Canvas Blur(const Canvas& mask, int r) {
    // A separable blur: horizontal into tmp, then vertical into out. Both start as copies of mask,
    // so their colour channels carry over unchanged.
    Canvas tmp = mask, out = mask;
    BoxPass(mask, tmp, r, 1, 0);
    BoxPass(tmp, out, r, 0, 1);
    return out;
}

Bitmap ToBitmap(const Surface& s) {
    Bitmap b;
    b.Width = s.Width();
    b.Height = s.Height();
    // Exactly Width × Height pixels are copied from the surface into the bitmap.
    b.Pixels.assign(s.Pixels(), s.Pixels() + size_t(s.Width()) * s.Height());
    return b;
}

// Exact key pixels are rewritten to 0x00FE00FF, the same substitute that Pack uses.
void AvoidKey(Surface& s) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.At(x, y) == kMagentaPixel) s.At(x, y) = 0x00FE00FF;
}

}  // namespace bw::art
