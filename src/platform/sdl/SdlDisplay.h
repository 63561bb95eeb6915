#pragma once
// The window on an SDL video driver, of any size, or the desktop's own mode; the picture is
// scaled to fit (see Scaling.h), with black bars. Frames go through a streaming texture,
// without waiting for vertical sync, or straight into the window's own pixels where OpenGL
// would run on the CPU anyway. SDL's types stay out of this header.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/Display.h"
#include "platform/ErrorText.h"
#include "platform/Result.h"
#include "platform/Scaling.h"
#include "platform/StartupTiming.h"
#include "platform/UniqueFd.h"
#include "platform/sdl/RendererChoice.h"
#include "platform/sdl/SdlGamepads.h"
#include "platform/sdl/SdlPtr.h"
#include "platform/sdl/ThreadPriority.h"
#include "platform/sdl/WindowSurface.h"

namespace bw {

// Owned by SdlPlatform, used on the main thread only. Owns the window, renderer and texture,
// and the pads, whose events arrive with the window's.
class SdlDisplay final : public IDisplay {
public:
    SdlDisplay() = default;
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // Creates the (still hidden) window, its renderer and texture; SDL video must be initialised.
    // False, with the reason, when that fails.
    Result<void, ErrorText> Init(StartupTiming* timing = nullptr);
    void Shutdown();

    void SetMode(bool windowed) override;
    bool Windowed() const override { return windowed_; }
    bool Present(const uint32_t* pixels, int32_t pitchBytes) override;
    bool PresentSame(const uint32_t* pixels, int32_t pitchBytes) override;
    uint32_t* Canvas(bool& fresh) override;
    void ShowCursor(bool show) override;
    bool CursorShown() const override { return !cursorHidden_; }
    void Minimize() override;
    void PumpEvents(EventQueue& queue) override;
    void DesktopSize(int32_t& width, int32_t& height) const override;
    void ShowError(const std::string& title, const std::string& message) override;
    // The window's icon: size x size pixels, 0xAARRGGBB, rows top to bottom.
    void SetIcon(std::span<const uint32_t> argb, int size);
    void SetScaleMode(ScaleMode mode) override;
    bool SharpGaveWay() const override { return rect_.sharpGaveWay; }
    void SetTextInput(bool on) override;
    void WaitForTickOrInput(IClock& clock) override;
    // Told before each wait of the frame loop, which is when its priority is asked for; not owned.
    void KeepPrompt(LoopPriority* priority) { loopPriority_ = priority; }

    size_t GamepadCount() const { return pads_.Count(); }
    bool PadPresent() const override { return pads_.Count() > 0; }
    void SetPadMap(const PadMap& map, bool quiet) override { pads_.SetMap(map, quiet); }
    // A signalfd for SIGTERM, SIGINT and SIGHUP (owned from here on): each pump turns a signal
    // read from it into a Terminate event.
    void WatchTermination(UniqueFd signalFd);

    // For the smoke tool: the renderer and video driver in use (e.g. "opengl", "x11").
    std::string RendererName() const;
    static std::string VideoDriverName();

private:
    LoopPriority* loopPriority_ = nullptr;
    bool CreateTexture();
    // Sets up one way of showing frames; false, with SDL's error set, when it does not work here.
    bool TryPresentPath(PresentPath path, bool rendererNamed);
    bool HasFocus() const;
    void ApplyCursor();
    void UpdatePictureRect();

    SdlPtr<SDL_Window> window_;
    SdlPtr<SDL_Renderer> renderer_;
    SdlPtr<SDL_Texture> texture_;
    bool direct_ = false;  // no renderer: frames go straight into the window's surface
    bool textureSurface_ = false;  // that surface is SDL's texture, not the window system's pixels
    WindowSurface surface_;
    uint32_t windowId_ = 0;
    bool windowed_ = true;
    bool shown_ = false;
    bool cursorHidden_ = false;
    bool textInput_ = false;
    bool minimized_ = false;
    int32_t pointerX_ = 0, pointerY_ = 0;
    SdlGamepads pads_;
    UniqueFd signalFd_;
    ScaleMode scaleMode_ = ScaleMode::Sharp;
    PictureRect rect_;
    float pixelsPerUnitX_ = 1.0f, pixelsPerUnitY_ = 1.0f;
    int32_t outputWidth_ = 0, outputHeight_ = 0;
};

}  // namespace bw
