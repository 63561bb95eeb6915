#pragma once
// Re-runs uploaded replays with the game's own code and marks their scores proven or not.
//
// The pending replays in the store are the queue; a fixed number of threads take them one at a
// time and hand each to a fresh child process (the server itself, started with --check-replay),
// which reads the replay on its standard input, plays it headless under a CPU-time limit, and
// prints one line. The request threads only store the replay and wake the pool.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScoreStore.h"

namespace bw {
struct GamePaths;
struct ReplayHeader;
}

namespace bw::server {

// How replays are re-run; main sets them from the command line. Command is normally this
// server's own binary with --check-replay.
struct VerifierOptions {
    unsigned Workers = 2;
    // The checking program and its arguments (never anything from the network).
    std::vector<std::string> Command;
    int CpuSeconds = 20;                     // per replay, enforced in the child; longer games get more
    std::chrono::seconds WallLimit{60};      // a child still running after this is killed (more with the CPU)
    std::chrono::seconds Poll{5};            // how often idle workers look for replays from other processes
    std::chrono::seconds StaleClaim{300};    // a claim older than this was left by a dead worker
    // Told of each re-run as it ends, on the worker's thread: the state of its verdict, or
    // nullopt when the checker failed; and the wall time it took.
    std::function<void(std::optional<ProofState>, double seconds)> OnChecked;
};

// What a child reported about one replay.
struct CheckResult {
    enum class Kind {
        Reproduced,     // the re-run ended as the recording says
        NotReproduced,  // it diverged or ended elsewhere (Why says how)
        Damaged,        // the file could not be read (Why names the error)
        TooSlow,        // over its CPU budget
        Unchecked,      // made by a game this server cannot re-run (Why names the version)
        Fault,          // the checker itself failed (no game data, could not start): not the replay's fault
    };
    Kind What = Kind::Fault;
    int32_t Score = 0;
    int Level = 0;
    uint32_t Frames = 0;
    uint32_t GameMs = 0;  // game time the re-run read from the replay's clock
    std::string Why;
    double CpuSeconds = 0;  // the child's, start-up included
};

// The CPU seconds a replay of frames may take: CpuSeconds, and half a millisecond per frame on
// top (a re-run costs 45 to 75 microseconds a frame, the more on a loaded machine), up to ten
// times CpuSeconds. A long honest game must not run out of the budget of a short one.
int CpuBudget(const VerifierOptions& options, uint32_t frames);
// The wall time a child with that budget gets: WallLimit, and three seconds for each added CPU
// second, as main sets WallLimit from CpuSeconds.
std::chrono::seconds WallBudget(const VerifierOptions& options, int cpuBudget);

// Runs one child on bytes and waits for it; a set stop kills it at once. A child over its
// wall time was starved by a busy machine, not condemned: a fault, so the replay is tried again.
CheckResult CheckReplay(const VerifierOptions& options, const std::string& bytes,
                        const std::atomic<bool>* stop = nullptr);

// The verdict on a posted score from its replay's check; nullopt for a fault. wallMs: the time
// from the score's session to its arrival, which the game's own clock cannot have passed.
struct Verdict {
    ProofState Proof = ProofState::NotProven;
    int Level = 0;
    std::string Why;
    bool DropReplay = false;  // a file that cannot be read is not worth its bytes
};
std::optional<Verdict> Judge(const CheckResult& result, int32_t postedScore,
                             int64_t wallMs = std::numeric_limits<int64_t>::max());

// How far a game's clock may run past the wall time of its session: the arrival is kept in whole
// seconds, and a slow reply puts the session's start after the moment the game saw it.
inline constexpr int64_t kWallMarginMs = 3000;
// The wall time a job's game had: from its session's start to its score's arrival, with the margin.
int64_t WallMs(const ReplayJob& job);

// Why a replay's header does not belong to its score (nullopt when it does): it must carry its
// session's seed and the generator start and counter base that seed gives, its player's name,
// and a start between the session's start and the score's arrival. Checked before a re-run, so
// a replay of another game costs no CPU.
std::optional<std::string> HeaderMismatch(const ReplayJob& job, const ReplayHeader& header);

// The child's side: reads one replay (at most the upload cap) from in, limits its own CPU time,
// plays it with the data of paths and writes one line to out. Returns the exit code. A replay
// of another game version or sprite pack is not played: its game could differ from ours.
int RunReplayCheck(const GamePaths& paths, int cpuSeconds, int in, std::ostream& out);

// The pool of workers that re-run stored replays, from construction to destruction (which
// kills running children and joins the threads). The store must outlive it.
class ReplayVerifier {
public:
    ReplayVerifier(ScoreStore& store, VerifierOptions options);
    ~ReplayVerifier();
    ReplayVerifier(const ReplayVerifier&) = delete;
    ReplayVerifier& operator=(const ReplayVerifier&) = delete;

    // Ends the workers: running children are killed and their replays given back to the
    // queue at once. The destructor does the same.
    void Stop();
    // A replay has been stored: one idle worker looks now.
    void Wake();
    // Replays judged since the start (proven or not).
    uint64_t Judged() const { return judged_.load(); }

private:
    void Work();

    ScoreStore& store_;
    VerifierOptions options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t wakeups_ = 0;
    bool stopping_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> judged_{0};
    std::vector<std::thread> threads_;
};

}  // namespace bw::server
