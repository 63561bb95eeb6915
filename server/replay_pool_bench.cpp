// replay-pool-bench: how many replays a verifier pool judges per second. Queues COUNT copies of
// one replay in an in-memory table, each under a score of its own, and times the pool (claims,
// child processes, re-runs, verdicts) until every one is judged.
//   replay-pool-bench REPLAY GAME_DATA_DIR [COUNT] [WORKERS]
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ReplayVerifier.h"
#include "ScoreStore.h"
#include "resources/ReplayFile.h"

int main(int argc, char** argv) try {
    using namespace bw::server;
    if (argc < 3) {
        std::fprintf(stderr, "usage: replay-pool-bench REPLAY GAME_DATA_DIR [COUNT] [WORKERS]\n");
        return 2;
    }
    const int count = argc > 3 ? std::stoi(argv[3]) : 20;
    const unsigned workers = argc > 4 ? static_cast<unsigned>(std::stoi(argv[4])) : 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bw::Replay replay;
    const bw::ReplayReadResult read =
        bw::DecodeReplay({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, argv[1], replay);
    if (!read.ok()) {
        std::fprintf(stderr, "%s\n", read.error().message().c_str());
        return 1;
    }
    SqliteScoreStore store(":memory:");
    for (int i = 0; i < count; ++i) {
        ScoreRow row;
        row.Name = std::string("R").append(std::to_string(i));  // not "R" + ...: a false -Wrestrict in GCC 12
        row.Score = replay.header.finalScore;
        row.UploadKey = row.Name;
        row.UploadUntil = 2;
        // Each row as the replay's own session would have made it; a made-up hash per row, since
        // one file may belong to one score only.
        const bw::ReplayHeader& h = replay.header;
        row.PlayerName = h.playerName;
        row.Seed = h.serverSeed;
        row.SessionStartMs = h.startTime * 1000;
        row.Time = h.startTime + h.frameCount;  // well past the game's end: a frame is far less than a second
        if (!store.Add(row).ok() || !store.AttachReplay(row.Name, 1, bytes, row.Name).ok()) return 1;
    }
    VerifierOptions options;
    options.Workers = workers;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    options.Command = {(self.parent_path() / "brinewatch-score-server").string(), "--check-replay",
                       std::string("--game-data=") + argv[2]};
    const auto start = std::chrono::steady_clock::now();
    {
        ReplayVerifier pool(store, options);
        while (pool.Judged() < static_cast<uint64_t>(count)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int proven = 0;
    for (const ScoreRow& row : store.Best(count).value()) proven += row.Proof == ProofState::Proven;
    std::printf("{\"replays\":%d,\"frames\":%u,\"bytes\":%zu,\"workers\":%u,\"seconds\":%.2f,\"perSecond\":%.2f,"
                "\"proven\":%d}\n",
                count, replay.header.frameCount, bytes.size(), workers, seconds, count / seconds, proven);
    return proven == count ? 0 : 1;
} catch (const std::exception& e) {
    std::fprintf(stderr, "replay-pool-bench: %s\n", e.what());
    return 1;
}
