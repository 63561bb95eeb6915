/*
 * Builds the game and menu XM modules from a compact text score. Each Section gives four chord
 * names (one per 16-row bar), an optional melody string and a drum pattern. A Style sets the lead
 * instrument, the melody and arpeggio rhythm, the arpeggio order and the bass figure. BuildPattern
 * writes one Section into a 64-row, 8-channel pattern, one channel per part. Assemble then joins
 * the patterns, their play order and MakeInstruments' instruments into an XmModule. A bad note,
 * chord, range or melody length throws std::runtime_error while building, so a typo stops
 * generation instead of yielding a wrong song.
 */
#include "Songs.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Instruments.h"

namespace bw::audio {
namespace {

// The enumerator order is the column order in every pattern; kChannels (8) sizes patterns and
// kChannelPan.
enum Channel { chLead, chPadA, chPadB, chArp, chBass, chKick, chSnare, chHat, kChannels };
// A pattern is four bars of 16 rows.
constexpr int kRows = 64, kBar = 16;

// Reads a letter and an optional '#' or 'b' at s[i], advances i past them and returns 0..11 with C
// = 0. For example, "Bb" is 11 - 1 = 10, and "Cb" wraps from -1 to 11. Any other letter throws.
int PitchClass(const std::string& s, size_t& i) {
    static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (i >= s.size() || s[i] < 'A' || s[i] > 'G') throw std::runtime_error("bad note: " + s);
    int pc = base[s[i++] - 'A'];
    if (i < s.size() && s[i] == '#') ++pc, ++i;
    else if (i < s.size() && s[i] == 'b') --pc, ++i;
    return (pc + 12) % 12;
}

struct Chord {
    int root = 0;              // pitch class
    std::vector<int> intervals;  // from the root
};

// "Am", "F", "Fmaj7", "Em7", "E", "G7"
Chord ParseChord(const std::string& s) {
    size_t i = 0;
    Chord c;
    c.root = PitchClass(s, i);
    std::string q = s.substr(i);
    // In every quality, intervals[1] is the third and back() is the fifth or seventh;
    // BuildPattern's pad relies on this.
    if (q == "") c.intervals = {0, 4, 7};
    else if (q == "m") c.intervals = {0, 3, 7};
    else if (q == "maj7") c.intervals = {0, 4, 7, 11};
    else if (q == "m7") c.intervals = {0, 3, 7, 10};
    else if (q == "7") c.intervals = {0, 4, 7, 10};
    else throw std::runtime_error("bad chord: " + s);
    return c;
}

// A pitch class placed in [low, low + 11].
int Place(int pc, int low) { return low + ((pc - low) % 12 + 12) % 12; }

uint8_t XmNote(int midi) {
    // The range 1..96 admits MIDI 12..107 only.
    int n = midi - 11;  // MIDI 60 (C4) is XM C-4, note 49
    if (n < 1 || n > 96) throw std::runtime_error("note out of range");
    return uint8_t(n);
}

// In the XM volume column, 0x10 + v sets volume v, with v expected in 0..64.
uint8_t Vol(int v) { return uint8_t(0x10 + v); }

// Stereo place of each channel (0 left, 128 middle, 255 right): bass, kick and lead in the middle,
// the two pad voices apart, arpeggio and hats against snare and lead.
constexpr std::array<uint8_t, kChannels> kChannelPan = {0x60, 0x18, 0xE8, 0xD8, 0x80, 0x80, 0x58, 0xC0};

// With volume -1 the volume column stays empty, so the note plays at the instrument's own volume.
// Any effect already in the cell is overwritten.
void Note(XmPattern& p, int row, int ch, int midi, uint8_t ins, int volume = -1) {
    XmCell& c = p.At(row, ch);
    c.note = XmNote(midi);
    c.instrument = ins;
    if (volume >= 0) c.volume = Vol(volume);
    // A note with an instrument puts the channel back to the sample's panning, so each note
    // carries its channel's place.
    c.effect = 8;
    c.param = kChannelPan[size_t(ch)];
}

struct Style {
    uint8_t leadInstrument;
    int unitRows;           // rows per melody unit
    int arpRows;            // rows per arpeggio note
    // Indices into the five arpeggio tones built in BuildPattern, so each entry must be 0..4.
    std::vector<int> arpOrder;
    int arpLow;             // lowest root of the arpeggio
    std::vector<std::pair<int, int>> bass;  // (row in bar, 0 root / 1 octave / 2 fifth)
};

enum Drums { drNone, drHats, drKickHats, drFull, drHalf, drLaidBack };

struct Section {
    std::array<const char*, 4> chords;
    // e.g. with unitRows 2, "A4 A4 C5 E5~2 D5" places notes on rows 0, 2, 4, 6 and 10.
    const char* melody;  // tokens: note with optional ~units, "." rest; empty: no melody
    Drums drums;
    bool pad = true, arp = true, bass = true;
};

// Melody tokens in units of style.unitRows rows, e.g. "A4 . C5 E5~2".
void WriteMelody(XmPattern& p, const Style& st, const std::string& melody) {
    std::istringstream in(melody);
    std::string tok;
    int row = 0;
    bool sounding = false;
    while (in >> tok) {
        int units = 1;
        size_t tilde = tok.find('~');
        if (tilde != std::string::npos) {
            units = std::stoi(tok.substr(tilde + 1));
            tok = tok.substr(0, tilde);
        }
        // The row is checked before writing, so an overlong melody throws instead of addressing a
        // row past the pattern.
        if (row >= kRows) throw std::runtime_error("melody longer than a pattern: " + melody);
        if (tok == ".") {
            // A key-off is written only if a note is sounding, so a leading rest or repeated rests
            // leave the cell empty.
            if (sounding) p.At(row, chLead).note = kKeyOff;
            sounding = false;
        } else {
            size_t i = 0;
            int pc = PitchClass(tok, i);
            // (octave + 1) * 12 + pc gives MIDI 60 for C4 and 69 for A4.
            int octave = std::stoi(tok.substr(i));
            Note(p, row, chLead, (octave + 1) * 12 + pc, st.leadInstrument);
            sounding = true;
        }
        row += units * st.unitRows;
    }
    // The units must total exactly 64 rows; a melody that is short or overruns on its last token
    // throws here.
    if (row != kRows) throw std::runtime_error("melody does not fill the pattern: " + melody);
}

void WriteDrums(XmPattern& p, Drums d, int bar) {
    const int base = bar * kBar;
    const bool lastBar = bar == 3;
    // Every drum plays at MIDI 60 (XM C-4), which plays its sample at its own rate.
    auto kick = [&](int r, int v = 60) { Note(p, base + r, chKick, 60, insKick, v); };
    // Volumes are scaled and capped at 64: a snare at 46 becomes 51, and a hat at 26 becomes 39.
    auto snare = [&](int r, int v = 46) { Note(p, base + r, chSnare, 60, insSnare, std::min(64, v * 9 / 8)); };
    auto hat = [&](int r, int v, uint8_t ins = insHatClosed) { Note(p, base + r, chHat, 60, ins, std::min(64, v * 3 / 2)); };
    switch (d) {
        case drNone:
            break;
        case drHats:
            for (int r : {2, 6, 10, 14}) hat(r, 26);
            break;
        case drKickHats:
            for (int r : {0, 4, 8, 12}) kick(r);
            for (int r : {2, 6, 10}) hat(r, 28);
            hat(14, 22, insHatOpen);
            break;
        case drFull:
            for (int r : {0, 4, 8, 12}) kick(r);
            snare(4);
            snare(12);
            for (int r = 1; r < 16; ++r)
                if (r % 4 != 0) hat(r, r % 2 ? 14 : 26);
            // Only the fourth bar of each pattern gets the fill.
            if (lastBar) {
                snare(13, 30);
                snare(14, 38);
                snare(15, 46);
                hat(14, 24, insHatOpen);
            }
            break;
        case drHalf:
            kick(0);
            kick(10, 50);
            snare(8);
            for (int r : {2, 4, 6, 10, 12, 14}) hat(r, 20);
            if (lastBar) {
                snare(14, 32);
                snare(15, 42);
            }
            break;
        case drLaidBack:
            kick(0);
            kick(7, 44);
            kick(10, 52);
            snare(4, 36);
            snare(12, 38);
            for (int r : {0, 2, 4, 6, 8, 10, 12, 14}) hat(r, r % 4 == 2 ? 26 : 14);
            if (lastBar) hat(14, 20, insHatOpen);
            break;
    }
}

XmPattern BuildPattern(const Style& st, const Section& sec) {
    XmPattern p(kRows, kChannels);
    if (sec.melody && *sec.melody) WriteMelody(p, st, sec.melody);
    // A pad voice is retriggered only when its pitch changes, so a tone shared by consecutive
    // chords keeps sounding. The memory resets with each pattern.
    int lastA = -1, lastB = -1;
    for (int bar = 0; bar < 4; ++bar) {
        const Chord c = ParseChord(sec.chords[bar]);
        const int base = bar * kBar;
        if (sec.pad) {
            // The third and the top tone (seventh or fifth), voiced close around G3..F#4.
            int a = Place((c.root + c.intervals[1]) % 12, 55);
            int b = Place((c.root + c.intervals.back()) % 12, 55);
            if (b < a) std::swap(a, b);
            if (a != lastA) Note(p, base, chPadA, a, insPad);
            if (b != lastB) Note(p, base, chPadB, b, insPad);
            lastA = a, lastB = b;
        }
        if (sec.arp) {
            // The tones are always five: the chord tones, the octave if the chord is a triad, then
            // the third an octave up. For Am at arpLow 57 they are 57, 60, 64, 69, 72. Beat rows
            // (r % 4 == 0) play at 34, the others at 24.
            int root = Place(c.root, st.arpLow);
            std::vector<int> tones;
            for (int iv : c.intervals) tones.push_back(root + iv);
            if (tones.size() == 3) tones.push_back(root + 12);
            tones.push_back(root + c.intervals[1] + 12);
            for (int r = 0, k = 0; r < kBar; r += st.arpRows, ++k)
                Note(p, base + r, chArp, tones[size_t(st.arpOrder[size_t(k) % st.arpOrder.size()])], insPluck, r % 4 == 0 ? 34 : 24);
        }
        if (sec.bass) {
            // The root is placed in 36..47; 'what' 1 adds an octave and 2 a fifth.
            int root = Place(c.root, 36);
            for (auto [r, what] : st.bass) Note(p, base + r, chBass, root + (what == 1 ? 12 : what == 2 ? 7 : 0), insBass);
        }
        WriteDrums(p, sec.drums, bar);
    }
    return p;
}

XmModule Assemble(const char* name, const Style& st, const std::vector<Section>& sections, std::vector<uint8_t> order, int bpm) {
    XmModule m;
    m.name = name;
    m.channels = kChannels;
    m.speed = 6;
    m.bpm = bpm;
    // Restart indexes the order list: after the last entry, playback returns to order position 1,
    // which both songs fill with pattern 1.
    m.restart = 1;  // the intro plays once
    for (const Section& s : sections) m.patterns.push_back(BuildPattern(st, s));
    m.order = std::move(order);
    // The instruments come from MakeInstruments, so the Instrument enum numbers written into cells
    // line up with the module's list.
    m.instruments = MakeInstruments();
    return m;
}

}  // namespace

// In-game: A minor, driving four-on-the-floor at 138 BPM.
XmModule GameTrack() {
    // One melody unit is two rows and an arpeggio note sounds every row (16 per bar); the bass
    // figure plays on every even row of the bar.
    Style st{insLead, 2, 1, {0, 1, 2, 3, 4, 3, 2, 1}, 57, {{0, 0}, {2, 0}, {4, 1}, {6, 0}, {8, 0}, {10, 0}, {12, 1}, {14, 2}}};
    std::vector<Section> sections = {
        // 0: intro
        {{"Am", "F", "C", "G"}, "", drKickHats},
        // 1: verse
        {{"Am", "F", "C", "G"},
         "A4 A4 C5 E5~2 D5 C5 B4  C5~3 A4~2 . F4 A4  G4 C5 E5 G5~2 E5 D5 C5  D5~4 B4 . G4 B4", drFull},
        // 2: verse, turning to the dominant
        {{"Am", "F", "G", "E"},
         "A4 . C5 E5 A5~2 G5 E5  F5~2 E5 C5 A4~2 C5 D5  D5~2 B4 G4 D5 E5 F5 D5  E5~4 G#5~2 B5 G#5", drFull},
        // 3: chorus
        {{"F", "G", "Am", "Am"},
         "A5~2 G5 A5 C6~2 A5 G5  G5~2 F5 G5 B5~2 G5 D5  E5~2 A5 B5 C6 B5 A5 E5  A5~6 . .", drFull},
        // 4: chorus, resolving
        {{"F", "G", "E", "Am"},
         "A5~2 G5 A5 C6~2 D6 C6  B5~2 A5 G5 D6~2 B5 G5  G#5~2 B5 E6~2 D6 B5 G#5  A5~4 E5 C5 A4~2", drFull},
        // 5: bridge, half time
        {{"Dm", "Am", "Dm", "E"},
         "F5~3 E5 D5~2 A4~2  C5~3 B4 A4~2 E4~2  D5~3 E5 F5~2 A5~2  G#5~4 B5~2 E5~2", drHalf},
    };
    // Order entries index the sections vector: the intro, sections 1 to 5, then 1 to 4 again
    // before restarting at the verse.
    return Assemble("Brinewatch battle", st, sections, {0, 1, 2, 3, 4, 5, 1, 2, 3, 4}, 138);
}

// Menu: C major, unhurried, IV-V-iii-vi and I-V-vi-IV.
XmModule MenuTrack() {
    // Arpeggio notes here fall every two rows (8 per bar) and start their root at MIDI 60 or
    // above.
    Style st{insSoftLead, 2, 2, {0, 2, 1, 3, 2, 4, 3, 1}, 60, {{0, 0}, {6, 0}, {8, 1}, {12, 0}, {14, 2}}};
    std::vector<Section> sections = {
        // 0: intro
        {{"Fmaj7", "G", "Em7", "Am"}, "", drHats},
        // 1: theme
        {{"Fmaj7", "G", "Em7", "Am"}, "A4~2 C5~2 E5~3 .  D5~2 B4~2 G4~3 .  G4 B4 D5 E5~2 D5 B4 G4  A4~6 . .", drHats},
        // 2: theme, answered
        {{"Fmaj7", "G", "Em7", "Am"}, "C5 A4 C5 E5~2 F5 E5 C5  D5~3 G5~2 F5 E5 D5  E5~2 D5 B4 G4~2 B4 D5  C5~2 B4 A4~4 .", drLaidBack},
        // 3: lift
        {{"C", "G", "Am", "F"}, "E5~2 G5 E5 C6~3 .  D6~2 B5 G5 D5~3 .  C6~2 B5 A5 E5~3 .  F5~2 E5 F5 A5~4", drLaidBack},
        // 4: lift, higher
        {{"C", "G", "Am", "F"}, "G5~2 E5 G5 C6~2 B5 C6  D6~2 B5 G5 D5~2 G5 B5  A5~3 G5 E5~2 C5 E5  F5~2 A5~2 G5~4", drLaidBack},
    };
    // After the intro and sections 1 to 4, the song repeats sections 2 to 4; the restart then goes
    // back to the theme.
    return Assemble("Brinewatch harbour", st, sections, {0, 1, 2, 3, 4, 2, 3, 4}, 112);
}

}  // namespace bw::audio
