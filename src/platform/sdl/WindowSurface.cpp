#include "platform/sdl/WindowSurface.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/Display.h"

namespace bw {

void WindowSurface::OutputSize(SDL_Window* window, int32_t& width, int32_t& height) {
    width = height = 0;
    if (!window) return;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    width = w;
    height = h;
}

uint32_t* WindowSurface::Canvas(SDL_Window* window, const PictureRect& rect, bool& fresh) {
    SDL_Surface* out = window ? SDL_GetWindowSurface(window) : nullptr;
    const PictureRect whole{0, 0, kScreenWidth, kScreenHeight, rect.nearest};
    const bool fits = out && !SDL_MUSTLOCK(out) && out->format->format == SDL_PIXELFORMAT_RGB888 &&
                      out->w == kScreenWidth && out->h == kScreenHeight && out->pitch == kScreenWidth * 4 &&
                      rect == whole;
    uint32_t* pixels = fits ? static_cast<uint32_t*>(out->pixels) : nullptr;
    fresh = pixels && (pixels != canvas_ || out != last_ || resized_);
    if (pixels) resized_ = false;
    canvas_ = pixels;
    return pixels;
}

bool WindowSurface::Holds(const SDL_Surface* out, const PictureRect& rect) const {
    return out && out == last_ && out->w == lastWidth_ && out->h == lastHeight_ && rect == lastRect_;
}

bool WindowSurface::Sent(SDL_Window* window, const SDL_Surface* out, const PictureRect& rect, Rows rows) {
    // The bars go again with the picture when the window lost them.
    const bool whole = invalid_;
    invalid_ = false;
    last_ = out;
    lastWidth_ = out->w;
    lastHeight_ = out->h;
    lastRect_ = rect;
    lastSent_ = whole ? Rows{0, rect.h} : rows;
    if (whole) return SDL_UpdateWindowSurface(window) == 0;
    if (lastSent_.count == 0) return true;
    const SDL_Rect dst{rect.x, rect.y + lastSent_.first, rect.w, lastSent_.count};
    return SDL_UpdateWindowSurfaceRects(window, &dst, 1) == 0;
}

bool WindowSurface::PresentSame(SDL_Window* window, const uint32_t* pixels, int32_t pitchBytes,
                                const PictureRect& rect) {
    const SDL_Surface* out = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!invalid_ && Holds(out, rect)) {
        lastSent_ = {};
        return true;
    }
    return Present(window, pixels, pitchBytes, rect);
}

bool WindowSurface::Present(SDL_Window* window, const uint32_t* pixels, int32_t pitchBytes, const PictureRect& rect) {
    if (canvas_ && pixels == canvas_) {
        // Drawn straight into the window: only sent. Memory a resize took away is never read,
        // even where the new surface happens to get the old one's address.
        SDL_Surface* out = window ? SDL_GetWindowSurface(window) : nullptr;
        if (!out || out->pixels != canvas_ || resized_) {
            canvas_ = nullptr;
            return false;
        }
        return Sent(window, out, rect, Rows{0, rect.h});
    }
    SDL_Surface* out = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!out || rect.w <= 0 || rect.h <= 0 || rect.x < 0 || rect.y < 0 || rect.x + rect.w > out->w ||
        rect.y + rect.h > out->h)
        return false;
    // A new surface (SDL makes one on every resize) or a moved picture leaves stale pixels around it.
    if (!Holds(out, rect)) invalid_ = true;
    const bool fill = invalid_ && (rect.w != out->w || rect.h != out->h);

    const uint32_t format = out->format->format;
    SDL_Rect dst{rect.x, rect.y, rect.w, rect.h};
    bool ok = true;
    if (SDL_MUSTLOCK(out) && SDL_LockSurface(out) != 0) return false;
    if (fill) SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
    if (rect.w == kScreenWidth && rect.h == kScreenHeight && format == SDL_PIXELFORMAT_RGB888 && !invalid_) {
        // The surface still holds the last frame (a picture smaller than the window, which is not
        // drawn into straight): only rows that changed are copied and sent, as comparing reads
        // less memory than copying writes.
        int32_t first = kScreenHeight, last = -1;
        for (int32_t y = 0; y < kScreenHeight; ++y) {
            const auto* from = reinterpret_cast<const uint8_t*>(pixels) + ptrdiff_t(y) * pitchBytes;
            auto* to = static_cast<uint8_t*>(out->pixels) + ptrdiff_t(rect.y + y) * out->pitch + ptrdiff_t(rect.x) * 4;
            if (std::memcmp(from, to, size_t(kScreenWidth) * 4) == 0) continue;
            std::memcpy(to, from, size_t(kScreenWidth) * 4);
            first = std::min(first, y);
            last = y;
        }
        dst = {rect.x, rect.y + first, rect.w, last - first + 1};
        if (last < 0) dst.h = 0;
    } else if (rect.w == kScreenWidth && rect.h == kScreenHeight) {
        // Unscaled: one copy (a conversion only where the window's layout is not the frame's).
        auto* at = static_cast<uint8_t*>(out->pixels) + ptrdiff_t(rect.y) * out->pitch +
                   ptrdiff_t(rect.x) * out->format->BytesPerPixel;
        ok = SDL_ConvertPixels(kScreenWidth, kScreenHeight, SDL_PIXELFORMAT_RGB888, pixels, pitchBytes, format, at,
                               out->pitch) == 0;
    } else {
        // Scaled as SDL's software renderer scales a texture: the same stretchers, same format.
        SdlPtr<SDL_Surface> frame(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), kScreenWidth,
                                                            kScreenHeight, 32, pitchBytes, SDL_PIXELFORMAT_RGB888));
        SDL_Surface* src = frame.get();
        if (src && format != SDL_PIXELFORMAT_RGB888) {
            if (!converted_ || converted_->format->format != format)
                converted_.reset(SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, format));
            src = converted_ && SDL_ConvertPixels(kScreenWidth, kScreenHeight, SDL_PIXELFORMAT_RGB888, pixels,
                                                  pitchBytes, format, converted_->pixels, converted_->pitch) == 0
                      ? converted_.get()
                      : nullptr;
        }
        if (!src) ok = false;
        else if (rect.nearest || out->format->BytesPerPixel != 4) ok = SDL_SoftStretch(src, nullptr, out, &dst) == 0;
        else ok = SDL_SoftStretchLinear(src, nullptr, out, &dst) == 0;
    }
    if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
    if (!ok) return false;
    return Sent(window, out, rect, dst.h == 0 ? Rows{} : Rows{dst.y - rect.y, dst.h});
}

}  // namespace bw
