#include "resources/ConfigFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/UniqueFd.h"
#include "platform/WriteFailure.h"
#include "resources/SafeFile.h"

namespace bw {

namespace {

void PutCoded(std::vector<uint8_t>& out, const std::string& s) {
    const size_t n = s.size() > 255 ? 255 : s.size();
    out.push_back(uint8_t(n));
    for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(s[i]) ^ kNameMask);
}

void PutInt32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(u >> (8 * i)));
}

class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    bool Byte(uint8_t& b) {
        if (pos_ >= data_.size()) return false;
        b = data_[pos_++];
        return true;
    }
    bool Flag(bool& f) {
        uint8_t b;
        if (!Byte(b)) return false;
        f = b == 1;
        return true;
    }
    bool Coded(std::string& s) {
        uint8_t n;
        if (!Byte(n)) return false;
        if (data_.size() - pos_ < n) return false;
        std::string r(n, '\0');
        for (size_t i = 0; i < n; ++i) r[i] = char(data_[pos_ + i] ^ kNameMask);
        pos_ += n;
        s = std::move(r);
        return true;
    }
    bool Int32(int32_t& v) {
        if (data_.size() - pos_ < 4) return false;
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= uint32_t(data_[pos_ + i]) << (8 * i);
        pos_ += 4;
        v = int32_t(u);
        return true;
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

std::string Errno(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<uint8_t> EncodeConfig(const Settings& options, const HighScoreTable& table) {
    std::vector<uint8_t> out;
    out.reserve(144);
    out.push_back(options.Windowed ? 1 : 0);
    out.push_back(options.Music ? 1 : 0);
    out.push_back(options.Sound ? 1 : 0);
    PutCoded(out, options.Name);
    for (const HighScoreRow& row : table) {
        PutCoded(out, row.Name);
        PutInt32(out, row.Score);
    }
    return out;
}

ConfigDecodeResult DecodeConfig(std::span<const uint8_t> data, Settings& options, HighScoreTable& table) {
    Reader r(data);
    ConfigDecodeResult result;
    if (!r.Flag(options.Windowed)) return {false, "the window flag (byte 1)"};
    if (!r.Flag(options.Music)) return {false, "the music flag (byte 2)"};
    if (!r.Flag(options.Sound)) return {false, "the sound flag (byte 3)"};
    if (!r.Coded(options.Name)) return {false, "the player name"};
    for (int i = 0; i < 10; ++i) {
        if (!r.Coded(table[i].Name)) return {false, "the name of high-score row " + std::to_string(i + 1)};
        if (!r.Int32(table[i].Score)) return {false, "the score of high-score row " + std::to_string(i + 1)};
    }
    result.complete = true;
    return result;
}

namespace {

constexpr auto kLockPoll = std::chrono::milliseconds(10);
// A healthy game holds the lock for milliseconds; longer means something else holds it.
constexpr auto kLoadLockWait = std::chrono::milliseconds(1000);
constexpr auto kSaveLockWait = std::chrono::milliseconds(3000);
// Anything after the tenth row is ignored, so a little more than the largest file is enough.
constexpr const char* kTempInfix = ".new-";
constexpr size_t kMaxConfigRead = 3 + 11 * 256 + 40;

// Waits up to `wait` for a flock; false with errno set when it is not granted.
bool WaitForLock(int fd, int operation, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kLockPoll);
    }
}

std::string LockPathFor(const std::string& path) { return path + ".lock"; }

// The file a save replaces: the target of a link to a regular file, else the path itself.
std::string SaveTarget(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string target(resolved);
    std::free(resolved);
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return path;
    return target;
}

bool FolderWritable(const std::string& path, std::string& why) {
    const std::string dir = DirectoryOf(SaveTarget(path));
    if (::access(dir.c_str(), W_OK) == 0) return true;
    why = "the folder " + dir + " cannot be written (" + std::strerror(errno) + ")";
    return false;
}

// Reads the file under `path` if it is a regular file; false when it cannot be read. Bytes past
// what the fields can take are left unread.
bool ReadConfigBytes(const std::string& path, std::vector<uint8_t>& data, int& err, bool& notRegular) {
    notRegular = false;
    data.clear();
    std::string why;
    const UniqueFd fd = OpenRegularFile(path, why, &err);
    if (!fd) {
        notRegular = err == 0;
        return false;
    }
    // Another program may be writing it under its own lock; after a short wait, read anyway.
    WaitForLock(fd.Get(), LOCK_SH, kLoadLockWait);
    bool whole = true;
    if (!ReadUpTo(fd.Get(), kMaxConfigRead, data, whole, why)) {
        err = errno;  // as the failed read left it
        return false;
    }
    return true;
}

// Adds to `disk` the rows of `ours` that `baseline` does not hold, best first.
void MergeNewRows(const HighScoreTable& baseline, const HighScoreTable& ours, HighScoreTable& disk) {
    std::vector<HighScoreRow> old(baseline.begin(), baseline.end());
    for (const HighScoreRow& row : ours) {
        const auto same = std::find(old.begin(), old.end(), row);
        if (same != old.end()) {
            old.erase(same);
            continue;
        }
        if (EntersHighScores(disk, row.Score)) InsertHighScoreRow(disk, row.Name, row.Score);
    }
}

// Removes what saves killed before their rename left behind: "<name>.new-XXXXXX" beside it.
// Only called under the exclusive lock, when no other save can be writing one.
void RemoveStrayTemporaries(const std::string& target) {
    const std::string dir = DirectoryOf(target);
    const size_t slash = target.rfind('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + kTempInfix;
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d) return;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const bool random = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
        struct stat st{};
        const std::string full = dir + "/" + name;
        if (random && ::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
    }
}

// A lock file beside the settings, held for the life of the object.
class SettingsLock {
public:
    // Exclusive for a save, shared for a load. False with `error` when it cannot be had.
    bool Take(const std::string& settingsPath, bool exclusive, std::chrono::milliseconds wait, std::string& error) {
        const std::string lockPath = LockPathFor(settingsPath);
        fd_.Reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!fd_ && !exclusive) fd_.Reset(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd_) {
            error = Errno("cannot create the lock file", lockPath);
            return false;
        }
        if (!WaitForLock(fd_.Get(), exclusive ? LOCK_EX : LOCK_SH, wait)) {
            error = errno == EWOULDBLOCK ? "another program has held " + lockPath + " for more than " +
                                               std::to_string(wait.count() / 1000) + " s"
                                         : Errno("cannot lock", lockPath);
            return false;
        }
        return true;
    }

private:
    UniqueFd fd_;
};

}  // namespace

bool ConfigFile::Exists() const {
    struct stat st{};
    return ::lstat(path_.c_str(), &st) == 0;
}

Result<ConfigFile::Found, ConfigFile::LoadFault> ConfigFile::Load(Settings& options, HighScoreTable& table) {
    keepDamaged_ = false;
    // Without the lock (a folder we cannot write) the file is still read.
    SettingsLock lock;
    std::string lockError;
    lock.Take(path_, false, kLoadLockWait, lockError);

    std::vector<uint8_t> data;
    int err = 0;
    bool notRegular = false;
    const bool read = ReadConfigBytes(path_, data, err, notRegular);
    if (!read && !notRegular && err == ENOENT && !Exists()) {
        baseline_ = table;
        haveBaseline_ = true;
        return Found::Nothing;
    }

    std::string folder;
    const std::string after = FolderWritable(path_, folder)
                                  ? "; it will be kept as " + path_ + ".damaged when the settings are next saved"
                                  : "; " + folder + ", so the settings cannot be saved";
    keepDamaged_ = true;
    if (!read) {
        haveBaseline_ = false;
        const std::string rest = "; going on with the defaults" + after;
        const auto unreadable = LoadFault::Kind::Unreadable;
        if (notRegular) return Fail(LoadFault{unreadable, "The settings file " + path_ + " is not a regular file" + rest});
        errno = err;
        return Fail(LoadFault{unreadable, Errno("Cannot read the settings file", path_) + rest});
    }
    const ConfigDecodeResult decoded = DecodeConfig(data, options, table);
    baseline_ = table;
    haveBaseline_ = true;
    if (decoded.complete) {
        keepDamaged_ = false;
        return Found::File;
    }
    return Fail(LoadFault{LoadFault::Kind::Damaged, "The settings file " + path_ + " is damaged: it ends (after " +
                                                        std::to_string(data.size()) + " bytes) inside " +
                                                        decoded.missingField + "; the missing values are defaults" +
                                                        after});
}

Result<void> ConfigFile::Save(const Settings& options, HighScoreTable& table) {
    SettingsLock lock;
    std::string why;
    if (!lock.Take(path_, true, kSaveLockWait, why)) {
        FolderWritable(path_, why);  // the likelier cause, when it applies
        return Fail("Cannot save the settings: " + why);
    }
    const std::string target = SaveTarget(path_);
    RemoveStrayTemporaries(target);

    // What is on disk now: another game may have saved since we read it.
    {
        std::vector<uint8_t> data;
        int err = 0;
        bool notRegular = false;
        Settings diskOptions;
        HighScoreTable disk{};
        if (ReadConfigBytes(target, data, err, notRegular) && DecodeConfig(data, diskOptions, disk).complete) {
            // A healthy file now means another game has already kept the damaged one.
            keepDamaged_ = false;
            if (haveBaseline_ && disk != baseline_) {
                MergeNewRows(baseline_, table, disk);
                table = disk;
            }
        }
    }

    const std::string dir = DirectoryOf(target);
    std::string temp = target + kTempInfix + "XXXXXX";
    UniqueFd fd(::mkstemp(temp.data()));
    if (!fd) return Fail(Errno("Cannot save the settings: cannot create a new file in", dir));
    const auto fail = [&](std::string message) -> Result<void> {
        ::unlink(temp.c_str());
        return Fail(std::move(message));
    };
    struct stat old{};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644;
    ::fchmod(fd.Get(), mode);
    const std::vector<uint8_t> bytes = EncodeConfig(options, table);
    if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0 || !fd.Close())
        return fail("Cannot save the settings: cannot write " + target + ": " + WriteFailureReason(errno));

    // The damaged file goes aside only now that its replacement is safely on disk.
    std::string keptAs;
    bool movedAside = false;
    struct stat st{};
    if (keepDamaged_ && ::lstat(target.c_str(), &st) == 0) {
        keptAs = target + ".damaged";
        for (int n = 2; ::lstat(keptAs.c_str(), &st) == 0; ++n) keptAs = target + ".damaged." + std::to_string(n);
        // A hard link keeps a file in its place until the rename replaces it in one step.
        if (::link(target.c_str(), keptAs.c_str()) != 0) {
            if (::rename(target.c_str(), keptAs.c_str()) != 0)
                return fail(Errno("Cannot save the settings: cannot keep the damaged settings file " + target + " as",
                                  keptAs));
            movedAside = true;
        }
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        if (movedAside) ::rename(keptAs.c_str(), target.c_str());
        else if (!keptAs.empty()) ::unlink(keptAs.c_str());
        errno = e;
        return fail(Errno("Cannot save the settings: cannot replace", target));
    }
    // Make the rename itself durable.
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd) ::fsync(dirFd.Get());
    if (!keptAs.empty()) damagedCopy_ = keptAs;
    keepDamaged_ = false;
    baseline_ = table;
    haveBaseline_ = true;
    return {};
}

}  // namespace bw
