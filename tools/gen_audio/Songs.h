#pragma once
// The two music modules: the in-game track (1.xm) and the menu track (2.xm).
#include "XmWriter.h"

namespace bw::audio {

XmModule GameTrack();
XmModule MenuTrack();

}  // namespace bw::audio
