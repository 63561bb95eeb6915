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
#include <optional>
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

// what ("cannot lock {}: {}") with the path and the system's reason for the last call.
ErrorText Errno(const char* what, const std::string& path) {
    return ErrorText::Tr(what, {path, std::strerror(errno)});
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
    // The field's name reaches the player's screen: words for the catalogues.
    const auto endsIn = [](const char* field, std::vector<ErrorText> parts = {}) {
        return ConfigDecodeResult{false, ErrorText::Tr(field, std::move(parts))};
    };
    if (!r.Flag(options.Windowed)) return endsIn("the window flag (byte 1)");
    if (!r.Flag(options.Music)) return endsIn("the music flag (byte 2)");
    if (!r.Flag(options.Sound)) return endsIn("the sound flag (byte 3)");
    if (!r.Coded(options.Name)) return endsIn("the player name");
    for (int i = 0; i < 10; ++i) {
        const std::string row = std::to_string(i + 1);
        if (!r.Coded(table[i].Name)) return endsIn("the name of high-score row {}", {row});
        if (!r.Int32(table[i].Score)) return endsIn("the score of high-score row {}", {row});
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

// The folder a save writes in: that of the file the link leads to, as the save follows it.
// Nothing when it can be written, else why not.
std::optional<ErrorText> FolderUnwritable(const std::string& path) {
    const std::string dir = DirectoryOf(WriteTarget(path).value_or(path));
    if (::access(dir.c_str(), W_OK) == 0) return std::nullopt;
    return ErrorText::Tr("the folder {} cannot be written ({})", {dir, std::strerror(errno)});
}

// Reads the file under `path` if it is a regular file. Bytes past what the fields can take are
// left unread.
Result<std::vector<uint8_t>, FileFault> ReadConfigBytes(const std::string& path) {
    Result<UniqueFd, FileFault> fd = OpenRegularFile(path);
    if (!fd) return Fail(fd.error());
    // Another program may be writing it under its own lock; after a short wait, read anyway.
    WaitForLock(fd->Get(), LOCK_SH, kLoadLockWait);
    Result<ReadPart, FileFault> read = ReadUpTo(fd->Get(), kMaxConfigRead);
    if (!read) return Fail(read.error());
    return std::move(read->bytes);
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
    // Exclusive for a save, shared for a load. The reason when it cannot be had.
    Result<void, ErrorText> Take(const std::string& settingsPath, bool exclusive, std::chrono::milliseconds wait) {
        const std::string lockPath = LockPathFor(settingsPath);
        fd_.Reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!fd_ && !exclusive) fd_.Reset(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd_) return Fail(Errno("cannot create the lock file {}: {}", lockPath));
        if (!WaitForLock(fd_.Get(), exclusive ? LOCK_EX : LOCK_SH, wait)) {
            if (errno != EWOULDBLOCK) return Fail(Errno("cannot lock {}: {}", lockPath));
            return Fail(ErrorText::Tr("another program has held {} for more than {} s",
                                      {lockPath, std::to_string(wait.count() / 1000)}));
        }
        return {};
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
    (void)lock.Take(path_, false, kLoadLockWait);

    const Result<std::vector<uint8_t>, FileFault> read = ReadConfigBytes(path_);
    if (!read && read.error().kind == FileFault::Kind::Unreadable && read.error().systemError == ENOENT && !Exists()) {
        baseline_ = table;
        haveBaseline_ = true;
        return Found::Nothing;
    }

    const std::optional<ErrorText> folder = FolderUnwritable(path_);
    const ErrorText after =
        folder ? ErrorText::Tr("; {}, so the settings cannot be saved", {*folder})
               : ErrorText::Tr("; it will be kept as {}.damaged when the settings are next saved", {path_});
    keepDamaged_ = true;
    if (!read) {
        haveBaseline_ = false;
        const ErrorText rest = ErrorText::Tr("; going on with the defaults{}", {after});
        const auto unreadable = LoadFault::Kind::Unreadable;
        if (read.error().kind == FileFault::Kind::NotRegular)
            return Fail(LoadFault{unreadable, ErrorText::Tr("The settings file {} is not a regular file{}", {path_, rest})});
        return Fail(LoadFault{unreadable, ErrorText::Tr("Cannot read the settings file {}: {}{}",
                                                        {path_, read.error().text, rest})});
    }
    const std::vector<uint8_t>& data = *read;
    const ConfigDecodeResult decoded = DecodeConfig(data, options, table);
    baseline_ = table;
    haveBaseline_ = true;
    if (decoded.complete) {
        keepDamaged_ = false;
        return Found::File;
    }
    return Fail(LoadFault{LoadFault::Kind::Damaged,
                          ErrorText::Tr("The settings file {} is damaged: it ends (after {} bytes) inside {}; the "
                                        "missing values are defaults{}",
                                        {path_, std::to_string(data.size()), decoded.missingField, after})});
}

Result<void, ErrorText> ConfigFile::Save(const Settings& options, HighScoreTable& table) {
    const auto fail = [](ErrorText why) { return Fail(ErrorText::Tr("Cannot save the settings: {}", {std::move(why)})); };
    SettingsLock lock;
    if (const auto locked = lock.Take(path_, true, kSaveLockWait); !locked) {
        // The likelier cause, when it applies.
        return fail(FolderUnwritable(path_).value_or(locked.error()));
    }
    // Through a link, the file it leads to is the one replaced.
    const Result<std::string, ErrorText> resolved = WriteTarget(path_);
    if (!resolved) return fail(resolved.error());
    const std::string& target = *resolved;
    RemoveStrayTemporaries(target);

    // What is on disk now: another game may have saved since we read it.
    {
        Settings diskOptions;
        HighScoreTable disk{};
        const Result<std::vector<uint8_t>, FileFault> data = ReadConfigBytes(target);
        if (data && DecodeConfig(*data, diskOptions, disk).complete) {
            // A healthy file now means another game has already kept the damaged one.
            keepDamaged_ = false;
            if (haveBaseline_ && disk != baseline_) {
                MergeNewRows(baseline_, table, disk);
                table = disk;
            }
        }
    }

    Result<ReplacementFile, ErrorText> file = ReplacementFile::Create(target);
    if (!file) return fail(file.error());
    if (auto written = file->Write(EncodeConfig(options, table)); !written) return fail(written.error());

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
                return fail(ErrorText::Tr("cannot keep the damaged settings file {} as {}: {}",
                                          {target, keptAs, std::strerror(errno)}));
            movedAside = true;
        }
    }
    if (auto replaced = file->Replace(); !replaced) {
        if (movedAside) ::rename(keptAs.c_str(), target.c_str());
        else if (!keptAs.empty()) ::unlink(keptAs.c_str());
        return fail(replaced.error());
    }
    if (!keptAs.empty()) damagedCopy_ = keptAs;
    keepDamaged_ = false;
    baseline_ = table;
    haveBaseline_ = true;
    return {};
}

}  // namespace bw
