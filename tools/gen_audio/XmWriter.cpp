/*
 * Serializes an XmModule into the bytes of an XM file, built up front to back in one Out buffer.
 * WriteXm checks the module's ranges and writes the fixed header with its 256-entry order table.
 * It then writes every pattern through WritePattern and after that every instrument through
 * WriteInstrument, in vector order, so each section starts where the previous one ended. Any
 * out-of-range input throws std::runtime_error.
 */
#include "XmWriter.h"

#include <algorithm>
#include <stdexcept>

namespace bw::audio {
namespace {

// Growing byte buffer; U16 and U32 write the low byte first, so U16(0x0104) appends 04 01, and
// Text cuts or zero-pads a string to exactly width bytes.
struct Out {
    std::vector<uint8_t> bytes;
    void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void U16(uint32_t v) { U8(v); U8(v >> 8); }
    void U32(uint32_t v) { U16(v); U16(v >> 16); }
    void Text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) U8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    // Appends zeros until the buffer holds size bytes counted from start; it does nothing if the
    // buffer is already that long.
    void PadTo(size_t start, size_t size) {
        while (bytes.size() < start + size) U8(0);
    }
};

// Each cell becomes a flag byte with the high bit set and one bit per non-zero field, followed by
// just those fields: note 49 with instrument 1 gives 83 31 01, and an empty cell is the lone byte
// 80.
void WritePattern(Out& o, const XmPattern& p) {
    std::vector<uint8_t> packed;
    for (const XmCell& c : p.cells) {
        uint8_t flags = 0x80 | (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) | (c.effect ? 8 : 0) | (c.param ? 16 : 0);
        packed.push_back(flags);
        if (c.note) packed.push_back(c.note);
        if (c.instrument) packed.push_back(c.instrument);
        if (c.volume) packed.push_back(c.volume);
        if (c.effect) packed.push_back(c.effect);
        if (c.param) packed.push_back(c.param);
    }
    // The packed size is stored in a 16-bit field.
    if (packed.size() > 0xFFFF) throw std::runtime_error("pattern too large");
    // Pattern header: its own length 9, packing type 0, row count and packed size.
    o.U32(9);
    o.U8(0);
    o.U16(uint32_t(p.rows));
    o.U16(uint32_t(packed.size()));
    o.bytes.insert(o.bytes.end(), packed.begin(), packed.end());
}

// Writes a 263-byte instrument header counted from its own length field, then one 40-byte sample
// header, then the sample data.
void WriteInstrument(Out& o, const XmInstrument& ins) {
    const size_t start = o.bytes.size();
    o.U32(263);
    o.Text(ins.name, 22);
    o.U8(0);
    o.U16(1);   // one sample
    o.U32(40);  // sample header size
    // All 96 note-to-sample entries are 0, so every note plays the single sample.
    for (int i = 0; i < 96; ++i) o.U8(0);
    const auto& env = ins.volumeEnvelope.points;
    if (env.size() > 12) throw std::runtime_error("envelope too long");
    // Always 12 points of two 16-bit values; slots past the envelope's end are zero.
    for (size_t i = 0; i < 12; ++i) {
        o.U16(i < env.size() ? env[i].first : 0);
        o.U16(i < env.size() ? env[i].second : 0);
    }
    for (int i = 0; i < 48; ++i) o.U8(0);  // no panning envelope
    o.U8(uint32_t(env.size()));
    o.U8(0);
    // A sustain of -1 is written as 0; the flag byte below leaves the sustain bit off in that
    // case.
    o.U8(uint32_t(std::max(ins.volumeEnvelope.sustain, 0)));
    o.U8(0);
    o.U8(0);
    o.U8(0);
    o.U8(0);
    o.U8(0);
    // Bit 1 turns the volume envelope on only when it has points; bit 2 adds sustain when the
    // index is 0 or more.
    o.U8(env.empty() ? 0 : (1 | (ins.volumeEnvelope.sustain >= 0 ? 2 : 0)));
    o.U8(0);
    o.U8(ins.vibratoType);
    o.U8(ins.vibratoSweep);
    o.U8(ins.vibratoDepth);
    o.U8(ins.vibratoRate);
    o.U16(ins.fadeout);
    // Zero-fills whatever is left of the 263 bytes after the fields above.
    o.PadTo(start, 263);

    // Sample header; lengths are in bytes.
    o.U32(uint32_t(ins.samples.size() * 2));
    // Loop bounds are kept in samples but written in bytes, so loopStart 100 becomes 200 for
    // 16-bit data.
    o.U32(ins.loop ? ins.loopStart * 2 : 0);
    o.U32(ins.loop ? ins.loopLength * 2 : 0);
    o.U8(ins.volume);
    o.U8(uint8_t(ins.finetune));
    o.U8((ins.loop ? 1 : 0) | 0x10);  // forward loop, 16-bit
    o.U8(ins.panning);
    o.U8(uint8_t(ins.relativeNote));
    o.U8(0);
    o.Text(ins.name, 22);

    // Delta-coded sample data.
    int16_t prev = 0;
    // Stores each sample as its difference from the previous one, wrapped to 16 bits: 1000, 1200,
    // 900 becomes 1000, 200, -300.
    for (int16_t s : ins.samples) {
        o.U16(uint16_t(int16_t(s - prev)));
        prev = s;
    }
}

}  // namespace

// Throws if the order list is empty or longer than 256, if there are no patterns, or if there are
// more than 128 instruments.
std::vector<uint8_t> WriteXm(const XmModule& m) {
    if (m.order.empty() || m.order.size() > 256 || m.patterns.empty() || m.instruments.size() > 128)
        throw std::runtime_error("module out of range");
    Out o;
    o.Text("Extended Module: ", 17);
    o.Text(m.name, 20);
    o.U8(0x1A);
    o.Text("brinewatch gen_audio", 20);
    o.U16(0x0104);
    // Header size counted from this field: 4 bytes here, 8 16-bit fields (16 bytes) and the
    // 256-byte order table make 276.
    o.U32(276);
    o.U16(uint32_t(m.order.size()));
    o.U16(uint32_t(m.restart));
    o.U16(uint32_t(m.channels));
    o.U16(uint32_t(m.patterns.size()));
    o.U16(uint32_t(m.instruments.size()));
    o.U16(1);  // linear frequency table
    o.U16(uint32_t(m.speed));
    o.U16(uint32_t(m.bpm));
    // The order table is always 256 bytes, zero-filled past the song's length.
    for (size_t i = 0; i < 256; ++i) o.U8(i < m.order.size() ? m.order[i] : 0);
    for (const XmPattern& p : m.patterns) WritePattern(o, p);
    for (const XmInstrument& ins : m.instruments) WriteInstrument(o, ins);
    return o.bytes;
}

}  // namespace bw::audio
