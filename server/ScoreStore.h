#pragma once
// Where the scores, the sessions and the rate-limit counters live. SQLite keeps the scores of a
// single process, with sessions and counters in its memory; PostgreSQL keeps all three, so that
// several processes serve one table.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/Result.h"

namespace bw::server {

using TimePoint = std::chrono::system_clock::time_point;

// Where a score stands with its replay.
enum class ProofState : int {
    None = 0,       // no replay came (an older game, or the upload failed)
    Pending = 1,    // a replay waits for its re-run
    Proven = 2,     // the re-run reached the posted score
    NotProven = 3,  // it did not; the verdict says why, and the replay is kept
    NotChecked = 4, // made by a game version or sprite pack this server cannot re-run; the verdict names it
};

// A stored number as a state; anything unknown reads as no replay.
inline ProofState ProofFrom(int64_t v) {
    return v >= 0 && v <= 4 ? static_cast<ProofState>(v) : ProofState::None;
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
    // Written by Add only: the session the score came from (its seed, 0 for none, and its start
    // in milliseconds since 1970) and the SHA-256 in hex the score named its replay by ("" when
    // it named none); its replay is held to them.
    uint64_t Seed = 0;
    int64_t SessionStartMs = 0;
    std::string ReplayHash = {};
    // Written by Add only: the address it came from (as rate limits key it), so that one address
    // holds only its share of the replay queue.
    std::string Address = {};
    // Read by Query only.
    int64_t Id = 0;
    ProofState Proof = ProofState::None;
    int Level = 0;  // the level the re-run ended on, when it was checked
    std::string Verdict = {};
    // Its replay's bytes are gone (damaged, or evicted to keep the stored replays under their
    // cap): the row keeps its proof state, but there is nothing to download or watch.
    bool ReplayDropped = false;
};

// The periods the table offers, each read through an index of its own (its number, then score).
enum class TablePeriod { All, Today, Week };

// Which part of the table a page or a JSON request asks for.
struct TableQuery {
    // Today: the UTC day that starts at Since; Week: the week (from Monday, UTC) that starts at
    // Since; All: rows stored at or after Since (seconds since 1970), 0 for every row.
    TablePeriod Period = TablePeriod::All;
    int64_t Since = 0;
    std::string NameFilter;  // only rows whose name or player name starts with this, ignoring case
    int Offset = 0;
    int Limit = 100;
    // Which rows by their proof: all, the proven only (the ranking), or the rest apart.
    enum class Proof { All, Proven, Unproven };
    Proof Rows = Proof::All;
    // Only rows after this one in the table's order (keyset paging: no rows skipped one by one).
    bool HasAfter = false;
    int32_t AfterScore = 0;
    int64_t AfterId = 0;
    // With HasAfter: the rows before that key instead (the previous page), nearest to it first.
    bool Before = false;
};

// A replay waiting for its re-run, with the score it has to reach and what its header must
// agree with: the session's seed and start, the row's player and arrival.
struct ReplayJob {
    int64_t Id = 0;
    int32_t Score = 0;
    std::string Bytes;
    std::string PlayerName;
    int64_t Time = 0;  // the score's arrival, seconds since 1970
    uint64_t Seed = 0;
    int64_t SessionStartMs = 0;
};

// What became of an upload.
enum class Attached {
    Kept,        // stored and queued for its re-run
    NoScore,     // no score of that session waits for a replay
    NotNamed,    // the score named another replay by its hash
    Duplicate,   // the same file is already another score's replay
    NoRoom,      // the stored replays are at their cap and none may be evicted: ask again later
};

// Stored replays' bytes at most, by default: about 70,000 honest games.
constexpr int64_t kDefaultReplayBytesMax = int64_t{1024} << 20;

// What a session gave the score that consumed it.
struct SessionGrant {
    uint64_t Seed = 0;
    int64_t StartedMs = 0;  // milliseconds since 1970
};

// A score as the game sent it, with the session it names and the rate its address keeps to.
struct Submission {
    ScoreRow Row;  // Row.Address keys the rate; Seed and SessionStartMs come from the session
    std::string Sid;
    std::string Token;  // the echo value the session handed out
    int RateLimit = 0;  // submissions per address per minute
    TimePoint Now;
};

// What became of a submission, in the order its checks run.
enum class Submitted {
    Stored,
    RateLimited,  // the address is over its rate: counted, but the session is not spent
    NoSession,    // no live, unused session holds this token: counted all the same
};

// The kind submissions are counted under among the rate limits.
inline constexpr const char* kSubmissionRate = "score";

// Why a store call failed; the HTTP answer follows the kind.
enum class StoreFailure {
    Unavailable,  // the database cannot answer now (unreachable, frozen, damaged)
    Busy,         // the call ran out of its time or met a lock: worth asking again shortly
    NotWritten,   // the write itself failed (disk full, file size limit)
    Conflict,     // another call took the same unique key first, in the same moment: an answer, not a fault
};

struct StoreError {
    StoreFailure Kind = StoreFailure::Unavailable;
    std::string Message;  // for the log: names the database and what it said
};

// What every store call returns: its value, or why there is none. A store logs each failure
// as it makes it, so callers only choose the answer.
template <class T>
using StoreResult = Result<T, StoreError>;

// Writes a store failure to the log (standard error) and hands it on.
StoreError LogStoreFailure(StoreFailure kind, std::string message);

// The scores and their replays. Called from the HTTP threads and the verifier's workers at
// once, so every implementation serialises or pools its own access.
class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    // Stores a new row; its id.
    virtual StoreResult<int64_t> Add(const ScoreRow& row) = 0;
    // Best first; equal scores in the order they arrived.
    virtual StoreResult<std::vector<ScoreRow>> Query(const TableQuery& query) = 0;
    StoreResult<std::vector<ScoreRow>> Best(int limit) {
        TableQuery q;
        q.Limit = limit;
        return Query(q);
    }

    // Whether a score posted with uploadKey waits for its replay at now: asked before an
    // upload's body is taken.
    virtual StoreResult<bool> ReplayAwaited(const std::string& uploadKey, int64_t now) = 0;
    // Keeps the replay of the score posted with uploadKey, if that score has none yet, now is
    // before its UploadUntil, the score named this file (or none) and no other score holds the
    // same file; the key is then used up. hash: the SHA-256 of bytes in hex. When the stored
    // replays would pass their cap, the lowest-ranked replays that are neither proven, pending
    // nor on the first page of any period at now lose their bytes first; NoRoom if that is not
    // enough.
    virtual StoreResult<Attached> AttachReplay(const std::string& uploadKey, int64_t now, const std::string& bytes,
                                               const std::string& hash) = 0;
    // Takes the oldest pending replay that nobody claimed since staleBefore (a worker that died
    // leaves its claim behind), claiming it at now. Several processes may ask at once.
    virtual StoreResult<std::optional<ReplayJob>> ClaimReplay(int64_t now, int64_t staleBefore) = 0;
    // dropReplay: the replay is worth nothing kept (it cannot be read): its bytes go.
    virtual StoreResult<bool> SetVerdict(int64_t id, ProofState proof, int level, const std::string& verdict,
                                         bool dropReplay = false) = 0;
    // Gives a claimed replay back at once, for a worker stopped before its verdict, so that
    // another worker need not wait for the claim to go stale.
    virtual StoreResult<bool> ReleaseReplay(int64_t id) = 0;
    // The replays waiting for their re-run, whoever will take them.
    virtual StoreResult<int64_t> PendingReplays() = 0;
    // Those of them posted from the address that posted the score awaiting uploadKey.
    virtual StoreResult<int64_t> PendingBeside(const std::string& uploadKey) = 0;
    // Calls that failed since the store was opened (each was logged as it failed).
    virtual uint64_t Failures() const = 0;
    // The size of a score's stored replay, if it has one, and a piece of it: downloads go out
    // in pieces, so a reader that stalls holds one piece and not the file.
    virtual StoreResult<std::optional<int64_t>> ReplaySize(int64_t id) = 0;
    virtual StoreResult<std::string> ReplayPiece(int64_t id, int64_t offset, size_t size) = 0;
    // The whole replay, in pieces.
    StoreResult<std::optional<std::string>> ReplayOf(int64_t id);

    // Counts the writes to the table (new rows, proof states), so that a page kept in memory
    // knows when it is out of date: this process's own, and on a shared database those the
    // others announce (each that can change a kept page: proof states, not new unproven rows).
    uint64_t Generation() const { return generation_.load(); }
    // True while writes of other processes may go unheard (the store cannot hear them now):
    // a kept page then ages out.
    virtual bool MissesOtherWrites() const { return false; }

protected:
    void Changed() { ++generation_; }

private:
    std::atomic<uint64_t> generation_{0};
};

// The short-lived part: echo-token sessions and the per-minute counters of the rate limits.
// Called from every HTTP thread at once.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    // Keeps a new session, with the seed drawn for its game, until expires. False when it cannot
    // be kept.
    virtual StoreResult<bool> Create(const std::string& sid, const std::string& token, TimePoint expires,
                                     TimePoint now, uint64_t seed = 0) = 0;
    // Once, for a live session holding token, what it was given; the session is used up by it.
    virtual StoreResult<std::optional<SessionGrant>> Consume(const std::string& sid, const std::string& token,
                                                             TimePoint now) = 0;
    // Counts one event of kind for key in the key's current one-minute window; false once the
    // window holds more than limit.
    virtual StoreResult<bool> Allow(const std::string& kind, const std::string& key, int limit, TimePoint now) = 0;
    // A submission checked and stored at once: counted against its address's rate, then its
    // session spent, then its row added to scores, each refusal stopping what follows. When the
    // row cannot be stored neither the count nor the session is spent, so the game may send it
    // again. A store that keeps the scores itself (PostgreSQL) must be passed as scores.
    virtual StoreResult<Submitted> Submit(const Submission& s, ScoreStore& scores) = 0;
};

// The scores in one SQLite file owned by one process: a second server on the same file is
// refused. One connection writes; reads go through a few read-only connections of their own
// (WAL), each with its statements prepared once. Every statement runs under a time limit.
class SqliteScoreStore final : public ScoreStore {
public:
    struct Options {
        unsigned Readers = 4;
        std::chrono::milliseconds StatementTime{2000};
        int64_t ReplayBytesMax = kDefaultReplayBytesMax;  // 0: no cap
    };
    // path ":memory:" keeps everything in memory (one connection). Throws std::runtime_error
    // when it cannot open, when another process holds the file, or when the file's schema is
    // newer than this program.
    explicit SqliteScoreStore(const std::string& path);
    SqliteScoreStore(const std::string& path, Options options);
    ~SqliteScoreStore() override;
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
    static constexpr int kSchemaVersion = 8;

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
    StoreResult<bool> Create(const std::string& sid, const std::string& token, TimePoint expires, TimePoint now,
                             uint64_t seed = 0) override;
    StoreResult<std::optional<SessionGrant>> Consume(const std::string& sid, const std::string& token,
                                                     TimePoint now) override;
    StoreResult<bool> Allow(const std::string& kind, const std::string& key, int limit, TimePoint now) override;
    StoreResult<Submitted> Submit(const Submission& s, ScoreStore& scores) override;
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
Stores OpenStores(const std::string& db, MemoryLimits memory = {}, int postgresPool = 4,
                  int64_t replayBytesMax = kDefaultReplayBytesMax);
// The database as a log may name it: a URL's password hidden.
std::string RedactedDb(const std::string& db);

}  // namespace bw::server
