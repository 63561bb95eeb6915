/*
 * Keeps the keyboard in layers. keyHolds_ and padHolds_ record which code each key or pad control
 * holds. holders_ counts how many sources hold each code, and Hold and LetGo move that count.
 * OnKey writes state_ and buffer_ only on a real transition and only while acquired. A code
 * therefore goes down with its first holder and up with its last. MouseDevice adds up motion and
 * wheel with saturation until GetState reads and resets them.
 */
#include "platform/Input.h"

#include <algorithm>
#include <limits>

namespace bw {

void KeyboardDevice::OnKey(uint8_t code, bool down) {
    if (!acquired_) return;
    // A press of a code already down changes nothing and buffers nothing.
    if (down && state_[code] == 0x80) return;  // auto-repeat is no transition
    state_[code] = down ? 0x80 : 0x00;
    // When the buffer is full the event is dropped, but the state above is already updated.
    if (buffer_.size() < kBufferSize) buffer_.push_back({code, down});
}

void KeyboardDevice::Apply(const InputEvent& e) {
    using T = InputEvent::Type;
    switch (e.type) {
    case T::KeyDown:
        // The device sees transitions only; the shell also gets the repeats.
        if (!e.Repeat) OnKeyboardKey(e.Key, true);
        break;
    case T::KeyUp: OnKeyboardKey(e.Key, false); break;
    // Key 0 is the pad's release signal, not a key code.
    case T::PadControl: OnPadSource(e.Source, e.Key, e.Key != 0); break;
    case T::PadGone: ReleasePad(); break;
    default: break;
    }
}

KeyMap::KeyMap() {
    for (size_t i = 0; i < codes_.size(); ++i) codes_[i] = uint8_t(i);
    codes_[dik::LCONTROL] = dik::RCONTROL;  // many laptops have no Right Ctrl
}

void KeyboardDevice::Hold(uint8_t code) {
    // The count stops at 255 instead of wrapping to 0.
    if (holders_[code] < 255) ++holders_[code];
    OnKey(code, true);  // a second holder is no new press, unless the state was forgotten
}

void KeyboardDevice::LetGo(uint8_t code) {
    if (holders_[code] > 0) --holders_[code];
    // For example, with both Ctrl keys held the count of Right Ctrl is 2, and releasing one leaves
    // it down.
    if (holders_[code] == 0) OnKey(code, false);
}

void KeyboardDevice::OnKeyboardKey(uint8_t key, bool down) {
    // Code 0 is never a key and is ignored.
    if (key == 0) return;
    uint8_t& held = keyHolds_[key];
    if (down) {
        // A key already holding a code ignores further presses; the code saved at the press is
        // what its release lets go, even if the map changed since.
        if (held != 0) return;
        held = map_[key];
        if (held != 0) Hold(held);
    } else if (held != 0) {
        const uint8_t code = held;
        held = 0;
        LetGo(code);
    } else {
        OnKey(map_[key], false);  // pressed before we were watching: still a release
    }
}

void KeyboardDevice::OnPadSource(int source, uint8_t code, bool down) {
    if (source < 0 || source >= kPadSources) return;
    uint8_t& held = padHolds_[size_t(source)];
    if (down) {
        // A source moving straight to another code, such as a stick swung from left to right in
        // one reading, lets go of the old code before holding the new one.
        if (held == code) return;
        if (held != 0) LetGo(held);
        held = code;
        if (code != 0) Hold(code);
    } else if (held != 0) {
        const uint8_t was = held;
        held = 0;
        LetGo(was);
    }
}

void KeyboardDevice::ReleasePad() {
    // Sources holding nothing are left as they are, so this posts releases only for codes the pad
    // actually held.
    for (int s = 0; s < kPadSources; ++s) OnPadSource(s, 0, false);
}

bool KeyboardDevice::GetState(std::array<uint8_t, 256>& out) const {
    if (!acquired_) return false;
    out = state_;
    return true;
}

size_t KeyboardDevice::GetEvents(KeyEvent* out, size_t max) {
    if (!acquired_ || out == nullptr) return 0;
    // Never copies more than the caller's max or than what is waiting; the rest stays for the next
    // call.
    const size_t n = std::min(max, buffer_.size());
    std::copy_n(buffer_.begin(), n, out);
    buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(n));
    return n;
}

void KeyboardDevice::Unacquire() {
    acquired_ = false;
    // The holder counts are kept, so after Acquire a code still held shows up again only when a
    // holder presses or lets go.
    state_.fill(0);
    buffer_.clear();
}

static int32_t SaturatingAdd(int32_t a, int32_t b) {
    // The sum is done in 64 bits and clamped, so a flood of motion stops at the int32 limit
    // instead of wrapping.
    const int64_t sum = int64_t(a) + b;
    return int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void MouseDevice::OnMotion(int32_t dx, int32_t dy) {
    dx_ = SaturatingAdd(dx_, dx);
    dy_ = SaturatingAdd(dy_, dy);
}

int32_t WheelUnits(int32_t notches) {
    // For example 2 notches give 240, and an enormous count saturates at the int32 limit.
    return int32_t(std::clamp<int64_t>(int64_t(notches) * 120, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

void MouseDevice::OnWheel(int32_t dz) { dz_ = SaturatingAdd(dz_, dz); }

void MouseDevice::Apply(const InputEvent& e) {
    using T = InputEvent::Type;
    switch (e.type) {
    // Absolute moves and captured motion both add only their deltas to the same total.
    case T::MouseMove: case T::MouseMotion: OnMotion(e.DX, e.DY); break;
    case T::MouseDown: case T::MouseUp: OnButton(e.Button, e.type == T::MouseDown); break;
    case T::MouseWheel: OnWheel(e.WheelDelta); break;
    default: break;
    }
}

void MouseDevice::OnButton(int index, bool down) {
    // Only indices 0 to 3 have a slot; other buttons are dropped.
    if (index < 0 || index >= int(buttons_.size())) return;
    buttons_[size_t(index)] = down ? 0x80 : 0x00;
}

MouseState MouseDevice::GetState() {
    MouseState s;
    s.X = dx_;
    s.Y = dy_;
    s.Z = dz_;
    s.Buttons = buttons_;
    // Motion and wheel reset on each read, while the buttons stay as they are.
    dx_ = dy_ = dz_ = 0;
    return s;
}

}  // namespace bw
