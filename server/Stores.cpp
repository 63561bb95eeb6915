#include "PgStore.h"
#include "ScoreStore.h"

namespace bw::server {

Stores OpenStores(const std::string& db, MemoryLimits memory) {
    Stores s;
    if (IsPostgresUrl(db)) {
        auto pg = std::make_shared<PgStore>(db);
        s.Scores = pg;
        s.Sessions = pg;
    } else {
        s.Scores = std::make_shared<SqliteScoreStore>(db);
        s.Sessions = std::make_shared<MemorySessionStore>(memory);
    }
    return s;
}

}  // namespace bw::server
