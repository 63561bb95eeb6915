#include "resources/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bw {

UniqueFd OpenRegularFile(const std::string& path, std::string& error) {
    // O_NONBLOCK so that a FIFO in the file's place cannot stall us in open().
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        error = std::strerror(errno);
        return {};
    }
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0) {
        error = std::strerror(errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "is a directory, not a file" : "is not a regular file";
        return {};
    }
    // Regular files never block; plain reads from here on.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    UniqueFd fd = OpenRegularFile(path, error);
    if (!fd) return false;
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const auto tooLarge = [&] {
        error = "is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    };
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge();
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            out.clear();
            return false;
        }
        if (n == 0) break;
        // The file may grow while we read it.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            out.clear();
            return tooLarge();
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    return true;
}

}  // namespace bw
