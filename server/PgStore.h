#pragma once
// Scores, sessions and rate-limit counters in PostgreSQL, so that several server processes,
// on one machine or many, serve one table. Every statement has bound parameters.
#include <chrono>
#include <memory>
#include <string>

#include "ScoreStore.h"

namespace bw::server {

// One object for both stores, so that OpenStores hands the same pool to each. Safe to call
// from any thread: a call waits for a free connection of the pool.
// How many connections, and how long anything may take: a database that stops answering
// (frozen, cut off) turns into a Busy or Unavailable result within these times, never a hang.
struct PgOptions {
    int Connections = 4;
    std::chrono::milliseconds StatementTime{2000};  // per call, also the server's statement_timeout
    std::chrono::milliseconds ConnectTime{3000};    // to make a connection again
    int64_t ReplayBytesMax = kDefaultReplayBytesMax;  // stored replays' bytes at most, 0: no cap
};

class PgStore final : public ScoreStore, public SessionStore {
public:
    // url: a libpq connection URI. Opens a pool of connections and creates or migrates the
    // schema. Throws std::runtime_error saying why when it cannot.
    explicit PgStore(const std::string& url, PgOptions options = {});
    ~PgStore() override;

    StoreResult<int64_t> Add(const ScoreRow& row) override;
    StoreResult<std::vector<ScoreRow>> Query(const TableQuery& query) override;
    StoreResult<bool> ReplayAwaited(const std::string& uploadKey, int64_t now) override;
    StoreResult<Attached> AttachReplay(const std::string& uploadKey, int64_t now, const std::string& bytes,
                                       const std::string& hash) override;
    StoreResult<std::optional<ReplayJob>> ClaimReplay(int64_t now, int64_t staleBefore) override;
    StoreResult<bool> SetVerdict(int64_t id, ProofState proof, int level, const std::string& verdict,
                                 bool dropReplay = false) override;
    StoreResult<bool> ReleaseReplay(int64_t id) override;
    StoreResult<int64_t> PendingReplays() override;
    StoreResult<int64_t> PendingBeside(const std::string& uploadKey) override;
    uint64_t Failures() const override;
    StoreResult<std::optional<int64_t>> ReplaySize(int64_t id) override;
    StoreResult<std::string> ReplayPiece(int64_t id, int64_t offset, size_t size) override;
    StoreResult<bool> Create(const std::string& sid, const std::string& token, TimePoint expires, TimePoint now,
                             uint64_t seed = 0) override;
    StoreResult<std::optional<SessionGrant>> Consume(const std::string& sid, const std::string& token,
                                                     TimePoint now) override;
    StoreResult<bool> Allow(const std::string& kind, const std::string& key, int limit, TimePoint now) override;
    // One statement, one round trip, one transaction.
    StoreResult<Submitted> Submit(const Submission& s, ScoreStore& scores) override;
    bool MissesOtherWrites() const override;

    static constexpr int kSchemaVersion = 10;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

bool IsPostgresUrl(const std::string& db);

}  // namespace bw::server
