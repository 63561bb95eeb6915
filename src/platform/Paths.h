#pragma once
// Where the game's files live. Read-only data (sprite pack, music, font) sits beside the
// executable in a build tree or unpacked archive, or in the installed share folder; the player's
// own files (Config.cfg, play.url, and whatever else is kept per player) sit in one folder under
// $XDG_DATA_HOME. Nothing is read from or written to the working directory unless asked.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/Result.h"

namespace bw {

// The two folders the game reads and writes, resolved once at start-up, and the names of the
// files the game keeps in them.
struct GamePaths {
    // Empty folders mean the working directory (tests build small worlds there).
    std::filesystem::path dataDir;
    std::filesystem::path configDir;

    std::filesystem::path PackFile() const { return dataDir / "Data" / "Data.pp"; }
    std::filesystem::path MusicFolder() const { return dataDir / "sound"; }
    // Where the compiled catalogues may be: beside the data in the build's game folder, and in
    // share/locale next to share/brinewatch once installed.
    std::vector<std::string> LocaleFolders() const {
        const std::filesystem::path data = dataDir.empty() ? std::filesystem::path(".") : dataDir;
        return {(data / "locale").string(), (data.parent_path() / "locale").string()};
    }
    // The copy in the data folder; where a distribution's package leaves it out for the system's
    // own (BRINEWATCH_SYSTEM_FONT), that file.
    std::filesystem::path FontFile() const;
    std::filesystem::path ConfigFile() const { return configDir / "Config.cfg"; }
    std::filesystem::path PlayUrl() const { return configDir / "play.url"; }
};

// What the command line asked for; empty strings leave the choice to the search below.
struct PathRequest {
    std::string dataDir;
    std::string configDir;
};

// The folder of the running executable; empty when the system does not say.
std::filesystem::path ExecutableDir();

// The places data is looked for, in order: beside the executable, the install layout relative
// to it (bin/../share/brinewatch, so a staged or moved install works), and the folder the build
// was configured to install into.
std::vector<std::filesystem::path> DataDirCandidates(const std::filesystem::path& exeDir,
                                                     const std::filesystem::path& installedDataDir);
// The first candidate holding the sprite pack; empty when none does.
std::filesystem::path FindDataDir(const std::vector<std::filesystem::path>& candidates);

// $XDG_DATA_HOME/brinewatch, or ~/.local/share/brinewatch when it is unset, empty or relative
// (the XDG rule); empty when neither variable gives an absolute folder.
std::filesystem::path PlayerDataDir(const char* xdgDataHome, const char* home);

// Creates dir when missing. When it has no Config.cfg, the first seed file that exists is
// copied in (never moved: an older copy elsewhere stays where the player left it). A failure
// names the folder or file.
Result<void, ErrorText> PrepareConfigDir(const std::filesystem::path& dir,
                                         const std::vector<std::filesystem::path>& seeds);

// The files the game cannot start without (the sprite pack, the font) that the data folder
// lacks, by path; empty when all are there.
std::vector<std::string> MissingDataFiles(const GamePaths& paths);

// Fills both folders from the request, the executable's place and the environment, and
// prepares the player's folder. A message for the player when a folder is missing.
Result<GamePaths, ErrorText> ResolveGamePaths(const PathRequest& request);

// Where catalogues may be before the data folder is known (to say why it is not): beside each
// place the data is looked for.
std::vector<std::string> CandidateLocaleFolders();

}  // namespace bw
