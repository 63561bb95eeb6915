#pragma once
// Pixel routines that a blit cannot do: mirror copies, rotated sprites and clipped blits.
// Source first, destination second. A routine that cannot lock both surfaces (a lost surface,
// a rectangle outside the surface) draws nothing and holds no lock when it returns.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "draw/Types.h"

namespace bw {

class Surface;

// Angle constants in extended precision; the rotated routines compare against them.
constexpr long double kPiL = 3.141592653589793238462643383279502884L;
constexpr long double kTwoPiL = 2 * kPiL;
constexpr long double kHalfPiL = kPiL / 2;
constexpr long double kThreeHalfPiL = 3 * kPiL / 2;

// Play field of rotated drawing: writes land only where 0 <= x <= 798 and 72 <= y <= 598, so
// that the second write one pixel right or down stays inside an 800 x 600 destination.
constexpr int32_t kRotateMaxX = 798, kRotateMinY = 72, kRotateMaxY = 598;

// Destination pixel (c, r) := source pixel (W - 1 - c, r) over the destination's locked area
// (each rectangle null: the whole surface). Only the part both locked areas have is copied.
void MirrorSurface(Surface& source, Surface& destination, const Rect* sourceRect = nullptr,
                   const Rect* destinationRect = nullptr);

// Each non-transparent source pixel (c, r) goes to (x - (rx + centre.X), y - (ry + centre.Y)) with
// (rx, ry) the offset from the centre turned by angle and rounded half to even, and once more one
// pixel right or down so that the turned picture has no holes. At angle 0 the picture is turned half
// a turn and source pixel (0, 0) lands on (x, y). Source pixels outside the surface are not read;
// a non-finite angle draws nothing.
void DrawRotated(Surface& source, Surface& destination, Point centre, long double angle, uint16_t width,
                 uint16_t height, uint16_t x, uint16_t y);
// The same over one frame of a sheet: the source rectangle at (sourceLeft, sourceTop), centre
// relative to that corner. A frame not wholly inside the source draws nothing.
void DrawRotatedPart(Surface& source, Surface& destination, Point centre, long double angle, uint16_t sourceLeft,
                     uint16_t sourceTop, uint16_t width, uint16_t height, uint16_t x, uint16_t y);

// The same two drawings, remembering each turned picture by its source pixels, frame, centre,
// size and exact angle: a picture drawn again at the same angle (a shell flies at one angle all
// its life) costs a copy of its pixels instead of the turning. The output is the same bit for
// bit; a source whose pixels have changed since is turned afresh. Keeps at most capacity
// pictures and maxBytes of them, dropping the ones least recently drawn.
class RotationCache {
public:
    static constexpr size_t kDefaultBytes = size_t(8) << 20;
    explicit RotationCache(size_t capacity = 256, size_t maxBytes = kDefaultBytes);
    ~RotationCache();
    RotationCache(const RotationCache&) = delete;
    RotationCache& operator=(const RotationCache&) = delete;

    void DrawRotated(Surface& source, Surface& destination, Point centre, long double angle, uint16_t width,
                     uint16_t height, uint16_t x, uint16_t y);
    void DrawRotatedPart(Surface& source, Surface& destination, Point centre, long double angle,
                         uint16_t sourceLeft, uint16_t sourceTop, uint16_t width, uint16_t height, uint16_t x,
                         uint16_t y);
    size_t Size() const;
    // Memory the kept pictures take, about.
    size_t Bytes() const;
    // Drawings served from a remembered picture, and those that had to turn one.
    uint64_t Hits() const;
    uint64_t Misses() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Colour-keyed blit of sourceRect with its top-left at (x, y), clipped to columns 0..798 and
// rows 0..598. Never waits for a busy blitter: the sprite is then left out.
void ClippedBlit(Surface& source, Surface& destination, Rect sourceRect, int16_t x, int16_t y);

}  // namespace bw
