#pragma once
// A gamepad as the game knows it: its buttons, sticks and triggers become the keys and wheel
// notches the keyboard and mouse would give, so nothing past the platform knows pads exist.
// While playing, the pad flies the ship; elsewhere (menus, dialogs, pause) it moves and chooses.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/Events.h"
#include "platform/Input.h"

namespace bw {

enum class PadButton : uint8_t {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight, Count
};
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

// Turns one pad's controls into events: the game code each control holds, and the wheel notch
// of the previous weapon. It remembers only which side each stick was last on. SdlGamepads owns
// it and feeds it SDL's pad events.
class GamepadMapper {
public:
    // Axis values run from -32768 to 32767 (triggers from 0); a stick counts as pushed past
    // kPushed and as let go below kLetGo, so a resting stick near the edge does not flicker.
    static constexpr int32_t kPushed = 16000, kLetGo = 12000;

    // playing: the ship is under control (the pointer is captured); the mode is taken when a
    // control is pressed, and its release lets go of what that press held.
    void OnButton(PadButton button, bool down, bool playing, EventQueue& queue);
    void OnAxis(PadAxis axis, int32_t value, bool playing, EventQueue& queue);
    // The pad went away: everything it held is let go.
    void Disconnect(EventQueue& queue);

private:
    std::array<int8_t, size_t(PadAxis::Count)> axisSide_{};  // -1, 0, +1 as last reported
};

}  // namespace bw
