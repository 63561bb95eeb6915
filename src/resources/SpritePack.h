#pragma once
// The sprite pack: a headerless sequence of records, each a 4-byte little-endian length followed
// by that many bytes of a complete bitmap file. Record N is found by skipping the N before it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/Result.h"

namespace bw {

constexpr int kPackRecordCount = 70;  // records the game reads; later ones are ignored
// Far above any pack whose pictures fit the decoded budget (see SurfaceStore).
constexpr size_t kMaxPackBytes = size_t(64) << 20;

// Writes the records in order, each with its length in front.
std::vector<uint8_t> BuildSpritePack(const std::vector<std::vector<uint8_t>>& images);

// Reads one record's bytes (without the length) with its own opening of the file, skipping the
// records before it; the error names the file and the record.
Result<std::vector<uint8_t>, ErrorText> ReadPackRecord(const std::string& path, int record);

// A whole pack held in memory with an index of its first `count` records, for loading many.
class SpritePackFile {
public:
    // Reads the file and indexes records 0 to count - 1. On failure error() names the file and
    // the first record that could not be read.
    Result<void, ErrorText> Open(const std::string& path, int count = kPackRecordCount);
    Result<void, ErrorText> Assign(std::vector<uint8_t> bytes, const std::string& name, int count = kPackRecordCount);
    // The last failure's words; empty after a success.
    const ErrorText& error() const { return error_; }
    const std::string& path() const { return path_; }
    int count() const { return int(offsets_.size()); }
    // The image bytes of an indexed record.
    std::span<const uint8_t> Record(int record) const;

private:
    std::string path_;
    std::vector<uint8_t> bytes_;
    std::vector<std::pair<size_t, size_t>> offsets_;  // start, length
    ErrorText error_;
};

}  // namespace bw
