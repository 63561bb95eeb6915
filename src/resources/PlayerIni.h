#pragma once
// brinewatch.ini: the player's optional key bindings and display choice, plain text beside
// Config.cfg.
//
//   [keys]
//   fire = LCTRL F          # these keys fire too; the usual ones keep working
//   left = A
//   [pad]
//   weapon = x              # pad buttons by SDL's names, on top of the pad's usual ones
//   [display]
//   scaling = smooth        # or sharp (the default)
//   language = de           # en, de or fr; the system's language when missing
//   [sound]
//   music = 80              # per cent, 0 to 100 (the default)
//   effects = 100
//
// A missing file means the defaults. Any fault (an unknown section, action, key or value, a key
// bound to two actions, a line without "=", a usual key given to another action) makes the whole
// file count as damaged: the defaults are used and the error names every bad line. The options'
// Keys page writes the [keys] and [pad] lines back, keeping every other line as it was.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/Gamepad.h"
#include "platform/Input.h"
#include "platform/Result.h"
#include "platform/Scaling.h"

namespace bw {

constexpr const char* kPlayerIniName = "brinewatch.ini";

// What brinewatch.ini can change; the defaults when the file is missing or damaged.
struct PlayerSettings {
    KeyMap keys;
    PadMap pad;
    ScaleMode scaling = ScaleMode::Sharp;
    std::string language;  // a catalogue's name ("de"); empty: the system's
    int32_t musicVolume = 100, effectsVolume = 100;  // per cent
};

// The choices the options screen makes, as brinewatch.ini keeps them.
struct PlayerChoices {
    std::string language;
    int32_t musicVolume = 100, effectsVolume = 100;
};

// A good file, or none: the settings to use and whether a file was there. A damaged file is an
// error naming every bad line, one a line, each with the file's name; the game then uses the
// defaults.
struct PlayerIniFile {
    PlayerSettings settings;
    bool found = false;
    std::string text;  // the file as read, for writing it back
};

// An action a key can be bound to, and the key that stands for it ("fire": Right Ctrl).
struct KeyAction {
    const char* name;   // as brinewatch.ini spells it
    const char* label;  // as the Keys page shows it
    uint8_t code;
};
const std::vector<KeyAction>& KeyActions();
uint8_t ActionCode(std::string_view action);
// The action a code stands for, or nullptr.
const KeyAction* ActionOf(uint8_t code);
Result<PlayerIniFile, ErrorText> ParsePlayerIni(std::string_view text, const std::string& fileName);
// A file that cannot be read is said in words the player's language has.
Result<PlayerIniFile, ErrorText> LoadPlayerIni(const std::string& path);

// The keys that do an action without any binding (Left Ctrl fires as Right Ctrl does), and those
// bound to it on top.
std::vector<uint8_t> UsualKeys(uint8_t code);
std::vector<uint8_t> BoundKeys(const KeyMap& keys, uint8_t code);

// What binding a key did.
struct BindResult {
    enum class Kind { Bound, Moved, AlreadyUsual, Refused } kind = Kind::Bound;
    const KeyAction* from = nullptr;  // Moved: the action that had it; Refused: the action it is usual for
};
// Binds key to the action of code. A key bound to another action moves; a usual key of another
// action, or one the program keeps for itself (F11), is refused and stays as it was.
BindResult BindKey(KeyMap& keys, uint8_t key, uint8_t code);
// Every action back to its usual keys only.
void ClearBindings(KeyMap& keys);

// The pad's buttons as the keys' are: those that do an action without a binding (in play or in
// the menus), and those bound to it. Binding one works as BindKey does: a bound button moves; one
// with a usual action of its own, or the left shoulder (the previous weapon), is refused.
std::vector<PadButton> UsualPadButtons(uint8_t code);
std::vector<PadButton> BoundPadButtons(const PadMap& pad, uint8_t code);
BindResult BindPadButton(PadMap& pad, PadButton button, uint8_t code);

// The file's text with its [keys] lines saying keys: each action's line rewritten (or dropped
// when nothing is bound to it, or added to the section, which is added when missing); comments,
// other sections and lines not understood stay as they were.
std::string WithKeyBindings(std::string_view text, const KeyMap& keys);
// The same for the [pad] lines.
std::string WithPadBindings(std::string_view text, const PadMap& pad);
// Writes the file at path with both through a temporary file and a rename. An error naming the
// file on failure.
Result<void, ErrorText> SavePlayerKeys(const std::string& path, const KeyMap& keys, const PadMap& pad);

// The file's text with `name = value` in [section]: the first such line rewritten (its comment
// kept), or added at the end of the section, which is added when missing.
std::string WithSetting(std::string_view text, std::string_view section, std::string_view name,
                        const std::string& value);
// Writes the options screen's choices into the file at path as WithSetting does, atomically; the
// language line is dropped when the choice is the system's. An error naming the file on failure.
Result<void, ErrorText> SavePlayerChoices(const std::string& path, const PlayerChoices& choices);

}  // namespace bw
