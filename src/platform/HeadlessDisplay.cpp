#include "platform/HeadlessDisplay.h"

#include <algorithm>
#include <cstring>

namespace bw {

void HeadlessDisplay::SetMode(bool windowed) {
    windowed_ = windowed;
    modeHistory_.push_back(windowed);
}

uint32_t* HeadlessDisplay::Canvas(bool& fresh) {
    fresh = false;
    if (!offerCanvas_) return nullptr;
    fresh = lastFrame_.empty();
    lastFrame_.resize(size_t(kScreenWidth) * kScreenHeight);
    return lastFrame_.data();
}

bool HeadlessDisplay::PresentSame(const uint32_t* pixels, int32_t pitchBytes) {
    ++repeatedFrames_;
    return Present(pixels, pitchBytes);
}

bool HeadlessDisplay::Present(const uint32_t* pixels, int32_t pitchBytes) {
    if (pixels == nullptr || pitchBytes < kScreenWidth * 4) return false;
    const bool drawnHere = !lastFrame_.empty() && pixels == lastFrame_.data();  // into the canvas
    lastFrame_.resize(size_t(kScreenWidth) * kScreenHeight);
    const auto* src = reinterpret_cast<const uint8_t*>(pixels);
    if (!drawnHere && pitchBytes == kScreenWidth * 4) {
        std::memcpy(lastFrame_.data(), src, lastFrame_.size() * 4);
    } else if (!drawnHere) {
        for (int32_t y = 0; y < kScreenHeight; ++y) {
            std::memcpy(lastFrame_.data() + size_t(y) * kScreenWidth, src + size_t(y) * size_t(pitchBytes),
                        size_t(kScreenWidth) * 4);
        }
    }
    ++frameCount_;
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
    QueueEvent({.type = WindowEvent::Type::Minimized});
}

void HeadlessDisplay::DesktopSize(int32_t& width, int32_t& height) const {
    width = desktopWidth_;
    height = desktopHeight_;
}

void HeadlessDisplay::ShowError(const std::string& title, const std::string& message) {
    errors_.push_back({title, message});
}

uint32_t HeadlessDisplay::Pixel(int32_t x, int32_t y) const {
    if (lastFrame_.empty() || x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
    return lastFrame_[size_t(y) * kScreenWidth + size_t(x)];
}

void HeadlessDisplay::QueueEvent(const WindowEvent& event) {
    Input in{.kind = Input::Kind::Form, .form = event};
    in.hasForm = true;
    pending_.push_back(in);
}

void HeadlessDisplay::QueueKey(uint8_t code, bool down, bool alt) {
    // A second press without a release is what a held key's auto-repeat looks like.
    const bool repeat = down && held_[code];
    held_[code] = down;
    Input in{.kind = Input::Kind::Key,
             .form = {.type = WindowEvent::Type::KeyDown, .Key = code, .Alt = alt, .Repeat = repeat}};
    in.code = code;
    in.down = down;
    in.hasForm = down;
    pending_.push_back(in);
}

void HeadlessDisplay::QueueKeyPress(uint8_t code, bool alt) {
    QueueKey(code, true, alt);
    QueueKey(code, false, alt);
}

static int32_t ClampX(int32_t x) { return std::clamp(x, 0, kScreenWidth - 1); }
static int32_t ClampY(int32_t y) { return std::clamp(y, 0, kScreenHeight - 1); }

void HeadlessDisplay::QueueMouseMove(int32_t x, int32_t y) {
    x = ClampX(x);
    y = ClampY(y);
    Input in{.kind = Input::Kind::Motion, .form = {.type = WindowEvent::Type::MouseMove, .X = x, .Y = y}};
    in.dx = x - pointerX_;
    in.dy = y - pointerY_;
    in.hasForm = true;
    pointerX_ = x;
    pointerY_ = y;
    pending_.push_back(in);
}

void HeadlessDisplay::QueueMouseMotion(int32_t dx, int32_t dy) {
    Input in{.kind = Input::Kind::Motion, .form = {}};
    in.dx = dx;
    in.dy = dy;
    pending_.push_back(in);
}

void HeadlessDisplay::QueueMouseButton(int32_t button, bool down) {
    Input in{.kind = Input::Kind::Button,
             .form = {.type = WindowEvent::Type::MouseDown, .X = pointerX_, .Y = pointerY_, .Button = button}};
    in.code = uint8_t(std::clamp(button, 0, 255));
    in.down = down;
    in.hasForm = down;
    pending_.push_back(in);
}

void HeadlessDisplay::QueueText(const std::string& utf8) {
    if (utf8.empty()) return;
    pending_.push_back({.kind = Input::Kind::Text, .form = {.type = WindowEvent::Type::Text, .Text = utf8}});
}

void HeadlessDisplay::QueueWheel(int32_t notches) {
    Input in{.kind = Input::Kind::Wheel, .form = {.type = WindowEvent::Type::MouseWheel, .WheelDelta = WheelUnits(notches)}};
    in.dy = WheelUnits(notches);
    in.hasForm = notches != 0;
    pending_.push_back(in);
}

void HeadlessDisplay::PumpEvents(std::vector<WindowEvent>& out, KeyboardDevice& keyboard, MouseDevice& mouse) {
    // Only what was queued before this pump: handlers that script more input see it next pump.
    std::deque<Input> batch;
    batch.swap(pending_);
    for (const Input& in : batch) {
        switch (in.kind) {
        case Input::Kind::Form:
            break;
        case Input::Kind::Key:
            if (!in.form.Repeat) keyboard.OnKeyboardKey(in.code, in.down);
            break;
        case Input::Kind::Motion:
            mouse.OnMotion(in.dx, in.dy);
            break;
        case Input::Kind::Button:
            mouse.OnButton(in.code, in.down);
            break;
        case Input::Kind::Wheel:
            mouse.OnWheel(in.dy);
            break;
        case Input::Kind::Text:
            if (textInput_) out.push_back(in.form);
            continue;
        }
        if (in.hasForm) out.push_back(in.form);
    }
}

}  // namespace bw
