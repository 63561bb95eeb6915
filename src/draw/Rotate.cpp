#include "draw/Rotate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "draw/Surface.h"

namespace bw {
namespace {

// Holds the destination lock, then the source lock; releases the source first.
class LockPair {
public:
    LockPair(Surface& source, const TRect* sourceRect, Surface& destination, const TRect* destinationRect)
        : source_(source), destination_(destination), sourceRect_(sourceRect), destinationRect_(destinationRect) {
        destinationLocked_ = !Failed(destination.Lock(destinationRect, dst));
        if (destinationLocked_) sourceLocked_ = !Failed(source.Lock(sourceRect, src));
    }
    ~LockPair() {
        if (sourceLocked_) source_.Unlock(sourceRect_);
        if (destinationLocked_) destination_.Unlock(destinationRect_);
    }
    LockPair(const LockPair&) = delete;
    LockPair& operator=(const LockPair&) = delete;
    bool Ok() const { return sourceLocked_ && destinationLocked_; }

    LockedRect src, dst;

private:
    Surface& source_;
    Surface& destination_;
    const TRect* sourceRect_;
    const TRect* destinationRect_;
    bool sourceLocked_ = false, destinationLocked_ = false;
};

// Whole turns are taken off one at a time, as the angle's own precision dictates. An angle so
// large that this would take forever (or never end) is reduced in one step instead.
long double ReduceAngle(long double a) {
    if (a >= kTwoPiL * 65536) a = std::fmod(a, kTwoPiL);
    while (a >= kTwoPiL) a -= kTwoPiL;
    return a;
}

// Nearest integer of an extended value, halves to even: what std::llrint gives under the
// default rounding mode, without the library call per pixel.
inline int64_t RoundExtended(long double v) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    int64_t r;
    asm("fistpll %0" : "=m"(r) : "t"(v) : "st");
    return r;
#else
    return std::llrint(v);
#endif
}

// roomy: the destination is at least 800 x 600, so every write inside the play field, and the
// second write next to it, is inside the destination without a further test.
template <bool Roomy>
void RotatePixels(const LockedRect& src, const LockedRect& dst, TPoint centre, long double a, int32_t width,
                  int32_t height, int64_t x, int64_t y) {
    const long double s = std::sin(a), k = std::cos(a);
    int32_t ex, ey;
    if (a < kHalfPiL) ex = 0, ey = 1;
    else if (a <= kPiL) ex = 1, ey = 0;
    else if (a < kThreeHalfPiL) ex = 0, ey = 1;
    else ex = 1, ey = 0;

    // The column products dx*k and dx*s, formed once per call: the same extended-precision
    // values the per-pixel sums would form, so the result is bit for bit the same.
    // Sprites are small: keep their column table on the stack.
    constexpr int32_t kStackColumns = 128;
    long double stackColumns[2 * kStackColumns];
    std::vector<long double> heapColumns;
    long double* columns = stackColumns;
    if (width > kStackColumns) {
        heapColumns.resize(size_t(width) * 2);
        columns = heapColumns.data();
    }
    for (int32_t c = 0; c < width; ++c) {
        const long double dx = static_cast<long double>(int64_t(c) - centre.X);
        columns[2 * size_t(c)] = dx * k;
        columns[2 * size_t(c) + 1] = dx * s;
    }
    // Destination position = (x - centre.X - rx, y - centre.Y - ry).
    const int64_t baseX = x - centre.X, baseY = y - centre.Y;
    for (int32_t r = 0; r < height; ++r) {
        const long double dy = static_cast<long double>(int64_t(r) - centre.Y);
        const long double rowS = dy * s, rowK = dy * k;
        const uint32_t* sp = src.Row(r);
        const long double* col = columns;
        for (int32_t c = 0; c < width; ++c, col += 2) {
            const uint32_t p = sp[c];
            if (p == kMagentaPixel) continue;
            const int64_t px = baseX - RoundExtended(col[0] - rowS);
            const int64_t py = baseY - RoundExtended(col[1] + rowK);
            if (px > kRotateMaxX || py < kRotateMinY || py > kRotateMaxY || px < 0) continue;
            if constexpr (Roomy) {
                dst.Row(int32_t(py))[px] = p;
                dst.Row(int32_t(py + ey))[px + ex] = p;
            } else {
                if (px < dst.Width && py < dst.Height) dst.Row(int32_t(py))[px] = p;
                if (px + ex < dst.Width && py + ey < dst.Height) dst.Row(int32_t(py + ey))[px + ex] = p;
            }
        }
    }
}

void Rotate(Surface& source, const TRect* sourceRect, Surface& destination, TPoint centre, long double angle,
            int32_t width, int32_t height, int64_t x, int64_t y) {
    if (!std::isfinite(angle)) return;
    LockPair locks(source, sourceRect, destination, nullptr);
    if (!locks.Ok()) return;
    // Never read past the locked source.
    width = std::min(width, locks.src.Width);
    height = std::min(height, locks.src.Height);
    const long double a = ReduceAngle(angle);
    if (locks.dst.Width >= kRotateMaxX + 2 && locks.dst.Height >= kRotateMaxY + 2)
        RotatePixels<true>(locks.src, locks.dst, centre, a, width, height, x, y);
    else
        RotatePixels<false>(locks.src, locks.dst, centre, a, width, height, x, y);
}

}  // namespace

void MirrorSurface(Surface& source, Surface& destination, const TRect* sourceRect, const TRect* destinationRect) {
    LockPair locks(source, sourceRect, destination, destinationRect);
    if (!locks.Ok()) return;
    const int32_t w = std::min(locks.dst.Width, locks.src.Width);
    const int32_t h = std::min(locks.dst.Height, locks.src.Height);
    for (int32_t r = 0; r < h; ++r) {
        const uint32_t* sp = locks.src.Row(r);
        uint32_t* dp = locks.dst.Row(r);
        if (sp == dp) {
            std::reverse(dp, dp + w);  // mirroring a surface onto itself
        } else {
            for (int32_t c = 0; c < w; ++c) dp[c] = sp[w - 1 - c];
        }
    }
}

void DrawRotated(Surface& source, Surface& destination, TPoint centre, long double angle, uint16_t width,
                 uint16_t height, uint16_t x, uint16_t y) {
    Rotate(source, nullptr, destination, centre, angle, width, height, x, y);
}

void DrawRotatedPart(Surface& source, Surface& destination, TPoint centre, long double angle, uint16_t sourceLeft,
                     uint16_t sourceTop, uint16_t width, uint16_t height, uint16_t x, uint16_t y) {
    const TRect frame{sourceLeft, sourceTop, sourceLeft + width, sourceTop + height};
    Rotate(source, &frame, destination, centre, angle, width, height, x, y);
}

void ClippedBlit(Surface& source, Surface& destination, TRect sourceRect, int16_t x, int16_t y) {
    int64_t l = sourceRect.Left, t = sourceRect.Top, r = sourceRect.Right, b = sourceRect.Bottom;
    int64_t px = x, py = y;
    if (px + (r - l) > 799) r = l + 799 - px;
    if (py + (b - t) > 599) b = t + 599 - py;
    if (px < 0) l -= px, px = 0;
    if (py < 0) t -= py, py = 0;
    if (r <= l || b <= t) return;
    if (l < INT32_MIN || r > INT32_MAX || t < INT32_MIN || b > INT32_MAX) return;
    const TRect clipped{int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
    destination.BltFast(int32_t(px), int32_t(py), source, &clipped, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DONOTWAIT);
}

}  // namespace bw
