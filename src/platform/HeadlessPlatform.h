#pragma once
// Everything a headless run needs in one object: virtual time, a display that captures frames
// and plays back scripted input, no sound device and a link opener that only remembers.
#include "platform/HeadlessDisplay.h"
#include "platform/Platform.h"

namespace bw {

// Owns the headless services and the Platform that refers to them, declared in that order so
// the services outlive it. Keep it in place: a copy's Platform would still refer to the original.
struct HeadlessPlatform {
    VirtualClock clock;
    HeadlessDisplay display;
    NullAudioDevice audio;
    RecordingLinkOpener links;
    Platform platform{clock, display, audio, links, {}, {}, {}};
};

}  // namespace bw
