/*
 * Turns successive Gamepad API readings into GamepadMapper button and axis calls, sending only
 * what changed since the previous reading. The last pressed states and axis values are kept in
 * pressed_ and axes_, so Update must see every reading in order. A disconnected reading tells the
 * mapper once and zeroes that state, so a pad that reconnects starts from rest.
 */
#include "platform/BrowserPad.h"

#include <algorithm>
#include <cmath>

namespace bw {

namespace {

// The standard layout's buttons in order; the triggers (6 and 7) are axes to the mapper, as SDL
// reports them.
constexpr PadButton kNoButton = PadButton::Count;
// Indexed by standard-layout button number; Update skips the kNoButton slots.
constexpr PadButton kStandardButtons[BrowserPadReading::kButtons] = {
    PadButton::A,         PadButton::B,          PadButton::X,        PadButton::Y,
    PadButton::LeftShoulder, PadButton::RightShoulder, kNoButton,     kNoButton,
    PadButton::Back,      PadButton::Start,      PadButton::LeftStick, PadButton::RightStick,
    PadButton::DpadUp,    PadButton::DpadDown,   PadButton::DpadLeft, PadButton::DpadRight,
    PadButton::Guide,
};
constexpr PadAxis kStandardAxes[BrowserPadReading::kAxes] = {PadAxis::LeftX, PadAxis::LeftY, PadAxis::RightX,
                                                               PadAxis::RightY};

// -1..1 (or 0..1) to SDL's -32768..32767; NaN, as a broken pad may report, as rest.
int32_t AxisValue(double v) {
    if (!std::isfinite(v)) return 0;
    // For example, 0.5 becomes lround(16383.5) = 16384, and -1 gives -32767, never -32768.
    return int32_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

}  // namespace

void BrowserPad::Update(const BrowserPadReading& now, bool playing, EventQueue& queue) {
    if (!now.connected) {
        if (connected_) mapper_.Disconnect(queue);
        connected_ = false;
        pressed_.fill(false);
        axes_.fill(0);
        return;
    }
    connected_ = true;
    for (size_t i = 0; i < BrowserPadReading::kButtons; ++i) {
        // Unchanged buttons are skipped, so a button held down reaches the mapper only once.
        if (kStandardButtons[i] == kNoButton || now.pressed[i] == pressed_[i]) continue;
        pressed_[i] = now.pressed[i];
        mapper_.OnButton(kStandardButtons[i], pressed_[i], playing, queue);
    }
    const auto axis = [&](PadAxis a, int32_t value) {
        int32_t& last = axes_[size_t(a)];
        if (value == last) return;
        last = value;
        mapper_.OnAxis(a, value, playing, queue);
    };
    for (size_t i = 0; i < BrowserPadReading::kAxes; ++i) axis(kStandardAxes[i], AxisValue(now.axes[i]));
    // The triggers come from the 0-to-1 button values, so they span 0 to 32767 only.
    axis(PadAxis::LeftTrigger, AxisValue(now.value[6]));
    axis(PadAxis::RightTrigger, AxisValue(now.value[7]));
}

}  // namespace bw
