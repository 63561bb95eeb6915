/*
 * Keeps game scores and their replay files in one SQLite file, with one writer connection behind a
 * timed mutex and a pool of read-only connections behind a condition variable; a progress handler
 * interrupts any statement that runs past its call's deadline. The constructor takes an exclusive
 * lock on a file beside the database, opens the writer, switches to WAL, brings the schema up to
 * kSchemaVersion and only then opens the readers. A score is added with an upload key. A replay
 * attached before the key's time runs out turns the score pending (proof 1). ClaimReplay stamps a
 * pending replay with a claim time, and SetVerdict records the outcome and may drop the bytes.
 * Before a replay is stored, MakeRoom keeps the total replay bytes under the cap by dropping the
 * lowest-ranked replays that are not on any table's first page.
 */
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "ScoreStore.h"
#include "TableSql.h"
#include "platform/UniqueFd.h"

namespace bw::server {

namespace {

using SteadyClock = std::chrono::steady_clock;

}  // namespace

// Each step takes the schema from the version before it to its own number. Version 1 is what
// the first server created without recording a version, so a file from it starts at step 2.
const std::vector<std::string>& SqliteMigrations() {
    // Step v (counting from 0) takes the schema from version v to version v + 1, so Migrate runs
    // steps[version] up to steps[kSchemaVersion - 1]. A file at version 1 therefore skips the
    // first entry. The vector is built once, on the first call, and the strings from
    // CreateIndexesSql and DropIndexesSql are joined at that moment.
    static const std::vector<std::string> steps = {
        "CREATE TABLE IF NOT EXISTS scores ("
        " id INTEGER PRIMARY KEY,"
        " name TEXT NOT NULL,"
        " player TEXT NOT NULL,"
        " score INTEGER NOT NULL,"
        " created INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS scores_by_score ON scores(score DESC, id);",
        // today's and this week's tables
        "CREATE INDEX IF NOT EXISTS scores_by_created ON scores(created);",
        // replays: where each score stands, and the replays themselves apart from the table rows
        "ALTER TABLE scores ADD COLUMN proof INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE scores ADD COLUMN level INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE scores ADD COLUMN verdict TEXT NOT NULL DEFAULT '';"
        "ALTER TABLE scores ADD COLUMN upload_key TEXT;"
        "ALTER TABLE scores ADD COLUMN upload_until INTEGER NOT NULL DEFAULT 0;"
        "CREATE INDEX scores_by_upload_key ON scores(upload_key) WHERE upload_key IS NOT NULL;"
        "CREATE TABLE replays ("
        " score_id INTEGER PRIMARY KEY REFERENCES scores(id),"
        " data BLOB NOT NULL,"
        " claimed INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX scores_pending ON scores(id) WHERE proof = 1;",
        // an index for every filter: names by prefix of their lower-case key, proven rows apart
        "ALTER TABLE scores ADD COLUMN name_key TEXT NOT NULL DEFAULT '';"
        "ALTER TABLE scores ADD COLUMN player_key TEXT NOT NULL DEFAULT '';"
        "UPDATE scores SET name_key = lower(CASE WHEN name = '' THEN 'Anonymous' ELSE name END), player_key = lower(player);"
        "CREATE INDEX scores_by_name_key ON scores(name_key);"
        "CREATE INDEX scores_by_player_key ON scores(player_key);"
        "CREATE INDEX scores_proven ON scores(score DESC, id) WHERE proof = 2;",
        // today's and this week's best: the day or week number, then the table's order
        "CREATE INDEX scores_by_day ON scores(created / 86400, score DESC, id);"
        "CREATE INDEX scores_by_week ON scores((created / 86400 + 3) / 7, score DESC, id);",
        // each score bound to its session's seed and start and to the replay it named; a replay
        // file belongs to one score only (older replays have no hash and stay as they are)
        "ALTER TABLE scores ADD COLUMN seed INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE scores ADD COLUMN session_start INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE scores ADD COLUMN replay_hash TEXT NOT NULL DEFAULT '';"
        "ALTER TABLE replays ADD COLUMN hash TEXT;"
        "CREATE UNIQUE INDEX replays_by_hash ON replays(hash);"
        "CREATE INDEX scores_unproven ON scores(score DESC, id) WHERE proof <> 2;",
        // names by prefix in the table's order: proven rows or the rest, then the first one, two or
        // three letters of the key (or the whole key), then the score
        "DROP INDEX scores_by_name_key;"
        "DROP INDEX scores_by_player_key;" +
            CreateIndexesSql(IndexGroup::NamePrefixes) +
            // the replay queue's share of each address
            "ALTER TABLE scores ADD COLUMN address TEXT NOT NULL DEFAULT '';"
            "CREATE INDEX scores_pending_by_address ON scores(address) WHERE proof = 1;",
        // a period's proven rows and the rest apart, each a range in the table's order; replays
        // that lost their bytes, and the bytes stored in all, kept as they change
        DropIndexesSql(IndexGroup::Periods) + CreateIndexesSql(IndexGroup::Periods) +
            "ALTER TABLE scores ADD COLUMN replay_dropped INTEGER NOT NULL DEFAULT 0;" +
            CreateIndexesSql(IndexGroup::ReplayEviction) +
            "CREATE TABLE replay_bytes (total INTEGER NOT NULL);"
            "INSERT INTO replay_bytes SELECT coalesce(sum(length(data)), 0) FROM replays;"
            "CREATE TRIGGER replays_added AFTER INSERT ON replays"
            " BEGIN UPDATE replay_bytes SET total = total + length(NEW.data); END;"
            "CREATE TRIGGER replays_removed AFTER DELETE ON replays"
            " BEGIN UPDATE replay_bytes SET total = total - length(OLD.data); END;",
    };
    return steps;
}

namespace {

// The twelve placeholders are bound by position in Add, in this column order.
constexpr const char* kInsert =
    "INSERT INTO scores(name, player, score, created, upload_key, upload_until, name_key, player_key, seed,"
    " session_start, replay_hash, address) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Matches a score only while its upload window is still open (upload_until strictly after now) and
// no replay has been stored for it (proof 0). Once a replay is kept, kMarkPending clears
// upload_key, so the same key can never attach a second replay.
constexpr const char* kAwaited =
    "SELECT id, replay_hash FROM scores WHERE upload_key = ? AND upload_until > ? AND proof = 0";
// Checked before kPutReplay so that a repeated hash comes back as Attached::Duplicate instead of
// failing on the unique index replays_by_hash.
constexpr const char* kHeldBy = "SELECT 1 FROM replays WHERE hash = ?";
constexpr const char* kPutReplay = "INSERT INTO replays(score_id, data, hash) VALUES(?, ?, ?)";
// Moving to proof 1 places the row in the partial indexes scores_pending and
// scores_pending_by_address.
constexpr const char* kMarkPending = "UPDATE scores SET proof = 1, upload_key = NULL WHERE id = ?";
// Takes the oldest pending replay (lowest id) whose claim stamp is below staleBefore. Unclaimed
// replays hold 0, so any positive staleBefore includes them. A replay claimed at 100 is handed out
// again once staleBefore is 101 or more.
constexpr const char* kNextPending =
    "SELECT s.id, s.score, r.data, s.player, s.created, s.seed, s.session_start"
    " FROM scores s JOIN replays r ON r.score_id = s.id"
    " WHERE s.proof = 1 AND r.claimed < ? ORDER BY s.id LIMIT 1";
// Stores the claim time that kNextPending compares against staleBefore.
constexpr const char* kClaim = "UPDATE replays SET claimed = ? WHERE score_id = ?";
// The proof state is stored as its integer value, the same encoding ProofFrom reads back in
// QueryOn.
constexpr const char* kVerdict = "UPDATE scores SET proof = ?, level = ?, verdict = ? WHERE id = ?";
// Setting the stamp back to 0 makes the replay eligible for the next ClaimReplay with any positive
// staleBefore.
constexpr const char* kRelease = "UPDATE replays SET claimed = 0 WHERE score_id = ?";
// Served by the partial index scores_pending.
constexpr const char* kPendingCount = "SELECT count(*) FROM scores WHERE proof = 1";
// Counts pending scores from the same address as the score holding the key. When no row holds the
// key, the subquery yields NULL, the equality matches nothing, and the count is 0.
constexpr const char* kPendingBeside =
    "SELECT count(*) FROM scores WHERE proof = 1"
    " AND address = (SELECT address FROM scores WHERE upload_key = ? LIMIT 1)";
// No replay row means no result row, which ReplaySize returns as an empty optional.
constexpr const char* kReplaySize = "SELECT length(data) FROM replays WHERE score_id = ?";
// The single row of replay_bytes, kept current by the insert and delete triggers on replays, so
// the total is read without scanning any replay data.
constexpr const char* kReplayBytes = "SELECT total FROM replay_bytes";
// Lowest-ranked first.
const std::string kEvictionOrder =
    "SELECT s.id, length(r.data) FROM scores s INDEXED BY scores_evictable JOIN replays r ON r.score_id = s.id"
    " WHERE s." + std::string(kEvictable) + " ORDER BY s.score, s.id DESC";
// The delete fires the replays_removed trigger, which subtracts the bytes from replay_bytes.
constexpr const char* kDropReplay = "DELETE FROM replays WHERE score_id = ?";
// The score row stays in the tables. Only this flag records that its replay bytes are gone.
constexpr const char* kMarkDropped = "UPDATE scores SET replay_dropped = 1 WHERE id = ?";

// A NULL column gives a null pointer and so an empty string. The length comes from
// sqlite3_column_bytes, taken after the text, so embedded zero bytes are kept.
std::string ColumnText(sqlite3_stmt* s, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}


// Deleter that lets unique_ptr close a connection handle.
struct CloseDb {
    void operator()(sqlite3* handle) const { sqlite3_close(handle); }
};

// One connection with the statements it has prepared so far and the deadline of the call
// running on it; the progress handler interrupts a statement that runs past it.
struct Connection {
    // Declared before Prepared, so it is destroyed after the statements. The destructor body
    // finalizes them before any member goes, so each statement is finished before its connection
    // closes.
    std::unique_ptr<sqlite3, CloseDb> Db;
    // Each distinct SQL string is prepared once per connection and then reused. Entries are never
    // removed until the connection is destroyed.
    std::unordered_map<std::string, sqlite3_stmt*> Prepared;  // by their SQL
    // The maximum time point means no limit. Writer and Reader set a real deadline only while a
    // call holds the connection.
    SteadyClock::time_point Deadline = SteadyClock::time_point::max();

    ~Connection() {
        for (auto& [sql, st] : Prepared) sqlite3_finalize(st);
    }
    // Runs every 1000 virtual machine steps, as registered in Open. A nonzero return aborts the
    // statement with SQLITE_INTERRUPT, which Fail reports as Busy with "ran past its time".
    static int Progress(void* self) { return SteadyClock::now() > static_cast<Connection*>(self)->Deadline ? 1 : 0; }
};

// A prepared statement borrowed for one call, reset and unbound when it goes.
class Statement {
public:
    // Does not own the statement. The statement stays in the connection's Prepared cache.
    explicit Statement(sqlite3_stmt* st) : s(st) {}
    // Resetting and clearing the bindings on the way out leaves the cached statement ready for its
    // next borrower, even when the call returns early on an error.
    ~Statement() {
        if (s) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be a temporary that ends
    // before the statement is stepped.
    void Text(int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void Blob(int i, const std::string& v) { sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void Int(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
    sqlite3_stmt* s;
};

// Deleter that lets unique_ptr close an incremental blob handle.
struct CloseBlob {
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};

}  // namespace

// Holds everything shared by the store's calls: the connections, the locks that hand them out one
// call at a time, the options and the failure count.
struct SqliteScoreStore::Impl {
    std::string path;
    // Counts every failure reported through Fail or NoConnection. Failures() reads it.
    std::atomic<uint64_t> failures{0};
    // When the path is ":memory:", the constructor forces Readers to 0 here.
    Options options;
    UniqueFd lock;  // declared first, so it is released after every connection is closed
    // A timed mutex, so a call waits at most StatementTime for the writer instead of blocking
    // indefinitely.
    std::timed_mutex writeMutex;
    // Every change to the file goes through this one connection.
    std::unique_ptr<Connection> writer;
    std::mutex readMutex;
    std::condition_variable readFree;
    // The read connections not in use. A Reader takes one from the back and returns it there.
    std::vector<std::unique_ptr<Connection>> idleReaders;

    // NOMUTEX turns off SQLite's own locking on the connection. That relies on the write mutex and
    // the reader pool letting only one call use a connection at a time. The progress handler
    // receives the heap address of the Connection, which stays valid when the unique_ptr is moved.
    std::unique_ptr<Connection> Open(int flags) {
        sqlite3* handle = nullptr;
        const int opened = sqlite3_open_v2(path.c_str(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        auto c = std::make_unique<Connection>();
        c->Db.reset(handle);  // a failed open still hands back a handle to close
        if (opened != SQLITE_OK)
            throw std::runtime_error("cannot open score database " + path + ": " +
                                     (handle ? sqlite3_errmsg(handle) : "out of memory"));
        // The same time limit also bounds how long SQLite retries when it finds the file locked.
        sqlite3_busy_timeout(handle, static_cast<int>(options.StatementTime.count()));
        sqlite3_progress_handler(handle, 1000, &Connection::Progress, c.get());
        return c;
    }

    // Masking with 0xff reduces an extended code to its primary code. For example,
    // SQLITE_IOERR_WRITE (778) becomes SQLITE_IOERR (10) and is reported as NotWritten.
    // Interrupted, busy and locked statements count as Busy, and every other code counts as
    // Unavailable.
    StoreError Fail(Connection& c, int rc, const char* doing) {
        const int primary = rc & 0xff;
        StoreFailure kind = StoreFailure::Unavailable;
        if (primary == SQLITE_INTERRUPT || primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            kind = StoreFailure::Busy;
        else if (primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_READONLY)
            kind = StoreFailure::NotWritten;
        const std::string why = primary == SQLITE_INTERRUPT ? "ran past its time" : sqlite3_errmsg(c.Db.get());
        ++failures;
        return LogStoreFailure(kind, "score database " + path + ": " + doing + ": " + why);
    }

    // The connection's prepared statement for sql, prepared on first use.
    StoreResult<sqlite3_stmt*> Prepare(Connection& c, const std::string& sql) {
        // Passing size + 1 includes the terminating zero, which lets SQLite avoid copying the SQL
        // text. A statement that fails to prepare is finalized and not cached, so the next call
        // tries again.
        if (auto it = c.Prepared.find(sql); it != c.Prepared.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v3(c.Db.get(), sql.c_str(), static_cast<int>(sql.size()) + 1,
                                          SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            return bw::Fail(Fail(c, rc, "prepare"));
        }
        c.Prepared.emplace(sql, st);
        return st;
    }

    // Runs a statement that returns no rows, or a script (no statement cache, no parameters).
    StoreResult<bool> Exec(Connection& c, const char* sql, const char* doing) {
        // sqlite3_exec runs every statement in the string in turn. That is how a multi-statement
        // migration step runs in a single call.
        const int rc = sqlite3_exec(c.Db.get(), sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return bw::Fail(Fail(c, rc, doing));
        return true;
    }

    // The writer for one call, under its time limit.
    class Writer {
    public:
        // Waits up to StatementTime for the mutex. If the wait times out, Got() is false, and
        // every caller then returns NoConnection without touching the writer.
        explicit Writer(Impl& impl) : impl_(impl), lock_(impl.writeMutex, std::defer_lock) {
            if (lock_.try_lock_for(impl.options.StatementTime))
                impl.writer->Deadline = SteadyClock::now() + impl.options.StatementTime;
        }
        ~Writer() {
            // The deadline is reset only when this object held the lock, so a call that timed out
            // never alters the deadline of the call that does hold the writer.
            if (lock_.owns_lock()) impl_.writer->Deadline = SteadyClock::time_point::max();
        }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        bool Got() const { return lock_.owns_lock(); }
        Connection& operator*() { return *impl_.writer; }

    private:
        Impl& impl_;
        std::unique_lock<std::timed_mutex> lock_;
    };

    // A read connection for one call: one of the pool, or the writer for an in-memory store.
    class Reader {
    public:
        // With no readers (in-memory store), a read takes the writer and so queues behind writes.
        // Otherwise it waits up to StatementTime for an idle reader. If none appears, conn_ stays
        // null and Got() is false.
        explicit Reader(Impl& impl) : impl_(impl) {
            if (impl.options.Readers == 0) {
                writer_.emplace(impl);
                if (writer_->Got()) conn_ = &**writer_;
                return;
            }
            std::unique_lock lock(impl.readMutex);
            if (!impl.readFree.wait_for(lock, impl.options.StatementTime, [&] { return !impl.idleReaders.empty(); }))
                return;
            owned_ = std::move(impl.idleReaders.back());
            impl.idleReaders.pop_back();
            conn_ = owned_.get();
            conn_->Deadline = SteadyClock::now() + impl.options.StatementTime;
        }
        // Gives the pooled connection back with its deadline lifted and wakes one waiting Reader.
        // When the writer was borrowed instead, owned_ is empty, and the optional Writer releases
        // the mutex as it is destroyed.
        ~Reader() {
            if (!owned_) return;
            owned_->Deadline = SteadyClock::time_point::max();
            {
                std::lock_guard lock(impl_.readMutex);
                impl_.idleReaders.push_back(std::move(owned_));
            }
            impl_.readFree.notify_one();
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        bool Got() const { return conn_ != nullptr; }
        Connection& operator*() { return *conn_; }

    private:
        Impl& impl_;
        std::optional<Writer> writer_;
        std::unique_ptr<Connection> owned_;
        Connection* conn_ = nullptr;
    };

    // Reported when a call could not get the writer or a reader within StatementTime.
    StoreError NoConnection() {
        ++failures;
        return LogStoreFailure(StoreFailure::Busy, "score database " + path + ": no free connection in time");
    }

    // The table's rows for q, on a connection the caller holds.
    StoreResult<std::vector<ScoreRow>> QueryOn(Connection& c, const TableQuery& q) {
        // Each TableParam indexes into the values from TableValues(q) and is bound at position i +
        // 1. Text parameters are bound as text, and all others are parsed with std::stoll and
        // bound as integers.
        const std::vector<std::string> values = TableValues(q);
        const auto bind = [&](Statement& s, const TableSql& sql) {
            for (size_t i = 0; i < sql.Params.size(); ++i) {
                const TableParam param = sql.Params[i];
                const int at = static_cast<int>(i + 1);
                if (TableParamIsText(param)) s.Text(at, values[static_cast<size_t>(param)]);
                else s.Int(at, std::stoll(values[static_cast<size_t>(param)]));
            }
        };
        std::vector<bool> byRange;
        // When NameCountSql gives a query, it runs first. Each of its columns becomes a flag
        // telling whether that count is below kNameRangeRows, and BuildTableSql uses the flags to
        // shape the table query.
        if (const TableSql count = NameCountSql(q, SqlDialect::Sqlite); !count.Sql.empty()) {
            auto st = Prepare(c, count.Sql);
            if (!st.ok()) return bw::Fail(st.error());
            Statement s(st.value());
            bind(s, count);
            const int rc = sqlite3_step(s.s);
            if (rc != SQLITE_ROW) return bw::Fail(Fail(c, rc, "count a name's rows"));
            for (int i = 0; i < sqlite3_column_count(s.s); ++i)
                byRange.push_back(sqlite3_column_int(s.s, i) < kNameRangeRows);
        }
        const TableSql sql = BuildTableSql(q, SqlDialect::Sqlite, byRange);
        auto st = Prepare(c, sql.Sql);
        if (!st.ok()) return bw::Fail(st.error());
        Statement s(st.value());
        bind(s, sql);
        std::vector<ScoreRow> rows;
        int rc;
        // Columns 0 to 8 must come back in the order BuildTableSql selects them: name, player,
        // score, time, id, proof, level, verdict and dropped flag.
        while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
            ScoreRow row;
            row.Name = ColumnText(s.s, 0);
            row.PlayerName = ColumnText(s.s, 1);
            row.Score = sqlite3_column_int(s.s, 2);
            row.Time = sqlite3_column_int64(s.s, 3);
            row.Id = sqlite3_column_int64(s.s, 4);
            row.Proof = ProofFrom(sqlite3_column_int(s.s, 5));
            row.Level = sqlite3_column_int(s.s, 6);
            row.Verdict = ColumnText(s.s, 7);
            row.ReplayDropped = sqlite3_column_int(s.s, 8) != 0;
            rows.push_back(std::move(row));
        }
        // The loop ends on SQLITE_DONE or on an error. Only DONE means every row was read.
        if (rc != SQLITE_DONE) return bw::Fail(Fail(c, rc, "read the table"));
        return rows;
    }

    // Drops a replay's bytes; the row stays, marked.
    StoreResult<bool> DropReplay(Connection& c, int64_t id) {
        // Not a transaction of its own. Both callers run it inside the writer's open transaction,
        // so the delete and the mark commit or roll back together. Deleting a replay that was
        // already gone still succeeds and still marks the row.
        for (const char* sql : {kDropReplay, kMarkDropped}) {
            auto st = Prepare(c, sql);
            if (!st.ok()) return bw::Fail(st.error());
            Statement s(st.value());
            s.Int(1, id);
            if (const int rc = sqlite3_step(s.s); rc != SQLITE_DONE) return bw::Fail(Fail(c, rc, "drop a replay"));
        }
        return true;
    }

    // Makes room for incoming more bytes of replays under the cap, inside the writer's
    // transaction: false when the replays that may go are not enough (and then none goes).
    StoreResult<bool> MakeRoom(Connection& c, int64_t incoming, int64_t now) {
        // A cap of zero or less means there is no limit on replay bytes.
        if (options.ReplayBytesMax <= 0) return true;
        int64_t total = 0;
        {
            auto st = Prepare(c, kReplayBytes);
            if (!st.ok()) return bw::Fail(st.error());
            Statement s(st.value());
            const int rc = sqlite3_step(s.s);
            if (rc != SQLITE_ROW) return bw::Fail(Fail(c, rc, "count the stored replays"));
            total = sqlite3_column_int64(s.s, 0);
        }
        // For example, with a cap of 1000, 900 bytes stored and 250 incoming, need is 150. At
        // least 150 bytes of evictable replays must go.
        const int64_t need = total + incoming - options.ReplayBytesMax;
        if (need <= 0) return true;
        // FirstPageIds runs its table queries through QueryOn on this same connection, so it sees
        // the rows as they stand inside the open transaction. Replays of those rows are never
        // dropped.
        auto kept = FirstPageIds(now, [&](const TableQuery& q) { return QueryOn(c, q); });
        if (!kept.ok()) return bw::Fail(kept.error());
        std::vector<int64_t> going;
        int64_t freed = 0;
        {
            auto st = Prepare(c, kEvictionOrder);
            if (!st.ok()) return bw::Fail(st.error());
            Statement s(st.value());
            int rc;
            // need is positive here, so the loop always steps at least once and rc is set.
            // Candidates are gathered first and dropped only after they are known to cover need.
            // When they fall short, nothing is deleted.
            while (freed < need && (rc = sqlite3_step(s.s)) == SQLITE_ROW) {
                const int64_t id = sqlite3_column_int64(s.s, 0);
                if (kept.value().count(id)) continue;
                going.push_back(id);
                freed += sqlite3_column_int64(s.s, 1);
            }
            // When the loop stopped because enough bytes were found, rc may still be SQLITE_ROW.
            // So rc is checked only when the walk came up short.
            if (freed < need && rc != SQLITE_DONE) return bw::Fail(Fail(c, rc, "choose replays to drop"));
        }
        // Evictable replays cannot cover need. The caller reports NoRoom and rolls back.
        if (freed < need) return false;
        for (int64_t id : going)
            if (auto dropped = DropReplay(c, id); !dropped.ok()) return bw::Fail(dropped.error());
        return true;
    }

    // Runs once, from the constructor, on the writer. Every step and the new user_version sit in
    // one IMMEDIATE transaction, so a failed step leaves the file at its old version with none of
    // its changes.
    void Migrate() {
        Connection& c = *writer;
        const auto check = [&](StoreResult<bool> r) {
            if (!r.ok()) throw std::runtime_error(r.error().Message);
        };
        check(Exec(c, "BEGIN IMMEDIATE", "migrate"));  // two servers starting on one file take turns
        try {
            int version = 0;
            {
                auto st = Prepare(c, "PRAGMA user_version");
                if (!st.ok()) throw std::runtime_error(st.error().Message);
                Statement s(st.value());
                if (sqlite3_step(s.s) == SQLITE_ROW) version = sqlite3_column_int(s.s, 0);
            }
            // Version 0 means either a new file or one made before versions were recorded. An
            // existing scores table marks the second case, which is version 1.
            if (version == 0) {
                auto st = Prepare(c, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'scores'");
                if (!st.ok()) throw std::runtime_error(st.error().Message);
                Statement s(st.value());
                if (sqlite3_step(s.s) == SQLITE_ROW) version = 1;
            }
            if (version > kSchemaVersion)
                throw std::runtime_error("score database " + path + " has schema version " + std::to_string(version) +
                                         ", newer than this server's " + std::to_string(kSchemaVersion));
            const std::vector<std::string>& steps = SqliteMigrations();
            // Guards against the step list and kSchemaVersion disagreeing, which would otherwise
            // skip steps or index past the end.
            if (steps.size() != static_cast<size_t>(kSchemaVersion))
                throw std::logic_error("the SQLite schema steps do not end at its version");
            for (int v = version; v < kSchemaVersion; ++v)
                check(Exec(c, steps[static_cast<size_t>(v)].c_str(), "migrate"));
            check(Exec(c, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str(), "migrate"));
            check(Exec(c, "COMMIT", "migrate"));
        } catch (...) {
            sqlite3_exec(c.Db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
};

SqliteScoreStore::SqliteScoreStore(const std::string& path) : SqliteScoreStore(path, Options{}) {}

// If any step below throws, impl_ is destroyed with the object, which closes the connections and
// then releases the lock file.
SqliteScoreStore::SqliteScoreStore(const std::string& path, Options options) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    impl_->options = options;
    const bool inMemory = path == ":memory:";
    // Every connection to ":memory:" opens a separate, empty database, so all reads must use the
    // writer.
    if (inMemory) impl_->options.Readers = 0;  // other connections would see another database
    if (!inMemory) {
        // Rate counters and the replay queue live in this process: a second process on the same
        // file would double every limit, so it is refused. A lock file of its own, since closing
        // any descriptor of the database would drop SQLite's own locks.
        const std::string lockPath = path + ".lock";
        // O_CLOEXEC keeps the descriptor, and with it the lock, out of child processes. The lock
        // is held for the store's whole life through impl_->lock.
        impl_->lock = UniqueFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (impl_->lock.Get() < 0)
            throw std::runtime_error("cannot open " + lockPath + ": " + std::strerror(errno));
        // LOCK_NB makes a second server fail at once instead of waiting for the first one to exit.
        if (flock(impl_->lock.Get(), LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error("score database " + path + " is in use by another score server (" + lockPath +
                                     " is locked)");
    }
    // The writer is the only connection allowed to create the file. Readers open it read-only, and
    // only after the migration, so they always find the current schema.
    impl_->writer = impl_->Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // WAL lets the pooled readers read while the writer writes.
    if (const auto wal = impl_->Exec(*impl_->writer, "PRAGMA journal_mode=WAL", "set WAL"); !wal.ok())
        throw std::runtime_error(wal.error().Message);
    impl_->Migrate();
    for (unsigned i = 0; i < impl_->options.Readers; ++i)
        impl_->idleReaders.push_back(impl_->Open(SQLITE_OPEN_READONLY));
}

SqliteScoreStore::~SqliteScoreStore() = default;

// A single statement in autocommit mode. On success it calls Changed() and returns the new row's
// id.
StoreResult<int64_t> SqliteScoreStore::Add(const ScoreRow& row) {
    Impl::Writer w(*impl_);
    if (!w.Got()) return bw::Fail(impl_->NoConnection());
    auto st = impl_->Prepare(*w, kInsert);
    if (!st.ok()) return bw::Fail(st.error());
    Statement s(st.value());
    s.Text(1, row.Name);
    s.Text(2, row.PlayerName);
    s.Int(3, row.Score);
    s.Int(4, row.Time);
    // An empty key is stored as NULL, which keeps the row out of scores_by_upload_key and out of
    // every kAwaited match.
    if (row.UploadKey.empty()) sqlite3_bind_null(s.s, 5);
    else s.Text(5, row.UploadKey);
    s.Int(6, row.UploadUntil);
    // The keys use NameKey and AsciiLower, the same rules the migration applied to older rows (an
    // empty name becomes Anonymous), so name and player filters match new and old rows alike.
    s.Text(7, NameKey(row.Name));
    s.Text(8, AsciiLower(row.PlayerName));
    // The unsigned seed is stored bit for bit as a signed 64-bit integer. ClaimReplay casts it
    // back.
    s.Int(9, static_cast<int64_t>(row.Seed));
    s.Int(10, row.SessionStartMs);
    s.Text(11, row.ReplayHash);
    s.Text(12, row.Address);
    if (const int rc = sqlite3_step(s.s); rc != SQLITE_DONE) return bw::Fail(impl_->Fail(*w, rc, "add a score"));
    Changed();
    return sqlite3_last_insert_rowid((*w).Db.get());
}

StoreResult<bool> SqliteScoreStore::ReplayAwaited(const std::string& uploadKey, int64_t now) {
    // An empty key never matches, so the database is not consulted.
    if (uploadKey.empty()) return false;
    Impl::Reader r(*impl_);
    if (!r.Got()) return bw::Fail(impl_->NoConnection());
    auto st = impl_->Prepare(*r, kAwaited);
    if (!st.ok()) return bw::Fail(st.error());
    Statement s(st.value());
    s.Text(1, uploadKey);
    s.Int(2, now);
    const int rc = sqlite3_step(s.s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return bw::Fail(impl_->Fail(*r, rc, "look for a score awaiting its replay"));
    // Only reports whether a score is waiting. Unlike AttachReplay, it does not compare the replay
    // hash.
    return rc == SQLITE_ROW;
}

// All steps run inside one IMMEDIATE transaction: find the waiting score, check the hash it named,
// refuse a hash already stored, make room, store the bytes and mark the score pending. Only a Kept
// result is committed. Every other result, failures included, rolls back, which also undoes any
// replays MakeRoom dropped.
StoreResult<Attached> SqliteScoreStore::AttachReplay(const std::string& uploadKey, int64_t now,
                                                     const std::string& bytes, const std::string& hash) {
    if (uploadKey.empty()) return Attached::NoScore;
    Impl::Writer w(*impl_);
    if (!w.Got()) return bw::Fail(impl_->NoConnection());
    Connection& c = *w;
    const auto attach = [&]() -> StoreResult<Attached> {
        int64_t id = 0;
        std::string named;
        {
            auto find = impl_->Prepare(c, kAwaited);
            if (!find.ok()) return bw::Fail(find.error());
            Statement s(find.value());
            s.Text(1, uploadKey);
            s.Int(2, now);
            const int rc = sqlite3_step(s.s);
            if (rc == SQLITE_ROW) {
                id = sqlite3_column_int64(s.s, 0);
                named = ColumnText(s.s, 1);
            } else if (rc != SQLITE_DONE) {
                return bw::Fail(impl_->Fail(c, rc, "look for a score awaiting its replay"));
            }
        }
        // A score found by kAwaited has a positive rowid, so an id still at 0 means no score is
        // waiting for this key.
        if (id == 0) return Attached::NoScore;
        // A score with an empty replay_hash, as older rows have, accepts any replay. Otherwise the
        // hash must be exactly the one the score named.
        if (!named.empty() && named != hash) return Attached::NotNamed;
        {
            auto held = impl_->Prepare(c, kHeldBy);
            if (!held.ok()) return bw::Fail(held.error());
            Statement s(held.value());
            s.Text(1, hash);
            const int rc = sqlite3_step(s.s);
            if (rc == SQLITE_ROW) return Attached::Duplicate;
            if (rc != SQLITE_DONE) return bw::Fail(impl_->Fail(c, rc, "look for the same replay"));
        }
        auto room = impl_->MakeRoom(c, static_cast<int64_t>(bytes.size()), now);
        if (!room.ok()) return bw::Fail(room.error());
        if (!room.value()) return Attached::NoRoom;
        auto put = impl_->Prepare(c, kPutReplay);
        if (!put.ok()) return bw::Fail(put.error());
        auto mark = impl_->Prepare(c, kMarkPending);
        if (!mark.ok()) return bw::Fail(mark.error());
        Statement p(put.value()), m(mark.value());
        p.Int(1, id);
        p.Blob(2, bytes);
        p.Text(3, hash);
        m.Int(1, id);
        if (const int rc = sqlite3_step(p.s); rc != SQLITE_DONE) return bw::Fail(impl_->Fail(c, rc, "store a replay"));
        if (const int rc = sqlite3_step(m.s); rc != SQLITE_DONE)
            return bw::Fail(impl_->Fail(c, rc, "mark a score pending"));
        return Attached::Kept;
    };
    // Changed() runs only after a successful commit, so nothing outside sees a replay that was
    // rolled back.
    if (auto begun = impl_->Exec(c, "BEGIN IMMEDIATE", "begin"); !begun.ok()) return bw::Fail(begun.error());
    StoreResult<Attached> kept = attach();
    if (kept.ok() && kept.value() == Attached::Kept) {
        if (auto done = impl_->Exec(c, "COMMIT", "commit a replay"); !done.ok()) kept = bw::Fail(done.error());
    }
    if (!kept.ok() || kept.value() != Attached::Kept) sqlite3_exec(c.Db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    else Changed();
    return kept;
}

// Returns an empty optional when no replay is pending or all are claimed at or after staleBefore.
// The read and the claim are two autocommit statements, not one transaction.
StoreResult<std::optional<ReplayJob>> SqliteScoreStore::ClaimReplay(int64_t now, int64_t staleBefore) {
    Impl::Writer w(*impl_);
    if (!w.Got()) return bw::Fail(impl_->NoConnection());
    Connection& c = *w;
    // The file has one process and the writer one user at a time: nobody claims between the
    // read and the write.
    auto find = impl_->Prepare(c, kNextPending);
    if (!find.ok()) return bw::Fail(find.error());
    auto claim = impl_->Prepare(c, kClaim);
    if (!claim.ok()) return bw::Fail(claim.error());
    ReplayJob job;
    {
        // This Statement ends with the block, which resets the query and ends its read before the
        // claim update runs.
        Statement s(find.value());
        s.Int(1, staleBefore);
        const int rc = sqlite3_step(s.s);
        if (rc == SQLITE_DONE) return std::optional<ReplayJob>();
        if (rc != SQLITE_ROW) return bw::Fail(impl_->Fail(c, rc, "take a pending replay"));
        job.Id = sqlite3_column_int64(s.s, 0);
        job.Score = sqlite3_column_int(s.s, 1);
        const auto* data = static_cast<const char*>(sqlite3_column_blob(s.s, 2));
        // A zero-length blob can come back as a null pointer. It is copied as an empty string.
        job.Bytes.assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(s.s, 2)));
        job.PlayerName = ColumnText(s.s, 3);
        job.Time = sqlite3_column_int64(s.s, 4);
        job.Seed = static_cast<uint64_t>(sqlite3_column_int64(s.s, 5));
        job.SessionStartMs = sqlite3_column_int64(s.s, 6);
    }
    Statement s(claim.value());
    s.Int(1, now);
    s.Int(2, job.Id);
    if (const int rc = sqlite3_step(s.s); rc != SQLITE_DONE)
        return bw::Fail(impl_->Fail(c, rc, "claim a pending replay"));
    return std::optional<ReplayJob>(std::move(job));
}

// The update and the optional drop run in one IMMEDIATE transaction. An unknown id changes no row,
// commits nothing of note and returns false, and the replay is then left alone. Changed() is
// called after any successful commit.
StoreResult<bool> SqliteScoreStore::SetVerdict(int64_t id, ProofState proof, int level, const std::string& verdict,
                                               bool dropReplay) {
    Impl::Writer w(*impl_);
    if (!w.Got()) return bw::Fail(impl_->NoConnection());
    Connection& c = *w;
    const auto judge = [&]() -> StoreResult<bool> {
        auto st = impl_->Prepare(c, kVerdict);
        if (!st.ok()) return bw::Fail(st.error());
        Statement s(st.value());
        s.Int(1, static_cast<int>(proof));
        s.Int(2, level);
        s.Text(3, verdict);
        s.Int(4, id);
        if (const int rc = sqlite3_step(s.s); rc != SQLITE_DONE)
            return bw::Fail(impl_->Fail(c, rc, "record a verdict"));
        // sqlite3_changes counts the rows the UPDATE just modified, so this holds exactly when the
        // id exists.
        const bool found = sqlite3_changes(c.Db.get()) == 1;
        if (found && dropReplay)
            if (auto dropped = impl_->DropReplay(c, id); !dropped.ok()) return bw::Fail(dropped.error());
        return found;
    };
    if (auto begun = impl_->Exec(c, "BEGIN IMMEDIATE", "begin"); !begun.ok()) return bw::Fail(begun.error());
    StoreResult<bool> judged = judge();
    if (judged.ok()) {
        if (auto done = impl_->Exec(c, "COMMIT", "commit a verdict"); !done.ok()) judged = bw::Fail(done.error());
    }
    if (!judged.ok()) sqlite3_exec(c.Db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    else Changed();
    return judged;
}

uint64_t SqliteScoreStore::Failures() const { return impl_->failures.load(); }

// Returns false when no replay row exists for the id, for example after its bytes were dropped.
StoreResult<bool> SqliteScoreStore::ReleaseReplay(int64_t id) {
    Impl::Writer w(*impl_);
    if (!w.Got()) return bw::Fail(impl_->NoConnection());
    auto st = impl_->Prepare(*w, kRelease);
    if (!st.ok()) return bw::Fail(st.error());
    Statement s(st.value());
    s.Int(1, id);
    if (const int rc = sqlite3_step(s.s); rc != SQLITE_DONE) return bw::Fail(impl_->Fail(*w, rc, "release a replay"));
    return sqlite3_changes((*w).Db.get()) == 1;
}

// Counts every score with proof 1, whether it has been claimed or not.
StoreResult<int64_t> SqliteScoreStore::PendingReplays() {
    Impl::Reader r(*impl_);
    if (!r.Got()) return bw::Fail(impl_->NoConnection());
    auto st = impl_->Prepare(*r, kPendingCount);
    if (!st.ok()) return bw::Fail(st.error());
    Statement s(st.value());
    if (const int rc = sqlite3_step(s.s); rc != SQLITE_ROW)
        return bw::Fail(impl_->Fail(*r, rc, "count pending replays"));
    return static_cast<int64_t>(sqlite3_column_int64(s.s, 0));
}

// Counts pending scores from the address of the score holding the key. An unknown key gives 0.
StoreResult<int64_t> SqliteScoreStore::PendingBeside(const std::string& uploadKey) {
    Impl::Reader r(*impl_);
    if (!r.Got()) return bw::Fail(impl_->NoConnection());
    auto st = impl_->Prepare(*r, kPendingBeside);
    if (!st.ok()) return bw::Fail(st.error());
    Statement s(st.value());
    s.Text(1, uploadKey);
    if (const int rc = sqlite3_step(s.s); rc != SQLITE_ROW)
        return bw::Fail(impl_->Fail(*r, rc, "count an address's replays"));
    return static_cast<int64_t>(sqlite3_column_int64(s.s, 0));
}

// Returns an empty optional when the score has no stored replay, including when its bytes were
// dropped.
StoreResult<std::optional<int64_t>> SqliteScoreStore::ReplaySize(int64_t id) {
    Impl::Reader r(*impl_);
    if (!r.Got()) return bw::Fail(impl_->NoConnection());
    auto st = impl_->Prepare(*r, kReplaySize);
    if (!st.ok()) return bw::Fail(st.error());
    Statement s(st.value());
    s.Int(1, id);
    const int rc = sqlite3_step(s.s);
    if (rc == SQLITE_DONE) return std::optional<int64_t>();
    if (rc != SQLITE_ROW) return bw::Fail(impl_->Fail(*r, rc, "measure a replay"));
    return std::optional<int64_t>(sqlite3_column_int64(s.s, 0));
}

// Reads one piece of a replay through the incremental blob interface. The handle is opened
// read-only (flag 0) and closed by CloseBlob on every return path.
StoreResult<std::string> SqliteScoreStore::ReplayPiece(int64_t id, int64_t offset, size_t size) {
    Impl::Reader r(*impl_);
    if (!r.Got()) return bw::Fail(impl_->NoConnection());
    Connection& c = *r;
    // Incremental blob reading touches only the pages of the piece.
    sqlite3_blob* handle = nullptr;
    if (const int rc = sqlite3_blob_open(c.Db.get(), "main", "replays", "data", id, 0, &handle); rc != SQLITE_OK) {
        // A failed open may still set a handle, so it is closed before the failure is reported.
        sqlite3_blob_close(handle);
        return bw::Fail(impl_->Fail(c, rc, "open a replay"));
    }
    const std::unique_ptr<sqlite3_blob, CloseBlob> blob(handle);
    const int64_t total = sqlite3_blob_bytes(handle);
    // An offset before the start or past the end gives an empty piece rather than an error. An
    // offset equal to the size also gives an empty piece, because n is then 0.
    if (offset < 0 || offset > total) return std::string();
    // The piece is cut short at the end of the replay. For example, with 1000 bytes stored, offset
    // 900 and size 512, n is 100.
    const auto n = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(size), total - offset));
    std::string piece(static_cast<size_t>(n), '\0');
    if (const int rc = sqlite3_blob_read(handle, piece.data(), n, static_cast<int>(offset)); rc != SQLITE_OK)
        return bw::Fail(impl_->Fail(c, rc, "read a replay"));
    return piece;
}

// Runs the table query on a pooled reader, or on the writer for an in-memory store, and returns
// the pool connection when the call ends.
StoreResult<std::vector<ScoreRow>> SqliteScoreStore::Query(const TableQuery& q) {
    Impl::Reader r(*impl_);
    if (!r.Got()) return bw::Fail(impl_->NoConnection());
    return impl_->QueryOn(*r, q);
}

}  // namespace bw::server
