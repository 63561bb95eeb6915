#pragma once
// Keyboard and mouse as the game reads them: an immediate 256-byte key state indexed by
// DirectInput key codes (0x80 = down), the key transitions screens read (at most 8 waiting),
// and a mouse state of motion since the last read plus four buttons. Both are built from the
// platform's one event queue (Events.h, PumpInput); the shell and the game only read them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/Events.h"

namespace bw {

namespace dik {
constexpr uint8_t ESCAPE = 0x01, K1 = 0x02, K2 = 0x03, K3 = 0x04, K4 = 0x05, K5 = 0x06, K6 = 0x07, K7 = 0x08,
                  K8 = 0x09, K9 = 0x0A, K0 = 0x0B, MINUS = 0x0C, EQUALS = 0x0D, BACK = 0x0E, TAB = 0x0F,
                  Q = 0x10, W = 0x11, E = 0x12, R = 0x13, T = 0x14, Y = 0x15, U = 0x16, I = 0x17, O = 0x18,
                  P = 0x19, LBRACKET = 0x1A, RBRACKET = 0x1B, RETURN = 0x1C, LCONTROL = 0x1D, A = 0x1E,
                  S = 0x1F, D = 0x20, F = 0x21, G = 0x22, H = 0x23, J = 0x24, K = 0x25, L = 0x26,
                  SEMICOLON = 0x27, APOSTROPHE = 0x28, GRAVE = 0x29, LSHIFT = 0x2A, BACKSLASH = 0x2B,
                  Z = 0x2C, X = 0x2D, C = 0x2E, V = 0x2F, B = 0x30, N = 0x31, M = 0x32, COMMA = 0x33,
                  PERIOD = 0x34, SLASH = 0x35, RSHIFT = 0x36, MULTIPLY = 0x37, LMENU = 0x38, SPACE = 0x39,
                  CAPITAL = 0x3A, F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                  F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44, NUMLOCK = 0x45, SCROLL = 0x46,
                  NUMPAD7 = 0x47, NUMPAD8 = 0x48,
                  NUMPAD9 = 0x49, SUBTRACT = 0x4A, NUMPAD4 = 0x4B, NUMPAD5 = 0x4C, NUMPAD6 = 0x4D,
                  ADD = 0x4E, NUMPAD1 = 0x4F, NUMPAD2 = 0x50, NUMPAD3 = 0x51, NUMPAD0 = 0x52,
                  DECIMAL = 0x53, OEM_102 = 0x56, F11 = 0x57, F12 = 0x58, F13 = 0x64, F14 = 0x65,
                  F15 = 0x66, NUMPADEQUALS = 0x8D, NUMPADENTER = 0x9C, RCONTROL = 0x9D,
                  DIVIDE = 0xB5, SYSRQ = 0xB7, RMENU = 0xB8, PAUSE = 0xC5, HOME = 0xC7, UP = 0xC8,
                  PRIOR = 0xC9, LEFT = 0xCB, RIGHT = 0xCD, END = 0xCF, DOWN = 0xD0, NEXT = 0xD1,
                  INSERT = 0xD2, DELETE = 0xD3, LWIN = 0xDB, RWIN = 0xDC, APPS = 0xDD, POWER = 0xDE;
}  // namespace dik

// Translates a USB HID keyboard usage (which is what SDL scancodes are) to a DirectInput key
// code; 0 for keys the game has no code for.
uint8_t HidUsageToDik(int usage);
// A short name for a key code ("ESCAPE", "A", "RETURN"...), and back; used by scripts.
// DikName gives "" for a code without a name; DikFromName ignores case, also takes a few
// common aliases ("ENTER", "ESC", "BACKSPACE", "PGUP"...) and gives 0 when it knows no such key.
const char* DikName(uint8_t code);
uint8_t DikFromName(const char* name);

// One buffered key transition, by DirectInput key code.
struct KeyEvent {
    uint8_t Code = 0;
    bool Down = false;
};

// Which game code each keyboard key stands for. Every key stands for itself unless bound to
// another code, so a binding adds a key without taking one away; Left Ctrl fires as Right Ctrl.
class KeyMap {
public:
    KeyMap();
    uint8_t operator[](uint8_t key) const { return codes_[key]; }
    void Bind(uint8_t key, uint8_t code) { codes_[key] = code; }

private:
    std::array<uint8_t, 256> codes_{};
};

// The keyboard the game reads, holding the keys of both the keyboard and a pad: key state and
// the small event buffer. One per Platform; fed and read on the main thread.
class KeyboardDevice {
public:
    static constexpr size_t kBufferSize = 8;
    static constexpr int kPadSources = 32;

    // A key or pad event from the queue; other events are no business of the keyboard.
    void Apply(const InputEvent& event);
    // A keyboard key went down or up (a repeated press is ignored). It goes through the key map,
    // and a game code stays down while any key or pad control holds it.
    void OnKeyboardKey(uint8_t key, bool down);
    // A pad control (0 to kPadSources - 1) holds or lets go of a game code.
    void OnPadSource(int source, uint8_t code, bool down);
    // Lets go of every code the pad holds (the pad went away).
    void ReleasePad();
    void SetKeyMap(const KeyMap& map) { map_ = map; }
    const KeyMap& Map() const { return map_; }

    // Fed by the platform with real transitions. Ignored while not acquired; a press of a key
    // already down (auto-repeat) is not an event. A release is always buffered, also one whose
    // press the device never saw (it was made before the device was acquired). Events past the
    // buffer's capacity are lost, as with an overflowing device buffer.
    void OnKey(uint8_t code, bool down);
    // Read by the game. Both fail (return false / 0) while the device is not acquired; a caller
    // that must tell a failed read from an empty buffer checks Acquired() first.
    bool GetState(std::array<uint8_t, 256>& out) const;
    // Takes up to max buffered events, oldest first.
    size_t GetEvents(KeyEvent* out, size_t max);
    void Acquire() { acquired_ = true; }
    // Forgets the key state and the buffered events: nothing is read until acquired again.
    void Unacquire();
    bool Acquired() const { return acquired_; }

private:
    void Hold(uint8_t code);
    void LetGo(uint8_t code);

    std::array<uint8_t, 256> state_{};
    std::deque<KeyEvent> buffer_;
    bool acquired_ = true;
    KeyMap map_;
    // What each source holds (0: nothing), and how many sources hold each code. Kept also while
    // not acquired: it follows the hands on the keys, not what the game has read.
    std::array<uint8_t, 256> keyHolds_{};
    std::array<uint8_t, kPadSources> padHolds_{};
    std::array<uint8_t, 256> holders_{};
};

// One read of the mouse, as MouseDevice::GetState gives it.
struct MouseState {
    int32_t X = 0, Y = 0, Z = 0;  // motion since the previous read; Z is the wheel
    std::array<uint8_t, 4> Buttons{};  // 0x80 = down
};

// Wheel notches in the 120-units-a-notch scale, saturating: a flood of notches stays one way.
int32_t WheelUnits(int32_t notches);

// The mouse the game reads: motion summed between two reads, and the buttons held. One per
// Platform; fed and read on the main thread.
class MouseDevice {
public:
    // A pointer or wheel event from the queue; other events are no business of the mouse.
    void Apply(const InputEvent& event);
    // Motion saturates instead of overflowing; buttons past 3 are ignored.
    void OnMotion(int32_t dx, int32_t dy);
    void OnWheel(int32_t dz);
    void OnButton(int index, bool down);
    // Returns the motion since the last call and the buttons held, and resets the motion.
    MouseState GetState();

private:
    int32_t dx_ = 0, dy_ = 0, dz_ = 0;
    std::array<uint8_t, 4> buttons_{};
};

}  // namespace bw
