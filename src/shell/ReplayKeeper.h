#pragma once
// The shell's side of recording: starts a recorder for every new game, and keeps the finished
// replays in a folder: every game whose score entered the local table, plus the last 20 games.
// The newest replay stays in memory for the score upload.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/GameInput.h"
#include "resources/ReplayFile.h"

namespace bw {

struct AppContext;

// Part of the form, one per world. The recorders it makes hold a sink into it; the form drops
// the game before it goes, so no recorder outlives it.
class ReplayKeeper {
public:
    static constexpr size_t kKeepLast = 20;

    // folder: where replays go; created when the first one is saved.
    explicit ReplayKeeper(std::string folder) : folder_(std::move(folder)) {}

    // A recorder around the platform's input for a game about to be created in ctx.
    std::unique_ptr<IGameInput> Record(AppContext& ctx);

    // Saves a finished replay and drops old ones; returns an error message, empty on success.
    std::string Keep(const ReplayHeader& header, const std::vector<uint8_t>& file, bool entersTable);

    const std::string& Folder() const { return folder_; }
    // The last finished game's replay and header (empty before the first).
    const std::vector<uint8_t>& LastReplay() const { return last_; }
    const ReplayHeader& LastHeader() const { return lastHeader_; }

    // Wall-clock seconds for the start time; injected so tests are repeatable.
    std::function<int64_t()> WallClock;
    // Called after each game has been recorded and kept, with an error message or "".
    std::function<void(const std::string& error)> OnKept;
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
