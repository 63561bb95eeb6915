#pragma once
// A writer for FastTracker 2 extended modules (XM 1.04): 16-bit samples, one sample per
// instrument, packed patterns.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bw::audio {

constexpr uint8_t kKeyOff = 97;

// One note of one channel in one row; 0 in a field leaves it empty.
struct XmCell {
    uint8_t note = 0;        // 1 = C-0 ... 96 = B-7, 97 key off
    uint8_t instrument = 0;  // 1-based
    uint8_t volume = 0;      // volume column: 0x10 + 0..64 sets the volume
    uint8_t effect = 0, param = 0;
};

// A block of rows, cells stored row by row with every channel of a row side by side.
struct XmPattern {
    int rows = 64;
    int channels = 8;
    std::vector<XmCell> cells;
    XmPattern(int rowCount, int channelCount)
        : rows(rowCount), channels(channelCount), cells(size_t(rowCount * channelCount)) {}
    XmCell& At(int row, int channel) { return cells[size_t(row * channels + channel)]; }
    const XmCell& At(int row, int channel) const { return cells[size_t(row * channels + channel)]; }
};

// An instrument's volume over time, as the module format stores it.
struct XmEnvelope {
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (tick, value 0..64), at most 12
    int sustain = -1;                                   // point index, -1 none
};

// An instrument with its one sample and how that sample is played.
struct XmInstrument {
    std::string name;
    std::vector<int16_t> samples;
    bool loop = false;
    uint32_t loopStart = 0, loopLength = 0;  // in samples
    uint8_t volume = 64;
    int8_t finetune = 0;
    int8_t relativeNote = 0;
    uint8_t panning = 128;
    XmEnvelope volumeEnvelope;
    uint16_t fadeout = 0;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
};

// A whole song: the patterns, the order they play in and the instruments they use.
struct XmModule {
    std::string name;
    int channels = 8;
    int speed = 6;  // ticks per row
    int bpm = 125;
    int restart = 0;
    std::vector<uint8_t> order;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

std::vector<uint8_t> WriteXm(const XmModule& module);

}  // namespace bw::audio
