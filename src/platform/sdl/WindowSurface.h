#pragma once
// The picture written straight into the window's own pixels (SDL's window surface), as SDL's
// software renderer would draw it, without a texture in between: one copy where the renderer
// makes two. Used where the software renderer would be chosen anyway. SDL's types stay out.
#include <cstdint>
#include <memory>

#include "platform/Scaling.h"
#include "platform/sdl/SdlPtr.h"

namespace bw {

class WindowSurface {
public:
    // Shows a frame of 0x00RRGGBB pixels (the 800 x 600 picture) at rect, scaled to its size;
    // the rest of the window stays black. False when the window has no surface to write.
    bool Present(SDL_Window* window, const uint32_t* pixels, int32_t pitchBytes, const PictureRect& rect);
    // The frame of the last Present again: nothing is read or sent while the window still shows
    // it where it was; after a resize or an expose it is presented as a new one.
    bool PresentSame(SDL_Window* window, const uint32_t* pixels, int32_t pitchBytes, const PictureRect& rect);
    // The window's own pixels, where the picture fills them as they are (800 x 600, unscaled, the
    // frame's layout): a frame drawn there is shown by Present without a copy. nullptr elsewhere.
    // fresh: they do not hold the last frame (a new surface, or the first time).
    uint32_t* Canvas(SDL_Window* window, const PictureRect& rect, bool& fresh);
    // The window's contents are gone (exposed): the next frame fills the bars again and sends
    // the whole window, not only the picture.
    void Invalidate() { invalid_ = true; }
    // The window changed size: SDL makes it a new surface, whose pixels hold nothing of ours.
    void Resized() {
        invalid_ = true;
        resized_ = true;
    }
    // The picture's rows the last Present sent to the display, from its top; count 0: none.
    struct Rows {
        int32_t first = 0, count = 0;
    };
    Rows LastSent() const { return lastSent_; }
    // Size of the window's surface in pixels, 0 x 0 without one.
    static void OutputSize(SDL_Window* window, int32_t& width, int32_t& height);

private:
    // out is the surface written last, and the picture stands where it stood.
    bool Holds(const SDL_Surface* out, const PictureRect& rect) const;
    // Notes the frame as shown and sends rows of it (all of the window when it lost its contents).
    bool Sent(SDL_Window* window, const SDL_Surface* out, const PictureRect& rect, Rows rows);

    bool invalid_ = true;
    bool resized_ = false;
    uint32_t* canvas_ = nullptr;  // the window's pixels last handed out to be drawn into
    const SDL_Surface* last_ = nullptr;  // the window surface written last, only compared
    int32_t lastWidth_ = 0, lastHeight_ = 0;
    PictureRect lastRect_;
    Rows lastSent_;
    SdlPtr<SDL_Surface> converted_;  // the frame in the window's format, where that is not the frame's own
};

}  // namespace bw
