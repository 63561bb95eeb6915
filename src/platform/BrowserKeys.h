#pragma once
// The browser's keyboard as the game reads it: KeyboardEvent.code (the key's place on the
// keyboard, whatever the layout) to DirectInput key codes, and which keys the page leaves to
// the browser. Free of any browser header, so it builds and is tested natively too.
#include <cstdint>
#include <string_view>

namespace bw {

// The key code for a KeyboardEvent.code such as "KeyA", "ArrowUp" or "ControlLeft"; 0 for a
// key the game has no code for.
uint8_t DikFromDomCode(std::string_view code);

// The typed text of a KeyboardEvent.key: the key itself when it is one character (one UTF-8
// sequence, not a control character) and typed without Ctrl or Meta; empty for named keys
// such as "Enter", "ArrowLeft" or "Dead".
std::string_view TypedText(std::string_view key, bool ctrl, bool meta);

}  // namespace bw
