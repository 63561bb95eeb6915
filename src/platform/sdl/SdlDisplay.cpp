#include "platform/sdl/SdlDisplay.h"

#include "platform/WrapText.h"

#include <SDL.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/Input.h"
#include "platform/sdl/RendererChoice.h"

namespace bw {

// SDL scancodes are USB HID keyboard usages, which the core's key table is written against.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_RETURN == 40 && SDL_SCANCODE_UP == 82 &&
              SDL_SCANCODE_RCTRL == 228 && SDL_SCANCODE_NONUSHASH == 50);

namespace {

// True when the accelerated renderer is OpenGL on a driver that rasterises on the CPU
// (Mesa's llvmpipe, softpipe or swrast), as on machines without a GPU.
bool RendersOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer's context is current on this thread right after its creation.
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    constexpr unsigned int kGlRenderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(getString(kGlRenderer));
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, soft)) return true;
    return false;
}

}  // namespace

SdlDisplay::~SdlDisplay() { Shutdown(); }

bool SdlDisplay::TryPresentPath(PresentPath path, bool rendererNamed) {
    SDL_ClearError();
    switch (path) {
    case PresentPath::GpuRenderer:
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
        if (renderer_ && !rendererNamed && RendersOnTheCpu(renderer_.get())) {
            renderer_.reset();
            SDL_SetError("OpenGL runs on the CPU");
        }
        break;
    case PresentPath::WindowPixels:
    case PresentPath::TextureWindowPixels:
        // SDL reads this once, at the first window surface of the run.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, path == PresentPath::WindowPixels ? "0" : "1");
        direct_ = SDL_GetWindowSurface(window_.get()) != nullptr;
        textureSurface_ = direct_ && path == PresentPath::TextureWindowPixels;
        break;
    case PresentPath::SoftwareRenderer:
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        break;
    case PresentPath::AnyRenderer:
        for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n && !renderer_; ++i) {
            SDL_RendererInfo info{};
            if (SDL_GetRenderDriverInfo(i, &info) != 0 || !info.name || std::strcmp(info.name, "software") == 0)
                continue;
            renderer_.reset(SDL_CreateRenderer(window_.get(), i, 0));
        }
        if (!renderer_ && !*SDL_GetError()) SDL_SetError("no renderer but the software one");
        break;
    }
    return direct_ || renderer_;
}

Result<void, ErrorText> SdlDisplay::Init(StartupTiming* timing) {
    if (window_) return {};
    // Relative motion must stay raw device counts, whatever the picture's scale.
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SCALING, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The shell decides itself when losing the focus minimises the full-screen window.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

    // Any size the player or a tiling window manager gives it; the picture scales to it. A screen
    // of many dots per inch gets a window of as many times the picture's size.
    int32_t scale = 1;
    {
        float dpi = 0;
        SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
        if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) != 0) dpi = 0;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) scale = WindowScaleFor(dpi, usable.w, usable.h);
    }
    window_.reset(SDL_CreateWindow("Brinewatch", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kScreenWidth * scale, kScreenHeight * scale,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window_) return Fail(ErrorText::Tr("cannot create the window: {}", {SDL_GetError()}));
    windowId_ = SDL_GetWindowID(window_.get());
    if (timing) timing->Mark("window");
    // OpenGL done on the CPU costs some 30 times more per frame than writing the picture straight
    // into the window's own pixels, which also saves SDL's software renderer its texture copy; a
    // renderer the user named is kept. Without a GPU the accelerated renderer is not even tried:
    // trying loads OpenGL for good. Where the window system has no pixels of its own to give
    // (Wayland), OpenGL on the CPU is the way left, and the game must still start.
    const bool named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    const bool glOnCpu = OpenGlWouldRunOnCpu(named, HasGpuDevice(), std::getenv("LIBGL_ALWAYS_SOFTWARE"));
    std::string failures;
    for (const PresentPath path : PresentPlan(named, glOnCpu, VideoDriverName())) {
        if (TryPresentPath(path, named)) break;
        failures += std::string(failures.empty() ? "" : "; ") + PresentPathName(path) + ": " + SDL_GetError();
    }
    if (!direct_ && !renderer_) {
        Shutdown();
        return Fail(ErrorText::Tr("cannot show anything in the window ({})", {failures}));
    }
    if (timing) timing->Mark(std::string("renderer ") + RendererName());
    SDL_SetWindowMinimumSize(window_.get(), kScreenWidth / 4, kScreenHeight / 4);
    if (renderer_ && !CreateTexture()) {
        ErrorText failure = ErrorText::Tr("cannot create the frame texture: {}", {SDL_GetError()});
        Shutdown();
        return Fail(std::move(failure));
    }
    SDL_StopTextInput();  // keys only until a name field asks for text
    textInput_ = false;
    return {};
}

void SdlDisplay::SetTextInput(bool on) {
    if (on == textInput_) return;
    textInput_ = on;
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
}

bool SdlDisplay::CreateTexture() {
    texture_.reset();
    if (!renderer_) return false;
    // RGB888 is 0x00RRGGBB in a 32-bit word, the back buffer's own layout: no conversion.
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     kScreenWidth, kScreenHeight));
    if (!texture_) return false;
    SDL_SetTextureScaleMode(texture_.get(), rect_.nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return true;
}

void SdlDisplay::WatchTermination(UniqueFd signalFd) { signalFd_ = std::move(signalFd); }

void SdlDisplay::Shutdown() {
    signalFd_.Reset();
    pads_.CloseAll();
    if (window_) SDL_SetRelativeMouseMode(SDL_FALSE);
    // The texture goes before its renderer, the renderer before its window.
    texture_.reset();
    renderer_.reset();
    direct_ = false;
    textureSurface_ = false;
    window_.reset();
    windowId_ = 0;
}

std::string SdlDisplay::RendererName() const {
    if (direct_) return textureSurface_ ? "window texture" : "window surface";
    SDL_RendererInfo info{};
    if (!renderer_ || SDL_GetRendererInfo(renderer_.get(), &info) != 0 || !info.name) return "";
    return info.name;
}

std::string SdlDisplay::VideoDriverName() {
    const char* name = SDL_GetCurrentVideoDriver();
    return name ? name : "";
}

void SdlDisplay::SetMode(bool windowed) {
    windowed_ = windowed;
    if (!window_) return;
    if (windowed) {
        // Back to the size and place the window had (SDL keeps them through full screen).
        SDL_SetWindowFullscreen(window_.get(), 0);
        if (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(window_.get());
    } else {
        // The desktop's own mode: no physical mode change; the renderer letterboxes the picture.
        SDL_SetWindowFullscreen(window_.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    if (!shown_) {
        SDL_ShowWindow(window_.get());
        SDL_RaiseWindow(window_.get());
        shown_ = true;
    }
    ApplyCursor();
}

bool SdlDisplay::Present(const uint32_t* pixels, int32_t pitchBytes) {
    if (direct_ && pixels && pitchBytes >= kScreenWidth * 4) {
        UpdatePictureRect();
        return surface_.Present(window_.get(), pixels, pitchBytes, rect_);
    }
    if (!renderer_ || !texture_ || !pixels || pitchBytes < kScreenWidth * 4) return false;
    SDL_UpdateTexture(texture_.get(), nullptr, pixels, pitchBytes);
    UpdatePictureRect();
    // The bars around a scaled picture; a picture that covers the whole output has none.
    if (rect_.x != 0 || rect_.y != 0 || rect_.w != outputWidth_ || rect_.h != outputHeight_) {
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer_.get());
    }
    const SDL_Rect dst{rect_.x, rect_.y, rect_.w, rect_.h};
    const bool copied = SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &dst) == 0;
    SDL_RenderPresent(renderer_.get());
    return copied;
}

uint32_t* SdlDisplay::Canvas(bool& fresh) {
    fresh = false;
    if (!direct_) return nullptr;
    UpdatePictureRect();
    return surface_.Canvas(window_.get(), rect_, fresh);
}

bool SdlDisplay::PresentSame(const uint32_t* pixels, int32_t pitchBytes) {
    // A renderer's back buffer holds nothing after its present: only the window surface keeps
    // the frame.
    if (!direct_ || !pixels || pitchBytes < kScreenWidth * 4) return Present(pixels, pitchBytes);
    UpdatePictureRect();
    return surface_.PresentSame(window_.get(), pixels, pitchBytes, rect_);
}

void SdlDisplay::SetScaleMode(ScaleMode mode) {
    scaleMode_ = mode;
    UpdatePictureRect();
}

void SdlDisplay::UpdatePictureRect() {
    int32_t outW = kScreenWidth, outH = kScreenHeight;
    if (direct_) WindowSurface::OutputSize(window_.get(), outW, outH);
    else if (!renderer_ || SDL_GetRendererOutputSize(renderer_.get(), &outW, &outH) != 0) return;
    if (outW <= 0 || outH <= 0) return;
    const PictureRect rect = FitPicture(outW, outH, scaleMode_);
    outputWidth_ = outW;
    outputHeight_ = outH;
    if (texture_ && rect.nearest != rect_.nearest)
        SDL_SetTextureScaleMode(texture_.get(), rect.nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    rect_ = rect;
    // Pointer positions come in window units, which a high-density screen packs more pixels into.
    int winW = 0, winH = 0;
    SDL_GetWindowSize(window_.get(), &winW, &winH);
    pixelsPerUnitX_ = winW > 0 ? float(outW) / float(winW) : 1.0f;
    pixelsPerUnitY_ = winH > 0 ? float(outH) / float(winH) : 1.0f;
}

bool SdlDisplay::HasFocus() const {
    return window_ && (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void SdlDisplay::ApplyCursor() {
    SDL_ShowCursor(cursorHidden_ ? SDL_DISABLE : SDL_ENABLE);
    // Relative mode reads motion without the pointer running into the screen's edges, and
    // without our warping it; it is given up while another window has the focus.
    SDL_SetRelativeMouseMode(cursorHidden_ && HasFocus() ? SDL_TRUE : SDL_FALSE);
}

void SdlDisplay::ShowCursor(bool show) {
    cursorHidden_ = !show;
    ApplyCursor();
}

void SdlDisplay::Minimize() {
    if (window_) SDL_MinimizeWindow(window_.get());
}

void SdlDisplay::DesktopSize(int32_t& width, int32_t& height) const {
    SDL_DisplayMode mode{};
    const int index = window_ ? std::max(SDL_GetWindowDisplayIndex(window_.get()), 0) : 0;
    if (SDL_GetDesktopDisplayMode(index, &mode) == 0) {
        width = mode.w;
        height = mode.h;
    } else {
        width = kScreenWidth;
        height = kScreenHeight;
    }
}

void SdlDisplay::SetIcon(std::span<const uint32_t> argb, int size) {
    if (!window_ || size <= 0 || argb.size() != size_t(size) * size_t(size)) return;
    // SDL copies the pixels; the surface only borrows them for the call.
    const SdlPtr<SDL_Surface> icon(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb.data()), size, size,
                                                                      32, size * 4, SDL_PIXELFORMAT_ARGB8888));
    if (icon) SDL_SetWindowIcon(window_.get(), icon.get());
}

void SdlDisplay::ShowError(const std::string& title, const std::string& message) {
    // SDL's box grows as wide as the longest line: wrapped, it fits the screen with its button.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), WrapText(message, kMessageColumns).c_str(),
                             window_.get());  // may fail: ignored
}

void SdlDisplay::WaitForTickOrInput(IClock& clock) {
    if (loopPriority_) loopPriority_->BeforeWait(MonotonicNanos());
    // With a joystick attached SDL can only wait by polling every millisecond: the plain sleep
    // to the tick costs less.
    if (!window_ || SDL_NumJoysticks() > 0) return clock.WaitForNextTick();
    const uint32_t tick = clock.Ticks();
    const auto ms = int32_t((SystemClock::MicrosToNextTick() + 999) / 1000);
    if (SDL_WaitEventTimeout(nullptr, std::max<int32_t>(ms, 1)) == 1) return;
    // SDL counts whole milliseconds and may come back just before the tick.
    if (clock.Ticks() == tick) clock.WaitForNextTick();
}

// DirectInput's button order: left, right, middle, first extra; -1 for the rest.
static int ButtonIndex(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

void SdlDisplay::PumpEvents(EventQueue& queue) {
    using Type = InputEvent::Type;
    auto emit = [&queue](InputEvent e) { queue.Post(std::move(e)); };
    // Mouse positions arrive in window units; the bars lie outside the picture, so clamp.
    auto setPointer = [this](int32_t x, int32_t y) {
        OutputToPicture(rect_, int32_t(float(x) * pixelsPerUnitX_), int32_t(float(y) * pixelsPerUnitY_), pointerX_,
                        pointerY_);
    };
    bool closeAsked = false;  // closing the window brings both a window event and a quit event

    if (signalFd_) {
        signalfd_siginfo info{};
        bool signalled = false;
        while (::read(signalFd_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) signalled = true;
        if (signalled) emit({.type = Type::Terminate});
    }

    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT:
            if (!closeAsked) emit({.type = Type::CloseRequest});
            closeAsked = true;
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.windowID != windowId_) break;
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                if (!closeAsked) emit({.type = Type::CloseRequest});
                closeAsked = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                ApplyCursor();
                emit({.type = Type::FocusGained});
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                SDL_SetRelativeMouseMode(SDL_FALSE);
                emit({.type = Type::FocusLost});
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                minimized_ = true;
                emit({.type = Type::Minimized});
                break;
            case SDL_WINDOWEVENT_RESTORED:
                // Also sent when a maximised window is put back; only a restore from the
                // taskbar is the shell's business.
                if (minimized_) {
                    minimized_ = false;
                    emit({.type = Type::Restored});
                }
                break;
            case SDL_WINDOWEVENT_MAXIMIZED:
                if (windowed_) {
                    SDL_RestoreWindow(window_.get());
                    emit({.type = Type::MaximizeRequest});
                }
                break;
            case SDL_WINDOWEVENT_MOVED:
                if (windowed_) emit({.type = Type::Moved});
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                UpdatePictureRect();  // before the pointer events that follow
                surface_.Resized();
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                surface_.Invalidate();  // the bars are sent again with the next frame
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (ev.key.windowID != windowId_ && ev.key.windowID != 0) break;
            const uint8_t code = HidUsageToDik(ev.key.keysym.scancode);
            const bool down = ev.type == SDL_KEYDOWN;
            emit({.type = down ? Type::KeyDown : Type::KeyUp,
                  .Key = code,
                  .Alt = (ev.key.keysym.mod & KMOD_ALT) != 0,
                  .Shift = (ev.key.keysym.mod & KMOD_SHIFT) != 0,
                  .Repeat = ev.key.repeat != 0});
            break;
        }
        case SDL_TEXTINPUT:
            if (ev.text.windowID != windowId_ && ev.text.windowID != 0) break;
            if (textInput_) emit({.type = Type::Text, .Text = ev.text.text});
            break;
        case SDL_MOUSEMOTION:
            if (ev.motion.windowID != windowId_) break;
            setPointer(ev.motion.x, ev.motion.y);
            emit({.type = Type::MouseMove, .X = pointerX_, .Y = pointerY_, .DX = ev.motion.xrel, .DY = ev.motion.yrel});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.windowID != windowId_) break;
            const int index = ButtonIndex(ev.button.button);
            if (index < 0) break;
            const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
            setPointer(ev.button.x, ev.button.y);
            emit({.type = down ? Type::MouseDown : Type::MouseUp, .X = pointerX_, .Y = pointerY_, .Button = index});
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (ev.wheel.windowID != windowId_) break;
            int32_t notches = ev.wheel.y;
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = notches == INT32_MIN ? INT32_MAX : -notches;
            if (notches == 0) break;
            emit({.type = Type::MouseWheel, .X = pointerX_, .Y = pointerY_, .WheelDelta = WheelUnits(notches)});
            break;
        }
        case SDL_RENDER_DEVICE_RESET:
            // The texture's contents went with the device; a new one gets the next frame.
            CreateTexture();
            break;
        default:
            pads_.Handle(ev, cursorHidden_, queue);
            break;
        }
    }
}

}  // namespace bw
