#pragma once
// The real machine's services: system clock, SDL window and sound card, xdg-open.
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/StartupTiming.h"
#include "platform/sdl/SdlAudioDevice.h"
#include "platform/sdl/SdlDisplay.h"
#include "platform/sdl/ThreadPriority.h"

namespace bw {

// Owns the real services and the Platform that refers to them; made only by CreateSdlPlatform,
// and its destruction closes the sound card and the window before SDL quits.
class SdlPlatform {
public:
    ~SdlPlatform();

    SystemClock clock;
    SdlDisplay display;
    SdlAudioDevice audio;
    XdgLinkOpener links;
    Platform platform{clock, display, audio, links, {}, {}, {}};
    std::unique_ptr<LoopPriority> loopPriority;  // set by KeepFrameLoopPrompt; the display uses it

private:
    friend Result<std::unique_ptr<SdlPlatform>, ErrorText> CreateSdlPlatform(StartupTiming* timing);
    SdlPlatform() = default;
};

// Initialises SDL's video and creates the hidden window (SetMode shows it). Fails when there is
// no display to use. Its steps go to timing when given.
Result<std::unique_ptr<SdlPlatform>, ErrorText> CreateSdlPlatform(StartupTiming* timing = nullptr);

// Called on the frame loop's thread: a raised nice at once, and with realtime a low real-time slot
// where the system grants one (see ThreadPriority.h) when the loop first waits; what it got goes
// to timing.
void KeepFrameLoopPrompt(SdlPlatform& sdl, bool realtime, StartupTiming* timing);

// Says why the game cannot start: in English on stderr, and in the player's language in a
// message box drawn by the desktop, which needs neither a window nor a font of ours.
void ReportStartError(const ErrorText& error, const ITranslator& texts);

}  // namespace bw
