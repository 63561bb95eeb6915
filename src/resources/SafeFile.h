#pragma once
// Opening files that come from outside: only regular files, never blocking on a FIFO or a
// device, never more than a cap in memory, and a descriptor that always gets closed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bw {

// Owns one file descriptor and closes it once, so that no error path leaks one.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) Reset(std::exchange(o.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset(int fd = -1);
    // Closes now and reports whether the close succeeded (a late write error shows up here).
    bool Close();

private:
    int fd_ = -1;
};

// Reads a whole regular file of at most maxBytes. On failure `error` says what is wrong
// ("is not a regular file", "is larger than ...", or the system's reason), without the path;
// the caller names the file in its own words.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, std::string& error);

// Opens a regular file for reading without blocking on anything else. An empty UniqueFd and
// `error` on failure, as above.
UniqueFd OpenRegularFile(const std::string& path, std::string& error);

}  // namespace bw
