#pragma once
// The one owner of a file descriptor: closed when the owner goes, or earlier on request.
#include <utility>

namespace bw {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes the descriptor held (if any) and takes fd in its place.
    void Reset(int fd = -1);
    // Gives the descriptor up to a new owner, who closes it.
    int Release() { return std::exchange(fd_, -1); }
    // Closes now and reports whether the close succeeded (a late write error shows up here).
    bool Close();

private:
    int fd_ = -1;
};

}  // namespace bw
