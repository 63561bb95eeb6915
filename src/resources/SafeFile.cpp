#include "resources/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/WriteFailure.h"

namespace bw {

UniqueFd OpenRegularFile(const std::string& path, std::string& error, int* systemError) {
    const auto fail = [&](int number, std::string why) {
        if (systemError) *systemError = number;
        error = std::move(why);
        return UniqueFd();
    };
    // O_NONBLOCK so that a FIFO in the file's place cannot stall us in open().
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return fail(errno, std::strerror(errno));
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0) return fail(errno, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail(0, S_ISDIR(st.st_mode) ? "is a directory, not a file" : "is not a regular file");
    // Regular files never block; plain reads from here on.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool ReadUpTo(int fd, size_t maxBytes, std::vector<uint8_t>& out, bool& whole, std::string& error) {
    out.clear();
    whole = true;
    uint8_t buffer[16384];
    for (;;) {
        // One byte past the cap tells a file of exactly maxBytes from a longer one.
        const size_t want = std::min(sizeof buffer, maxBytes - out.size() + 1);
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            out.clear();
            return false;
        }
        if (n == 0) return true;
        const size_t room = maxBytes - out.size();
        if (static_cast<size_t>(n) > room) {
            out.insert(out.end(), buffer, buffer + room);
            whole = false;
            return true;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
}

FileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
    out.clear();
    const auto fail = [&](FileRead::Status status, const std::string& why) {
        out.clear();
        return FileRead{status, path + ": cannot be read (" + why + ")"};
    };
    std::string why;
    UniqueFd fd = OpenRegularFile(path, why);
    if (!fd) return fail(FileRead::Status::Unreadable, why);
    const std::string tooLarge = "is larger than " + std::to_string(maxBytes) + " bytes";
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0) return fail(FileRead::Status::Unreadable, std::strerror(errno));
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > maxBytes) return fail(FileRead::Status::TooLarge, tooLarge);
    out.reserve(static_cast<size_t>(st.st_size));
    bool whole = true;
    if (!ReadUpTo(fd.Get(), maxBytes, out, whole, why)) return fail(FileRead::Status::Unreadable, why);
    // The file may have grown since fstat.
    if (!whole) return fail(FileRead::Status::TooLarge, tooLarge);
    return {};
}

namespace {

// Where a write through path lands: path itself, or the file its chain of symbolic links ends at
// (which need not exist yet). Renaming over the link would put a plain file in its place and
// leave the file it pointed to as it was. False with error when the chain does not end.
bool FinalTarget(const std::string& path, std::string& target, std::string& error) {
    constexpr int kMaxLinks = 40;  // as the kernel allows in one path
    target = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st{};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size()) {
            error = "cannot write " + path + ": cannot read the link " + target;
            return false;
        }
        link.resize(size_t(n));
        const size_t slash = target.rfind('/');
        target = link.front() == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    error = "cannot write " + path + ": " + std::strerror(ELOOP);
    return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& linkOrPath, std::span<const uint8_t> bytes, std::string& error) {
    std::string path;
    if (!FinalTarget(linkOrPath, path, error)) return false;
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
        error = "cannot write " + path + ": " + WriteFailureReason(!written ? (writeErrno ? writeErrno : EIO) : errno);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself durable.
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd) ::fsync(dirFd.Get());
    return true;
}

}  // namespace bw
