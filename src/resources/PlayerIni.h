#pragma once
// brinewatch.ini: the player's optional key bindings and display choice, plain text beside
// Config.cfg.
//
//   [keys]
//   fire = LCTRL F          # these keys fire too; the usual ones keep working
//   left = A
//   [display]
//   scaling = smooth        # or sharp (the default)
//
// A missing file means the defaults. Any fault (an unknown section, action, key or value, a key
// bound to two actions, a line without "=") makes the whole file count as damaged: the defaults
// are used and the error says where.
#include <string>
#include <string_view>

#include "platform/Input.h"
#include "platform/Scaling.h"

namespace bw {

constexpr const char* kPlayerIniName = "brinewatch.ini";

// What brinewatch.ini can change; the defaults when the file is missing or damaged.
struct PlayerSettings {
    KeyMap keys;
    ScaleMode scaling = ScaleMode::Sharp;
};

// The settings to use, whether a file was there, and what was wrong with it.
struct PlayerIniResult {
    PlayerSettings settings;
    bool found = false;
    std::string error;  // names the file and line; empty when the file was good or missing
};

// The actions a key can be bound to, and the key each stands for ("fire" -> Right Ctrl).
uint8_t ActionCode(std::string_view action);
PlayerIniResult ParsePlayerIni(std::string_view text, const std::string& fileName);
PlayerIniResult LoadPlayerIni(const std::string& path);

}  // namespace bw
