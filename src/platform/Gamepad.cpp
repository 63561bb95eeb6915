/*
 * Turns one pad's buttons and axes into queue events so the keyboard device can treat the pad as
 * extra key holders. Each control posts PadControl with its own Source number: buttons first, then
 * axes after them, all below KeyboardDevice::kPadSources. A press carries the game code it holds
 * and a release carries 0, which the keyboard reads as letting go of whatever that source held. So
 * a mode change between press and release cannot leave a key stuck. Buttons also post their raw
 * PadButtonDown, and the left shoulder gives a wheel notch instead of a key.
 */
#include "platform/Gamepad.h"

#include <cctype>

namespace bw {

namespace {

// Each button is one source of the keyboard device, each axis another after them.
int ButtonSource(PadButton b) { return int(b); }
int AxisSource(PadAxis a) { return int(PadButton::Count) + int(a); }
static_assert(int(PadButton::Count) + int(PadAxis::Count) <= KeyboardDevice::kPadSources);

// Indexed by PadButton's value, so the order must match the enum's; both names and lookups rely on
// the names being lowercase.
constexpr const char* kButtonNames[kPadButtons] = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
    "dpup", "dpdown", "dpleft", "dpright",
};

}  // namespace

// Out-of-range values, Count included, give an empty name rather than reading past the table.
const char* PadButtonName(PadButton button) { return button < PadButton::Count ? kButtonNames[size_t(button)] : ""; }

std::optional<PadButton> PadButtonFromName(std::string_view name) {
    for (size_t i = 0; i < kPadButtons; ++i) {
        const std::string_view known = kButtonNames[i];
        // Lengths are compared first so the character loop never indexes past either string; only
        // the input is lowercased.
        if (known.size() != name.size()) continue;
        bool same = true;
        for (size_t c = 0; c < known.size() && same; ++c)
            same = std::tolower(static_cast<unsigned char>(name[c])) == known[c];
        if (same) return PadButton(i);
    }
    return std::nullopt;
}

uint8_t UsualPadCode(PadButton button, bool playing) {
    switch (button) {
    case PadButton::A: return playing ? dik::RCONTROL : dik::RETURN;
    case PadButton::B: return playing ? 0 : dik::ESCAPE;
    case PadButton::Back: return dik::ESCAPE;
    case PadButton::Start: return dik::P;
    case PadButton::RightShoulder: return playing ? dik::SPACE : 0;
    case PadButton::DpadUp: return dik::UP;
    case PadButton::DpadDown: return dik::DOWN;
    case PadButton::DpadLeft: return dik::LEFT;
    case PadButton::DpadRight: return dik::RIGHT;
    default: return 0;
    }
}

namespace {

// The key each side of an axis holds: the ship steers left and right, the turret turns with
// up and down (pushing the stick up is negative).
uint8_t AxisCode(PadAxis axis, int side, bool playing) {
    switch (axis) {
    case PadAxis::LeftX: return side < 0 ? dik::LEFT : dik::RIGHT;
    case PadAxis::LeftY: return side < 0 ? dik::UP : dik::DOWN;
    case PadAxis::RightTrigger: return playing && side > 0 ? dik::RCONTROL : 0;
    default: return 0;
    }
}

}  // namespace

uint8_t GamepadMapper::ButtonCode(PadButton button, bool playing) const {
    if (quiet_) return 0;
    // A bound code wins in both modes; only an unbound button (0) falls back to the mode's usual
    // code.
    if (const uint8_t bound = map_[button]) return bound;
    return UsualPadCode(button, playing);
}

void GamepadMapper::OnButton(PadButton button, bool down, bool playing, EventQueue& queue) {
    if (button >= PadButton::Count) return;
    // Posted even in quiet mode and for the left shoulder, so a binding page still sees every
    // press.
    if (down) queue.Post({.type = InputEvent::Type::PadButtonDown, .Button = int32_t(button)});
    // The left shoulder never posts a PadControl, so it holds no key and its release posts
    // nothing.
    if (button == PadButton::LeftShoulder) {
        // The previous weapon is what a wheel notch down gives; there is no key for it.
        if (down && playing && !quiet_) queue.Post({.type = InputEvent::Type::MouseWheel, .WheelDelta = -120});
        return;
    }
    queue.Post({.type = InputEvent::Type::PadControl,
                .Key = down ? ButtonCode(button, playing) : uint8_t(0),
                .Source = ButtonSource(button)});
}

void GamepadMapper::OnAxis(PadAxis axis, int32_t value, bool playing, EventQueue& queue) {
    if (axis >= PadAxis::Count) return;
    int8_t& side = axisSide_[size_t(axis)];
    int8_t now = side;
    // Hysteresis: with side 1, a value of 14000 matches no branch and keeps 1; only a value inside
    // ±12000 returns it to 0.
    if (value > kPushed) now = 1;
    else if (value < -kPushed) now = -1;
    else if (value > -kLetGo && value < kLetGo) now = 0;
    // Only a change of side is posted, so a stick held over many readings gives one event.
    if (now == side) return;
    side = now;
    // Returning to the middle, or any movement in quiet mode, posts code 0, which releases what
    // this axis held.
    const uint8_t code = now == 0 || quiet_ ? 0 : AxisCode(axis, now, playing);
    queue.Post({.type = InputEvent::Type::PadControl, .Key = code, .Source = AxisSource(axis)});
}

void GamepadMapper::Disconnect(EventQueue& queue) {
    // Sides are reset so a pad plugged in later reports its first push as a change from the
    // middle.
    axisSide_.fill(0);
    queue.Post({.type = InputEvent::Type::PadGone});
}

}  // namespace bw
