#pragma once
// Where the scores, the sessions and the rate-limit counters live. SQLite keeps the scores of a
// single process, with sessions and counters in its memory; PostgreSQL keeps all three, so that
// several processes serve one table.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bw::server {

using TimePoint = std::chrono::system_clock::time_point;

// Where a score stands with its replay.
enum class ProofState : int {
    None = 0,       // no replay came (an older game, or the upload failed)
    Pending = 1,    // a replay waits for its re-run
    Proven = 2,     // the re-run reached the posted score
    NotProven = 3,  // it did not; the verdict says why, and the replay is kept
};

// A stored number as a state; anything unknown reads as no replay.
inline ProofState ProofFrom(int64_t v) {
    return v >= 0 && v <= 3 ? static_cast<ProofState>(v) : ProofState::None;
}

// One posted score; names as UTF-8.
struct ScoreRow {
    std::string Name;
    std::string PlayerName;
    int32_t Score = 0;
    int64_t Time = 0;  // seconds since 1970, UTC
    // Written by Add only: the session that posted the score may send its replay until then.
    std::string UploadKey = {};
    int64_t UploadUntil = 0;
    // Read by Query only.
    int64_t Id = 0;
    ProofState Proof = ProofState::None;
    int Level = 0;  // the level the re-run ended on, when it was checked
    std::string Verdict = {};
};

// Which part of the table a page or a JSON request asks for.
struct TableQuery {
    int64_t Since = 0;       // only rows stored at or after this time (seconds since 1970)
    std::string NameFilter;  // only rows whose name or player name contains this, ignoring case
    int Offset = 0;
    int Limit = 100;
    bool ProvenOnly = false;
};

// A replay waiting for its re-run, with the score it has to reach.
struct ReplayJob {
    int64_t Id = 0;
    int32_t Score = 0;
    std::string Bytes;
};

// The scores and their replays. Called from the HTTP threads and the verifier's workers at
// once, so every implementation serialises or pools its own access.
class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    virtual bool Add(const ScoreRow& row) = 0;
    // Best first; equal scores in the order they arrived. Throws std::runtime_error when the
    // database cannot answer.
    virtual std::vector<ScoreRow> Query(const TableQuery& query) = 0;
    std::vector<ScoreRow> Best(int limit) { return Query(TableQuery{0, {}, 0, limit, false}); }

    // Keeps the replay of the score posted with uploadKey, if that score has none yet and now
    // is before its UploadUntil; the key is used up. False when no score awaits it.
    virtual bool AttachReplay(const std::string& uploadKey, int64_t now, const std::string& bytes) = 0;
    // Takes the oldest pending replay that nobody claimed since staleBefore (a worker that died
    // leaves its claim behind), claiming it at now. Several processes may ask at once.
    virtual std::optional<ReplayJob> ClaimReplay(int64_t now, int64_t staleBefore) = 0;
    virtual bool SetVerdict(int64_t id, ProofState proof, int level, const std::string& verdict) = 0;
    // The stored replay of a score, if it has one.
    virtual std::optional<std::string> ReplayOf(int64_t id) = 0;
};

// The short-lived part: echo-token sessions and the per-minute counters of the rate limits.
// Called from every HTTP thread at once.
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

// The scores in one SQLite file owned by this process; one mutex serialises every call.
class SqliteScoreStore final : public ScoreStore {
public:
    // path ":memory:" keeps everything in memory. Throws std::runtime_error when it cannot open
    // or when the file's schema is newer than this program.
    explicit SqliteScoreStore(const std::string& path);
    ~SqliteScoreStore() override;
    bool Add(const ScoreRow& row) override;
    std::vector<ScoreRow> Query(const TableQuery& query) override;
    bool AttachReplay(const std::string& uploadKey, int64_t now, const std::string& bytes) override;
    std::optional<ReplayJob> ClaimReplay(int64_t now, int64_t staleBefore) override;
    bool SetVerdict(int64_t id, ProofState proof, int level, const std::string& verdict) override;
    std::optional<std::string> ReplayOf(int64_t id) override;
    static constexpr int kSchemaVersion = 3;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Caps on the entries MemorySessionStore keeps, so a flood of new clients cannot grow it without end.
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

// The two stores OpenStores chose; with PostgreSQL both point to one object, hence the shared pointers.
struct Stores {
    std::shared_ptr<ScoreStore> Scores;
    std::shared_ptr<SessionStore> Sessions;
};

// "postgresql://..." or "postgres://...": PostgreSQL for all three; anything else names a SQLite
// file. Throws std::runtime_error saying why when the database cannot be opened.
Stores OpenStores(const std::string& db, MemoryLimits memory = {});

}  // namespace bw::server
