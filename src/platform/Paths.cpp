#include "platform/Paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "BuildConfig.h"

namespace bw {

namespace fs = std::filesystem;

fs::path GamePaths::FontFile() const {
    fs::path copy = dataDir / "fonts" / "DejaVuSans-Bold.ttf";
    std::error_code ec;
    if (*kSystemFontFile && !fs::exists(copy, ec)) return kSystemFontFile;
    return copy;
}

fs::path ExecutableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

std::vector<fs::path> DataDirCandidates(const fs::path& exeDir, const fs::path& installedDataDir) {
    std::vector<fs::path> dirs;
    if (!exeDir.empty()) {
        dirs.push_back(exeDir);
        dirs.push_back(exeDir.parent_path() / "share" / "brinewatch");
    }
    if (!installedDataDir.empty()) dirs.push_back(installedDataDir);
    return dirs;
}

fs::path FindDataDir(const std::vector<fs::path>& candidates) {
    for (const fs::path& dir : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(GamePaths{dir, {}}.PackFile(), ec)) return dir;
    }
    return {};
}

fs::path PlayerDataDir(const char* xdgDataHome, const char* home) {
    if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute())
        return fs::path(xdgDataHome) / "brinewatch";
    if (home && *home && fs::path(home).is_absolute()) return fs::path(home) / ".local" / "share" / "brinewatch";
    return {};
}

bool PrepareConfigDir(const fs::path& dir, const std::vector<fs::path>& seeds, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        error = "cannot create the folder " + dir.string() + ": " + (ec ? ec.message() : "not a folder");
        return false;
    }
    const fs::path target = GamePaths{{}, dir}.ConfigFile();
    if (fs::exists(target, ec)) return true;
    for (const fs::path& seed : seeds) {
        if (!fs::is_regular_file(seed, ec) || fs::equivalent(seed, target, ec)) continue;
        // Copied under a temporary name and linked in, so a half-copied file is never taken
        // for the settings and a file another instance made meanwhile is not overwritten.
        const fs::path tmp = target.string() + ".copy";
        fs::copy_file(seed, tmp, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot copy " + seed.string() + " to " + dir.string() + ": " + ec.message();
            fs::remove(tmp, ec);
            return false;
        }
        const bool linked = ::link(tmp.c_str(), target.c_str()) == 0 || errno == EEXIST;
        const int linkError = errno;
        fs::remove(tmp, ec);
        if (!linked) {
            error = "cannot copy " + seed.string() + " to " + target.string() + ": " + std::strerror(linkError);
            return false;
        }
        return true;
    }
    return true;
}

std::vector<std::string> MissingDataFiles(const GamePaths& paths) {
    std::vector<std::string> missing;
    std::error_code ec;
    const auto need = [&](const fs::path& file) {
        if (!fs::is_regular_file(file, ec)) missing.push_back(file.string());
    };
    if (!fs::is_directory(paths.dataDir.empty() ? fs::path(".") : paths.dataDir, ec)) {
        missing.push_back("everything: it is not a folder");
        return missing;
    }
    need(paths.PackFile());
    need(paths.FontFile());
    return missing;
}

bool ResolveGamePaths(const PathRequest& request, GamePaths& out, std::string& error) {
    const fs::path exeDir = ExecutableDir();
    if (!request.dataDir.empty()) {
        out.dataDir = request.dataDir;
    } else {
        const auto candidates = DataDirCandidates(exeDir, kInstalledDataDir);
        out.dataDir = FindDataDir(candidates);
        if (out.dataDir.empty()) {
            error = "cannot find the game's data (Data/Data.pp) in";
            for (const fs::path& dir : candidates) error.append(1, ' ').append(dir.string());
            error += "; name the folder with --data-dir";
            return false;
        }
    }
    // Checked before the player's folder is made or anything is written, and before the window
    // opens: a wrong folder is named with all it lacks, not found out one file at a time.
    if (const std::vector<std::string> missing = MissingDataFiles(out); !missing.empty()) {
        error = "the game's data folder " + out.dataDir.string() + " lacks";
        for (size_t i = 0; i < missing.size(); ++i) error += (i ? ", " : " ") + missing[i];
        error += "; name the right folder with --data-dir";
        return false;
    }
    std::vector<fs::path> seeds;
    if (!request.configDir.empty()) {
        // A folder asked for by name is used as it is: no settings are brought in from elsewhere.
        out.configDir = request.configDir;
    } else {
        out.configDir = PlayerDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
        if (out.configDir.empty()) {
            error = "neither XDG_DATA_HOME nor HOME names a folder for the settings; name one with --config-dir";
            return false;
        }
        if (!exeDir.empty()) seeds.push_back(GamePaths{{}, exeDir}.ConfigFile());
        std::error_code ec;
        if (const fs::path cwd = fs::current_path(ec); !ec) seeds.push_back(GamePaths{{}, cwd}.ConfigFile());
    }
    return PrepareConfigDir(out.configDir, seeds, error);
}

}  // namespace bw
