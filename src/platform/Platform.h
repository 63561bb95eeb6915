#pragma once
// The services the rest of the program gets from the machine, bundled.
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/Input.h"
#include "platform/LinkOpener.h"
#include "platform/Translator.h"

namespace bw {

// What the program gets from the machine. The clock, display, audio device and link opener are
// owned by SdlPlatform or HeadlessPlatform and must outlive it; the input devices and the
// queue that feeds them live in it.
struct Platform {
    IClock& clock;
    IDisplay& display;
    IAudioDevice& audio;
    ILinkOpener& links;
    KeyboardDevice keyboard;
    MouseDevice mouse;
    EventQueue events;
    // The player's language, owned by main; none: the program's own English.
    ITranslator* texts = nullptr;
};

// Pumps the display's events into the queue, then takes them in order: each moves the key state
// and the mouse, and those the shell acts on (ForShell) are appended to forShell.
void PumpInput(Platform& platform, std::vector<InputEvent>& forShell);

}  // namespace bw
