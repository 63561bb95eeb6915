#pragma once
// The synthesised instruments both modules share, by 1-based XM instrument number.
#include <vector>

#include "XmWriter.h"

namespace bw::audio {

enum Instrument : uint8_t {
    insLead = 1, insSoftLead, insPad, insPluck, insBass, insKick, insSnare, insHatClosed, insHatOpen,
};

std::vector<XmInstrument> MakeInstruments();

}  // namespace bw::audio
