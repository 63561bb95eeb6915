/*
 * Writes and reads the length-prefixed sprite pack. BuildSpritePack lays the records end to end.
 * SpritePackFile::Open reads the whole file up to a size cap and passes the bytes to Assign.
 * Assign walks the first count records, checks each with CheckRecord and stores its start and
 * length, so Record is then a direct slice. ReadPackRecord builds a throwaway SpritePackFile
 * indexed just far enough to reach one record. A failed check clears the index, so count() is 0
 * and Record gives empty spans until a later success.
 */
#include "resources/SpritePack.h"

#include "resources/SafeFile.h"

namespace bw {

namespace {

// Little-endian: the bytes 0x10 0x00 0x00 0x00 give 16. The top byte is widened first so that
// shifting it by 24 stays unsigned.
uint32_t ReadLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// The pack's file and the record come first in every message about a record.
ErrorText CheckRecord(const std::string& path, int record, size_t pos, size_t size, uint32_t length,
                      bool haveLength) {
    const std::string r = std::to_string(record);
    // Without a length, either no bytes remain, which means a missing record, or one to three
    // remain, which means a cut-off length field.
    if (!haveLength) {
        if (pos >= size)
            return ErrorText::Tr("sprite pack \"{}\", record {}: missing, the pack ends after record {}",
                                 {path, r, std::to_string(record - 1)});
        return ErrorText::Tr("sprite pack \"{}\", record {}: its length field ends early", {path, r});
    }
    if (length == 0) return ErrorText::Tr("sprite pack \"{}\", record {}: has length 0", {path, r});
    // This cannot wrap, because haveLength means size - pos is at least 4. Example: size 20, pos
    // 10 and length 8 leave 6 bytes present, so the record is reported as ending early.
    if (size - pos - 4 < length)
        return ErrorText::Tr("sprite pack \"{}\", record {}: ends early: {} bytes announced, {} present",
                             {path, r, std::to_string(length), std::to_string(size - pos - 4)});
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

Result<std::vector<uint8_t>, ErrorText> ReadPackRecord(const std::string& path, int record) {
    if (record < 0)
        return Fail(ErrorText::Tr("sprite pack \"{}\", record {}: no such record", {path, std::to_string(record)}));
    SpritePackFile pack;
    // Indexing record + 1 records checks only the records up to the one asked for, so damage
    // further on does not fail this read.
    if (Result<void, ErrorText> opened = pack.Open(path, record + 1); !opened) return Fail(opened.error());
    const std::span<const uint8_t> bytes = pack.Record(record);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

Result<void, ErrorText> SpritePackFile::Open(const std::string& path, int count) {
    Result<std::vector<uint8_t>, FileFault> read = ReadRegularFile(path, kMaxPackBytes);
    if (!read) {
        path_ = path;
        offsets_.clear();
        bytes_.clear();
        error_ = ErrorText::Tr("sprite pack {}", {read.error().text});
        return Fail(error_);
    }
    return Assign(std::move(read).value(), path, count);
}

Result<void, ErrorText> SpritePackFile::Assign(std::vector<uint8_t> bytes, const std::string& name, int count) {
    path_ = name;
    bytes_ = std::move(bytes);
    offsets_.clear();
    error_ = {};
    const size_t size = bytes_.size();
    size_t pos = 0;
    for (int r = 0; r < count; ++r) {
        const bool haveLength = size - pos >= 4;
        const uint32_t length = haveLength ? ReadLe32(bytes_.data() + pos) : 0;
        error_ = CheckRecord(path_, r, pos, size, length, haveLength);
        // Clearing here keeps the index all-or-nothing: a pack that fails at record 5 reports
        // count 0, not 5.
        if (!error_.empty()) {
            offsets_.clear();
            return Fail(error_);
        }
        offsets_.emplace_back(pos + 4, length);
        pos += 4 + size_t(length);
    }
    return {};
}

std::span<const uint8_t> SpritePackFile::Record(int record) const {
    if (record < 0 || record >= int(offsets_.size())) return {};
    return {bytes_.data() + offsets_[record].first, offsets_[record].second};
}

}  // namespace bw
