// brinewatch-score-server: the world high-score table.
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "HttpServer.h"
#include "ScoreService.h"
#include "platform/CommandLine.h"
#include "resources/ScoreProtocol.h"


int main(int argc, char** argv) {
    std::string host = "127.0.0.1", db = "scores.sqlite";
    long port = 8642;
    bw::server::ServiceOptions options;
    bw::server::HttpLimits limits;
    options.Key = bw::scores::ScoreKey();
    std::string key;
    long n = 0;
    // Numbers go through n so the limits' own types stay as they are.
    const auto number = [&n](const char* name, const char* value, const char* help, long min, long max,
                             std::function<void(long)> set) {
        bw::CliOption o = bw::NumberOption(name, value, help, min, max, n);
        o.apply = [inner = o.apply, set = std::move(set), &n](const char* text, std::string& error) {
            if (!inner(text, error)) return false;
            set(n);
            return true;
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
        bw::TextOption("key", "C", "the one-character key the game puts in its messages", key),
        number("threads", "N", "HTTP threads (default 4)", 1, 256, [&](long v) { limits.Threads = unsigned(v); }),
        number("max-connections", "N", "open connections at once (default 1000)", 1, 1'000'000,
               [&](long v) { limits.MaxConnections = unsigned(v); }),
        number("per-address", "N", "open connections per client address, 0 for no limit (default 32)", 0,
               1'000'000, [&](long v) { limits.MaxConnectionsPerAddress = unsigned(v); }),
        number("request-timeout", "MS", "time for a whole request (default 10000)", 10, 3'600'000,
               [&](long v) { limits.RequestTimeout = std::chrono::milliseconds(v); }),
        bw::TextOption("trusted-proxy", "ADDR", "believe X-Real-IP from a peer at this address only",
                       limits.TrustedProxy),
    };
    const bw::CliProgram program{"brinewatch-score-server", "", "The world high-score table of Brinewatch.",
                                 bw::kVersion};
    if (auto code = bw::ParseCommandLine(argc, argv, program, cli, nullptr, std::cout, std::cerr)) return *code;
    if (!key.empty()) {
        if (key.size() != 1) {
            std::fprintf(stderr, "brinewatch-score-server: --key: one character, not '%s'\n", key.c_str());
            return 2;
        }
        options.Key = key[0];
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
