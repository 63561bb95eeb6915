#pragma once
// Config.cfg: the three flags, the player's name and the ten high-score rows in one binary file.
//   byte 0 Windowed, byte 1 Music, byte 2 Sound (1 = true, any other value false),
//   coded string Name, then 10 x (coded string row name, int32 little-endian score).
// A coded string is a length byte and that many bytes, each XORed with kNameMask.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/Result.h"
#include "resources/Options.h"

namespace bw {

constexpr uint8_t kNameMask = 0xA7;
constexpr const char* kConfigFileName = "Config.cfg";

std::vector<uint8_t> EncodeConfig(const Settings& options, const HighScoreTable& table);

// Whether the data held every field; a short file still gives the fields it has.
struct ConfigDecodeResult {
    bool complete = false;
    ErrorText missingField;  // the first field the data ended in ("the player name"), when not complete
};
// Reads as many fields as the data holds; fields it does not reach keep their values.
ConfigDecodeResult DecodeConfig(std::span<const uint8_t> data, Settings& options, HighScoreTable& table);

// Two running games share one file: a lock file beside it ("Config.cfg.lock") serialises their
// read-merge-write, so neither truncates the other's file nor drops the other's new rows.
class ConfigFile {
public:
    explicit ConfigFile(std::string path = kConfigFileName) : path_(std::move(path)) {}

    // What Load read: a whole file, or none at all (a first start, not an error).
    enum class Found { File, Nothing };
    // Why Load could not use the file, with the message the player is shown.
    struct LoadFault {
        enum class Kind { Damaged, Unreadable } kind;
        ErrorText text;  // names the file, says what is wrong and what happens to it
        std::string message() const { return text.message(); }
    };

    bool Exists() const;
    // Reads the file into options and table. A damaged file (cut short: the fields it holds are
    // read all the same) or an unreadable one is a fault, and the next Save keeps it (see
    // DamagedCopyPath) instead of writing over it. A link to a regular file is read through;
    // a lock another program holds on the file is waited for briefly.
    Result<Found, LoadFault> Load(Settings& options, HighScoreTable& table);
    // Writes a new file beside the real one (through a link, beside its target), syncs it and
    // renames it over the old one, so an interrupted save leaves either the old or the new
    // file. Rows another game saved since our Load are merged into `table` first. A fault with
    // the real cause on failure; then the old file is untouched.
    Result<void, ErrorText> Save(const Settings& options, HighScoreTable& table);
    Result<void, ErrorText> Save(const Settings& options, const HighScoreTable& table) {
        HighScoreTable copy = table;
        return Save(options, copy);
    }

    const std::string& Path() const { return path_; }
    // Where the last Save kept the damaged file; empty when none was kept.
    const std::string& DamagedCopyPath() const { return damagedCopy_; }
    bool KeepsDamagedFile() const { return keepDamaged_; }

private:
    std::string path_;
    bool keepDamaged_ = false;
    std::string damagedCopy_;
    // The table as this game last read or wrote it: what differs from it in the caller's table
    // is ours to add to whatever another game has saved meanwhile.
    HighScoreTable baseline_{};
    bool haveBaseline_ = false;
};

}  // namespace bw
