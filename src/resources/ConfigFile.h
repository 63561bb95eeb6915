#pragma once
// Config.cfg: the three flags, the player's name and the ten high-score rows in one binary file.
//   byte 0 Windowed, byte 1 Music, byte 2 Sound (1 = true, any other value false),
//   coded string Name, then 10 x (coded string row name, int32 little-endian score).
// A coded string is a length byte and that many bytes, each XORed with kNameMask.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "resources/Options.h"

namespace bw {

constexpr uint8_t kNameMask = 0xA7;
constexpr const char* kConfigFileName = "Config.cfg";

std::vector<uint8_t> EncodeConfig(const TOptions& options, const THiScoreTable& table);

struct ConfigDecodeResult {
    bool complete = false;
    std::string missingField;  // the first field the data ended in, when not complete
};
// Reads as many fields as the data holds; fields it does not reach keep their values.
ConfigDecodeResult DecodeConfig(std::span<const uint8_t> data, TOptions& options, THiScoreTable& table);

class ConfigFile {
public:
    explicit ConfigFile(std::string path = kConfigFileName) : path_(std::move(path)) {}

    enum class Status { Ok, Damaged, Unreadable };
    struct LoadResult {
        Status status = Status::Ok;
        std::string error;  // names the file and says what is wrong
    };

    bool Exists() const;
    // Reads the file into options and table. A damaged or unreadable file is reported in the
    // result, and the next Save moves it aside (see DamagedCopyPath) instead of writing over it.
    LoadResult Load(TOptions& options, THiScoreTable& table);
    // Writes a temporary file beside the real one, syncs it and renames it over the old file, so
    // an interrupted save leaves either the old or the new file. False with a message on failure.
    bool Save(const TOptions& options, const THiScoreTable& table, std::string& error);

    const std::string& Path() const { return path_; }
    // Where the last Save kept the damaged file; empty when none was kept.
    const std::string& DamagedCopyPath() const { return damagedCopy_; }
    bool KeepsDamagedFile() const { return keepDamaged_; }

private:
    std::string path_;
    bool keepDamaged_ = false;
    std::string damagedCopy_;
};

}  // namespace bw
