// The browser's keys as the web back end hands them to the game.
#include <gtest/gtest.h>

#include <string>

#include "platform/BrowserKeys.h"
#include "platform/Input.h"

namespace bw {
namespace {

// The DOM code names a key's place on the keyboard and maps to a dik scan code. Left and right
// Control, and Enter and NumpadEnter, stay distinct.
TEST(BrowserKeys, CodesByPlaceOnTheKeyboard) {
    struct Case { const char* code; uint8_t dik; } cases[] = {
        {"KeyA", dik::A},          {"KeyZ", dik::Z},           {"KeyQ", dik::Q},
        {"Digit1", dik::K1},       {"Digit9", dik::K9},        {"Digit0", dik::K0},
        {"Escape", dik::ESCAPE},   {"Enter", dik::RETURN},     {"NumpadEnter", dik::NUMPADENTER},
        {"Space", dik::SPACE},     {"ControlLeft", dik::LCONTROL}, {"ControlRight", dik::RCONTROL},
        {"ArrowLeft", dik::LEFT},  {"ArrowRight", dik::RIGHT}, {"ArrowUp", dik::UP},
        {"ArrowDown", dik::DOWN},  {"Backspace", dik::BACK},   {"F11", dik::F11},
        {"AltLeft", dik::LMENU},   {"Numpad4", dik::NUMPAD4},  {"IntlBackslash", dik::OEM_102},
    };
    for (const Case& c : cases) EXPECT_EQ(DikFromDomCode(c.code), c.dik) << c.code;
}

TEST(BrowserKeys, UnknownAndMalformedCodesAreNoKey) {
    // Returns 0 for these: a letter or digit code needs exactly one matching character after its
    // prefix, case counts, and names with no mapping, such as F24, give no key.
    for (const char* code : {"", "Key", "Keya", "KeyAA", "Digit", "Digit10", "DigitX", "arrowleft", "Fn",
                             "AudioVolumeUp", "F24"})
        EXPECT_EQ(DikFromDomCode(code), 0) << code;
}

// Text is returned only for exactly one well-formed UTF-8 character that is not a control
// character, with neither Ctrl nor Meta held. Named keys, empty strings, tabs, delete and broken
// sequences all give nothing.
TEST(BrowserKeys, TypedTextIsOneCharacterWithoutShortcutModifiers) {
    struct Case { std::string key; bool ctrl, meta; std::string typed; } cases[] = {
        {"a", false, false, "a"},
        {"Z", false, false, "Z"},
        {"\xC3\xA9", false, false, "\xC3\xA9"},            // é
        {"\xE2\x82\xAC", false, false, "\xE2\x82\xAC"},    // €
        {"a", true, false, ""},                            // a shortcut, not typing
        {"a", false, true, ""},
        {"Enter", false, false, ""},
        {"Dead", false, false, ""},
        {"ArrowLeft", false, false, ""},
        {"", false, false, ""},
        {"\x7F", false, false, ""},
        {"\t", false, false, ""},
        {"\xC3", false, false, ""},                        // cut short
        {"\xC3\x28", false, false, ""},                    // not a continuation byte
        {"\x80", false, false, ""},                        // a continuation byte cannot lead
        {"ab", false, false, ""},
    };
    // Wrapping in std::string compares the characters themselves.
    for (const Case& c : cases) EXPECT_EQ(std::string(TypedText(c.key, c.ctrl, c.meta)), c.typed) << c.key;
}

}  // namespace
}  // namespace bw
