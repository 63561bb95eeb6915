#pragma once
// Opening files that come from outside: only regular files, never blocking on a FIFO or a
// device, never more than a cap in memory, and a descriptor that always gets closed. Replacing
// the player's files in one step.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/Result.h"
#include "platform/UniqueFd.h"

namespace bw {

// Why a file could not be read.
struct FileFault {
    enum class Kind { Unreadable, NotRegular, TooLarge };
    Kind kind = Kind::Unreadable;
    int systemError = 0;  // errno of a failed call; 0 when the file is there but not wanted
    // What is wrong. From ReadRegularFile it names the file ("Data/Data.pp: cannot be read (is
    // not a regular file)"); from OpenRegularFile and ReadUpTo only the reason, for the caller
    // to name the file in its own words.
    ErrorText text;
    std::string message() const { return text.message(); }
};

// Reads a whole regular file of at most maxBytes.
Result<std::vector<uint8_t>, FileFault> ReadRegularFile(const std::string& path, size_t maxBytes);

// What ReadUpTo read: `whole` is false when more was there (left unread).
struct ReadPart {
    std::vector<uint8_t> bytes;
    bool whole = true;
};
// Reads an open descriptor to its end, keeping at most maxBytes.
Result<ReadPart, FileFault> ReadUpTo(int fd, size_t maxBytes);

// Opens a regular file for reading without blocking on anything else.
Result<UniqueFd, FileFault> OpenRegularFile(const std::string& path);

// Where a write through path lands: path itself, or the file its chain of symbolic links ends at
// (made when missing, if its folder is there). A loop of links, or a link into a missing
// folder, is refused.
Result<std::string, ErrorText> WriteTarget(const std::string& path);

// A new file being written beside the one it will replace, which is WriteTarget's: a symbolic
// link stays a link. Dropped before Replace, the new file goes and the old one is as it was.
class ReplacementFile {
public:
    static Result<ReplacementFile, ErrorText> Create(const std::string& path);
    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ~ReplacementFile();

    // The file that Replace replaces: the path, or the end of its chain of links.
    const std::string& Target() const { return target_; }
    // Writes bytes, syncs and closes the new file. Once only.
    Result<void, ErrorText> Write(std::span<const uint8_t> bytes);
    // Renames the new file over the target and makes the rename durable.
    Result<void, ErrorText> Replace();

private:
    ReplacementFile(std::string target, std::string temp, UniqueFd fd)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(std::move(fd)) {}
    std::string target_;
    std::string temp_;  // empty once renamed or removed
    UniqueFd fd_;
};

// Replaces the file at path with bytes in one step: a temporary file beside it, written, synced
// and renamed over it, so a crash leaves the old file or the new one, never half of either. The
// old file's permissions are kept; links are followed as ReplacementFile does. The error names
// the file and the system's reason.
Result<void, ErrorText> WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace bw
