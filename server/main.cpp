// brinewatch-score-server: the world high-score table.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "ScoreServer.h"
#include "resources/ScoreProtocol.h"

namespace {
bw::server::ScoreServer* g_server = nullptr;  // for the signal handler only
void OnSignal(int) {
    if (g_server) g_server->Stop();
}

void Usage() {
    std::fprintf(stderr,
                 "usage: brinewatch-score-server [--host ADDR] [--port N] [--db FILE] [--rate N] [--key C]\n"
                 "  --host ADDR  address to listen on (default 127.0.0.1)\n"
                 "  --port N     port (default 8642)\n"
                 "  --db FILE    SQLite file of the scores (default scores.sqlite)\n"
                 "  --rate N     submissions accepted per client address per minute (default 6)\n"
                 "  --key C      the one-character key the game puts in its messages\n"
                 "               (default: BRINEWATCH_SCORE_KEY or the game's default)\n");
}
}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", db = "scores.sqlite";
    int port = 8642;
    bw::server::ServiceOptions options;
    options.Key = bw::scores::ScoreKey();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--host" && hasValue) host = argv[++i];
        else if (a == "--port" && hasValue) port = std::atoi(argv[++i]);
        else if (a == "--db" && hasValue) db = argv[++i];
        else if (a == "--rate" && hasValue) options.SubmissionsPerMinute = std::atoi(argv[++i]);
        else if (a == "--key" && hasValue && std::strlen(argv[i + 1]) == 1) options.Key = argv[++i][0];
        else {
            Usage();
            return a == "--help" ? 0 : 2;
        }
    }
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "brinewatch-score-server: bad port\n");
        return 2;
    }
    try {
        bw::server::ScoreStore store(db);
        bw::server::ScoreService service(store, options);
        bw::server::ScoreServer server(service);
        g_server = &server;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        std::printf("brinewatch-score-server: http://%s:%d/cgi/version.pl?prg=Brinewatch&show&type=0 (db %s)\n",
                    host.c_str(), port, db.c_str());
        std::fflush(stdout);
        if (!server.Run(host, port)) {
            std::fprintf(stderr, "brinewatch-score-server: cannot listen on %s:%d\n", host.c_str(), port);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brinewatch-score-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
