/*
 * Translates browser keyboard events into what the game reads, with no state kept between calls.
 * DikFromDomCode turns a physical key code into a DirectInput key number: fixed-shape checks
 * handle "KeyX" and "DigitN", and a linear search of the name table handles everything else.
 * TypedText, which is independent of it, decides whether a KeyboardEvent.key value is one
 * printable character to type. The two share only the constant tables and the UTF-8 lead-byte
 * helper.
 */
#include "platform/BrowserKeys.h"

#include <array>
#include <utility>

#include "platform/Input.h"

namespace bw {

namespace {

// The keys of a standard 105-key keyboard by their KeyboardEvent.code; letters and digits are
// handled apart.
constexpr std::pair<std::string_view, uint8_t> kNamedCodes[] = {
    {"Escape", dik::ESCAPE},       {"Minus", dik::MINUS},           {"Equal", dik::EQUALS},
    {"Backspace", dik::BACK},      {"Tab", dik::TAB},               {"BracketLeft", dik::LBRACKET},
    {"BracketRight", dik::RBRACKET}, {"Enter", dik::RETURN},        {"ControlLeft", dik::LCONTROL},
    {"Semicolon", dik::SEMICOLON}, {"Quote", dik::APOSTROPHE},      {"Backquote", dik::GRAVE},
    {"ShiftLeft", dik::LSHIFT},    {"Backslash", dik::BACKSLASH},   {"Comma", dik::COMMA},
    {"Period", dik::PERIOD},       {"Slash", dik::SLASH},           {"ShiftRight", dik::RSHIFT},
    {"NumpadMultiply", dik::MULTIPLY}, {"AltLeft", dik::LMENU},     {"Space", dik::SPACE},
    {"CapsLock", dik::CAPITAL},    {"F1", dik::F1},                 {"F2", dik::F2},
    {"F3", dik::F3},               {"F4", dik::F4},                 {"F5", dik::F5},
    {"F6", dik::F6},               {"F7", dik::F7},                 {"F8", dik::F8},
    {"F9", dik::F9},               {"F10", dik::F10},               {"F11", dik::F11},
    {"F12", dik::F12},             {"NumLock", dik::NUMLOCK},       {"ScrollLock", dik::SCROLL},
    {"Numpad7", dik::NUMPAD7},     {"Numpad8", dik::NUMPAD8},       {"Numpad9", dik::NUMPAD9},
    {"NumpadSubtract", dik::SUBTRACT}, {"Numpad4", dik::NUMPAD4},   {"Numpad5", dik::NUMPAD5},
    {"Numpad6", dik::NUMPAD6},     {"NumpadAdd", dik::ADD},         {"Numpad1", dik::NUMPAD1},
    {"Numpad2", dik::NUMPAD2},     {"Numpad3", dik::NUMPAD3},       {"Numpad0", dik::NUMPAD0},
    {"NumpadDecimal", dik::DECIMAL}, {"IntlBackslash", dik::OEM_102}, {"NumpadEqual", dik::NUMPADEQUALS},
    {"NumpadEnter", dik::NUMPADENTER}, {"ControlRight", dik::RCONTROL}, {"NumpadDivide", dik::DIVIDE},
    {"PrintScreen", dik::SYSRQ},   {"AltRight", dik::RMENU},        {"Pause", dik::PAUSE},
    {"Home", dik::HOME},           {"ArrowUp", dik::UP},            {"PageUp", dik::PRIOR},
    {"ArrowLeft", dik::LEFT},      {"ArrowRight", dik::RIGHT},      {"End", dik::END},
    {"ArrowDown", dik::DOWN},      {"PageDown", dik::NEXT},         {"Insert", dik::INSERT},
    {"Delete", dik::DELETE},       {"MetaLeft", dik::LWIN},         {"MetaRight", dik::RWIN},
    {"ContextMenu", dik::APPS},    {"Power", dik::POWER},           {"IntlRo", dik::OEM_102},
};

// Letters by their place on a QWERTY keyboard, which is what the codes name.
constexpr std::array<uint8_t, 26> kLetters = {dik::A, dik::B, dik::C, dik::D, dik::E, dik::F, dik::G,
                                              dik::H, dik::I, dik::J, dik::K, dik::L, dik::M, dik::N,
                                              dik::O, dik::P, dik::Q, dik::R, dik::S, dik::T, dik::U,
                                              dik::V, dik::W, dik::X, dik::Y, dik::Z};

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that cannot lead one.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start an overlong two-byte form; the
    // continuation bytes 0x80-0xBF also fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    // Leads above 0xF4 would encode past U+10FFFF, so like every other byte that cannot lead they
    // give 0.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

uint8_t DikFromDomCode(std::string_view code) {
    // The fixed-shape checks run before the table search and match only upper-case letters; "KeyC"
    // gives kLetters[2], while "keyc" fails the check, is not in the table, and gives 0.
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return kLetters[size_t(code[3] - 'A')];
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return code[5] == '0' ? dik::K0 : uint8_t(dik::K1 + (code[5] - '1'));
    // A linear search in which the first match wins; "IntlBackslash" and "IntlRo" both give
    // OEM_102, and an empty or unknown code falls through to 0.
    for (const auto& [name, dik] : kNamedCodes)
        if (name == code) return dik;
    return 0;
}

// The result is a view into key itself, so it is valid only while the caller's string lives.
std::string_view TypedText(std::string_view key, bool ctrl, bool meta) {
    // With Ctrl or Meta held, nothing counts as typed, not even a plain letter.
    if (key.empty() || ctrl || meta) return {};
    const auto lead = static_cast<unsigned char>(key[0]);
    // This refuses the control characters below a space and DEL; every multi-byte lead is at least
    // 0xC2, so those leads pass this check.
    if (lead < 0x20 || lead == 0x7F) return {};
    const size_t length = Utf8Length(lead);
    // The sequence must fill the whole string, which is what rejects named keys: "Enter" leads
    // with 'E', length 1, but has size 5, so it gives empty, while "é" as C3 A9 passes.
    if (length == 0 || length != key.size()) return {};
    // Every byte after the lead must have the continuation form 10xxxxxx.
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(key[i]) & 0xC0) != 0x80) return {};
    return key;
}

}  // namespace bw
