#pragma once
// The real machine's services: system clock, SDL window and sound card, xdg-open.
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/StartupTiming.h"
#include "platform/sdl/SdlAudioDevice.h"
#include "platform/sdl/SdlDisplay.h"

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

private:
    friend Result<std::unique_ptr<SdlPlatform>, ErrorText> CreateSdlPlatform(StartupTiming* timing);
    SdlPlatform() = default;
};

// Initialises SDL's video and creates the hidden window (SetMode shows it). Fails when there is
// no display to use. Its steps go to timing when given.
Result<std::unique_ptr<SdlPlatform>, ErrorText> CreateSdlPlatform(StartupTiming* timing = nullptr);

// Says why the game cannot start: in English on stderr, and in the player's language in a
// message box drawn by the desktop, which needs neither a window nor a font of ours.
void ReportStartError(const ErrorText& error, const ITranslator& texts);

}  // namespace bw
