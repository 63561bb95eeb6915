#pragma once
// Opening files that come from outside: only regular files, never blocking on a FIFO or a
// device, never more than a cap in memory, and a descriptor that always gets closed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace bw {

// What reading a whole file came to. `error` names the file and says what is wrong with it
// ("Data/Data.pp: cannot be read (is not a regular file)"); empty when the file was read.
struct FileRead {
    enum class Status { Ok, Unreadable, TooLarge };
    Status status = Status::Ok;
    std::string error;
    bool ok() const { return status == Status::Ok; }
};

// Reads a whole regular file of at most maxBytes into out (empty on failure).
FileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out);

// Reads an open descriptor to its end, keeping at most maxBytes: `whole` is false when more was
// there (left unread). False with the system's reason in `error` when a read fails.
bool ReadUpTo(int fd, size_t maxBytes, std::vector<uint8_t>& out, bool& whole, std::string& error);

// Opens a regular file for reading without blocking on anything else. An empty UniqueFd and
// `error` on failure: what is wrong ("is not a regular file", or the system's reason), without
// the path; the caller names the file in its own words. `systemError`, when given, gets the
// errno of the failure, or 0 when the file is there but not a regular file.
UniqueFd OpenRegularFile(const std::string& path, std::string& error, int* systemError = nullptr);

// Replaces the file at path with bytes in one step: a temporary file beside it, written, synced
// and renamed over it, so a crash leaves the old file or the new one, never half of either. The
// old file's permissions are kept. A symbolic link stays a link: the file it leads to is the one
// replaced. On failure `error` names the file and the system's reason.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

}  // namespace bw
