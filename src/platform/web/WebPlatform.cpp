/*
 * Turns browser events into game input and game output into browser calls. The constructor
 * registers Emscripten callbacks with the display as user data, and these push InputEvents into
 * pending_. PumpEvents later moves them to the game's queue, dropping Text events while text input
 * is off, and then samples the gamepad. Present repacks 0x00RRGGBB rows into an RGBA buffer that
 * the bridge puts into the canvas. WebAudioDevice passes itself to the bridge as a device pointer,
 * and the exported bw_web_audio_render casts it back to fill each chunk.
 */
#include "platform/web/WebPlatform.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/BrowserKeys.h"
#include "platform/Input.h"
#include "platform/web/WebBridge.h"

namespace bw {

namespace {

constexpr const char* kCanvas = "#canvas";

// Keys the browser keeps: reload, its developer tools and full screen.
bool BrowserKeepsKey(uint8_t code) { return code == dik::F5 || code == dik::F12 || code == dik::F11; }

// A key with no game code (DikFromDomCode gives 0) queues no key event but may still type text;
// returning true tells Emscripten the event is consumed, so the page does not act on it.
EM_BOOL OnKey(int eventType, const EmscriptenKeyboardEvent* e, void* user) {
    auto& display = *static_cast<WebDisplay*>(user);
    const uint8_t code = DikFromDomCode(e->code);
    const bool down = eventType == EMSCRIPTEN_EVENT_KEYDOWN;
    if (code != 0) {
        // Repeat is set only on a press, never on a release.
        display.Queue({.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp,
                       .Key = code,
                       .Alt = e->altKey != 0,
                       .Shift = e->shiftKey != 0,
                       .Repeat = down && e->repeat != 0});
    }
    // Text comes from the DOM key string, only while text input is on; an empty result from
    // TypedText means the key typed nothing.
    if (down && display.TextInput()) {
        const std::string_view text = TypedText(e->key, e->ctrlKey != 0, e->metaKey != 0);
        if (!text.empty()) display.Queue({.type = InputEvent::Type::Text, .Text = std::string(text)});
    }
    // The page must not scroll on arrows and Space; browser shortcuts with Meta stay the browser's.
    return code != 0 && !BrowserKeepsKey(code) && !e->metaKey;
}

// The game numbers the buttons left, right, middle; the browser left, middle, right.
int32_t GameButton(unsigned short domButton) {
    // For example DOM button 1 (middle) becomes 2 and DOM 2 (right) becomes 1; any other number
    // passes through unchanged.
    switch (domButton) {
        case 0: return 0;
        case 1: return 2;
        case 2: return 1;
        default: return domButton;
    }
}

EM_BOOL OnMouse(int eventType, const EmscriptenMouseEvent* e, void* user) {
    auto& display = *static_cast<WebDisplay*>(user);
    int32_t x = 0, y = 0;
    // Every mouse event gets picture coordinates, clamped to the picture.
    display.PointerFromCss(double(e->targetX), double(e->targetY), x, y);
    if (eventType == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        // Relative motion in picture units, as the game's mouse reads it.
        double cssW = 0, cssH = 0;
        bw_web_canvas_css_size(&cssW, &cssH);
        // With the canvas 1600 CSS pixels wide, sx = 800 / 1600 = 0.5, so movementX 3 becomes
        // lround(1.5) = 2; a zero size falls back to a factor of 1.
        const double sx = cssW > 0 ? kScreenWidth / cssW : 1.0;
        const double sy = cssH > 0 ? kScreenHeight / cssH : 1.0;
        display.SetPointer(x, y);
        display.Queue({.type = InputEvent::Type::MouseMove,
                       .X = x,
                       .Y = y,
                       .DX = int32_t(std::lround(double(e->movementX) * sx)),
                       .DY = int32_t(std::lround(double(e->movementY) * sy))});
        // Moves are not consumed, so the browser keeps its default handling.
        return false;
    }
    const bool down = eventType == EMSCRIPTEN_EVENT_MOUSEDOWN;
    const int32_t button = GameButton(e->button);
    // Buttons past 3 after remapping, such as DOM 4, are ignored.
    if (button > 3) return false;
    // Only a press updates the stored pointer; a release can arrive from outside the canvas
    // because mouseup is registered on the window.
    if (down) display.SetPointer(x, y);
    display.Queue(
        {.type = down ? InputEvent::Type::MouseDown : InputEvent::Type::MouseUp, .X = x, .Y = y, .Button = button});
    // Only presses are consumed.
    return down;
}

EM_BOOL OnWheel(int, const EmscriptenWheelEvent* e, void* user) {
    auto& display = *static_cast<WebDisplay*>(user);
    // A purely horizontal scroll is consumed without queuing anything.
    if (e->deltaY == 0) return true;
    // One notch an event: pages, lines and pixels all mean a turn of the wheel here.
    const int32_t units = WheelUnits(e->deltaY < 0 ? 1 : -1);
    display.Queue({.type = InputEvent::Type::MouseWheel, .WheelDelta = units});
    return true;
}

EM_BOOL OnFocus(int eventType, const EmscriptenFocusEvent*, void* user) {
    auto& display = *static_cast<WebDisplay*>(user);
    const bool gained = eventType == EMSCRIPTEN_EVENT_FOCUS;
    display.Queue({.type = gained ? InputEvent::Type::FocusGained : InputEvent::Type::FocusLost});
    return false;
}

}  // namespace

// ---------------------------------------------------------------- clock

uint32_t WebClock::Ticks() { return TicksAtMicroseconds(uint64_t(emscripten_get_now() * 1000.0)); }

// emscripten_get_now is in milliseconds, so multiplying by 1e6 gives nanoseconds; Ticks multiplies
// by 1000 for microseconds.
uint64_t WebClock::PerformanceCounter() { return uint64_t(emscripten_get_now() * 1e6); }

// ---------------------------------------------------------------- display

WebDisplay::WebDisplay() : rgba_(size_t(kScreenWidth) * kScreenHeight * 4, 0) {
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    // Keys, releases and focus are taken from the window so they arrive wherever focus is; moves,
    // presses and the wheel are taken only over the canvas.
    emscripten_set_keydown_callback(window, this, true, OnKey);
    emscripten_set_keyup_callback(window, this, true, OnKey);
    emscripten_set_mousemove_callback(kCanvas, this, true, OnMouse);
    emscripten_set_mousedown_callback(kCanvas, this, true, OnMouse);
    // A button let go outside the canvas is let go all the same.
    emscripten_set_mouseup_callback(window, this, true, OnMouse);
    emscripten_set_wheel_callback(kCanvas, this, true, OnWheel);
    emscripten_set_focus_callback(window, this, true, OnFocus);
    emscripten_set_blur_callback(window, this, true, OnFocus);
}

// Clears every callback registered by the constructor, on the same targets, so none is left
// holding this display's pointer.
WebDisplay::~WebDisplay() {
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window, nullptr, true, nullptr);
    emscripten_set_keyup_callback(window, nullptr, true, nullptr);
    emscripten_set_mousemove_callback(kCanvas, nullptr, true, nullptr);
    emscripten_set_mousedown_callback(kCanvas, nullptr, true, nullptr);
    emscripten_set_mouseup_callback(window, nullptr, true, nullptr);
    emscripten_set_wheel_callback(kCanvas, nullptr, true, nullptr);
    emscripten_set_focus_callback(window, nullptr, true, nullptr);
    emscripten_set_blur_callback(window, nullptr, true, nullptr);
}

void WebDisplay::SetMode(bool windowed) {
    // Asking for the current mode again does nothing, so full screen is not requested twice.
    if (windowed == windowed_) return;
    windowed_ = windowed;
    bw_web_set_fullscreen(windowed ? 0 : 1);
}

bool WebDisplay::Present(const uint32_t* pixels, int32_t pitchBytes) {
    // The pitch must cover a row of 800 four-byte pixels; a smaller one is refused before anything
    // is read.
    if (pixels == nullptr || pitchBytes < kScreenWidth * 4) return false;
    const auto* rows = reinterpret_cast<const uint8_t*>(pixels);
    uint8_t* out = rgba_.data();
    for (int32_t y = 0; y < kScreenHeight; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(rows + size_t(y) * size_t(pitchBytes));
        for (int32_t x = 0; x < kScreenWidth; ++x) {
            // For example p = 0x00123456 gives bytes 0x12, 0x34, 0x56, 0xFF: the top byte is
            // ignored and alpha is always opaque.
            const uint32_t p = row[x];
            *out++ = uint8_t(p >> 16);
            *out++ = uint8_t(p >> 8);
            *out++ = uint8_t(p);
            *out++ = 0xFF;
        }
    }
    bw_web_present(rgba_.data(), kScreenWidth, kScreenHeight);
    return true;
}

void WebDisplay::ShowCursor(bool show) {
    cursorShown_ = show;
    bw_web_set_cursor(show ? 1 : 0);
}

void WebDisplay::PointerFromCss(double x, double y, int32_t& px, int32_t& py) const {
    double cssW = 0, cssH = 0;
    bw_web_canvas_css_size(&cssW, &cssH);
    const double sx = cssW > 0 ? kScreenWidth / cssW : 1.0;
    const double sy = cssH > 0 ? kScreenHeight / cssH : 1.0;
    // The value is floored and then clamped: CSS x 1599.9 at sx 0.5 gives 799, and a negative x
    // gives 0.
    px = std::clamp(int32_t(std::floor(x * sx)), 0, kScreenWidth - 1);
    py = std::clamp(int32_t(std::floor(y * sy)), 0, kScreenHeight - 1);
}

void WebDisplay::PumpEvents(EventQueue& queue) {
    // Swapping empties pending_ in one step; Text queued while text input was on but pumped after
    // it was turned off is dropped here.
    std::deque<InputEvent> batch;
    batch.swap(pending_);
    for (InputEvent& e : batch)
        if (e.type != InputEvent::Type::Text || textInput_) queue.Post(std::move(e));
    ReadPad(queue);
}

void WebDisplay::ReadPad(EventQueue& queue) {
    BrowserPadReading reading;
    // Where the page may not read pads (an insecure origin, no API) there is simply none.
    if (emscripten_sample_gamepad_data() == EMSCRIPTEN_RESULT_SUCCESS) {
        const int count = emscripten_get_num_gamepads();
        // The loop stops at the first connected pad of the standard layout; later pads are not
        // read.
        for (int i = 0; i < count && !reading.connected; ++i) {
            EmscriptenGamepadEvent pad{};
            if (emscripten_get_gamepad_status(i, &pad) != EMSCRIPTEN_RESULT_SUCCESS || !pad.connected) continue;
            // Other layouts number their controls as each pad likes.
            if (std::strcmp(pad.mapping, "standard") != 0) continue;
            reading.connected = true;
            // Bounded by both kButtons and the pad's own count, so a pad with fewer buttons leaves
            // the rest of the reading at its defaults.
            for (size_t b = 0; b < BrowserPadReading::kButtons && int(b) < pad.numButtons; ++b) {
                reading.pressed[b] = pad.digitalButton[b] != 0;
                reading.value[b] = pad.analogButton[b];
            }
            for (size_t a = 0; a < BrowserPadReading::kAxes && int(a) < pad.numAxes; ++a) reading.axes[a] = pad.axis[a];
        }
    }
    // While the cursor is hidden the ship is under control, as the window decides natively.
    pad_.Update(reading, !cursorShown_, queue);
}

void WebDisplay::DesktopSize(int32_t& width, int32_t& height) const {
    int w = 0, h = 0;
    emscripten_get_screen_size(&w, &h);
    width = w;
    height = h;
}

void WebDisplay::ShowError(const std::string& title, const std::string& message) {
    bw_web_show_error(title.c_str(), message.c_str());
}

// ---------------------------------------------------------------- sound

Result<void> WebAudioDevice::Open(int32_t wantedRate, Callback callback) {
    // Closing first means reopening releases the Web Audio opened before.
    Close();
    callback_ = std::move(callback);
    // Two samples per frame (interleaved stereo), so 2048 frames take 4096 int16 values.
    chunk_.assign(size_t(kChunkFrames) * 2, 0);
    rate_ = bw_web_audio_open(wantedRate, this, kChunkFrames);
    // A failure leaves rate_ at 0, so a later Close does nothing.
    if (rate_ <= 0) {
        rate_ = 0;
        callback_ = nullptr;
        return Fail("this browser has no Web Audio");
    }
    return {};
}

void WebAudioDevice::Close() {
    if (rate_ == 0) return;
    bw_web_audio_close();
    rate_ = 0;
    callback_ = nullptr;
}

const int16_t* WebAudioDevice::Render(int32_t frames) {
    // The clamp keeps the callback inside the chunk: a request for 5000 frames is cut to 2048, and
    // a negative one becomes 0.
    frames = std::clamp(frames, 0, kChunkFrames);
    if (callback_) callback_(chunk_.data(), frames);
    else std::fill(chunk_.begin(), chunk_.end(), int16_t(0));
    return chunk_.data();
}

// ---------------------------------------------------------------- links

void WebLinkOpener::Open(const std::string& target) { bw_web_open_link(target.c_str()); }

}  // namespace bw

// The browser's audio callback asks for the next chunk through this.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* bw_web_audio_render(void* device, int32_t frames) {
    // device is the pointer Open passed to bw_web_audio_open; EMSCRIPTEN_KEEPALIVE keeps this
    // function exported so the JavaScript can call it.
    return static_cast<bw::WebAudioDevice*>(device)->Render(frames);
}
