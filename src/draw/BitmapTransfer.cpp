/*
 * Copies a decoded bitmap onto a surface by nearest-pixel stretching, finds the word a surface
 * stores for a colour, and makes that word the colour key. CopyBitmapToSurface maps each surface
 * pixel back to one bitmap pixel with floor division, so negative extents step backwards.
 * MatchSurfaceColor writes the colour to pixel (0, 0), locks the surface to read the stored word,
 * then puts the old word back. SetSurfaceColorKey builds on MatchSurfaceColor.
 */
#include "draw/BitmapTransfer.h"

#include "draw/Bitmap.h"

namespace bw {
namespace {

// Rounds the quotient towards negative infinity, not towards zero. FloorDiv(-1, 4) is -1, where
// plain division gives 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

bool CopyBitmapToSurface(Surface* surface, const Bitmap* bitmap, int32_t x, int32_t y, int32_t dx, int32_t dy) {
    if (!surface || !bitmap) return false;
    const int32_t bw = bitmap->Width, bh = bitmap->Height;
    // The pixel count must equal width times height, so every row and column index checked below
    // stays inside Pixels.
    if (bw < 0 || bh < 0 || bitmap->Pixels.size() != size_t(bw) * size_t(bh)) return false;
    surface->Restore();
    if (dx == 0) dx = bw;
    if (dy == 0) dy = bh;
    if (surface->IsLost()) return false;  // no drawing context on a lost surface
    const int32_t w = surface->Width(), h = surface->Height();
    for (int32_t row = 0; row < h; ++row) {
        // Surface row `row` takes bitmap row y + floor(row·dy / h). With h = 100 and dy = 50 each
        // source row shows twice. With dy = -50, row 1 already maps to y - 1, so the rows walk
        // upwards from y.
        const int64_t sy = y + FloorDiv(int64_t(row) * dy, h);
        if (sy < 0 || sy >= bh) continue;
        const uint32_t* src = bitmap->Pixels.data() + size_t(sy) * size_t(bw);
        uint32_t* out = surface->Pixels() + size_t(row) * size_t(w);
        for (int32_t col = 0; col < w; ++col) {
            const int64_t sx = x + FloorDiv(int64_t(col) * dx, w);
            if (sx >= 0 && sx < bw) out[col] = src[sx];
        }
    }
    return true;
}

std::optional<uint32_t> MatchSurfaceColor(Surface* surface, std::optional<Rgb> colour) {
    if (!surface) return std::nullopt;
    // The probe needs a pixel (0, 0) and a drawing context, which a lost surface has not.
    const bool probe = colour && !surface->IsLost() && surface->Width() > 0 && surface->Height() > 0;
    uint32_t saved = 0;
    if (probe) {
        saved = surface->At(0, 0);  // the whole word, so that pixel (0, 0) really is left as it was
        surface->At(0, 0) = colour->Pixel();
    }
    LockedRect lock;
    SurfaceStatus r = SurfaceStatus::Busy;
    // Only a Busy result is retried. Any other failure ends the loop at once and leaves value
    // empty.
    for (int tries = 0; tries < kMatchColorLockTries && r == SurfaceStatus::Busy; ++tries)
        r = surface->Lock(nullptr, lock);
    std::optional<uint32_t> value;
    if (r == SurfaceStatus::Ok) {
        value = lock.Bits[0];
        // Below 32 bits per pixel only the low BitCount bits of the first word belong to pixel (0,
        // 0). At 16 bits the value is masked with 0xFFFF.
        if (lock.BitCount < 32) *value &= (uint32_t(1) << lock.BitCount) - 1;
        surface->Unlock(nullptr);
    }
    if (probe) surface->At(0, 0) = saved;
    return value;
}

bool SetSurfaceColorKey(Surface* surface, Rgb colour) {
    if (!surface) return false;
    surface->SetColorKey(MatchSurfaceColor(surface, colour).value_or(kUnmatchedColorKey));
    return true;
}

}  // namespace bw
