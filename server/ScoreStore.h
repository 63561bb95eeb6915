#pragma once
// Where the scores, the sessions and the rate-limit counters live. SQLite keeps the scores of a
// single process, with sessions and counters in its memory; PostgreSQL keeps all three, so that
// several processes serve one table.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bw::server {

using TimePoint = std::chrono::system_clock::time_point;

struct ScoreRow {
    std::string Name;
    std::string PlayerName;
    int32_t Score = 0;
    int64_t Time = 0;  // seconds since 1970, UTC
};

struct TableQuery {
    int64_t Since = 0;       // only rows stored at or after this time (seconds since 1970)
    std::string NameFilter;  // only rows whose name or player name contains this, ignoring case
    int Offset = 0;
    int Limit = 100;
};

class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    virtual bool Add(const ScoreRow& row) = 0;
    // Best first; equal scores in the order they arrived. Throws std::runtime_error when the
    // database cannot answer.
    virtual std::vector<ScoreRow> Query(const TableQuery& query) = 0;
    std::vector<ScoreRow> Best(int limit) { return Query(TableQuery{0, {}, 0, limit}); }
};

class SessionStore {
public:
    virtual ~SessionStore() = default;
    // Keeps a new session until expires. False when it cannot be kept.
    virtual bool Create(const std::string& sid, const std::string& token, TimePoint expires, TimePoint now) = 0;
    // True, once, for a live session holding token; the session is used up by it.
    virtual bool Consume(const std::string& sid, const std::string& token, TimePoint now) = 0;
    // Counts one event of kind for key in the key's current one-minute window; false once the
    // window holds more than limit.
    virtual bool Allow(const std::string& kind, const std::string& key, int limit, TimePoint now) = 0;
};

class SqliteScoreStore final : public ScoreStore {
public:
    // path ":memory:" keeps everything in memory. Throws std::runtime_error when it cannot open
    // or when the file's schema is newer than this program.
    explicit SqliteScoreStore(const std::string& path);
    ~SqliteScoreStore() override;
    bool Add(const ScoreRow& row) override;
    std::vector<ScoreRow> Query(const TableQuery& query) override;
    static constexpr int kSchemaVersion = 2;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct MemoryLimits {
    size_t MaxSessions = 100'000;
    size_t MaxCounters = 100'000;
};

// Sessions and counters in this process's memory. Every operation takes constant time: both
// kinds of entry expire oldest first, so a queue in expiry order finds them. When full, the
// oldest session gives way, so a flood wears itself out instead of locking everyone out.
class MemorySessionStore final : public SessionStore {
public:
    explicit MemorySessionStore(MemoryLimits limits = {});
    ~MemorySessionStore() override;
    bool Create(const std::string& sid, const std::string& token, TimePoint expires, TimePoint now) override;
    bool Consume(const std::string& sid, const std::string& token, TimePoint now) override;
    bool Allow(const std::string& kind, const std::string& key, int limit, TimePoint now) override;
    size_t SessionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct Stores {
    std::shared_ptr<ScoreStore> Scores;
    std::shared_ptr<SessionStore> Sessions;
};

// "postgresql://..." or "postgres://...": PostgreSQL for all three; anything else names a SQLite
// file. Throws std::runtime_error saying why when the database cannot be opened.
Stores OpenStores(const std::string& db, MemoryLimits memory = {});

}  // namespace bw::server
