#pragma once
// The scores, kept in SQLite. Every statement is prepared with bound parameters.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace bw::server {

struct ScoreRow {
    std::string Name;
    std::string PlayerName;
    int32_t Score = 0;
    int64_t Time = 0;  // seconds since 1970, UTC
};

class ScoreStore {
public:
    // path ":memory:" keeps everything in memory. Throws std::runtime_error when it cannot open.
    explicit ScoreStore(const std::string& path);
    ~ScoreStore();
    ScoreStore(const ScoreStore&) = delete;
    ScoreStore& operator=(const ScoreStore&) = delete;

    bool Add(const ScoreRow& row);
    // Best first; equal scores in the order they arrived.
    std::vector<ScoreRow> Best(int limit);

private:
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace bw::server
