#pragma once
// An off-screen 32-bit surface with the blit, fill, lock and colour-key operations the game uses.
// It can be marked lost, as a display surface can be, so that recovery paths are testable.
#include <cstdint>
#include <optional>
#include <vector>

#include "draw/Types.h"

namespace bw {

// What a lock, blit or fill did: Lost asks the caller to restore its surfaces; Busy is a lock
// that may succeed when tried again.
enum class SurfaceStatus { Ok, Lost, BadRect, Busy };

// How BltFast copies: every pixel, or all but those equal to the source's colour key (a source
// without a key is copied whole either way).
enum class Blit { Opaque, Keyed };

// The pixels Lock hands out: valid until the matching Unlock, and only while the surface lives.
struct LockedRect {
    uint32_t* Bits = nullptr;  // first pixel of the locked rectangle
    int32_t Pitch = 0;         // bytes from one row to the next
    int32_t Width = 0, Height = 0;
    uint32_t BitCount = 32;
    uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(Bits) + y * Pitch); }
};

// Every picture of the game: the back buffer, the frozen frame and each sprite and UI image.
// Pixels are 0x00RRGGBB, row by row without padding; a surface owns its pixels, unless told to
// draw into memory it is given.
class Surface {
public:
    Surface(int32_t width, int32_t height);
    // Takes pixels (width x height of them, row by row) as its own, without a copy.
    Surface(int32_t width, int32_t height, std::vector<uint32_t>&& pixels);
    // A copy owns its pixels, whoever owns the original's; a move takes them over. Assigned to,
    // a surface keeps its own tracking of writes, and knows nothing of the writes before.
    Surface(const Surface& other);
    Surface& operator=(const Surface& other);
    Surface(Surface&& other) noexcept;
    Surface& operator=(Surface&& other) noexcept;
    ~Surface() = default;

    // From now on the pixels are memory the caller owns and keeps alive (width x height, rows
    // without padding), such as the window's own, so a frame drawn here needs no copy to be
    // shown; nullptr goes back to the surface's own. The contents are not carried over.
    void DrawInto(uint32_t* memory) {
        borrowed_ = memory;
        writesKnown_ = false;
    }
    bool DrawsIntoOwn() const { return borrowed_ == nullptr; }

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Direct access for code that owns the surface (tests, tools, present). What is written
    // through the non-const forms is not known to TakeWrites; PixelsToWrite says where.
    uint32_t* Pixels() {
        writesKnown_ = false;
        return Data();
    }
    const uint32_t* Pixels() const { return Data(); }
    // The pixels, for writing inside area only; the area is noted as written.
    uint32_t* PixelsToWrite(const Rect& area) {
        NoteWritten(area);
        return Data();
    }
    int32_t PitchBytes() const { return width_ * 4; }
    uint32_t& At(int x, int y) {
        writesKnown_ = false;
        return Data()[size_t(y) * width_ + x];
    }
    uint32_t At(int x, int y) const { return Data()[size_t(y) * width_ + x]; }

    // Written areas, for the one caller that puts back only what was drawn over since it last
    // looked (the play field under the sprites). Off by default.
    void TrackWrites(bool on);
    // Moves the areas written since the last call into written (emptied first) and starts a new
    // list. False when they are not known: not tracking, the first call, writes through Pixels()
    // or At(), new memory, a restore, or more areas than are kept.
    bool TakeWrites(std::vector<Rect>& written);
    void NoteWritten(const Rect& area);

    // rect == nullptr: the whole surface. Fails on a lost surface or a rectangle not inside it.
    SurfaceStatus Lock(const Rect* rect, LockedRect& out);
    // As Lock, for a caller that writes only part of the rectangle and notes it (NoteWritten).
    SurfaceStatus LockUnnoted(const Rect* rect, LockedRect& out);
    void Unlock(const Rect* rect);

    // Copies src (or its srcRect) to (x, y). The destination rectangle must lie wholly inside
    // this surface, otherwise nothing is drawn and BadRect is returned.
    SurfaceStatus BltFast(int32_t x, int32_t y, const Surface& src, const Rect* srcRect, Blit mode);
    // Colour fill of dstRect (nullptr: whole surface) with a stored pixel value.
    SurfaceStatus BltColorFill(const Rect* dstRect, uint32_t pixel);
    // Copy of srcRect onto dstRect, stretched when the sizes differ (nearest neighbour).
    SurfaceStatus Blt(const Rect* dstRect, const Surface& src, const Rect* srcRect);

    void SetColorKey(uint32_t pixel) {
        colorKey_ = pixel;
        hasColorKey_ = true;
    }
    std::optional<uint32_t> ColorKey() const { return hasColorKey_ ? std::optional(colorKey_) : std::nullopt; }

    // Lost state: every operation fails with Lost until Restore succeeds.
    bool IsLost() const { return lost_; }
    void MarkLost() { lost_ = true; }
    void SetRestoreFails(bool fails) { restoreFails_ = fails; }
    // False while the surface stays lost.
    bool Restore();
    // The next count locks fail with Busy, as while a blit is still running.
    void SetBusyLocks(int count) { busyLocks_ = count; }

private:
    static constexpr size_t kMaxWrites = 512;
    uint32_t* Data() { return borrowed_ ? borrowed_ : pixels_.data(); }
    const uint32_t* Data() const { return borrowed_ ? borrowed_ : pixels_.data(); }

    int32_t width_, height_;
    std::vector<uint32_t> pixels_;
    uint32_t* borrowed_ = nullptr;  // the pixels while drawing into someone else's memory
    uint32_t colorKey_ = 0;
    bool hasColorKey_ = false;
    bool lost_ = false;
    bool restoreFails_ = false;
    int locks_ = 0;
    int busyLocks_ = 0;
    bool tracking_ = false;
    bool writesKnown_ = false;  // writes_ holds every area written since the last TakeWrites
    std::vector<Rect> writes_;
};

}  // namespace bw
