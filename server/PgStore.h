#pragma once
// Scores, sessions and rate-limit counters in PostgreSQL, so that several server processes,
// on one machine or many, serve one table. Every statement has bound parameters.
#include <memory>
#include <string>

#include "ScoreStore.h"

namespace bw::server {

// One object for both stores, so that OpenStores hands the same pool to each. Safe to call
// from any thread: a call waits for a free connection of the pool.
class PgStore final : public ScoreStore, public SessionStore {
public:
    // url: a libpq connection URI. Opens a pool of connections and creates or migrates the
    // schema. Throws std::runtime_error saying why when it cannot.
    explicit PgStore(const std::string& url, int connections = 4);
    ~PgStore() override;

    bool Add(const ScoreRow& row) override;
    std::vector<ScoreRow> Query(const TableQuery& query) override;
    bool AttachReplay(const std::string& uploadKey, int64_t now, const std::string& bytes) override;
    std::optional<ReplayJob> ClaimReplay(int64_t now, int64_t staleBefore) override;
    bool SetVerdict(int64_t id, ProofState proof, int level, const std::string& verdict) override;
    std::optional<std::string> ReplayOf(int64_t id) override;
    bool Create(const std::string& sid, const std::string& token, TimePoint expires, TimePoint now) override;
    bool Consume(const std::string& sid, const std::string& token, TimePoint now) override;
    bool Allow(const std::string& kind, const std::string& key, int limit, TimePoint now) override;

    static constexpr int kSchemaVersion = 2;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

bool IsPostgresUrl(const std::string& db);

}  // namespace bw::server
