#pragma once
// A display without a screen, for tests and headless runs: it keeps the last presented frame,
// records mode switches, cursor changes and error messages, and plays back scripted input.
// Scripted input waits for the next PumpEvents and is posted then, as real input would be.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/Gamepad.h"
#include "platform/Input.h"

namespace bw {

// The display of tests and headless runs. Scripts queue input through the Queue calls; tests
// read back what the program did (frames, modes, cursor, errors) through the getters.
class HeadlessDisplay final : public IDisplay {
public:
    using PresentCallback = std::function<void(const uint32_t* pixels, uint64_t frameNumber)>;

    explicit HeadlessDisplay(int32_t desktopWidth = 1920, int32_t desktopHeight = 1080)
        : desktopWidth_(desktopWidth), desktopHeight_(desktopHeight) {}

    // IDisplay
    void SetMode(bool windowed) override;
    bool Windowed() const override { return windowed_; }
    bool Present(const uint32_t* pixels, int32_t pitchBytes) override;
    bool PresentSame(const uint32_t* pixels, int32_t pitchBytes) override;
    uint32_t* Canvas(bool& fresh) override;
    void ShowCursor(bool show) override;
    bool CursorShown() const override { return cursorVisible_; }
    void Minimize() override;
    void PumpEvents(EventQueue& queue) override;
    void DesktopSize(int32_t& width, int32_t& height) const override;
    void ShowError(const std::string& title, const std::string& message) override;
    void SetScaleMode(ScaleMode mode) override { scaleMode_ = mode; }
    ScaleMode CurrentScaleMode() const { return scaleMode_; }
    bool SharpGaveWay() const override { return FitPicture(outputWidth_, outputHeight_, scaleMode_).sharpGaveWay; }
    // The size the picture is shown at, in output pixels: the picture's own unless a test says.
    void SetOutputSize(int32_t width, int32_t height) {
        outputWidth_ = width;
        outputHeight_ = height;
    }
    void SetTextInput(bool on) override { textInput_ = on; }
    bool TextInputOn() const { return textInput_; }

    // Script: an event as it stands (focus, close, minimise...), posted as is.
    void QueueEvent(const InputEvent& event);
    // Script: a key goes down or up, with the Alt state; down again without an up in between
    // is an auto-repeat.
    void QueueKey(uint8_t code, bool down, bool alt = false);
    // Script: a key goes down and up again within one pump.
    void QueueKeyPress(uint8_t code, bool alt = false);
    // Script: the pointer moves to (x, y) of the picture, a motion from the previous pointer
    // position.
    void QueueMouseMove(int32_t x, int32_t y);
    // Script: relative motion only, as while the cursor is hidden (no pointer position).
    void QueueMouseMotion(int32_t dx, int32_t dy);
    // Script: a button (0 left, 1 right, 2 middle, 3 extra) at the current pointer position.
    void QueueMouseButton(int32_t button, bool down);
    // Script: wheel notches, > 0 up; 120 units a notch.
    void QueueWheel(int32_t notches);
    // Script: characters typed (UTF-8). As with a real window they arrive only while text input
    // is on at the pump; keys are scripted apart.
    void QueueText(const std::string& utf8);
    // Script: a pad is plugged in, or pulled out (which lets go of all it held).
    void QueuePadConnected(bool connected);
    // Script: a button of the pad goes down or up. At the pump it goes through a pad mapper, with
    // the bindings the program gave, as a real pad's would; without a pad it is lost.
    void QueuePadButton(PadButton button, bool down);
    size_t PendingInput() const { return pending_.size(); }
    bool PadPresent() const override { return padPresent_; }
    void SetPadMap(const PadMap& map, bool quiet) override { pad_.SetMap(map, quiet); }

    // Hands out the frame's memory to be drawn into, as a window showing the frame unscaled
    // does; off (the default), every frame is copied in.
    void OfferCanvas(bool on) { offerCanvas_ = on; }

    // What the program did.
    bool ModeSet() const { return !modeHistory_.empty(); }
    const std::vector<bool>& ModeHistory() const { return modeHistory_; }  // windowed flags
    bool CursorVisible() const { return cursorVisible_; }
    int32_t CursorChanges() const { return cursorChanges_; }
    int32_t MinimizeCount() const { return minimizeCount_; }
    uint64_t FrameCount() const { return frameCount_; }
    // Frames shown again unchanged (PresentSame), counted among FrameCount too.
    uint64_t RepeatedFrames() const { return repeatedFrames_; }
    // The last presented frame, 800 x 600 pixels row by row (empty before the first present).
    const std::vector<uint32_t>& LastFrame() const { return lastFrame_; }
    uint32_t Pixel(int32_t x, int32_t y) const;  // 0 outside or before the first present
    void OnPresent(PresentCallback callback) { onPresent_ = std::move(callback); }
    // One ShowError call, as it was asked for.
    struct ErrorMessage {
        std::string title, message;
    };
    const std::vector<ErrorMessage>& Errors() const { return errors_; }
    int32_t PointerX() const { return pointerX_; }
    int32_t PointerY() const { return pointerY_; }

private:
    int32_t desktopWidth_, desktopHeight_;
    int32_t outputWidth_ = kScreenWidth, outputHeight_ = kScreenHeight;
    bool windowed_ = true;
    std::vector<bool> modeHistory_;
    bool cursorVisible_ = true;
    int32_t cursorChanges_ = 0;
    int32_t minimizeCount_ = 0;
    uint64_t frameCount_ = 0;
    uint64_t repeatedFrames_ = 0;
    bool offerCanvas_ = false;
    std::vector<uint32_t> lastFrame_;
    PresentCallback onPresent_;
    std::vector<ErrorMessage> errors_;
    // One piece of scripted input: an event as it stands, or something done with the pad.
    struct Scripted {
        Scripted() = default;
        Scripted(InputEvent e) : event(std::move(e)) {}
        enum class Kind { Event, PadButton, PadPlugged, PadUnplugged } kind = Kind::Event;
        InputEvent event{};
        PadButton button = PadButton::A;
        bool down = false;
    };
    std::deque<Scripted> pending_;  // scripted input, waiting for the next PumpEvents
    GamepadMapper pad_;
    bool padPresent_ = false;
    int32_t pointerX_ = 0, pointerY_ = 0;  // as the script has moved it, for button events
    std::array<bool, 256> held_{};  // keys the script holds down
    ScaleMode scaleMode_ = ScaleMode::Sharp;
    bool textInput_ = false;
};

}  // namespace bw
