#include "resources/ConfigFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

std::vector<uint8_t> EncodeConfig(const TOptions& options, const THiScoreTable& table) {
    std::vector<uint8_t> out;
    out.reserve(144);
    out.push_back(options.Windowed ? 1 : 0);
    out.push_back(options.Music ? 1 : 0);
    out.push_back(options.Sound ? 1 : 0);
    PutCoded(out, options.Name);
    for (const THiScores& row : table) {
        PutCoded(out, row.Name);
        PutInt32(out, row.Score);
    }
    return out;
}

ConfigDecodeResult DecodeConfig(std::span<const uint8_t> data, TOptions& options, THiScoreTable& table) {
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

bool ConfigFile::Exists() const {
    struct stat st{};
    return ::lstat(path_.c_str(), &st) == 0;
}

ConfigFile::LoadResult ConfigFile::Load(TOptions& options, THiScoreTable& table) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        keepDamaged_ = Exists();
        return {Status::Unreadable, Errno("Cannot open the settings file", path_)};
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        keepDamaged_ = true;
        return {Status::Unreadable, "The settings file " + path_ + " is not a regular file"};
    }
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        keepDamaged_ = true;
        return {Status::Unreadable, e == EWOULDBLOCK ? "The settings file " + path_ + " is locked by another program"
                                                     : Errno("Cannot lock the settings file", path_)};
    }
    // Anything after the tenth row is ignored, so a little more than the largest file is enough.
    std::vector<uint8_t> data;
    uint8_t buffer[4096];
    bool readFailed = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            readFailed = true;
            break;
        }
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
        if (data.size() > 3 + 11 * 256 + 40) break;
    }
    const std::string readError = readFailed ? Errno("Cannot read the settings file", path_) : "";
    ::close(fd);

    const ConfigDecodeResult decoded = DecodeConfig(data, options, table);
    if (decoded.complete) return {};
    keepDamaged_ = true;
    if (readFailed) return {Status::Unreadable, readError};
    return {Status::Damaged, "The settings file " + path_ + " is damaged: it ends (after " +
                                 std::to_string(data.size()) + " bytes) inside " + decoded.missingField +
                                 "; the missing values are defaults"};
}

bool ConfigFile::Save(const TOptions& options, const THiScoreTable& table, std::string& error) {
    if (keepDamaged_ && Exists()) {
        // Never write over a file we could not read: move it aside under a name not yet taken.
        std::string target = path_ + ".damaged";
        struct stat st{};
        for (int n = 2; ::lstat(target.c_str(), &st) == 0; ++n) target = path_ + ".damaged." + std::to_string(n);
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            error = Errno("Cannot keep the damaged settings file " + path_ + " as", target) + "; not saved";
            return false;
        }
        damagedCopy_ = target;
    }
    keepDamaged_ = false;

    const std::string temp = path_ + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = Errno("Cannot save the settings: cannot create", temp);
        return false;
    }
    const std::vector<uint8_t> bytes = EncodeConfig(options, table);
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        error = Errno("Cannot save the settings: cannot write", temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        error = Errno("Cannot save the settings: cannot write", temp);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path_.c_str()) != 0) {
        error = Errno("Cannot save the settings: cannot replace", path_);
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dir = ::open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace bw
