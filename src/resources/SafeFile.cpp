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

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string temp = path + ".new-XXXXXX";
    UniqueFd fd(::mkstemp(temp.data()));
    if (!fd) {
        error = "cannot create a new file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat old{};
    ::fchmod(fd.Get(), ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == bytes.size() && ::fsync(fd.Get()) == 0;
    const int writeErrno = errno;
    const bool closed = fd.Close();
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(!written ? (writeErrno ? writeErrno : EIO) : errno);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself durable.
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd) ::fsync(dirFd.Get());
    return true;
}

}  // namespace bw
