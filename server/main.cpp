// brinewatch-score-server: the world high-score table.
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "HttpServer.h"
#include "Operations.h"
#include "ReplayVerifier.h"
#include "ScoreService.h"
#include "WebFiles.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "resources/ReplayFile.h"
#include "resources/ScoreProtocol.h"

namespace {

// The browser build from --web-dir, else from where an install puts it beside the server. Without
// one the server still runs: /play then says why it has no game.
bw::server::WebFiles LoadGame(const std::string& webDir) {
    // The folders to try, in order; a --web-dir given on the command line is the only candidate.
    std::vector<std::filesystem::path> dirs;
    if (!webDir.empty()) {
        dirs.emplace_back(webDir);
    } else {
        // Without --web-dir, the install layout beside the executable is tried before the
        // configured installed data directory.
        dirs = {bw::ExecutableDir() / ".." / "share" / "brinewatch" / "web",
                std::filesystem::path(bw::kInstalledDataDir) / "web"};
    }
    for (const auto& dir : dirs) {
        std::error_code ec;
        // Only the default folders are skipped when they lack the page, and the error_code keeps
        // is_regular_file from throwing. A folder named by --web-dir is always loaded, so a broken
        // one reports its reason instead of being passed over.
        if (webDir.empty() && !std::filesystem::is_regular_file(dir / bw::server::WebFiles::kPage, ec)) continue;
        bw::server::WebFiles game = bw::server::WebFiles::Load(dir);
        // A build that is found but fails to load does not stop the server: the reason is logged
        // and the empty WebFiles is still returned.
        if (!game.Present()) {
            std::fprintf(stderr, "brinewatch-score-server: no game at /play: %s\n", game.Missing().c_str());
        }
        return game;
    }
    // Reached only without --web-dir, when neither default folder holds the page.
    return bw::server::WebFiles("this server was started without the browser build (give --web-dir DIR)");
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", db = "scores.sqlite";
    long port = 8642;
    bw::server::ServiceOptions options;
    bw::server::HttpLimits limits;
    options.Key = bw::scores::ScoreKey();
    std::string key, gameData, webDir;
    bw::server::VerifierOptions verifier;
    bool checkReplay = false, verifyOnly = false;
    std::string accessLog = "-";
    long drainSeconds = 10;
    int dbPool = 4;
    int64_t replayStoreMax = bw::server::kDefaultReplayBytesMax;
    // Scratch value for every numeric option. Each option's own setter then copies it into a field
    // of the right type (int, unsigned, size_t, milliseconds).
    long n = 0;
    // Numbers go through n so the limits' own types stay as they are.
    const auto number = [&n](const char* name, const char* value, const char* help, long min, long max,
                             std::function<void(long)> set) {
        // The stock number option is bound to n, so it parses and range-checks into n.
        bw::CliOption o = bw::NumberOption(name, value, help, min, max, n);
        // The stock apply runs first, and set sees n only when it succeeded, so a rejected value
        // leaves the target field at its default. n is captured by reference so that set reads the
        // value just parsed.
        o.apply = [inner = o.apply, set = std::move(set), &n](const char* text) -> bw::Result<void> {
            if (bw::Result<void> taken = inner(text); !taken) return taken;
            set(n);
            return {};
        };
        return o;
    };
    const std::vector<bw::CliOption> cli = {
        bw::TextOption("host", "ADDR", "address to listen on (default 127.0.0.1)", host),
        number("port", "N", "port (default 8642)", 0, 65535, [&](long v) { port = v; }),
        bw::TextOption("db", "FILE|URL", "SQLite file (default scores.sqlite) or postgresql://... URL", db),
        number("rate", "N", "score submissions per client address per minute (default 6)", 1, 1'000'000,
               [&](long v) { options.SubmissionsPerMinute = int(v); }),
        number("version-rate", "N", "version requests per client address per minute (default 30)", 1, 1'000'000,
               [&](long v) { options.VersionsPerMinute = int(v); }),
        number("read-rate", "N", "table pages, JSON and replay downloads per client address per minute (default 600)",
               1, 1'000'000'000, [&](long v) { options.ReadsPerMinute = int(v); }),
        bw::TextOption("key", "C", "the one-character key the game puts in its messages", key),
        number("db-pool", "N", "PostgreSQL connections of this process (default 4)", 1, 1000,
               [&](long v) { dbPool = int(v); }),
        number("threads", "N", "HTTP threads (default 4)", 1, 256, [&](long v) { limits.Threads = unsigned(v); }),
        number("max-connections", "N", "open connections at once (default 1000)", 1, 1'000'000,
               [&](long v) { limits.MaxConnections = unsigned(v); }),
        number("per-address", "N", "open connections per client address, 0 for no limit (default 32)", 0,
               1'000'000, [&](long v) { limits.MaxConnectionsPerAddress = unsigned(v); }),
        number("request-timeout", "MS", "time for a whole request (default 10000)", 10, 3'600'000,
               [&](long v) { limits.RequestTimeout = std::chrono::milliseconds(v); }),
        number("min-send-rate", "BYTES",
               "a long download may take longer than the request time while it keeps this many bytes a second "
               "(default 16384; 0: never)",
               0, 1'000'000'000, [&](long v) { limits.MinSendBytesPerSecond = size_t(v); }),
        bw::TextOption("trusted-proxy", "ADDR", "believe X-Real-IP from a peer at this address only",
                       limits.TrustedProxy),
        bw::TextOption("game-data", "DIR",
                       "the game's data (Data/Data.pp, fonts/) for re-running replays (default: found as the game "
                       "finds it)",
                       gameData),
        bw::TextOption("web-dir", "DIR",
                       "the game's browser build (make web's brinewatch.html, .js, .wasm, .data) served at /play "
                       "(default: the installed one, if any)",
                       webDir),
        number("replay-queue", "N", "replays waiting for their check at most, 0 for no limit (default 500)", 0,
               1'000'000'000, [&](long v) { options.QueuedReplays = int(v); }),
        number("replay-queue-per-address", "N",
               "replays waiting for their check per client address at most, 0 for no limit (default 3)", 0,
               1'000'000, [&](long v) { options.QueuedReplaysPerAddress = int(v); }),
        number("replay-store-max", "MIB",
               "stored replays' size at most, in MiB; past it the lowest-ranked replays that are not proven, "
               "waiting or on a first page lose their bytes, and uploads wait when none can (default 1024; 0: no limit)",
               0, 1'000'000'000, [&](long v) { replayStoreMax = int64_t{v} << 20; }),
        number("replay-workers", "N", "replays re-run at once; 0 leaves them to other processes (default 2)", 0, 64,
               [&](long v) { verifier.Workers = unsigned(v); }),
        number("replay-cpu", "S", "CPU seconds one replay may take (default 20)", 1, 3600,
               [&](long v) { verifier.CpuSeconds = int(v); }),
        bw::FlagOption("verify-only", "serve no HTTP, only re-run the replays waiting in the database",
                       [&verifyOnly] { verifyOnly = true; }),
        bw::TextOption("access-log", "FILE", "a line per request: - standard output (default), off none",
                       accessLog),
        number("drain", "S", "on SIGTERM, time for the requests in flight (default 10)", 0, 3600,
               [&](long v) { drainSeconds = v; }),
        bw::FlagOption("check-replay", "re-run one replay from standard input and print the result (the workers use this)",
                       [&checkReplay] { checkReplay = true; }),
    };
    const bw::CliProgram program{"brinewatch-score-server", "", "The world high-score table of Brinewatch.",
                                 bw::kVersion};
    // A value from ParseCommandLine means the process ends here with that code. Otherwise parsing
    // finished and the options are filled in.
    if (auto code = bw::ParseCommandLine(argc, argv, program, cli, nullptr, std::cout, std::cerr)) return *code;
    // An empty --key keeps ScoreKey()'s default; anything but one character is a usage error, exit
    // code 2.
    if (!key.empty()) {
        if (key.size() != 1) {
            std::fprintf(stderr, "brinewatch-score-server: --key: one character, not '%s'\n", key.c_str());
            return 2;
        }
        options.Key = key[0];
    }
    bw::GamePaths paths;
    // An explicit --game-data wins; otherwise FindDataDir picks among the candidates near the
    // executable and the installed data directory, and may yield an empty path.
    paths.dataDir = gameData.empty() ? bw::FindDataDir(bw::DataDirCandidates(bw::ExecutableDir(), bw::kInstalledDataDir))
                                     : std::filesystem::path(gameData);
    // Child mode used by the verifier's workers: it runs before any store, signal setup or server.
    // An exception becomes a "fault" line on standard output with exit status 0, so the verdict is
    // always in the printed output.
    if (checkReplay) {
        try {
            return bw::server::RunReplayCheck(paths, verifier.CpuSeconds, 0, std::cout);
        } catch (const std::exception& e) {
            std::printf("fault %s\n", e.what());
            return 0;
        }
    }
    // Re-running replays needs the data folder and both its pack file and its font file.
    const bool haveData = !paths.dataDir.empty() && std::filesystem::is_regular_file(paths.PackFile()) &&
                          std::filesystem::is_regular_file(paths.FontFile());
    // Verify-only has nothing to do without workers or data, so it refuses to start rather than
    // idle.
    if (verifyOnly && (verifier.Workers == 0 || !haveData)) {
        std::fprintf(stderr, "brinewatch-score-server: --verify-only needs --replay-workers above 0 and the game's data "
                             "(--game-data DIR)\n");
        return 2;
    }
    // In serving mode missing data only turns re-runs off. The message adds " in DIR" when a
    // folder was given.
    if (verifier.Workers > 0 && !haveData) {
        std::fprintf(stderr,
                     "brinewatch-score-server: no game data%s%s: replays are stored but not re-run "
                     "(give --game-data DIR)\n",
                     gameData.empty() ? "" : " in ", gameData.c_str());
        verifier.Workers = 0;
    }
    if (verifier.Workers > 0) {
        std::error_code ec;
        // Workers re-run replays in child processes of this same program, found through the Linux
        // /proc link to the running executable.
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) {
            std::fprintf(stderr, "brinewatch-score-server: cannot find its own program: %s\n", ec.message().c_str());
            return 1;
        }
        // The child gets the data folder as an absolute path and the --check-replay flag handled
        // above.
        verifier.Command = {self.string(), "--check-replay",
                            "--game-data=" + std::filesystem::absolute(paths.dataDir).string()};
        // Wall time allows three times the CPU budget plus 10 s: the default 20 CPU seconds give
        // 70 s.
        verifier.WallLimit = std::chrono::seconds(3 * verifier.CpuSeconds + 10);
        // A claim outlives the longest re-run, that of a game long enough for the whole budget.
        const auto longest = bw::server::WallBudget(verifier, bw::server::CpuBudget(verifier, bw::kMaxReplayFrames));
        // The stale-claim time is raised, never lowered, to twice the longest possible re-run, so
        // a claim is not taken as abandoned while its worker still runs.
        verifier.StaleClaim = std::max(verifier.StaleClaim, 2 * longest);
    }
    try {
        // Signals wait for the main thread below; every thread started from here inherits the mask.
        sigset_t stopSignals;
        // SIGINT and SIGTERM are blocked before any thread exists. Every later thread inherits the
        // mask, so only the sigwait calls below receive them.
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        // A write to a peer that closed its socket then fails with an error instead of killing the
        // process.
        std::signal(SIGPIPE, SIG_IGN);
        // Past a file size limit a write fails and the store reports it, instead of the signal
        // ending the server.
        std::signal(SIGXFSZ, SIG_IGN);

        // Metrics know the service's routes plus /metrics and /play; game files are folded into
        // /play when counted.
        std::vector<std::string> routes = bw::server::ScoreService::Paths();
        routes.emplace_back("/metrics");
        routes.emplace_back(bw::server::WebFiles::kPagePath);
        bw::server::Metrics metrics(std::move(routes));
        // Each verdict from a worker is counted with its time; metrics is declared before pool, so
        // it outlives every callback.
        verifier.OnChecked = [&metrics](std::optional<bw::server::ProofState> proof, double seconds) {
            metrics.Checked(bw::server::OutcomeOf(proof), seconds);
        };
        std::unique_ptr<bw::server::AccessLog> log;
        // Verify-only serves no HTTP, so it opens no access log.
        if (accessLog != "off" && !verifyOnly) log = std::make_unique<bw::server::AccessLog>(accessLog);

        // One set of stores is shared: the service and the verifier both work on Scores.
        bw::server::Stores stores = bw::server::OpenStores(db, {}, dbPool, replayStoreMax);
        bw::server::ScoreService service(*stores.Scores, *stores.Sessions, options);
        // LoadGame never throws for a missing build; /play then answers with the reason.
        const bw::server::WebFiles game = LoadGame(webDir);
        service.ServeGame(game);
        std::unique_ptr<bw::server::ReplayVerifier> pool;
        if (verifier.Workers > 0) {
            pool = std::make_unique<bw::server::ReplayVerifier>(*stores.Scores, verifier);
            // Each stored replay wakes the workers. The pool exists only when workers are on, so
            // the hook is set only then.
            service.OnReplayStored([&pool] { pool->Wake(); });
        }
        int signal = 0;
        // Only the verifier runs; it stops at SIGINT or SIGTERM without an HTTP drain.
        if (verifyOnly) {
            std::printf("brinewatch-score-server: re-running the replays waiting in %s with %u workers\n",
                        bw::server::RedactedDb(db).c_str(), verifier.Workers);
            std::fflush(stdout);
            sigwait(&stopSignals, &signal);
            pool->Stop();
            return 0;
        }
        bw::server::HttpServer server(
            [&](const bw::server::Request& r) {
                // /metrics is answered here because it also reads the score store; every other
                // path goes to the service.
                if (r.Path == "/metrics") return bw::server::MetricsReply(r, metrics, *stores.Scores);
                return service.Handle(r);
            },
            limits);
        // The service decides from the request head whether a request is admitted.
        server.AdmitWith([&service](const bw::server::Request& head) { return service.Admit(head); });
        server.ObserveWith([&metrics, &log](const bw::server::Exchange& e) {
            // The game's files, each build under new names, count as the page they belong to.
            bw::server::Exchange counted = e;
            // For example /play/brinewatch.0123456789abcdef.wasm counts as /play, so the metric
            // routes stay the fixed list above whatever the build's names.
            if (bw::server::WebFiles::Owns(e.Path)) counted.Path = bw::server::WebFiles::kPagePath;
            metrics.Count(counted);
            if (log) log->Write(e);
        });
        // Port 0 passes the option's range, so the line below prints server.Port(), the port
        // actually bound.
        server.Start(host, static_cast<int>(port));
        std::printf("brinewatch-score-server: http://%s:%d%s\n", host.c_str(), server.Port(),
                    std::string(bw::scores::kTablePath).c_str());
        std::fflush(stdout);
        sigwait(&stopSignals, &signal);
        // Stop taking new work, answer what is in flight, and give running re-runs back to the
        // queue for the next process.
        std::fprintf(stderr, "brinewatch-score-server: %s: finishing the requests in flight\n", strsignal(signal));
        // Drain reports false when requests are still running after drainSeconds; Stop then cuts
        // them.
        if (!server.Drain(std::chrono::seconds(drainSeconds)))
            std::fprintf(stderr, "brinewatch-score-server: requests still running after %ld s are cut\n", drainSeconds);
        server.Stop();
        // The pool stops after the server, so no handler can call Wake on a stopped pool.
        if (pool) pool->Stop();
    } catch (const std::exception& e) {
        // Failures opening the stores or starting the server end here with status 1.
        std::fprintf(stderr, "brinewatch-score-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
