/*
 * Opens only regular files, reads them up to a byte cap, and replaces files through a temporary
 * file and a rename. Failures carry a kind, the system's error number and text for people.
 * WriteTarget follows symbolic links first, so that the rename lands on the file a link points to
 * rather than on the link. A ReplacementFile is used in the order Create, Write, Replace. If
 * Replace does not succeed, its destructor removes the temporary file.
 */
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

namespace {

Failure<FileFault> FileFail(FileFault::Kind kind, int systemError, ErrorText text) {
    return Fail(FileFault{kind, systemError, std::move(text)});
}

// Classed as Unreadable, with the system's own text for the error number.
Failure<FileFault> SystemFail(int systemError) {
    return FileFail(FileFault::Kind::Unreadable, systemError, ErrorText(std::strerror(systemError)));
}

ErrorText TooLarge(size_t maxBytes) { return ErrorText::Tr("is larger than {} bytes", {std::to_string(maxBytes)}); }

}  // namespace

// Opens without blocking, checks through fstat that the file is regular, then clears O_NONBLOCK.
// O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor
// out of child programs.
Result<UniqueFd, FileFault> OpenRegularFile(const std::string& path) {
    // O_NONBLOCK so that a FIFO in the file's place cannot stall us in open().
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return SystemFail(errno);
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0) return SystemFail(errno);
    if (!S_ISREG(st.st_mode))
        return FileFail(FileFault::Kind::NotRegular, 0,
                        S_ISDIR(st.st_mode) ? ErrorText::Tr("is a directory, not a file", {})
                                            : ErrorText::Tr("is not a regular file", {}));
    // Regular files never block; plain reads from here on.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    // If F_GETFL fails, the descriptor stays non-blocking, which does not change reads of a
    // regular file.
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Reads until end of file or until the cap is passed. With a cap of 10, an 11-byte file is read
// with a request for 11 bytes: 10 are kept and whole becomes false. A 10-byte file is read whole,
// then a request for 1 more byte returns 0.
Result<ReadPart, FileFault> ReadUpTo(int fd, size_t maxBytes) {
    ReadPart out;
    uint8_t buffer[16384];
    for (;;) {
        // One byte past the cap tells a file of exactly maxBytes from a longer one.
        const size_t want = std::min(sizeof buffer, maxBytes - out.bytes.size() + 1);
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return SystemFail(errno);
        }
        // End of file: out returns with the bytes read and whole untouched.
        if (n == 0) return out;
        const size_t room = maxBytes - out.bytes.size();
        if (static_cast<size_t>(n) > room) {
            out.bytes.insert(out.bytes.end(), buffer, buffer + room);
            out.whole = false;
            return out;
        }
        out.bytes.insert(out.bytes.end(), buffer, buffer + n);
    }
}

// Refuses a file whose reported size is over the cap without reading it. A size of 0 says nothing
// certain, so such a file is read under the cap instead. Every failure is prefixed with the path.
Result<std::vector<uint8_t>, FileFault> ReadRegularFile(const std::string& path, size_t maxBytes) {
    const auto fail = [&](FileFault fault) {
        fault.text = ErrorText::Tr("{}: cannot be read ({})", {path, std::move(fault.text)});
        return Fail(std::move(fault));
    };
    Result<UniqueFd, FileFault> fd = OpenRegularFile(path);
    if (!fd) return fail(fd.error());
    struct stat st{};
    if (::fstat(fd->Get(), &st) != 0) return fail(SystemFail(errno).error);
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > maxBytes)
        return fail({FileFault::Kind::TooLarge, 0, TooLarge(maxBytes)});
    Result<ReadPart, FileFault> read = ReadUpTo(fd->Get(), maxBytes);
    if (!read) return fail(read.error());
    // The file may have grown since fstat.
    if (!read->whole) return fail({FileFault::Kind::TooLarge, 0, TooLarge(maxBytes)});
    return std::move(read->bytes);
}

namespace {

// "r.bwr" gives ".", "/r.bwr" gives "/", and "saves/r.bwr" gives "saves".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

// Renaming over a link would put a plain file in its place and leave the file it pointed to as
// it was.
Result<std::string, ErrorText> WriteTarget(const std::string& path) {
    constexpr int kMaxLinks = 40;  // as the kernel allows in one path
    std::string target = path;
    // Follows at most 40 links: hops runs from 0 to 40, and the last lstat must find something
    // other than a link.
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st{};
        if (::lstat(target.c_str(), &st) != 0) {
            // A link to a file not made yet is kept, and the file made; to a folder that is not
            // there, refused before anything is written.
            if (hops == 0 || errno != ENOENT) return target;
            if (::stat(DirectoryOf(target).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return target;
            return Fail(ErrorText::Tr("cannot write {}: it is a link to {}, in a folder that does not exist",
                                      {path, target}));
        }
        if (!S_ISLNK(st.st_mode)) return target;
        // A link's st_size is the length of its target, with 255 when it reports 0. The extra byte
        // lets a target longer than expected show as filling the buffer.
        std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size())
            return Fail(ErrorText::Tr("cannot write {}: cannot read the link {}", {path, target}));
        link.resize(size_t(n));
        const size_t slash = target.rfind('/');
        // An absolute target replaces the path. A relative one is resolved against the link's own
        // folder, so "saves/r.bwr" pointing to "../x.bwr" becomes "saves/../x.bwr".
        target = link.front() == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    return Fail(ErrorText::Tr("cannot write {}: {}", {path, std::strerror(ELOOP)}));
}

// The temporary file is made beside the target, so that the rename stays in one folder. It takes
// the permission bits of an existing regular file, or 0644 when there is none.
Result<ReplacementFile, ErrorText> ReplacementFile::Create(const std::string& linkOrPath) {
    Result<std::string, ErrorText> path = WriteTarget(linkOrPath);
    if (!path) return Fail(path.error());
    std::string temp = *path + ".new-XXXXXX";
    UniqueFd fd(::mkstemp(temp.data()));
    if (!fd) return Fail(ErrorText::Tr("cannot create a new file beside {}: {}", {*path, std::strerror(errno)}));
    struct stat old{};
    ::fchmod(fd.Get(), ::stat(path->c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644);
    return ReplacementFile(std::move(path).value(), std::move(temp), std::move(fd));
}

// Emptying the other object's temp_ keeps its destructor from removing the file this object now
// owns.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::exchange(other.temp_, {})), fd_(std::move(other.fd_)) {}

ReplacementFile::~ReplacementFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

// Loops over partial writes and treats a write of 0 bytes as EIO. It syncs before closing, so the
// data is on disk before any rename. The first failure is the one reported. Because the descriptor
// is closed here, each file is written once before Replace.
Result<void, ErrorText> ReplacementFile::Write(std::span<const uint8_t> bytes) {
    size_t done = 0;
    int failure = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!failure && ::fsync(fd_.Get()) != 0) failure = errno;
    if (!fd_.Close() && !failure) failure = errno ? errno : EIO;
    if (failure) return Fail(ErrorText::Tr("cannot write {}: {}", {target_, WriteFailureReason(failure)}));
    return {};
}

// An empty temp_ means the file was already replaced or moved from, which is reported as EINVAL.
// Clearing temp_ after the rename keeps the destructor from unlinking a name that is gone. A
// failed sync of the folder is not reported.
Result<void, ErrorText> ReplacementFile::Replace() {
    if (temp_.empty() || ::rename(temp_.c_str(), target_.c_str()) != 0)
        return Fail(ErrorText::Tr("cannot write {}: {}", {target_, WriteFailureReason(temp_.empty() ? EINVAL : errno)}));
    temp_.clear();
    // The rename itself durable.
    UniqueFd dirFd(::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd) ::fsync(dirFd.Get());
    return {};
}

// Any step that fails returns early, and the destructor of file then removes the temporary file.
Result<void, ErrorText> WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    Result<ReplacementFile, ErrorText> file = ReplacementFile::Create(path);
    if (!file) return Fail(file.error());
    if (auto written = file->Write(bytes); !written) return written;
    return file->Replace();
}

}  // namespace bw
