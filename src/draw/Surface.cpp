/*
 * An in-memory 32-bit pixel surface with lock, blit, fill and lost/restore behaviour. Every write
 * path checks the lost state and bounds first, then writes through PixelsToWrite. Writes can be
 * tracked as a short list of rectangles: NoteWritten merges neighbouring areas, and TakeWrites
 * hands the list to one reader and starts a new one. After a switch of tracking, an overflow of
 * the list or a move, the next TakeWrites reports that nothing is known. busyLocks_ makes the next
 * few locks fail as Busy, and a lost surface refuses work until Restore succeeds.
 */
#include "draw/Surface.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace bw {

// Negative sizes become 0, and the pixels start as zeros.
Surface::Surface(int32_t width, int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(size_t(width_) * height_, 0) {}

Surface::Surface(int32_t width, int32_t height, std::vector<uint32_t>&& pixels)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(std::move(pixels)) {
    // The given pixels are cut or zero-padded to exactly width times height.
    pixels_.resize(size_t(width_) * height_, 0);
}

// The copy owns its pixels; borrowed_ and the write-tracking fields are not copied, so the copy
// starts untracked.
Surface::Surface(const Surface& other)
    : width_(other.width_),
      height_(other.height_),
      pixels_(other.Pixels(), other.Pixels() + other.pixels_.size()),
      colorKey_(other.colorKey_),
      hasColorKey_(other.hasColorKey_),
      lost_(other.lost_),
      restoreFails_(other.restoreFails_),
      locks_(other.locks_),
      busyLocks_(other.busyLocks_) {}

Surface& Surface::operator=(const Surface& other) {
    // Built as a copy and then move-assigned, so this surface's write list is reset as in the move
    // assignment.
    if (this != &other) *this = Surface(other);
    return *this;
}

Surface::Surface(Surface&& other) noexcept
    : width_(other.width_),
      height_(other.height_),
      pixels_(std::move(other.pixels_)),
      borrowed_(other.borrowed_),
      colorKey_(other.colorKey_),
      hasColorKey_(other.hasColorKey_),
      lost_(other.lost_),
      restoreFails_(other.restoreFails_),
      locks_(other.locks_),
      busyLocks_(other.busyLocks_),
      tracking_(other.tracking_),
      writesKnown_(other.writesKnown_),
      writes_(std::move(other.writes_)) {
    // The moved-from surface keeps no borrowed pointer, and its next TakeWrites reports nothing
    // known.
    other.borrowed_ = nullptr;
    other.writesKnown_ = false;
}

Surface& Surface::operator=(Surface&& other) noexcept {
    if (this == &other) return *this;
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = std::move(other.pixels_);
    borrowed_ = std::exchange(other.borrowed_, nullptr);
    colorKey_ = other.colorKey_;
    hasColorKey_ = other.hasColorKey_;
    lost_ = other.lost_;
    restoreFails_ = other.restoreFails_;
    locks_ = other.locks_;
    busyLocks_ = other.busyLocks_;
    // Tracking stays with this surface's place; the other's list says nothing of what the one
    // reading this surface's list saw here last.
    writesKnown_ = false;
    writes_.clear();
    other.writesKnown_ = false;
    other.writes_.clear();
    return *this;
}

void Surface::TrackWrites(bool on) {
    // Setting tracking to its current state keeps the list; only a real switch discards it.
    if (on == tracking_) return;
    tracking_ = on;
    writesKnown_ = false;  // nothing is known of what came before
    writes_.clear();
}

bool Surface::TakeWrites(std::vector<Rect>& written) {
    written.clear();
    // The list counts only if tracking has been on since the previous take. Right after
    // TrackWrites(true) this returns false; a later call returns the areas written in between.
    const bool known = tracking_ && writesKnown_;
    if (known) written.swap(writes_);
    writes_.clear();
    // From now on the writes are known exactly when tracking is on.
    writesKnown_ = tracking_;
    return known;
}

void Surface::NoteWritten(const Rect& area) {
    if (!writesKnown_) return;
    // Clipped to the surface; an area that is empty after clipping is dropped.
    const Rect r{std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, width_),
                  std::min(area.Bottom, height_)};
    if (r.Left >= r.Right || r.Top >= r.Bottom) return;
    if (!writes_.empty()) {
        // The last area and this one as one box (the next glyph, the next row of a shape), where
        // the box is not much larger than the two: chains of boxes must not grow over the screen.
        Rect& last = writes_.back();
        const Rect box{std::min(last.Left, r.Left), std::min(last.Top, r.Top), std::max(last.Right, r.Right),
                        std::max(last.Bottom, r.Bottom)};
        auto size = [](const Rect& a) { return int64_t(a.Width()) * a.Height(); };
        // Merges when the box is at most 1.25 times the two areas together. Two 10x10 areas side
        // by side give a box of 200 against a limit of 250, so they merge; areas at (0,0) and
        // (50,50) give 3600 against 250, so they do not.
        if (size(box) * 4 <= (size(last) + size(r)) * 5) {
            last = box;
            return;
        }
    }
    // Past kMaxWrites areas the list is given up until the next TakeWrites, which then reports
    // nothing known.
    if (writes_.size() >= kMaxWrites) {
        writesKnown_ = false;
        writes_.clear();
        return;
    }
    writes_.push_back(r);
}

namespace {

// A select rather than a branch, so that the compiler turns the row into vector compares and
// blends; every destination pixel is read and written back, unchanged where the key shows.
void KeyedRow(uint32_t* __restrict dp, const uint32_t* __restrict sp, int w, uint32_t key) {
    for (int c = 0; c < w; ++c) {
        const uint32_t s = sp[c];
        dp[c] = s == key ? dp[c] : s;
    }
}

}  // namespace

// An empty rectangle fails as well as one that reaches outside.
static bool Inside(const Rect& r, int32_t w, int32_t h) {
    return r.Left >= 0 && r.Top >= 0 && r.Right <= w && r.Bottom <= h && r.Left < r.Right && r.Top < r.Bottom;
}

SurfaceStatus Surface::Lock(const Rect* rect, LockedRect& out) {
    const SurfaceStatus r = LockUnnoted(rect, out);
    // A successful lock marks its whole area as written, whether or not the caller writes;
    // LockUnnoted skips that.
    if (r == SurfaceStatus::Ok) NoteWritten(rect ? *rect : Rect{0, 0, width_, height_});
    return r;
}

SurfaceStatus Surface::LockUnnoted(const Rect* rect, LockedRect& out) {
    if (lost_) return SurfaceStatus::Lost;
    // Each pending busy count fails exactly one lock.
    if (busyLocks_ > 0) {
        --busyLocks_;
        return SurfaceStatus::Busy;
    }
    Rect r = rect ? *rect : Rect{0, 0, width_, height_};
    if (!Inside(r, width_, height_)) return SurfaceStatus::BadRect;
    // Bits points at the rectangle's top-left, while Pitch stays the full surface row in bytes.
    out.Bits = Data() + size_t(r.Top) * width_ + r.Left;
    out.Pitch = width_ * 4;
    out.Width = r.Width();
    out.Height = r.Height();
    out.BitCount = 32;
    ++locks_;
    return SurfaceStatus::Ok;
}

void Surface::Unlock(const Rect*) {
    // The rectangle is ignored, and the count never goes below zero.
    if (locks_ > 0) --locks_;
}

SurfaceStatus Surface::BltFast(int32_t x, int32_t y, const Surface& src, const Rect* srcRect, Blit mode) {
    if (lost_ || src.lost_) return SurfaceStatus::Lost;
    Rect s = srcRect ? *srcRect : Rect{0, 0, src.width_, src.height_};
    if (!Inside(s, src.width_, src.height_)) return SurfaceStatus::BadRect;
    Rect d{x, y, x + s.Width(), y + s.Height()};
    if (!Inside(d, width_, height_)) return SurfaceStatus::BadRect;
    // Keyed mode without a colour key on the source copies opaquely.
    const bool keyed = mode == Blit::Keyed && src.hasColorKey_;
    const int w = s.Width();
    const uint32_t* sp = src.Data() + size_t(s.Top) * src.width_ + s.Left;
    // Both pointers now sit at the first pixel of their rectangles; rows advance by each surface's
    // own width.
    uint32_t* dp = PixelsToWrite(d) + size_t(y) * width_ + x;
    if (!keyed) {
        // Whole rows on both sides are one block.
        if (w == width_ && w == src.width_) {
            std::memmove(dp, sp, size_t(w) * size_t(s.Height()) * 4);
            return SurfaceStatus::Ok;
        }
        for (int row = 0; row < s.Height(); ++row, sp += src.width_, dp += width_) std::memmove(dp, sp, size_t(w) * 4);
        return SurfaceStatus::Ok;
    }
    if (&src == this) {
        // Overlapping rows of one surface: the plain loop's order is the meaning.
        for (int row = 0; row < s.Height(); ++row, sp += src.width_, dp += width_)
            for (int c = 0; c < w; ++c)
                if (sp[c] != src.colorKey_) dp[c] = sp[c];
        return SurfaceStatus::Ok;
    }
    for (int row = 0; row < s.Height(); ++row, sp += src.width_, dp += width_) KeyedRow(dp, sp, w, src.colorKey_);
    return SurfaceStatus::Ok;
}

SurfaceStatus Surface::BltColorFill(const Rect* dstRect, uint32_t pixel) {
    if (lost_) return SurfaceStatus::Lost;
    Rect d = dstRect ? *dstRect : Rect{0, 0, width_, height_};
    if (!Inside(d, width_, height_)) return SurfaceStatus::BadRect;
    uint32_t* const pixels = PixelsToWrite(d);
    // Full-width rows are contiguous, so one fill covers them.
    if (d.Left == 0 && d.Right == width_) {
        std::fill(pixels + size_t(d.Top) * width_, pixels + size_t(d.Bottom) * width_, pixel);
    } else {
        for (int y = d.Top; y < d.Bottom; ++y) std::fill_n(pixels + size_t(y) * width_ + d.Left, d.Width(), pixel);
    }
    return SurfaceStatus::Ok;
}

SurfaceStatus Surface::Blt(const Rect* dstRect, const Surface& src, const Rect* srcRect) {
    if (lost_ || src.lost_) return SurfaceStatus::Lost;
    Rect s = srcRect ? *srcRect : Rect{0, 0, src.width_, src.height_};
    Rect d = dstRect ? *dstRect : Rect{0, 0, width_, height_};
    if (!Inside(s, src.width_, src.height_) || !Inside(d, width_, height_)) return SurfaceStatus::BadRect;
    // Equal sizes go through BltFast unkeyed; other sizes are scaled below.
    if (s.Width() == d.Width() && s.Height() == d.Height()) return BltFast(d.Left, d.Top, src, &s, Blit::Opaque);
    uint32_t* const pixels = PixelsToWrite(d);
    for (int y = 0; y < d.Height(); ++y) {
        // Nearest-neighbour scaling that rounds down: a source 4 high drawn 8 high maps rows 0 to
        // 7 to 0,0,1,1,2,2,3,3. The product is taken in 64 bits.
        const int sy = s.Top + int(int64_t(y) * s.Height() / d.Height());
        uint32_t* dp = pixels + size_t(d.Top + y) * width_ + d.Left;
        const uint32_t* sp = src.Data() + size_t(sy) * src.width_;
        for (int x = 0; x < d.Width(); ++x) dp[x] = sp[s.Left + int(int64_t(x) * s.Width() / d.Width())];
    }
    return SurfaceStatus::Ok;
}

bool Surface::Restore() {
    if (!lost_) return true;
    // While restoreFails_ is set, the surface stays lost.
    if (restoreFails_) return false;
    lost_ = false;
    std::fill_n(Pixels(), pixels_.size(), 0u);  // a restored surface's memory holds nothing useful
    return true;
}

}  // namespace bw
