/*
 * Records each new game through a GameRecorder whose sink saves the finished replay into the
 * keeper's folder, keeps it in memory as the last replay, and reports the outcome through OnKept.
 * Saving names the file by UTC start time and score, then prunes the folder. Files marked as table
 * games stay while their score is still among the table's scores, and of the rest only the newest
 * kKeepOthers survive. List reads every replay back for the Replays screen, falling back to the
 * score in the name when a file cannot be read, and Remove deletes one listed name.
 */
#include "shell/ReplayKeeper.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "BuildConfig.h"
#include "game/GameRecorder.h"
#include "resources/SurfaceStore.h"
#include "shell/AppContext.h"


namespace bw {

// The name uses UTC through gmtime_r, so it does not depend on the local zone, and its fixed-width
// stamp makes name order follow time order, which the sorts in Keep and List rely on. E.g. start
// 0, score 1234, entering the table gives 19700101-000000-S1234-table.bwr.
std::string ReplayFileName(int64_t startTime, int32_t score, bool entersTable) {
    const auto t = static_cast<time_t>(startTime);
    tm parts{};
    gmtime_r(&t, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    return std::string(stamp) + "-S" + std::to_string(score) + (entersTable ? "-table" : "") + ".bwr";
}

std::unique_ptr<IGameInput> ReplayKeeper::Record(AppContext& ctx, const std::optional<GameSession>& session) {
    // The pack file is hashed only on this keeper's first recording; every later header reuses
    // that hash.
    if (!packHashed_) {
        packHash_ = HashFile(ctx.Paths.PackFile().string());
        packHashed_ = true;
    }
    ReplayHeader header;
    header.gameVersion = kVersion;
    header.packHash = packHash_;
    // The start time comes from the injected WallClock when one is set, else from time(); a
    // session overrides it below with the server's start.
    header.startTime = WallClock ? WallClock() : static_cast<int64_t>(std::time(nullptr));
    header.playerName = ctx.GameOptions.Name;
    if (session) {
        header.serverSeed = session->Seed;
        header.startTime = session->StartTime;
        // The generator is reseeded before the recorder is built with ctx.Rng.Seed() below, so the
        // recording carries the server-derived seed.
        ctx.Rng.SetSeed(ServerSeededRng(session->Seed));
    }
    // The sink captures this and ctx by reference and runs when the recorder hands back the
    // finished game with its final header.
    auto sink = [this, &ctx](const ReplayHeader& h, std::vector<uint8_t> file) {
        // The game is handing back: its score enters the table when the shell asks for a name.
        const bool entersTable = EntersHighScores(ctx.HighScores, h.finalScore);
        std::vector<int32_t> tableScores;
        // A copy of the table's current scores lets Keep decide which older table replays still
        // back a row.
        for (const HighScoreRow& row : ctx.HighScores) tableScores.push_back(row.Score);
        const Result<void, ErrorText> kept =
            SaveToFolder ? Keep(h, file, entersTable, &tableScores) : Result<void, ErrorText>();
        lastHeader_ = h;
        last_ = std::move(file);
        if (OnKept) OnKept(kept);
    };
    return std::make_unique<GameRecorder>(std::make_unique<LiveGameInput>(ctx.platform), std::move(header),
                                          ctx.Rng.Seed(), std::move(sink));
}

namespace {

// A name must have something before the extension, so a bare ".bwr" is not taken.
bool IsReplayName(const std::string& name) { return name.size() > 4 && name.ends_with(".bwr"); }

// The score in "20261215-113005-S1234[-table].bwr"; nothing for a name of another shape.
std::optional<int32_t> ScoreInName(const std::string& name) {
    // The first "-S" is used; from_chars then reads an optional minus sign and digits, stopping at
    // the next non-digit such as "-table" or ".bwr".
    const size_t at = name.find("-S");
    if (at == std::string::npos) return std::nullopt;
    int32_t score = 0;
    const char* first = name.data() + at + 2;
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, score);
    if (ec != std::errc() || end == first) return std::nullopt;
    return score;
}

}  // namespace

Result<void, ErrorText> ReplayKeeper::Keep(const ReplayHeader& header, const std::vector<uint8_t>& file, bool entersTable,
                               const std::vector<int32_t>* tableScores) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // create_directories reports no error when the folder already exists.
    fs::create_directories(folder_, ec);
    if (ec) return Fail(ErrorText::Tr("cannot create the replay folder {}: {}", {folder_, ec.message()}));
    const std::string saved = ReplayFileName(header.startTime, header.finalScore, entersTable);
    if (const auto written = WriteReplayFile(folder_ + "/" + saved, file); !written)
        return Fail(ErrorText::Tr("the replay was not saved: {}", {written.error()}));

    // Newest first by name (the name starts with the time). The table's games stay while their
    // score is in the table (the one just saved waits for its name); of the others the newest
    // kKeepOthers.
    std::vector<std::string> names;
    // If the folder cannot be opened, ec is set and the loop sees nothing, so nothing is pruned
    // and the save still succeeds.
    for (const fs::directory_entry& e : fs::directory_iterator(folder_, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file(ec) && IsReplayName(name)) names.push_back(name);
    }
    // Sorting through reverse iterators orders names descending, which is newest first.
    std::sort(names.rbegin(), names.rend());
    const auto behindTheTable = [&](const std::string& name) {
        if (!name.ends_with("-table.bwr")) return false;
        // Without tableScores every table file stays, and the file just saved stays even though
        // its score may not be in the table yet.
        if (!tableScores || name == saved) return true;
        const std::optional<int32_t> score = ScoreInName(name);
        return score && std::find(tableScores->begin(), tableScores->end(), *score) != tableScores->end();
    };
    size_t others = 0;
    for (const std::string& name : names) {
        // The short-circuit makes others count only files not behind the table. E.g. with 53 such
        // files, the newest 50 stay and the 51st to 53rd are removed.
        if (behindTheTable(name) || ++others <= kKeepOthers) continue;
        // A removal that fails is passed over without a message; the same ec is reused for every
        // file.
        if (fs::remove(folder_ + "/" + name, ec))
            std::fprintf(stderr, "Brinewatch: removed the old replay %s (the table's games and the last %zu others are kept)\n",
                         name.c_str(), kKeepOthers);
    }
    return {};
}

std::vector<ReplayListing> ReplayKeeper::List() const {
    namespace fs = std::filesystem;
    std::vector<ReplayListing> list;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder_, ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file(ec) || !IsReplayName(name)) continue;
        ReplayListing item;
        item.fileName = name;
        item.table = name.ends_with("-table.bwr");
        Replay replay;
        // Each file is read in full to get its header. A failed read still lists the file, with
        // the error text and the score parsed from its name, or 0.
        const ReplayReadResult read = ReadReplayFile(PathOf(name), replay);
        if (read.ok()) {
            item.startTime = replay.header.startTime;
            item.score = replay.header.finalScore;
            item.level = replay.header.level;
        } else {
            item.error = read.error().text;
            item.score = ScoreInName(name).value_or(0);
        }
        list.push_back(std::move(item));
    }
    // Descending name order is newest first, by the timestamp that starts each name.
    std::sort(list.begin(), list.end(),
              [](const ReplayListing& a, const ReplayListing& b) { return a.fileName > b.fileName; });
    return list;
}

Result<void, ErrorText> ReplayKeeper::Remove(const std::string& fileName) const {
    // Only a name the folder listed: never a path that leads elsewhere.
    if (!IsReplayName(fileName) || fileName.find('/') != std::string::npos || fileName.starts_with("."))
        return Fail(ErrorText::Tr("not a replay: {}", {fileName}));
    std::error_code ec;
    // remove returns false both when the file is already missing (ec clear) and on a failure (ec
    // set); the message tells the two apart.
    if (!std::filesystem::remove(PathOf(fileName), ec))
        return Fail(ErrorText::Tr("the replay {} was not deleted: {}",
                                  {PathOf(fileName), ec ? ErrorText(ec.message()) : ErrorText::Tr("it is gone", {})}));
    return {};
}

}  // namespace bw
