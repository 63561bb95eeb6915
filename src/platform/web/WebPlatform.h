#pragma once
// The browser's services: performance.now() for time, a <canvas> for the window, Web Audio for
// the sound card, a new tab for links. Everything runs on the page's main thread.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/BrowserPad.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/LinkOpener.h"
#include "platform/Platform.h"

namespace bw {

// Real time from performance.now(). The page's loop cannot block: Sleep and WaitForNextTick
// return at once, and the next animation frame brings the next pass.
class WebClock final : public IClock {
public:
    uint32_t Ticks() override;
    uint64_t PerformanceCounter() override;  // nanoseconds
    void Sleep(uint32_t) override {}
    void WaitForNextTick() override {}
};

// The canvas: frames are put into it, and the browser's key, pointer, wheel and focus events
// become events, kept as they come and posted by PumpEvents, which also reads the first pad of
// the standard layout.
class WebDisplay final : public IDisplay {
public:
    WebDisplay();
    ~WebDisplay() override;
    WebDisplay(const WebDisplay&) = delete;
    WebDisplay& operator=(const WebDisplay&) = delete;

    void SetMode(bool windowed) override;
    bool Windowed() const override { return windowed_; }
    bool Present(const uint32_t* pixels, int32_t pitchBytes) override;
    bool PresentSame(const uint32_t*, int32_t) override { return true; }  // the canvas keeps its picture
    void ShowCursor(bool show) override;
    bool CursorShown() const override { return cursorShown_; }
    void Minimize() override {}  // a tab cannot be minimised
    void PumpEvents(EventQueue& queue) override;
    void DesktopSize(int32_t& width, int32_t& height) const override;
    void ShowError(const std::string& title, const std::string& message) override;
    void SetScaleMode(ScaleMode) override {}  // the page scales the canvas itself
    void SetTextInput(bool on) override { textInput_ = on; }
    void WaitForTickOrInput(IClock&) override {}
    bool PadPresent() const override { return pad_.Connected(); }
    void SetPadMap(const PadMap& map, bool quiet) override { pad_.SetMap(map, quiet); }

    // Called by the browser event handlers; public for them only.
    void Queue(InputEvent event) { pending_.push_back(std::move(event)); }
    bool TextInput() const { return textInput_; }
    // CSS pixels over the canvas to picture coordinates, clamped to the picture.
    void PointerFromCss(double x, double y, int32_t& px, int32_t& py) const;
    int32_t PointerX() const { return pointerX_; }
    int32_t PointerY() const { return pointerY_; }
    void SetPointer(int32_t x, int32_t y) {
        pointerX_ = x;
        pointerY_ = y;
    }

private:
    void ReadPad(EventQueue& queue);

    std::deque<InputEvent> pending_;
    std::vector<uint8_t> rgba_;
    BrowserPad pad_;
    bool windowed_ = true;
    bool cursorShown_ = true;
    bool textInput_ = false;
    int32_t pointerX_ = 0, pointerY_ = 0;
};

// Web Audio fed by the game's own mixer. The browser pulls chunks on the main thread between
// frames, so the callback never runs beside the game.
class WebAudioDevice final : public IAudioDevice {
public:
    static constexpr int32_t kChunkFrames = 2048;
    ~WebAudioDevice() override { Close(); }
    Result<void> Open(int32_t wantedRate, Callback callback) override;
    int32_t Rate() const override { return rate_; }
    void Close() override;
    // The browser's request for the next chunk: frames interleaved stereo samples.
    const int16_t* Render(int32_t frames);

private:
    Callback callback_;
    std::vector<int16_t> chunk_;
    int32_t rate_ = 0;
};

// Links open in a new tab.
class WebLinkOpener final : public ILinkOpener {
public:
    void Open(const std::string& target) override;
};

// Owns the browser's services and the Platform that refers to them, declared in that order.
// Keep it in place: a copy's Platform would still refer to the original.
struct WebPlatform {
    WebClock clock;
    WebDisplay display;
    WebAudioDevice audio;
    WebLinkOpener links;
    Platform platform{clock, display, audio, links, {}, {}, {}};
};

}  // namespace bw
