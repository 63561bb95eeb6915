/*
 * Works out where the game reads its data and keeps the player's files, and makes the player's
 * folder ready. ResolveGamePaths drives it: it takes the requested data folder or searches
 * DataDirCandidates (built from ExecutableDir and kInstalledDataDir) with FindDataDir, then checks
 * the result with MissingDataFiles. It then takes the requested settings folder or PlayerDataDir
 * from the environment, and finally calls PrepareConfigDir to create that folder and seed
 * Config.cfg. Filesystem calls take an error_code, so a failing check counts as a missing file
 * instead of throwing, and every failure returns as an ErrorText in a Result.
 */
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
    // The bundled copy wins whenever it exists. kSystemFontFile is used only when it is non-empty
    // and the copy is absent, and an exists() error counts as absent.
    fs::path copy = dataDir / "fonts" / "DejaVuSans-Bold.ttf";
    std::error_code ec;
    if (*kSystemFontFile && !fs::exists(copy, ec)) return kSystemFontFile;
    return copy;
}

fs::path ExecutableDir() {
    std::error_code ec;
    // A failure gives an empty path, which DataDirCandidates then leaves out.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

std::vector<fs::path> DataDirCandidates(const fs::path& exeDir, const fs::path& installedDataDir) {
    std::vector<fs::path> dirs;
    if (!exeDir.empty()) {
        dirs.push_back(exeDir);
        // For an executable in /opt/g/bin, this adds /opt/g/share/brinewatch.
        dirs.push_back(exeDir.parent_path() / "share" / "brinewatch");
    }
    // Duplicates are not removed, so the same folder may be probed twice.
    if (!installedDataDir.empty()) dirs.push_back(installedDataDir);
    return dirs;
}

fs::path FindDataDir(const std::vector<fs::path>& candidates) {
    for (const fs::path& dir : candidates) {
        std::error_code ec;
        // The pack path is built through GamePaths so the layout is defined only once; an error
        // counts as not found.
        if (fs::is_regular_file(GamePaths{dir, {}}.PackFile(), ec)) return dir;
    }
    return {};
}

fs::path PlayerDataDir(const char* xdgDataHome, const char* home) {
    // A relative or empty XDG_DATA_HOME falls through to HOME. XDG_DATA_HOME="d" with HOME="/h"
    // gives /h/.local/share/brinewatch.
    if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute())
        return fs::path(xdgDataHome) / "brinewatch";
    if (home && *home && fs::path(home).is_absolute()) return fs::path(home) / ".local" / "share" / "brinewatch";
    return {};
}

Result<void, ErrorText> PrepareConfigDir(const fs::path& dir, const std::vector<fs::path>& seeds) {
    std::error_code ec;
    // An existing folder is not an error; is_directory catches a file already sitting at that
    // path.
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir))
        return Fail(ErrorText::Tr("cannot create the folder {}: {}",
                                  {dir.string(), ec ? ErrorText(ec.message()) : ErrorText::Tr("not a folder", {})}));
    const fs::path target = GamePaths{{}, dir}.ConfigFile();
    // An existing settings file is never replaced.
    if (fs::exists(target, ec)) return {};
    for (const fs::path& seed : seeds) {
        // Skips seeds that are missing or that name the target itself.
        if (!fs::is_regular_file(seed, ec) || fs::equivalent(seed, target, ec)) continue;
        // Copied under a temporary name and linked in, so a half-copied file is never taken
        // for the settings and a file another instance made meanwhile is not overwritten.
        const fs::path tmp = target.string() + ".copy";
        // Replaces a .copy left over by an interrupted earlier run.
        fs::copy_file(seed, tmp, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            const std::string why = ec.message();
            fs::remove(tmp, ec);
            return Fail(ErrorText::Tr("cannot copy {} to {}: {}", {seed.string(), dir.string(), why}));
        }
        // EEXIST means another instance linked its file first; that file is kept and counts as
        // success. errno is saved before remove can change it.
        const bool linked = ::link(tmp.c_str(), target.c_str()) == 0 || errno == EEXIST;
        const int linkError = errno;
        fs::remove(tmp, ec);
        if (!linked)
            return Fail(ErrorText::Tr("cannot copy {} to {}: {}", {seed.string(), target.string(), std::strerror(linkError)}));
        // Only the first usable seed is copied.
        return {};
    }
    // With no usable seed, the folder is ready but has no Config.cfg.
    return {};
}

std::vector<std::string> MissingDataFiles(const GamePaths& paths) {
    std::vector<std::string> missing;
    std::error_code ec;
    const auto need = [&](const fs::path& file) {
        if (!fs::is_regular_file(file, ec)) missing.push_back(file.string());
    };
    // An empty dataDir means the working directory. A non-folder gives one entry and stops,
    // instead of listing each file under it.
    if (!fs::is_directory(paths.dataDir.empty() ? fs::path(".") : paths.dataDir, ec)) {
        missing.push_back("everything: it is not a folder");
        return missing;
    }
    // Reported in this order: pack, then font.
    need(paths.PackFile());
    need(paths.FontFile());
    return missing;
}

std::vector<std::string> CandidateLocaleFolders() {
    std::vector<std::string> folders;
    // Each candidate yields two folders: locale inside it and locale beside it.
    for (const fs::path& dir : DataDirCandidates(ExecutableDir(), kInstalledDataDir))
        for (std::string& folder : GamePaths{dir, {}}.LocaleFolders()) folders.push_back(std::move(folder));
    return folders;
}

Result<GamePaths, ErrorText> ResolveGamePaths(const PathRequest& request) {
    GamePaths out;
    const fs::path exeDir = ExecutableDir();
    // A requested folder is not searched for, but MissingDataFiles below still checks it.
    if (!request.dataDir.empty()) {
        out.dataDir = request.dataDir;
    } else {
        const auto candidates = DataDirCandidates(exeDir, kInstalledDataDir);
        out.dataDir = FindDataDir(candidates);
        if (out.dataDir.empty()) {
            std::string places;
            // Places are space-separated, such as "/g/bin /g/share/brinewatch".
            for (const fs::path& dir : candidates) places.append(places.empty() ? "" : " ").append(dir.string());
            return Fail(ErrorText::Tr("cannot find the game's data (Data/Data.pp) in {}; name the folder with --data-dir",
                                      {places}));
        }
    }
    // Checked before the player's folder is made or anything is written, and before the window
    // opens: a wrong folder is named with all it lacks, not found out one file at a time.
    if (const std::vector<std::string> missing = MissingDataFiles(out); !missing.empty()) {
        std::string lacks;
        // Joined with ", ", for example "a, b".
        for (size_t i = 0; i < missing.size(); ++i) lacks += (i ? ", " : "") + missing[i];
        return Fail(ErrorText::Tr("the game's data folder {} lacks {}; name the right folder with --data-dir",
                                  {out.dataDir.string(), lacks}));
    }
    std::vector<fs::path> seeds;
    if (!request.configDir.empty()) {
        // A folder asked for by name is used as it is: no settings are brought in from elsewhere.
        out.configDir = request.configDir;
    } else {
        // getenv may return null; PlayerDataDir treats that like unset.
        out.configDir = PlayerDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
        if (out.configDir.empty())
            return Fail(ErrorText::Tr(
                "neither XDG_DATA_HOME nor HOME names a folder for the settings; name one with --config-dir", {}));
        // Seed order matters: the executable's folder comes before the working directory, and
        // PrepareConfigDir takes the first one that exists.
        if (!exeDir.empty()) seeds.push_back(GamePaths{{}, exeDir}.ConfigFile());
        std::error_code ec;
        if (const fs::path cwd = fs::current_path(ec); !ec) seeds.push_back(GamePaths{{}, cwd}.ConfigFile());
    }
    // The preparation error is passed through unchanged.
    if (auto prepared = PrepareConfigDir(out.configDir, seeds); !prepared) return Fail(prepared.error());
    return out;
}

}  // namespace bw
