/*
 * Stands in for a window. It records what the program asks (modes, cursor, minimising, errors) in
 * counters the tests read. Present keeps a copy of each frame, or uses it in place when the
 * program drew into the memory Canvas handed out. Scripted input waits in pending_, and each
 * PumpEvents moves one batch into the EventQueue in order. Pad actions in the batch go through the
 * GamepadMapper, which treats play as being on while the cursor is hidden.
 */
#include "platform/HeadlessDisplay.h"

#include <algorithm>
#include <cstring>

namespace bw {

void HeadlessDisplay::SetMode(bool windowed) {
    windowed_ = windowed;
    modeHistory_.push_back(windowed);
}

// Gives nothing unless a test turned OfferCanvas on; fresh is true only when the buffer is created
// here, so it holds zeros rather than an earlier frame.
uint32_t* HeadlessDisplay::Canvas(bool& fresh) {
    fresh = false;
    if (!offerCanvas_) return nullptr;
    fresh = lastFrame_.empty();
    lastFrame_.resize(size_t(kScreenWidth) * kScreenHeight);
    return lastFrame_.data();
}

bool HeadlessDisplay::PresentSame(const uint32_t* pixels, int32_t pitchBytes) {
    // Counted before presenting, so a repeated frame also adds to FrameCount.
    ++repeatedFrames_;
    return Present(pixels, pitchBytes);
}

bool HeadlessDisplay::Present(const uint32_t* pixels, int32_t pitchBytes) {
    // Rejects a null frame or a pitch shorter than one row of kScreenWidth 4-byte pixels.
    if (pixels == nullptr || pitchBytes < kScreenWidth * 4) return false;
    // Tested while the buffer may still be empty, so an empty vector's data pointer cannot be
    // mistaken for the canvas.
    const bool drawnHere = !lastFrame_.empty() && pixels == lastFrame_.data();  // into the canvas
    lastFrame_.resize(size_t(kScreenWidth) * kScreenHeight);
    const auto* src = reinterpret_cast<const uint8_t*>(pixels);
    // Packed rows copy in one go; otherwise each row is copied alone, skipping any padding the
    // pitch adds past kScreenWidth * 4 bytes.
    if (!drawnHere && pitchBytes == kScreenWidth * 4) {
        std::memcpy(lastFrame_.data(), src, lastFrame_.size() * 4);
    } else if (!drawnHere) {
        for (int32_t y = 0; y < kScreenHeight; ++y) {
            std::memcpy(lastFrame_.data() + size_t(y) * kScreenWidth, src + size_t(y) * size_t(pitchBytes),
                        size_t(kScreenWidth) * 4);
        }
    }
    ++frameCount_;
    // The callback sees the stored frame and a count that starts at 1 with the first present.
    if (onPresent_) onPresent_(lastFrame_.data(), frameCount_);
    return true;
}

void HeadlessDisplay::ShowCursor(bool show) {
    cursorVisible_ = show;
    ++cursorChanges_;
}

void HeadlessDisplay::Minimize() {
    // A real window reports its minimising through the event stream; so does this one.
    ++minimizeCount_;
    // The event waits in the scripted queue, so the program sees Minimized only at its next pump.
    QueueEvent({.type = InputEvent::Type::Minimized});
}

void HeadlessDisplay::DesktopSize(int32_t& width, int32_t& height) const {
    width = desktopWidth_;
    height = desktopHeight_;
}

void HeadlessDisplay::ShowError(const std::string& title, const std::string& message) {
    errors_.push_back({title, message});
}

uint32_t HeadlessDisplay::Pixel(int32_t x, int32_t y) const {
    // Zero stands for both "outside the picture" and "nothing presented yet".
    if (lastFrame_.empty() || x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
    return lastFrame_[size_t(y) * kScreenWidth + size_t(x)];
}

void HeadlessDisplay::QueueEvent(const InputEvent& event) { pending_.push_back(event); }

void HeadlessDisplay::QueueKey(uint8_t code, bool down, bool alt) {
    // A second press without a release is what a held key's auto-repeat looks like.
    const bool repeat = down && held_[code];
    held_[code] = down;
    pending_.push_back(InputEvent{
        .type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp, .Key = code, .Alt = alt, .Repeat = repeat});
}

// Both halves are queued before any pump, so the program sees the press and the release in the
// same pump.
void HeadlessDisplay::QueueKeyPress(uint8_t code, bool alt) {
    QueueKey(code, true, alt);
    QueueKey(code, false, alt);
}

static int32_t ClampX(int32_t x) { return std::clamp(x, 0, kScreenWidth - 1); }
static int32_t ClampY(int32_t y) { return std::clamp(y, 0, kScreenHeight - 1); }

void HeadlessDisplay::QueueMouseMove(int32_t x, int32_t y) {
    x = ClampX(x);
    y = ClampY(y);
    // The motion is taken from the previous clamped position: the first move to (10, 5) gives DX
    // 10, DY 5 from the start at (0, 0).
    pending_.push_back(
        InputEvent{.type = InputEvent::Type::MouseMove, .X = x, .Y = y, .DX = x - pointerX_, .DY = y - pointerY_});
    pointerX_ = x;
    pointerY_ = y;
}

void HeadlessDisplay::QueueMouseMotion(int32_t dx, int32_t dy) {
    // Relative motion leaves the scripted pointer position where it was.
    pending_.push_back(InputEvent{.type = InputEvent::Type::MouseMotion, .DX = dx, .DY = dy});
}

void HeadlessDisplay::QueueMouseButton(int32_t button, bool down) {
    // Clicks land wherever the last QueueMouseMove left the pointer.
    pending_.push_back(InputEvent{.type = down ? InputEvent::Type::MouseDown : InputEvent::Type::MouseUp,
                                  .X = pointerX_,
                                  .Y = pointerY_,
                                  .Button = button});
}

void HeadlessDisplay::QueueText(const std::string& utf8) {
    // Empty text is dropped at once and never reaches the queue.
    if (utf8.empty()) return;
    pending_.push_back(InputEvent{.type = InputEvent::Type::Text, .Text = utf8});
}

void HeadlessDisplay::QueueWheel(int32_t notches) {
    // For example 2 notches post 240, and a huge count saturates instead of wrapping.
    pending_.push_back(InputEvent{.type = InputEvent::Type::MouseWheel, .WheelDelta = WheelUnits(notches)});
}

void HeadlessDisplay::PumpEvents(EventQueue& queue) {
    // Only what was queued before this pump: handlers that script more input see it next pump.
    std::deque<Scripted> batch;
    batch.swap(pending_);
    // The ship is under control while the cursor is hidden, as a window decides.
    const bool playing = !cursorVisible_;
    for (Scripted& s : batch) {
        switch (s.kind) {
        case Scripted::Kind::Event:
            // Text that arrives while text input is off is discarded, not held back for a later
            // pump.
            if (s.event.type != InputEvent::Type::Text || textInput_) queue.Post(std::move(s.event));
            break;
        case Scripted::Kind::PadButton:
            // A button scripted while no pad is present is lost, not kept for later.
            if (padPresent_) pad_.OnButton(s.button, s.down, playing, queue);
            break;
        case Scripted::Kind::PadPlugged: padPresent_ = true; break;
        case Scripted::Kind::PadUnplugged:
            // Only a present pad is disconnected, so a second unplug posts no second PadGone.
            if (padPresent_) pad_.Disconnect(queue);
            padPresent_ = false;
            break;
        }
    }
}

void HeadlessDisplay::QueuePadConnected(bool connected) {
    Scripted s;
    s.kind = connected ? Scripted::Kind::PadPlugged : Scripted::Kind::PadUnplugged;
    // Pad actions share the queue with keys and events, so their order relative to other input is
    // kept at the pump.
    pending_.push_back(s);
}

void HeadlessDisplay::QueuePadButton(PadButton button, bool down) {
    Scripted s;
    s.kind = Scripted::Kind::PadButton;
    s.button = button;
    s.down = down;
    pending_.push_back(s);
}

}  // namespace bw
