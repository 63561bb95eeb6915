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

// Reads a whole regular file of at most maxBytes. On failure `error` says what is wrong
// ("is not a regular file", "is larger than ...", or the system's reason), without the path;
// the caller names the file in its own words.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, std::string& error);

// Opens a regular file for reading without blocking on anything else. An empty UniqueFd and
// `error` on failure, as above.
UniqueFd OpenRegularFile(const std::string& path, std::string& error);

// Replaces the file at path with bytes in one step: a temporary file beside it, written, synced
// and renamed over it, so a crash leaves the old file or the new one, never half of either. The
// old file's permissions are kept. On failure `error` names the file and the system's reason.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

}  // namespace bw
