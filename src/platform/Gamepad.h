#pragma once
// A gamepad as the game knows it: its buttons, sticks and triggers become the keys and wheel
// notches the keyboard and mouse would give, so nothing past the platform knows pads exist.
// While playing, the pad flies the ship; elsewhere (menus, dialogs, pause) it moves and chooses.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Events.h"
#include "platform/Input.h"

namespace bw {

enum class PadButton : uint8_t {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight, Count
};
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
constexpr size_t kPadButtons = size_t(PadButton::Count);

// A button's name as brinewatch.ini spells it (SDL's mapping names: "a", "leftshoulder",
// "dpup"), and back, ignoring case; nullopt for a name no button has.
const char* PadButtonName(PadButton button);
std::optional<PadButton> PadButtonFromName(std::string_view name);

// The game code a button holds with no binding, in play or in the menus; 0 for none.
uint8_t UsualPadCode(PadButton button, bool playing);

// The player's pad bindings: the game code each button stands for in play and in the menus
// alike, 0 where the button keeps its usual meaning.
class PadMap {
public:
    uint8_t operator[](PadButton button) const { return button < PadButton::Count ? codes_[size_t(button)] : 0; }
    void Bind(PadButton button, uint8_t code) {
        if (button < PadButton::Count) codes_[size_t(button)] = code;
    }
    bool operator==(const PadMap&) const = default;

private:
    std::array<uint8_t, kPadButtons> codes_{};
};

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
    // A press is also posted as it is (PadButtonDown), ahead of what it holds.
    void OnButton(PadButton button, bool down, bool playing, EventQueue& queue);
    void OnAxis(PadAxis axis, int32_t value, bool playing, EventQueue& queue);
    // The pad went away: everything it held is let go.
    void Disconnect(EventQueue& queue);
    // The bindings the next presses go through. quiet: every control holds nothing and turns no
    // wheel, and only the raw presses are posted (the Keys page waits for a button to bind).
    void SetMap(const PadMap& map, bool quiet) {
        map_ = map;
        quiet_ = quiet;
    }

private:
    uint8_t ButtonCode(PadButton button, bool playing) const;

    std::array<int8_t, size_t(PadAxis::Count)> axisSide_{};  // -1, 0, +1 as last reported
    PadMap map_;
    bool quiet_ = false;
};

}  // namespace bw
