#include "platform/sdl/WindowSurface.h"

#include <SDL.h>

#include "platform/Display.h"

namespace bw {

void WindowSurface::SurfaceFree::operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }

void WindowSurface::OutputSize(SDL_Window* window, int32_t& width, int32_t& height) {
    width = height = 0;
    if (!window) return;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    width = w;
    height = h;
}

bool WindowSurface::Present(SDL_Window* window, const uint32_t* pixels, int32_t pitchBytes, const PictureRect& rect) {
    SDL_Surface* out = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!out || rect.w <= 0 || rect.h <= 0 || rect.x < 0 || rect.y < 0 || rect.x + rect.w > out->w ||
        rect.y + rect.h > out->h)
        return false;
    // A new surface (SDL makes one on every resize) or a moved picture leaves stale pixels around it.
    if (out != last_ || out->w != lastWidth_ || out->h != lastHeight_ || rect.x != lastRect_.x ||
        rect.y != lastRect_.y || rect.w != lastRect_.w || rect.h != lastRect_.h)
        invalid_ = true;
    const bool fill = invalid_ && (rect.w != out->w || rect.h != out->h);

    const uint32_t format = out->format->format;
    SDL_Rect dst{rect.x, rect.y, rect.w, rect.h};
    bool ok = true;
    if (SDL_MUSTLOCK(out) && SDL_LockSurface(out) != 0) return false;
    if (fill) SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
    if (rect.w == kScreenWidth && rect.h == kScreenHeight) {
        // Unscaled: one copy (a conversion only where the window's layout is not the frame's).
        auto* at = static_cast<uint8_t*>(out->pixels) + ptrdiff_t(rect.y) * out->pitch +
                   ptrdiff_t(rect.x) * out->format->BytesPerPixel;
        ok = SDL_ConvertPixels(kScreenWidth, kScreenHeight, SDL_PIXELFORMAT_RGB888, pixels, pitchBytes, format, at,
                               out->pitch) == 0;
    } else {
        // Scaled as SDL's software renderer scales a texture: the same stretchers, same format.
        SurfacePtr frame(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), kScreenWidth,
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
    // Only the picture goes to the display, unless the bars must be sent again.
    const bool whole = invalid_;
    invalid_ = false;
    last_ = out;
    lastWidth_ = out->w;
    lastHeight_ = out->h;
    lastRect_ = rect;
    return (whole ? SDL_UpdateWindowSurface(window) : SDL_UpdateWindowSurfaceRects(window, &dst, 1)) == 0;
}

}  // namespace bw
