// brinewatch-score-server: the world high-score table.
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "HttpServer.h"
#include "ScoreService.h"
#include "resources/ScoreProtocol.h"

namespace {
void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: brinewatch-score-server [options]\n"
                 "  --host ADDR            address to listen on (default 127.0.0.1)\n"
                 "  --port N               port (default 8642)\n"
                 "  --db FILE|URL          SQLite file (default scores.sqlite) or postgresql://... URL\n"
                 "  --rate N               score submissions per client address per minute (default 6)\n"
                 "  --version-rate N       version requests per client address per minute (default 30)\n"
                 "  --key C                the one-character key the game puts in its messages\n"
                 "                         (default: BRINEWATCH_SCORE_KEY or the game's default)\n"
                 "  --threads N            HTTP threads (default 4)\n"
                 "  --max-connections N    open connections at once (default 1000)\n"
                 "  --per-address N        open connections per client address, 0 for no limit (default 32)\n"
                 "  --request-timeout MS   time for a whole request (default 10000)\n"
                 "  --trusted-proxy ADDR   believe X-Real-IP from a peer at this address only\n");
}

bool Number(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && out >= min && out <= max;
}
}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", db = "scores.sqlite";
    long port = 8642;
    bw::server::ServiceOptions options;
    bw::server::HttpLimits limits;
    options.Key = bw::scores::ScoreKey();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        bool ok = value != nullptr;
        if (a == "--help") {
            Usage(stdout);
            return 0;
        } else if (ok && a == "--host") host = value;
        else if (ok && a == "--port") ok = Number(value, 0, 65535, port);
        else if (ok && a == "--db") db = value;
        else if (ok && a == "--rate") ok = Number(value, 1, 1'000'000, n) && (options.SubmissionsPerMinute = int(n));
        else if (ok && a == "--version-rate") ok = Number(value, 1, 1'000'000, n) && (options.VersionsPerMinute = int(n));
        else if (ok && a == "--key") ok = std::strlen(value) == 1 && (options.Key = value[0]);
        else if (ok && a == "--threads") ok = Number(value, 1, 256, n) && (limits.Threads = unsigned(n));
        else if (ok && a == "--max-connections") ok = Number(value, 1, 1'000'000, n) && (limits.MaxConnections = unsigned(n));
        else if (ok && a == "--per-address") ok = Number(value, 0, 1'000'000, n), limits.MaxConnectionsPerAddress = unsigned(n);
        else if (ok && a == "--request-timeout")
            ok = Number(value, 10, 3'600'000, n), limits.RequestTimeout = std::chrono::milliseconds(n);
        else if (ok && a == "--trusted-proxy") limits.TrustedProxy = value;
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "brinewatch-score-server: bad argument %s\n", a.c_str());
            Usage(stderr);
            return 2;
        }
        ++i;
    }
    try {
        // Signals wait for the main thread below; every thread started from here inherits the mask.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        std::signal(SIGPIPE, SIG_IGN);

        bw::server::Stores stores = bw::server::OpenStores(db);
        bw::server::ScoreService service(*stores.Scores, *stores.Sessions, options);
        bw::server::HttpServer server([&service](const bw::server::Request& r) { return service.Handle(r); }, limits);
        server.Start(host, static_cast<int>(port));
        std::printf("brinewatch-score-server: http://%s:%d%s\n", host.c_str(), server.Port(),
                    std::string(bw::scores::kTablePath).c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brinewatch-score-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
