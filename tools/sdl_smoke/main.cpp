// sdl_smoke [seconds per phase]: a manual check of the SDL back end. Shows a gradient in a
// window, then full screen, then full screen with the cursor hidden (relative mouse), then a
// window again (where maximising switches to full screen, as the game does), and
// prints every form event and what the key and mouse devices saw. Needs a display (Xvfb will
// do); prints "PHASE <name>" at each switch so a script can take screenshots in between.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "draw/Surface.h"
#include "platform/sdl/SdlPlatform.h"

using namespace bw;

// Gives each event type a printable label; "?" covers a value outside the listed enumerators.
static const char* TypeName(InputEvent::Type t) {
    switch (t) {
    case InputEvent::Type::KeyDown: return "KeyDown";
    case InputEvent::Type::MouseMove: return "MouseMove";
    case InputEvent::Type::MouseDown: return "MouseDown";
    case InputEvent::Type::MouseWheel: return "MouseWheel";
    case InputEvent::Type::CloseRequest: return "CloseRequest";
    case InputEvent::Type::FocusGained: return "FocusGained";
    case InputEvent::Type::FocusLost: return "FocusLost";
    case InputEvent::Type::Minimized: return "Minimized";
    case InputEvent::Type::Restored: return "Restored";
    case InputEvent::Type::MaximizeRequest: return "MaximizeRequest";
    case InputEvent::Type::Moved: return "Moved";
    case InputEvent::Type::Terminate: return "Terminate";
    case InputEvent::Type::Text: return "Text";
    case InputEvent::Type::KeyUp: return "KeyUp";
    case InputEvent::Type::PadControl: return "PadControl";
    case InputEvent::Type::PadGone: return "PadGone";
    case InputEvent::Type::PadButtonDown: return "PadButtonDown";
    case InputEvent::Type::MouseMotion: return "MouseMotion";
    case InputEvent::Type::MouseUp: return "MouseUp";
    }
    return "?";
}

// Red rises across the width and green down the height; blue steps by 4 per frame and wraps every
// 64 frames. Width and height must be at least 2, or the divisions by size - 1 divide by zero.
// Pixels are written as 0x00RRGGBB.
static void DrawGradient(Surface& s, uint32_t frame) {
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x) {
            const uint32_t r = uint32_t(x * 255 / (s.Width() - 1));
            const uint32_t g = uint32_t(y * 255 / (s.Height() - 1));
            const uint32_t b = (frame * 4) & 0xFF;
            s.At(x, y) = (r << 16) | (g << 8) | b;
        }
    }
    // A white frame on the picture's border shows that nothing is cut off when scaled.
    for (int x = 0; x < s.Width(); ++x) s.At(x, 0) = s.At(x, s.Height() - 1) = 0xFFFFFF;
    for (int y = 0; y < s.Height(); ++y) s.At(0, y) = s.At(s.Width() - 1, y) = 0xFFFFFF;
}

int main(int argc, char** argv) {
    // atof gives 0 for text that is not a number. Each phase's loop then ends before its first
    // frame.
    const double phaseSeconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    auto created = CreateSdlPlatform();
    if (!created) {
        std::fprintf(stderr, "sdl_smoke: %s\n", created.error().message().c_str());
        return 1;
    }
    auto sdl = std::move(created).value();
    Platform& p = sdl->platform;
    int32_t dw = 0, dh = 0;
    p.display.DesktopSize(dw, dh);
    std::printf("video %s, renderer %s, desktop %dx%d\n", SdlDisplay::VideoDriverName().c_str(),
                sdl->display.RendererName().c_str(), dw, dh);

    // The oscillator phase is captured by reference, so it must outlive the audio callback; Close
    // at the end stops the callback before main returns.
    double phase = 0;
    // Each of count frames gets the same sample on both interleaved channels: a 440 Hz sine at
    // amplitude 2000, advancing about 0.0627 radians per frame at 44100 Hz.
    const bw::Result<void> audio = p.audio.Open(44100, [&phase](int16_t* frames, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const auto v = int16_t(std::sin(phase) * 2000);
            frames[2 * i] = frames[2 * i + 1] = v;
            phase += 2 * M_PI * 440 / 44100;
        }
    });
    // The temporary strings live until the end of the full printf expression, so their c_str
    // pointers stay valid during the call.
    std::printf("audio: %s\n", audio ? ("open at " + std::to_string(p.audio.Rate()) + " Hz").c_str()
                                     : ("not available: " + audio.error()).c_str());

    Surface back(kScreenWidth, kScreenHeight);
    struct Phase { const char* name; bool windowed; bool cursor; } phases[] = {
        {"windowed", true, true}, {"fullscreen", false, true}, {"fullscreen-hidden-cursor", false, false},
        {"windowed-again", true, true}};
    uint32_t frame = 0;
    bool quit = false;
    for (const Phase& ph : phases) {
        p.display.SetMode(ph.windowed);
        p.display.ShowCursor(ph.cursor);
        std::printf("PHASE %s\n", ph.name);
        std::fflush(stdout);
        const uint32_t start = p.clock.Ticks();
        uint32_t frames = 0;
        uint64_t presentNs = 0;
        // The unsigned subtraction keeps the elapsed time right across a tick counter wrap. A
        // phase of 2.5 seconds runs while fewer than 2500 ms have passed.
        while (!quit && p.clock.Ticks() - start < uint32_t(phaseSeconds * 1000)) {
            std::vector<InputEvent> events;
            PumpInput(p, events);
            for (const InputEvent& e : events) {
                std::printf("  event %s", TypeName(e.type));
                if (e.type == InputEvent::Type::KeyDown) std::printf(" key=%s(%d) alt=%d", DikName(e.Key), e.Key, e.Alt);
                if (e.type == InputEvent::Type::MouseMove || e.type == InputEvent::Type::MouseDown)
                    std::printf(" x=%d y=%d", e.X, e.Y);
                if (e.type == InputEvent::Type::MouseDown || e.type == InputEvent::Type::PadButtonDown)
                    std::printf(" button=%d", e.Button);
                if (e.type == InputEvent::Type::MouseWheel) std::printf(" delta=%d", e.WheelDelta);
                std::printf("\n");
                if (e.type == InputEvent::Type::CloseRequest) quit = true;
                // Like the game, a maximise request switches to full screen instead of maximising
                // the window.
                if (e.type == InputEvent::Type::MaximizeRequest) p.display.SetMode(false);
            }
            // The keyboard device's buffered events are read apart from the pumped InputEvents, so
            // both views of the same keys are printed for comparison.
            KeyEvent keys[KeyboardDevice::kBufferSize];
            const size_t n = p.keyboard.GetEvents(keys, KeyboardDevice::kBufferSize);
            for (size_t i = 0; i < n; ++i) std::printf("  key device %s %s\n", DikName(keys[i].Code), keys[i].Down ? "down" : "up");
            const MouseState m = p.mouse.GetState();
            // Only printed when the device reports movement or wheel change; shifting each button
            // value right by 7 prints its top bit as 0 or 1.
            if (m.X || m.Y || m.Z) std::printf("  mouse device dx=%d dy=%d dz=%d buttons=%d%d%d%d\n", m.X, m.Y, m.Z,
                                               m.Buttons[0] >> 7, m.Buttons[1] >> 7, m.Buttons[2] >> 7, m.Buttons[3] >> 7);
            std::fflush(stdout);
            DrawGradient(back, frame++);
            // Only the Present call is timed; the summary divides the summed nanoseconds by frames
            // and 1e6 to give milliseconds.
            const uint64_t t0 = p.clock.PerformanceCounter();
            p.display.Present(back.Pixels(), back.PitchBytes());
            presentNs += p.clock.PerformanceCounter() - t0;
            ++frames;
            // Waits for the clock's next tick, so frames are paced rather than drawn as fast as
            // possible.
            p.clock.WaitForNextTick();
        }
        std::printf("  %u frames in %u ms, present %.2f ms on average\n", frames, p.clock.Ticks() - start,
                    frames ? double(presentNs) / frames / 1e6 : 0.0);
        // The summary is printed first, then a close request ends all remaining phases.
        if (quit) break;
    }
    p.audio.Close();
    std::printf("done\n");
    return 0;
}
