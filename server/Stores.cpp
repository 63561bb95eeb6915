#include <cstdio>

#include "PgStore.h"
#include "ScoreStore.h"

namespace bw::server {

namespace {
constexpr size_t kReplayPiece = 64 * 1024;
}

StoreError LogStoreFailure(StoreFailure kind, std::string message) {
    std::fprintf(stderr, "brinewatch-score-server: %s\n", message.c_str());
    return StoreError{kind, std::move(message)};
}

StoreResult<std::optional<std::string>> ScoreStore::ReplayOf(int64_t id) {
    auto size = ReplaySize(id);
    if (!size.ok()) return size.error();
    if (!size.value()) return std::optional<std::string>();
    std::string bytes;
    while (static_cast<int64_t>(bytes.size()) < *size.value()) {
        auto piece = ReplayPiece(id, static_cast<int64_t>(bytes.size()), kReplayPiece);
        if (!piece.ok()) return piece.error();
        if (piece.value().empty()) break;
        bytes += piece.value();
    }
    return std::optional<std::string>(std::move(bytes));
}

Stores OpenStores(const std::string& db, MemoryLimits memory, int postgresPool) {
    Stores s;
    if (IsPostgresUrl(db)) {
        PgOptions options;
        options.Connections = postgresPool;
        auto pg = std::make_shared<PgStore>(db, options);
        s.Scores = pg;
        s.Sessions = pg;
    } else {
        s.Scores = std::make_shared<SqliteScoreStore>(db);
        s.Sessions = std::make_shared<MemorySessionStore>(memory);
    }
    return s;
}

}  // namespace bw::server
