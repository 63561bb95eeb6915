#include "shell/ReplayKeeper.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "BuildConfig.h"
#include "game/GameRecorder.h"
#include "resources/SurfaceStore.h"
#include "shell/AppContext.h"


namespace bw {

std::string ReplayFileName(int64_t startTime, int32_t score, bool entersTable) {
    const auto t = static_cast<time_t>(startTime);
    tm parts{};
    gmtime_r(&t, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    return std::string(stamp) + "-S" + std::to_string(score) + (entersTable ? "-table" : "") + ".bwr";
}

std::unique_ptr<IGameInput> ReplayKeeper::Record(AppContext& ctx) {
    if (!packHashed_) {
        packHash_ = HashFile(ctx.Paths.PackFile().string());
        packHashed_ = true;
    }
    ReplayHeader header;
    header.gameVersion = kVersion;
    header.packHash = packHash_;
    header.startTime = WallClock ? WallClock() : static_cast<int64_t>(std::time(nullptr));
    header.playerName = ctx.GameOptions.Name;
    auto sink = [this, &ctx](const ReplayHeader& h, std::vector<uint8_t> file) {
        // The game is handing back: its score enters the table when the shell asks for a name.
        const bool entersTable = EntersHighScores(ctx.HighScores, h.finalScore);
        const std::string error = SaveToFolder ? Keep(h, file, entersTable) : std::string();
        lastHeader_ = h;
        last_ = std::move(file);
        if (OnKept) OnKept(error);
    };
    return std::make_unique<GameRecorder>(std::make_unique<LiveGameInput>(ctx.platform), std::move(header),
                                          ctx.Rng.Seed(), std::move(sink));
}

std::string ReplayKeeper::Keep(const ReplayHeader& header, const std::vector<uint8_t>& file, bool entersTable) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return "cannot create the replay folder " + folder_ + ": " + ec.message();
    const std::string path = folder_ + "/" + ReplayFileName(header.startTime, header.finalScore, entersTable);
    std::string error;
    if (!WriteReplayFile(path, file, error)) return "the replay was not saved: " + error;

    // Newest first by name (the name starts with the time); past the last kKeepLast games only
    // table games stay.
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder_, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file(ec) && name.size() > 4 && name.ends_with(".bwr")) names.push_back(name);
    }
    std::sort(names.rbegin(), names.rend());
    for (size_t i = kKeepLast; i < names.size(); ++i) {
        if (names[i].ends_with("-table.bwr")) continue;
        fs::remove(folder_ + "/" + names[i], ec);
    }
    return {};
}

}  // namespace bw
