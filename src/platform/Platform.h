#pragma once
// The services the rest of the program gets from the machine, bundled.
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/LinkOpener.h"

namespace bw {

struct Platform {
    IClock& clock;
    IDisplay& display;
    IAudioDevice& audio;
    ILinkOpener& links;
    KeyboardDevice keyboard;
    MouseDevice mouse;
};

}  // namespace bw
