#pragma once
// The window (or full screen) that shows the 800 x 600 picture, and posts the events it hears.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Gamepad.h"
#include "platform/Scaling.h"

namespace bw {

constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;

// The window as the shell drives it: SdlDisplay on a screen, HeadlessDisplay in tests and
// headless runs. Used from the main thread only.
class IDisplay {
public:
    virtual ~IDisplay() = default;
    // Creates the window on first use; later calls switch mode and keep the window.
    virtual void SetMode(bool windowed) = 0;
    virtual bool Windowed() const = 0;
    // Shows an 800 x 600 frame of 0x00RRGGBB pixels; false when it could not be shown.
    virtual bool Present(const uint32_t* pixels, int32_t pitchBytes) = 0;
    // Memory the next frame may be drawn into straight (800 x 600 pixels, rows without padding),
    // which Present, given it, shows without a copy; nullptr where the window cannot show the
    // frame as it is (scaled, another pixel layout, no window), and the frame is copied instead.
    // fresh: the memory does not hold the frame last presented. It stays the frame's memory
    // until Canvas is called again or the display ends.
    virtual uint32_t* Canvas(bool& fresh) {
        fresh = false;
        return nullptr;
    }
    // Shows the frame of the last Present again, the same pixels: a display that still holds it
    // need not read them, and sends nothing unless the window lost its contents.
    virtual bool PresentSame(const uint32_t* pixels, int32_t pitchBytes) { return Present(pixels, pitchBytes); }
    // While hidden, mouse motion is read relatively (no pointer warping).
    virtual void ShowCursor(bool show) = 0;
    virtual bool CursorShown() const = 0;
    virtual void Minimize() = 0;
    // Posts what the system has waiting (input and the window's own events) to the queue.
    virtual void PumpEvents(EventQueue& queue) = 0;
    virtual void DesktopSize(int32_t& width, int32_t& height) const = 0;
    // A message box where a display exists; always also written to standard error by the caller.
    virtual void ShowError(const std::string& title, const std::string& message) = 0;
    // How the picture fills a window larger than itself.
    virtual void SetScaleMode(ScaleMode mode) = 0;
    // Sharp was asked for, but the picture is fitted smoothly: whole multiples would leave over a
    // third of the screen black.
    virtual bool SharpGaveWay() const { return false; }
    // While on, typed characters arrive as Text events; off, the keyboard is keys only, with no
    // input method in the way.
    virtual void SetTextInput(bool on) = 0;
    // Returns when clock's tick has moved on, or earlier when input (a key, the pointer, a
    // window event) is waiting to be pumped. Without a way to wait for input: the tick only.
    virtual void WaitForTickOrInput(IClock& clock) { clock.WaitForNextTick(); }
    // A pad is plugged in now.
    virtual bool PadPresent() const { return false; }
    // The pad bindings the next pumps go through (see GamepadMapper::SetMap).
    virtual void SetPadMap(const PadMap&, bool /*quiet*/) {}
};

}  // namespace bw
