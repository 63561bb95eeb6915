#include "ScoreStore.h"

namespace bw::server {

Stores OpenStores(const std::string& db, MemoryLimits memory) {
    Stores s;
    s.Scores = std::make_shared<SqliteScoreStore>(db);
    s.Sessions = std::make_shared<MemorySessionStore>(memory);
    return s;
}

}  // namespace bw::server
