#pragma once
// Everything the player does and the window hears, as one queue of events. The platform posts
// (keys, text, the mouse, a pad's controls, focus and the window's own events); PumpInput then
// hands each event, in order, to the key state and the mouse the game reads, and gives the
// shell those it acts on.
#include <cstdint>
#include <string>
#include <vector>

namespace bw {

// One event; only the fields its Type names are set.
struct InputEvent {
    enum class Type {
        KeyDown,          // Key (code of the key itself, not mapped), Alt, Shift, Repeat
        KeyUp,            // Key
        PadControl,       // Source (one control of a pad), Key: the game code it now holds, 0 none
        PadGone,          // the pad went away: let go of all it held
        PadButtonDown,    // Button: a pad button pressed (PadButton's order), as it is, whatever it holds
        MouseMove,        // X, Y in picture coordinates; DX, DY the motion
        MouseMotion,      // DX, DY only: motion while the pointer is captured
        MouseDown,        // Button (0 left, 1 right, 2 middle, 3 first side button), X, Y
        MouseUp,          // Button
        MouseWheel,       // WheelDelta > 0 up, < 0 down
        CloseRequest,     // window close button, Alt+F4
        FocusGained,
        FocusLost,
        Minimized,
        Restored,
        MaximizeRequest,  // the window manager's maximise
        Moved,
        Terminate,        // SIGTERM, SIGINT or SIGHUP: end now, without asking
        Text,             // Text: characters typed (UTF-8), as the keyboard layout makes them
    };
    Type type = Type::KeyDown;
    uint8_t Key = 0;
    bool Alt = false;
    bool Shift = false;
    bool Repeat = false;  // the key was already down: auto-repeat
    int32_t X = 0, Y = 0;
    int32_t Button = 0;  // a mouse button, or a pad button
    int32_t WheelDelta = 0;
    std::string Text{};
    int32_t DX = 0, DY = 0;
    int32_t Source = 0;
};

// Events in the order they were posted, until taken. Unbounded: a pump posts what the system
// had waiting, and every pass takes them all; the keys screens read are bounded further on
// (KeyboardDevice::kBufferSize).
class EventQueue {
public:
    void Post(InputEvent event) { events_.push_back(std::move(event)); }
    bool Empty() const { return events_.empty(); }
    // Everything posted so far, oldest first; the queue is left empty.
    std::vector<InputEvent> TakeAll() {
        std::vector<InputEvent> taken;
        taken.swap(events_);
        return taken;
    }

private:
    std::vector<InputEvent> events_;
};

// Whether the shell acts on the event: the window's events, key presses (also repeated), the
// pointer's position, the buttons it clicks with, the wheel, text and a pad button's own press.
// Releases, pad controls and captured motion only move the key state and the mouse.
bool ForShell(const InputEvent& event);

}  // namespace bw
