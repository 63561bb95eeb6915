#pragma once
// The shell's side of recording: starts a recorder for every new game, and keeps the finished
// replays in a folder: the games behind the local table's rows, plus the last 50 others. The
// newest replay stays in memory for the score upload; the Replays screen lists the folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/GameInput.h"
#include "resources/ReplayFile.h"
#include "shell/ScoreSessions.h"

namespace bw {

struct AppContext;

// One replay of the folder as the Replays screen lists it.
struct ReplayListing {
    std::string fileName;
    int64_t startTime = 0;
    int32_t score = 0;
    uint8_t level = 0;
    bool table = false;  // recorded as a game whose score entered the table
    ErrorText error;     // why the file cannot be played; empty when it can
};

// Part of the form, one per world. The recorders it makes hold a sink into it; the form drops
// the game before it goes, so no recorder outlives it.
class ReplayKeeper {
public:
    // Games other than the table's kept, newest first.
    static constexpr size_t kKeepOthers = 50;

    // folder: where replays go; created when the first one is saved.
    explicit ReplayKeeper(std::string folder) : folder_(std::move(folder)) {}

    // A recorder around the platform's input for a game about to be created in ctx. With a
    // session the game's chance comes from the server's seed (the generator is set here) and
    // its start is on the server's clock.
    std::unique_ptr<IGameInput> Record(AppContext& ctx, const std::optional<GameSession>& session = std::nullopt);

    // Saves a finished replay and drops old ones.
    // tableScores: the scores of the table's rows; a table game whose score has left the table
    // counts as an other one. Without them every table game stays. Each replay dropped is named
    // on standard error.
    Result<void, ErrorText> Keep(const ReplayHeader& header, const std::vector<uint8_t>& file, bool entersTable,
                     const std::vector<int32_t>* tableScores = nullptr);
    // The replays in the folder, newest first; a file that cannot be read is listed with its error.
    std::vector<ReplayListing> List() const;
    // Deletes one replay of the folder by its listed name, or says why not.
    Result<void, ErrorText> Remove(const std::string& fileName) const;
    std::string PathOf(const std::string& fileName) const { return folder_ + "/" + fileName; }

    const std::string& Folder() const { return folder_; }
    // The last finished game's replay and header (empty before the first).
    const std::vector<uint8_t>& LastReplay() const { return last_; }
    const ReplayHeader& LastHeader() const { return lastHeader_; }

    // Wall-clock seconds for the start time; injected so tests are repeatable.
    std::function<int64_t()> WallClock;
    // Called after each game has been recorded and kept, with what came of keeping it.
    std::function<void(const Result<void, ErrorText>& kept)> OnKept;
    // Saving can be switched off (tests that do not want files).
    bool SaveToFolder = true;

private:
    std::string folder_;
    std::vector<uint8_t> last_;
    ReplayHeader lastHeader_;
    uint64_t packHash_ = 0;
    bool packHashed_ = false;
};

// "20261215-113005-S1234.bwr", with "-table" before the extension for a table game.
std::string ReplayFileName(int64_t startTime, int32_t score, bool entersTable);

}  // namespace bw
