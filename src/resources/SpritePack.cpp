#include "resources/SpritePack.h"

#include "resources/SafeFile.h"

namespace bw {

namespace {

uint32_t ReadLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

std::string RecordMessage(const std::string& path, int record, const std::string& what) {
    return "sprite pack \"" + path + "\", record " + std::to_string(record) + ": " + what;
}

// Checks one record header at `pos` of a buffer of `size` bytes; on success sets the length.
std::string CheckRecord(const std::string& path, int record, size_t pos, size_t size, uint32_t length,
                        bool haveLength) {
    if (!haveLength) {
        if (pos >= size) return RecordMessage(path, record, "missing, the pack ends after record " + std::to_string(record - 1));
        return RecordMessage(path, record, "its length field ends early");
    }
    if (length == 0) return RecordMessage(path, record, "has length 0");
    if (size - pos - 4 < length)
        return RecordMessage(path, record, "ends early: " + std::to_string(length) + " bytes announced, " +
                                               std::to_string(size - pos - 4) + " present");
    return {};
}

}  // namespace

std::vector<uint8_t> BuildSpritePack(const std::vector<std::vector<uint8_t>>& images) {
    std::vector<uint8_t> out;
    for (const auto& img : images) {
        const uint32_t n = uint32_t(img.size());
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
        out.insert(out.end(), img.begin(), img.end());
    }
    return out;
}

PackRecord ReadPackRecord(const std::string& path, int record) {
    PackRecord out;
    if (record < 0) {
        out.error = RecordMessage(path, record, "no such record");
        return out;
    }
    SpritePackFile pack;
    if (!pack.Open(path, record + 1)) {
        out.error = pack.error();
        return out;
    }
    const std::span<const uint8_t> bytes = pack.Record(record);
    out.data.assign(bytes.begin(), bytes.end());
    return out;
}

bool SpritePackFile::Open(const std::string& path, int count) {
    Result<std::vector<uint8_t>, FileFault> read = ReadRegularFile(path, kMaxPackBytes);
    if (!read) {
        path_ = path;
        offsets_.clear();
        bytes_.clear();
        error_ = "sprite pack " + read.error().message();
        return false;
    }
    return Assign(std::move(read).value(), path, count);
}

bool SpritePackFile::Assign(std::vector<uint8_t> bytes, const std::string& name, int count) {
    path_ = name;
    bytes_ = std::move(bytes);
    offsets_.clear();
    error_.clear();
    const size_t size = bytes_.size();
    size_t pos = 0;
    for (int r = 0; r < count; ++r) {
        const bool haveLength = size - pos >= 4;
        const uint32_t length = haveLength ? ReadLe32(bytes_.data() + pos) : 0;
        error_ = CheckRecord(path_, r, pos, size, length, haveLength);
        if (!error_.empty()) {
            offsets_.clear();
            return false;
        }
        offsets_.emplace_back(pos + 4, length);
        pos += 4 + size_t(length);
    }
    return true;
}

std::span<const uint8_t> SpritePackFile::Record(int record) const {
    if (record < 0 || record >= int(offsets_.size())) return {};
    return {bytes_.data() + offsets_[record].first, offsets_[record].second};
}

}  // namespace bw
