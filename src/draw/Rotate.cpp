#include "draw/Rotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "draw/Surface.h"

namespace bw {
namespace {

// Holds the destination lock, then the source lock; releases the source first. What is drawn
// is noted on the destination by Wrote, not the whole locked rectangle.
class LockPair {
public:
    LockPair(Surface& source, const Rect* sourceRect, Surface& destination, const Rect* destinationRect)
        : source_(source), destination_(destination), sourceRect_(sourceRect), destinationRect_(destinationRect) {
        destinationLocked_ = destination.LockUnnoted(destinationRect, dst) == SurfaceStatus::Ok;
        if (destinationLocked_) sourceLocked_ = source.Lock(sourceRect, src) == SurfaceStatus::Ok;
    }
    ~LockPair() {
        if (sourceLocked_) source_.Unlock(sourceRect_);
        if (destinationLocked_) destination_.Unlock(destinationRect_);
    }
    LockPair(const LockPair&) = delete;
    LockPair& operator=(const LockPair&) = delete;
    bool Ok() const { return sourceLocked_ && destinationLocked_; }
    void Wrote(const Rect& area) { destination_.NoteWritten(area); }

    LockedRect src, dst;

private:
    Surface& source_;
    Surface& destination_;
    const Rect* sourceRect_;
    const Rect* destinationRect_;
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

// The second write of each pixel goes one pixel right (ex) or down (ey), by the quarter the
// reduced angle lies in.
struct SecondWrite {
    int32_t ex, ey;
};
SecondWrite SecondWriteOf(long double a) {
    if (a < kHalfPiL) return {0, 1};
    if (a <= kPiL) return {1, 0};
    if (a < kThreeHalfPiL) return {0, 1};
    return {1, 0};
}

// Calls emit(ox, oy, pixel) for each non-transparent source pixel in source order, with the
// pixel's destination (x + ox, y + oy) for a picture drawn at (x, y).
// Nearest integer of a double below 2^51 in magnitude, halves to even: adding 1.5 * 2^52
// leaves no fraction bits, so the default rounding mode does the work.
inline double NearestDouble(double v) {
    constexpr double kShift = 6755399441055744.0;
    return (v + kShift) - kShift;
}

// A double sum of the rounded column and row products is within 1e-10 of the extended sum
// while every offset from the centre stays below 2^16; where it lies further than that from a
// half, both round to the same integer. Only sums next to a half need the extended one.
constexpr double kSafeFraction = 0.5 - 1e-9;
constexpr int64_t kFastOffsetLimit = int64_t(1) << 16;

// One row's rounded offsets from the double sums, and the larger distance of each pair from its
// rounded value (below kSafeFraction: sure to be what the extended sums round to). Without
// branches, so that the compiler vectorises it.
void RowOffsets(const double* __restrict kd, const double* __restrict sd, double rowS, double rowK, int32_t width,
                int32_t* __restrict rx, int32_t* __restrict ry, double* __restrict fraction) {
    for (int32_t c = 0; c < width; ++c) {
        const double vx = kd[c] - rowS, vy = sd[c] + rowK;
        const double nx = NearestDouble(vx), ny = NearestDouble(vy);
        rx[c] = static_cast<int32_t>(nx);
        ry[c] = static_cast<int32_t>(ny);
        const double fx = std::fabs(vx - nx), fy = std::fabs(vy - ny);
        fraction[c] = fx > fy ? fx : fy;
    }
}

// A table of one entry per source column; sprites are small, so it lives on the stack.
template <class T>
class Scratch {
public:
    explicit Scratch(size_t n) {
        if (n > kStack) {
            heap_.resize(n);
            data_ = heap_.data();
        }
    }
    T& operator[](size_t i) { return data_[i]; }
    T* data() { return data_; }

private:
    static constexpr size_t kStack = 128;
    T stack_[kStack];
    std::vector<T> heap_;
    T* data_ = stack_;
};

// Calls emit(ox, oy, pixel) for each non-transparent source pixel in source order, with the
// pixel's destination (x + ox, y + oy) for a picture drawn at (x, y).
template <class Emit>
void TurnPixels(const LockedRect& src, Point centre, long double a, int32_t width, int32_t height, Emit&& emit) {
    const long double s = std::sin(a), k = std::cos(a);
    // The column products dx*k and dx*s, formed once per call: the same extended-precision
    // values the per-pixel sums would form, so the result is bit for bit the same. Beside them
    // the same rounded to double, and one row's worth of offsets.
    const size_t n = static_cast<size_t>(width);
    Scratch<long double> columnK(n), columnS(n);
    Scratch<double> columnKd(n), columnSd(n);
    Scratch<int32_t> rowX(n), rowY(n);
    Scratch<double> rowFraction(n);
    for (int32_t c = 0; c < width; ++c) {
        const long double dx = static_cast<long double>(int64_t(c) - centre.X);
        const size_t i = static_cast<size_t>(c);
        columnK[i] = dx * k;
        columnS[i] = dx * s;
        columnKd[i] = static_cast<double>(columnK[i]);
        columnSd[i] = static_cast<double>(columnS[i]);
    }
    auto small = [](int64_t lo, int64_t hi) { return lo > -kFastOffsetLimit && hi < kFastOffsetLimit; };
    const bool fast = small(-int64_t(centre.X), int64_t(width) - centre.X) &&
                      small(-int64_t(centre.Y), int64_t(height) - centre.Y);
    // Destination position = (x - centre.X - rx, y - centre.Y - ry).
    const int64_t baseX = -int64_t(centre.X), baseY = -int64_t(centre.Y);
    for (int32_t r = 0; r < height; ++r) {
        const long double dy = static_cast<long double>(int64_t(r) - centre.Y);
        const long double rowS = dy * s, rowK = dy * k;
        if (fast) {
            RowOffsets(columnKd.data(), columnSd.data(), static_cast<double>(rowS), static_cast<double>(rowK), width,
                       rowX.data(), rowY.data(), rowFraction.data());
        }
        const uint32_t* sp = src.Row(r);
        for (int32_t c = 0; c < width; ++c) {
            const uint32_t p = sp[c];
            if (p == kMagentaPixel) continue;
            const size_t i = static_cast<size_t>(c);
            if (fast && rowFraction[i] < kSafeFraction)
                emit(baseX - rowX[i], baseY - rowY[i], p);
            else
                emit(baseX - RoundExtended(columnK[i] - rowS), baseY - RoundExtended(columnS[i] + rowK), p);
        }
    }
}

// The box around the pixels one turned drawing wrote, with their second writes.
class WrittenBox {
public:
    void Add(int64_t px, int64_t py) {
        minX_ = std::min(minX_, px);
        maxX_ = std::max(maxX_, px);
        minY_ = std::min(minY_, py);
        maxY_ = std::max(maxY_, py);
    }
    Rect Box(SecondWrite e) const {
        if (minX_ > maxX_) return {};
        auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); };
        return {clamp(minX_ + std::min(0, e.ex)), clamp(minY_ + std::min(0, e.ey)),
                clamp(maxX_ + std::max(0, e.ex) + 1), clamp(maxY_ + std::max(0, e.ey) + 1)};
    }

private:
    int64_t minX_ = std::numeric_limits<int64_t>::max(), maxX_ = std::numeric_limits<int64_t>::min();
    int64_t minY_ = std::numeric_limits<int64_t>::max(), maxY_ = std::numeric_limits<int64_t>::min();
};

// roomy: the destination is at least 800 x 600, so every write inside the play field, and the
// second write next to it, is inside the destination without a further test.
template <bool Roomy>
inline void PutTwice(const LockedRect& dst, SecondWrite e, int64_t px, int64_t py, uint32_t p) {
    if (px > kRotateMaxX || py < kRotateMinY || py > kRotateMaxY || px < 0) return;
    if constexpr (Roomy) {
        dst.Row(int32_t(py))[px] = p;
        dst.Row(int32_t(py + e.ey))[px + e.ex] = p;
    } else {
        if (px < dst.Width && py < dst.Height) dst.Row(int32_t(py))[px] = p;
        if (px + e.ex < dst.Width && py + e.ey < dst.Height) dst.Row(int32_t(py + e.ey))[px + e.ex] = p;
    }
}

bool Roomy(const LockedRect& dst) { return dst.Width >= kRotateMaxX + 2 && dst.Height >= kRotateMaxY + 2; }

// Returns the box it wrote in.
template <bool R>
Rect RotatePixels(const LockedRect& src, const LockedRect& dst, Point centre, long double a, int32_t width,
                   int32_t height, int64_t x, int64_t y) {
    const SecondWrite e = SecondWriteOf(a);
    WrittenBox box;
    TurnPixels(src, centre, a, width, height, [&](int64_t ox, int64_t oy, uint32_t p) {
        PutTwice<R>(dst, e, x + ox, y + oy, p);
        box.Add(x + ox, y + oy);
    });
    return box.Box(e);
}

// What a remembered picture is looked up by. The frame is known by where its first pixel lies
// in the source's memory; the angle by its value and sign (the reduced angle is finite).
struct CacheKey {
    const uint32_t* origin;
    int32_t pitch, width, height;
    Point centre;
    long double angle;
    bool negative;
    bool operator==(const CacheKey& o) const {
        return origin == o.origin && pitch == o.pitch && width == o.width && height == o.height &&
               centre.X == o.centre.X && centre.Y == o.centre.Y && angle == o.angle && negative == o.negative;
    }
};

struct CacheKeyHash {
    size_t operator()(const CacheKey& k) const {
        uint64_t mantissa = 0;
        uint16_t exponent = 0;
        static_assert(sizeof(long double) >= 10);
        std::memcpy(&mantissa, &k.angle, sizeof mantissa);  // the 64-bit significand of x87's format
        std::memcpy(&exponent, reinterpret_cast<const char*>(&k.angle) + 8, sizeof exponent);
        uint64_t h = reinterpret_cast<uintptr_t>(k.origin);
        for (uint64_t v : {uint64_t(uint32_t(k.width)) << 32 | uint32_t(k.height),
                           uint64_t(uint32_t(k.centre.X)) << 32 | uint32_t(k.centre.Y), mantissa,
                           uint64_t(exponent) << 1 | uint64_t(k.negative), uint64_t(uint32_t(k.pitch))})
            h = (h ^ v) * 0x9E3779B97F4A7C15ull + (h >> 29);
        return size_t(h);
    }
};

// One turned picture: where each pixel goes relative to (x, y), in drawing order; the same as
// one offset into a destination of a given pitch.
struct Dot {
    int32_t ox, oy;
    int32_t offset;
    uint32_t pixel;
};

struct CachedPicture {
    std::vector<uint32_t> source;  // the source pixels it was made from, row after row
    std::vector<Dot> dots;
    SecondWrite second;
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;  // the dots' bounds
    int32_t pitch = 0;                               // in pixels, of the dots' offsets
    uint64_t lastUse = 0;

    size_t Bytes() const { return sizeof(CachedPicture) + source.size() * sizeof(uint32_t) + dots.size() * sizeof(Dot); }
};

bool SameSource(const LockedRect& src, int32_t width, int32_t height, const std::vector<uint32_t>& copy) {
    for (int32_t r = 0; r < height; ++r)
        if (std::memcmp(src.Row(r), copy.data() + size_t(r) * size_t(width), size_t(width) * 4) != 0) return false;
    return true;
}

// Returns the box it wrote in.
template <bool R>
Rect PutDots(const LockedRect& dst, CachedPicture& picture, int64_t x, int64_t y) {
    WrittenBox box;
    if (!picture.dots.empty()) {
        box.Add(x + picture.minX, y + picture.minY);
        box.Add(x + picture.maxX, y + picture.maxY);
    }
    // A picture wholly inside the play field of a roomy destination needs no test per pixel.
    if (R && !picture.dots.empty() && x + picture.minX >= 0 && x + picture.maxX <= kRotateMaxX &&
        y + picture.minY >= kRotateMinY && y + picture.maxY <= kRotateMaxY && dst.Pitch % 4 == 0 &&
        dst.Pitch <= 4 * 16384) {
        const int32_t pitch = dst.Pitch / 4;
        if (picture.pitch != pitch) {
            for (Dot& d : picture.dots) d.offset = d.oy * pitch + d.ox;
            picture.pitch = pitch;
        }
        uint32_t* origin = dst.Row(int32_t(y)) + x;
        const int32_t second = picture.second.ey * pitch + picture.second.ex;
        for (const Dot& d : picture.dots) {
            origin[d.offset] = d.pixel;
            origin[d.offset + second] = d.pixel;
        }
        return box.Box(picture.second);
    }
    for (const Dot& d : picture.dots) PutTwice<R>(dst, picture.second, x + d.ox, y + d.oy, d.pixel);
    return box.Box(picture.second);
}

// Locks both surfaces for one turned drawing and calls draw(locks, width, height, reduced angle),
// with the size trimmed to the locked source; nothing happens for an angle that is not finite.
template <class Draw>
void WithRotationLocks(Surface& source, const Rect* sourceRect, Surface& destination, long double angle,
                       int32_t width, int32_t height, Draw&& draw) {
    if (!std::isfinite(angle)) return;
    LockPair locks(source, sourceRect, destination, nullptr);
    if (!locks.Ok()) return;
    // Never read past the locked source.
    draw(locks, std::min(width, locks.src.Width), std::min(height, locks.src.Height), ReduceAngle(angle));
}

void RotateLocked(LockPair& locks, Point centre, long double a, int32_t width, int32_t height, int64_t x,
                  int64_t y) {
    if (Roomy(locks.dst))
        locks.Wrote(RotatePixels<true>(locks.src, locks.dst, centre, a, width, height, x, y));
    else
        locks.Wrote(RotatePixels<false>(locks.src, locks.dst, centre, a, width, height, x, y));
}

void Rotate(Surface& source, const Rect* sourceRect, Surface& destination, Point centre, long double angle,
            int32_t width, int32_t height, int64_t x, int64_t y) {
    WithRotationLocks(source, sourceRect, destination, angle, width, height,
                      [&](LockPair& locks, int32_t w, int32_t h, long double a) {
                          RotateLocked(locks, centre, a, w, h, x, y);
                      });
}

}  // namespace

void MirrorSurface(Surface& source, Surface& destination, const Rect* sourceRect, const Rect* destinationRect) {
    LockPair locks(source, sourceRect, destination, destinationRect);
    if (!locks.Ok()) return;
    const int32_t w = std::min(locks.dst.Width, locks.src.Width);
    const int32_t h = std::min(locks.dst.Height, locks.src.Height);
    const Rect at = destinationRect ? *destinationRect : Rect{0, 0, w, h};
    locks.Wrote({at.Left, at.Top, at.Left + w, at.Top + h});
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

void DrawRotated(Surface& source, Surface& destination, Point centre, long double angle, uint16_t width,
                 uint16_t height, uint16_t x, uint16_t y) {
    Rotate(source, nullptr, destination, centre, angle, width, height, x, y);
}

void DrawRotatedPart(Surface& source, Surface& destination, Point centre, long double angle, uint16_t sourceLeft,
                     uint16_t sourceTop, uint16_t width, uint16_t height, uint16_t x, uint16_t y) {
    const Rect frame{sourceLeft, sourceTop, sourceLeft + width, sourceTop + height};
    Rotate(source, &frame, destination, centre, angle, width, height, x, y);
}

void ClippedBlit(Surface& source, Surface& destination, Rect sourceRect, int16_t x, int16_t y) {
    int64_t l = sourceRect.Left, t = sourceRect.Top, r = sourceRect.Right, b = sourceRect.Bottom;
    int64_t px = x, py = y;
    if (px + (r - l) > 799) r = l + 799 - px;
    if (py + (b - t) > 599) b = t + 599 - py;
    if (px < 0) l -= px, px = 0;
    if (py < 0) t -= py, py = 0;
    if (r <= l || b <= t) return;
    if (l < INT32_MIN || r > INT32_MAX || t < INT32_MIN || b > INT32_MAX) return;
    const Rect clipped{int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
    destination.BltFast(int32_t(px), int32_t(py), source, &clipped, Blit::Keyed);
}

struct RotationCache::Impl {
    size_t capacity, maxBytes;
    size_t bytes = 0;  // of the pictures kept
    uint64_t clock = 0, hits = 0, misses = 0;
    std::unordered_map<CacheKey, CachedPicture, CacheKeyHash> pictures;
    std::unordered_set<CacheKey, CacheKeyHash> seenOnce;

    void Draw(Surface& source, const Rect* sourceRect, Surface& destination, Point centre, long double angle,
              int32_t width, int32_t height, int64_t x, int64_t y) {
        WithRotationLocks(source, sourceRect, destination, angle, width, height,
                          [&](LockPair& locks, int32_t w, int32_t h, long double a) {
                              DrawLocked(locks, centre, a, w, h, x, y);
                          });
    }

    void DrawLocked(LockPair& locks, Point centre, long double a, int32_t width, int32_t height, int64_t x,
                    int64_t y) {
        const CacheKey key{locks.src.Bits, locks.src.Pitch, width, height, centre, a, std::signbit(a)};
        CachedPicture* picture = Find(key, locks.src);
        if (!picture) {
            ++misses;
            // Kept from the second drawing on: a turret that turns on every frame is drawn
            // directly, at no cost of keeping.
            if (seenOnce.erase(key)) {
                picture = Make(key, locks.src);
            } else {
                if (seenOnce.size() >= 4 * capacity) seenOnce.clear();
                seenOnce.insert(key);
            }
        } else {
            ++hits;
        }
        if (!picture) {  // drawn once so far, or offsets too far out to keep: turn it directly
            RotateLocked(locks, centre, a, width, height, x, y);
            return;
        }
        picture->lastUse = ++clock;
        if (Roomy(locks.dst))
            locks.Wrote(PutDots<true>(locks.dst, *picture, x, y));
        else
            locks.Wrote(PutDots<false>(locks.dst, *picture, x, y));
    }

    CachedPicture* Find(const CacheKey& key, const LockedRect& src) {
        auto it = pictures.find(key);
        if (it == pictures.end()) return nullptr;
        if (SameSource(src, key.width, key.height, it->second.source)) return &it->second;
        bytes -= it->second.Bytes();
        pictures.erase(it);
        return nullptr;
    }

    CachedPicture* Make(const CacheKey& key, const LockedRect& src) {
        CachedPicture picture;
        picture.second = SecondWriteOf(key.angle);
        bool fits = true;
        TurnPixels(src, key.centre, key.angle, key.width, key.height, [&](int64_t ox, int64_t oy, uint32_t p) {
            // Offsets beyond 2^30 would overflow the sums below; such a picture is not kept.
            constexpr int64_t limit = int64_t(1) << 30;
            if (ox < -limit || ox > limit || oy < -limit || oy > limit) fits = false;
            else picture.dots.push_back({int32_t(ox), int32_t(oy), 0, p});
        });
        if (!fits || capacity == 0) return nullptr;
        if (!picture.dots.empty()) {
            picture.minX = picture.maxX = picture.dots[0].ox;
            picture.minY = picture.maxY = picture.dots[0].oy;
            for (const Dot& d : picture.dots) {
                picture.minX = std::min(picture.minX, d.ox);
                picture.maxX = std::max(picture.maxX, d.ox);
                picture.minY = std::min(picture.minY, d.oy);
                picture.maxY = std::max(picture.maxY, d.oy);
            }
        }
        picture.source.resize(size_t(key.width) * size_t(key.height));
        for (int32_t r = 0; r < key.height; ++r)
            std::memcpy(picture.source.data() + size_t(r) * size_t(key.width), src.Row(r), size_t(key.width) * 4);
        // Large pictures (a turned cruiser) cost a hundred times a shell: the count alone let a
        // long game keep tens of megabytes.
        const size_t size = picture.Bytes();
        if (size > maxBytes) return nullptr;
        while (!pictures.empty() && (pictures.size() >= capacity || bytes + size > maxBytes)) {
            auto oldest = pictures.begin();
            for (auto it = pictures.begin(); it != pictures.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse) oldest = it;
            bytes -= oldest->second.Bytes();
            pictures.erase(oldest);
        }
        bytes += size;
        return &pictures.insert_or_assign(key, std::move(picture)).first->second;
    }
};

RotationCache::RotationCache(size_t capacity, size_t maxBytes) : impl_(std::make_unique<Impl>()) {
    impl_->capacity = capacity;
    impl_->maxBytes = maxBytes;
}
RotationCache::~RotationCache() = default;

void RotationCache::DrawRotated(Surface& source, Surface& destination, Point centre, long double angle,
                                uint16_t width, uint16_t height, uint16_t x, uint16_t y) {
    impl_->Draw(source, nullptr, destination, centre, angle, width, height, x, y);
}

void RotationCache::DrawRotatedPart(Surface& source, Surface& destination, Point centre, long double angle,
                                    uint16_t sourceLeft, uint16_t sourceTop, uint16_t width, uint16_t height,
                                    uint16_t x, uint16_t y) {
    const Rect frame{sourceLeft, sourceTop, sourceLeft + width, sourceTop + height};
    impl_->Draw(source, &frame, destination, centre, angle, width, height, x, y);
}

size_t RotationCache::Size() const { return impl_->pictures.size(); }
size_t RotationCache::Bytes() const { return impl_->bytes; }
uint64_t RotationCache::Hits() const { return impl_->hits; }
uint64_t RotationCache::Misses() const { return impl_->misses; }

}  // namespace bw
