// Keyboard usages (the USB HID numbering that SDL's scancodes follow) to DirectInput key codes,
// and the key names scripts use. Deliberately free of SDL: the table is plain numbers.
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

#include "platform/Input.h"

namespace bw {

namespace {

// HID usage -> DirectInput code for the keys of a standard 105-key keyboard. Usages not listed
// have no code (0).
constexpr std::array<uint8_t, 232> BuildUsageTable() {
    // Value-initialised, so every usage not assigned below stays 0, the "no code" value. Size 232
    // covers usages 0..231, which ends at RWIN (231).
    std::array<uint8_t, 232> t{};
    // HID gives A..Z consecutive usages, but the codes are listed one by one here, while the
    // digits and F1..F10 below are computed as offsets.
    constexpr uint8_t letters[26] = {dik::A, dik::B, dik::C, dik::D, dik::E, dik::F, dik::G, dik::H, dik::I,
                                     dik::J, dik::K, dik::L, dik::M, dik::N, dik::O, dik::P, dik::Q, dik::R,
                                     dik::S, dik::T, dik::U, dik::V, dik::W, dik::X, dik::Y, dik::Z};
    for (int i = 0; i < 26; ++i) t[4 + i] = letters[i];  // 4..29: A..Z
    // Usage 39 is the 0 key and gets dik::K1 + 9, so this relies on dik::K0 coming right after
    // dik::K9.
    for (int i = 0; i < 10; ++i) t[30 + i] = uint8_t(dik::K1 + i);  // 30..39: 1..9, 0
    t[40] = dik::RETURN;
    t[41] = dik::ESCAPE;
    t[42] = dik::BACK;
    t[43] = dik::TAB;
    t[44] = dik::SPACE;
    t[45] = dik::MINUS;
    t[46] = dik::EQUALS;
    t[47] = dik::LBRACKET;
    t[48] = dik::RBRACKET;
    t[49] = dik::BACKSLASH;
    // Both usages give the same code, so DikName cannot tell them apart.
    t[50] = dik::BACKSLASH;  // the ISO key left of Return sits where backslash does
    t[51] = dik::SEMICOLON;
    t[52] = dik::APOSTROPHE;
    t[53] = dik::GRAVE;
    t[54] = dik::COMMA;
    t[55] = dik::PERIOD;
    t[56] = dik::SLASH;
    t[57] = dik::CAPITAL;
    // F11 and F12 are assigned one by one below, not by extending this loop.
    for (int i = 0; i < 10; ++i) t[58 + i] = uint8_t(dik::F1 + i);  // 58..67: F1..F10
    t[68] = dik::F11;
    t[69] = dik::F12;
    t[70] = dik::SYSRQ;
    t[71] = dik::SCROLL;
    t[72] = dik::PAUSE;
    t[73] = dik::INSERT;
    t[74] = dik::HOME;
    t[75] = dik::PRIOR;
    t[76] = dik::DELETE;
    t[77] = dik::END;
    t[78] = dik::NEXT;
    t[79] = dik::RIGHT;
    t[80] = dik::LEFT;
    t[81] = dik::DOWN;
    t[82] = dik::UP;
    t[83] = dik::NUMLOCK;
    t[84] = dik::DIVIDE;
    t[85] = dik::MULTIPLY;
    t[86] = dik::SUBTRACT;
    t[87] = dik::ADD;
    t[88] = dik::NUMPADENTER;
    t[89] = dik::NUMPAD1;
    t[90] = dik::NUMPAD2;
    t[91] = dik::NUMPAD3;
    t[92] = dik::NUMPAD4;
    t[93] = dik::NUMPAD5;
    t[94] = dik::NUMPAD6;
    t[95] = dik::NUMPAD7;
    t[96] = dik::NUMPAD8;
    t[97] = dik::NUMPAD9;
    t[98] = dik::NUMPAD0;
    t[99] = dik::DECIMAL;
    t[100] = dik::OEM_102;
    t[101] = dik::APPS;
    t[102] = dik::POWER;
    t[103] = dik::NUMPADEQUALS;
    t[104] = dik::F13;
    t[105] = dik::F14;
    t[106] = dik::F15;
    // Usages 107..223 stay 0; the modifiers sit at the top of the table.
    t[224] = dik::LCONTROL;
    t[225] = dik::LSHIFT;
    t[226] = dik::LMENU;
    t[227] = dik::LWIN;
    t[228] = dik::RCONTROL;
    t[229] = dik::RSHIFT;
    t[230] = dik::RMENU;
    t[231] = dik::RWIN;
    return t;
}

// Built at compile time, so lookups need no start-up step.
constexpr auto kUsageToDik = BuildUsageTable();

// Scanned linearly in this order by both DikName and DikFromName; the first entry that matches
// wins. Names are upper case, but name lookups ignore case.
constexpr std::pair<uint8_t, const char*> kNames[] = {
    {dik::ESCAPE, "ESCAPE"}, {dik::K1, "1"}, {dik::K2, "2"}, {dik::K3, "3"}, {dik::K4, "4"}, {dik::K5, "5"},
    {dik::K6, "6"}, {dik::K7, "7"}, {dik::K8, "8"}, {dik::K9, "9"}, {dik::K0, "0"}, {dik::MINUS, "MINUS"},
    {dik::EQUALS, "EQUALS"}, {dik::BACK, "BACK"}, {dik::TAB, "TAB"}, {dik::Q, "Q"}, {dik::W, "W"},
    {dik::E, "E"}, {dik::R, "R"}, {dik::T, "T"}, {dik::Y, "Y"}, {dik::U, "U"}, {dik::I, "I"}, {dik::O, "O"},
    {dik::P, "P"}, {dik::LBRACKET, "LBRACKET"}, {dik::RBRACKET, "RBRACKET"}, {dik::RETURN, "RETURN"},
    {dik::LCONTROL, "LCONTROL"}, {dik::A, "A"}, {dik::S, "S"}, {dik::D, "D"}, {dik::F, "F"}, {dik::G, "G"},
    {dik::H, "H"}, {dik::J, "J"}, {dik::K, "K"}, {dik::L, "L"}, {dik::SEMICOLON, "SEMICOLON"},
    {dik::APOSTROPHE, "APOSTROPHE"}, {dik::GRAVE, "GRAVE"}, {dik::LSHIFT, "LSHIFT"},
    {dik::BACKSLASH, "BACKSLASH"}, {dik::Z, "Z"}, {dik::X, "X"}, {dik::C, "C"}, {dik::V, "V"}, {dik::B, "B"},
    {dik::N, "N"}, {dik::M, "M"}, {dik::COMMA, "COMMA"}, {dik::PERIOD, "PERIOD"}, {dik::SLASH, "SLASH"},
    {dik::RSHIFT, "RSHIFT"}, {dik::MULTIPLY, "MULTIPLY"}, {dik::LMENU, "LMENU"}, {dik::SPACE, "SPACE"},
    {dik::CAPITAL, "CAPITAL"}, {dik::F1, "F1"}, {dik::F2, "F2"}, {dik::F3, "F3"}, {dik::F4, "F4"},
    {dik::F5, "F5"}, {dik::F6, "F6"}, {dik::F7, "F7"}, {dik::F8, "F8"}, {dik::F9, "F9"}, {dik::F10, "F10"},
    {dik::NUMLOCK, "NUMLOCK"}, {dik::SCROLL, "SCROLL"}, {dik::NUMPAD7, "NUMPAD7"}, {dik::NUMPAD8, "NUMPAD8"},
    {dik::NUMPAD9, "NUMPAD9"}, {dik::SUBTRACT, "SUBTRACT"}, {dik::NUMPAD4, "NUMPAD4"},
    {dik::NUMPAD5, "NUMPAD5"}, {dik::NUMPAD6, "NUMPAD6"}, {dik::ADD, "ADD"}, {dik::NUMPAD1, "NUMPAD1"},
    {dik::NUMPAD2, "NUMPAD2"}, {dik::NUMPAD3, "NUMPAD3"}, {dik::NUMPAD0, "NUMPAD0"}, {dik::DECIMAL, "DECIMAL"},
    {dik::OEM_102, "OEM_102"}, {dik::F11, "F11"}, {dik::F12, "F12"}, {dik::F13, "F13"}, {dik::F14, "F14"},
    {dik::F15, "F15"}, {dik::NUMPADEQUALS, "NUMPADEQUALS"}, {dik::NUMPADENTER, "NUMPADENTER"},
    {dik::RCONTROL, "RCONTROL"}, {dik::DIVIDE, "DIVIDE"}, {dik::SYSRQ, "SYSRQ"}, {dik::RMENU, "RMENU"},
    {dik::PAUSE, "PAUSE"}, {dik::HOME, "HOME"}, {dik::UP, "UP"}, {dik::PRIOR, "PRIOR"}, {dik::LEFT, "LEFT"},
    {dik::RIGHT, "RIGHT"}, {dik::END, "END"}, {dik::DOWN, "DOWN"}, {dik::NEXT, "NEXT"},
    {dik::INSERT, "INSERT"}, {dik::DELETE, "DELETE"}, {dik::LWIN, "LWIN"}, {dik::RWIN, "RWIN"},
    {dik::APPS, "APPS"}, {dik::POWER, "POWER"},
};

// Tried only after kNames finds nothing, so an alias can never shadow a canonical name, and
// DikName never returns one.
constexpr std::pair<const char*, uint8_t> kAliases[] = {
    {"ENTER", dik::RETURN}, {"ESC", dik::ESCAPE}, {"BACKSPACE", dik::BACK}, {"PGUP", dik::PRIOR},
    {"PAGEUP", dik::PRIOR}, {"PGDN", dik::NEXT}, {"PAGEDOWN", dik::NEXT}, {"LCTRL", dik::LCONTROL},
    {"RCTRL", dik::RCONTROL}, {"LALT", dik::LMENU}, {"RALT", dik::RMENU}, {"CAPSLOCK", dik::CAPITAL},
    {"DEL", dik::DELETE}, {"INS", dik::INSERT},
};

// Case-insensitive ASCII comparison. The loop stops at the end of the shorter string, and the
// final check requires both to end together, so "ESC" does not match "ESCAPE". The cast to
// unsigned char keeps negative chars out of toupper.
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
}

}  // namespace

// Negative or too-large usages return 0 rather than index out of range. For example, 4 gives
// dik::A and 300 gives 0.
uint8_t HidUsageToDik(int usage) {
    if (usage < 0 || usage >= int(kUsageToDik.size())) return 0;
    return kUsageToDik[size_t(usage)];
}

// Returns "" rather than nullptr for a code with no entry, including 0.
const char* DikName(uint8_t code) {
    for (const auto& [c, name] : kNames) {
        if (c == code) return name;
    }
    return "";
}

// A null or empty name gives 0, the same as an unknown name. "return" matches through kNames;
// "enter" misses there and reaches RETURN through kAliases.
uint8_t DikFromName(const char* name) {
    if (name == nullptr || *name == '\0') return 0;
    for (const auto& [c, n] : kNames) {
        if (SameName(n, name)) return c;
    }
    for (const auto& [n, c] : kAliases) {
        if (SameName(n, name)) return c;
    }
    return 0;
}

}  // namespace bw
