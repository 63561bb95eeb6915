#include "PgStore.h"

#include "TableSql.h"
#include "platform/UniqueFd.h"

#include <libpq-fe.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace bw::server {

// Each step takes the schema from the version before it to its own number.
const std::vector<std::string>& PostgresMigrations() {
    static const std::vector<std::string> steps = {
        "CREATE TABLE scores ("
        " id BIGSERIAL PRIMARY KEY,"
        " name TEXT NOT NULL,"
        " player TEXT NOT NULL,"
        " score INTEGER NOT NULL,"
        " created BIGINT NOT NULL);"
        "CREATE INDEX scores_by_score ON scores(score DESC, id);"
        "CREATE INDEX scores_by_created ON scores(created);"
        // Sessions and counters live minutes; after a crash the players simply ask again.
        "CREATE UNLOGGED TABLE sessions ("
        " sid TEXT PRIMARY KEY,"
        " token TEXT NOT NULL,"
        " expires BIGINT NOT NULL,"
        " used BOOLEAN NOT NULL DEFAULT false);"
        "CREATE INDEX sessions_by_expiry ON sessions(expires);"
        "CREATE UNLOGGED TABLE counters ("
        " kind TEXT NOT NULL,"
        " key TEXT NOT NULL,"
        " window_start BIGINT NOT NULL,"
        " count INTEGER NOT NULL,"
        " PRIMARY KEY (kind, key));"
        "CREATE INDEX counters_by_start ON counters(window_start);",
        // replays: where each score stands, and the replays themselves apart from the table rows
        "ALTER TABLE scores ADD COLUMN proof INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE scores ADD COLUMN level INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE scores ADD COLUMN verdict TEXT NOT NULL DEFAULT '';"
        "ALTER TABLE scores ADD COLUMN upload_key TEXT;"
        "ALTER TABLE scores ADD COLUMN upload_until BIGINT NOT NULL DEFAULT 0;"
        "CREATE INDEX scores_by_upload_key ON scores(upload_key) WHERE upload_key IS NOT NULL;"
        "CREATE INDEX scores_pending ON scores(id) WHERE proof = 1;"
        "CREATE TABLE replays ("
        " score_id BIGINT PRIMARY KEY REFERENCES scores(id),"
        " data BYTEA NOT NULL,"
        " claimed BIGINT NOT NULL DEFAULT 0);",
        // downloads read replays piece by piece: uncompressed, a piece reads only its own chunks
        "ALTER TABLE replays ALTER COLUMN data SET STORAGE EXTERNAL;",
        // an index for every filter: names by prefix of their lower-case key (bytewise, whatever the
        // database's collation), proven rows apart
        "ALTER TABLE scores ADD COLUMN name_key TEXT COLLATE \"C\" NOT NULL DEFAULT '',"
        " ADD COLUMN player_key TEXT COLLATE \"C\" NOT NULL DEFAULT '';"
        "UPDATE scores SET"
        " name_key = translate(CASE WHEN name = '' THEN 'Anonymous' ELSE name END, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ',"
        " 'abcdefghijklmnopqrstuvwxyz'),"
        " player_key = translate(player, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz');"
        "CREATE INDEX scores_by_name_key ON scores(name_key);"
        "CREATE INDEX scores_by_player_key ON scores(player_key);"
        "CREATE INDEX scores_proven ON scores(score DESC, id) WHERE proof = 2;",
        // every write to the table tells the other processes, whose kept pages are then out of date
        "CREATE FUNCTION brinewatch_scores_changed() RETURNS trigger LANGUAGE plpgsql AS"
        " $$ BEGIN PERFORM pg_notify('brinewatch_scores', ''); RETURN NULL; END $$;"
        "CREATE TRIGGER scores_changed AFTER INSERT OR UPDATE OR DELETE ON scores"
        " FOR EACH STATEMENT EXECUTE FUNCTION brinewatch_scores_changed();",
        // today's and this week's best: the day or week number, then the table's order
        "CREATE INDEX scores_by_day ON scores((created / 86400), score DESC, id);"
        "CREATE INDEX scores_by_week ON scores(((created / 86400 + 3) / 7), score DESC, id);",
        // each score bound to its session's seed and start and to the replay it named; a replay
        // file belongs to one score only (older replays have no hash and stay as they are)
        "ALTER TABLE sessions ADD COLUMN seed BIGINT NOT NULL DEFAULT 0,"
        " ADD COLUMN created BIGINT NOT NULL DEFAULT 0;"
        "ALTER TABLE scores ADD COLUMN seed BIGINT NOT NULL DEFAULT 0,"
        " ADD COLUMN session_start BIGINT NOT NULL DEFAULT 0,"
        " ADD COLUMN replay_hash TEXT NOT NULL DEFAULT '';"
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
            "CREATE TABLE replay_bytes (total BIGINT NOT NULL);"
            "INSERT INTO replay_bytes SELECT coalesce(sum(octet_length(data)), 0) FROM replays;"
            "CREATE FUNCTION brinewatch_replay_bytes() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
            " IF TG_OP = 'INSERT' THEN UPDATE replay_bytes SET total = total + octet_length(NEW.data);"
            " ELSE UPDATE replay_bytes SET total = total - octet_length(OLD.data); END IF;"
            " RETURN NULL; END $$;"
            "CREATE TRIGGER replays_counted AFTER INSERT OR DELETE ON replays"
            " FOR EACH ROW EXECUTE FUNCTION brinewatch_replay_bytes();",
        // a NOTIFY holds a lock across its commit, so every notifying insert waited for the one
        // before it to reach the disk, and a refused submission (an insert of no row) notified too:
        // only a new row that could be on a kept page (a proven one) tells the others now
        "DROP TRIGGER scores_changed ON scores;"
        "CREATE TRIGGER scores_changed AFTER UPDATE OR DELETE ON scores"
        " FOR EACH STATEMENT EXECUTE FUNCTION brinewatch_scores_changed();"
        "CREATE TRIGGER scores_added AFTER INSERT ON scores"
        " FOR EACH ROW WHEN (NEW.proof = 2) EXECUTE FUNCTION brinewatch_scores_changed();",
    };
    return steps;
}

namespace {

constexpr int64_t kWindowMs = 60'000;
constexpr int64_t kPurgeEveryMs = 30'000;
constexpr int kMigrationLock = 0x42574d;  // any number that is ours alone

int64_t Ms(TimePoint t) { return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count(); }

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

struct ConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnDeleter>;

int64_t ToInt(const char* text) {
    int64_t v = 0;
    std::from_chars(text, text + std::strlen(text), v);
    return v;
}

// Bytes as a bytea literal in hex, so binary data travels as a text parameter.
std::string ByteaHex(const std::string& bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\\x";
    out.reserve(2 + 2 * bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::optional<std::string> FromBytea(const char* text) {
    size_t length = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
    if (!raw) return std::nullopt;
    std::unique_ptr<unsigned char, void (*)(void*)> owner(raw, PQfreemem);
    return std::string(reinterpret_cast<const char*>(raw), length);
}

using SteadyClock = std::chrono::steady_clock;

// Waits until fd is ready for events or the deadline passes; false on the deadline.
bool WaitFor(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the next libpq call reports the error
    }
}

// Hides the password, if the URL carries one, from messages.
std::string Redacted(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t at = url.find('@');
    if (scheme == std::string::npos || at == std::string::npos) return url;
    const size_t colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

}  // namespace

struct PgStore::Impl {
    std::string url;
    std::atomic<uint64_t> failures{0};
    PgOptions options;
    std::atomic<int64_t> lastPurgeMs{0};

    // Hears the writes of other processes: a connection of its own LISTENs and a thread counts
    // each notice as a change. While it is not connected, kept pages only age out.
    std::atomic<bool> hearing{false};
    UniqueFd stopListening;  // an eventfd: readable once the store goes
    std::thread listener;

    // One pooled connection and the statements prepared on it, by the SQL constant's address.
    struct Slot {
        Conn C;
        std::unordered_map<std::string, std::string> Prepared;  // statement names by their SQL
    };
    std::mutex mutex;
    std::condition_variable available;
    std::vector<std::unique_ptr<Slot>> idle;

    StoreError Fail(StoreFailure kind, const std::string& why) {
        ++failures;
        return LogStoreFailure(kind, "score database " + Redacted(url) + ": " + why);
    }

    // Connects within the connect time; a server that accepts and then says nothing counts as down.
    StoreResult<Conn> Connect() {
        const std::string connectSeconds =
            std::to_string(std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(options.ConnectTime).count()));
        const char* keys[] = {"dbname", "connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                              "keepalives_count", nullptr};
        const char* values[] = {url.c_str(), connectSeconds.c_str(), "1", "10", "5", "3", nullptr};
        Conn c(PQconnectStartParams(keys, values, 1));
        if (!c) return bw::Fail(Fail(StoreFailure::Unavailable, "out of memory"));
        const auto deadline = SteadyClock::now() + options.ConnectTime;
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        while (PQstatus(c.get()) != CONNECTION_BAD && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
            if (!WaitFor(PQsocket(c.get()), state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline))
                return bw::Fail(Fail(
                    StoreFailure::Unavailable,
                    "no answer to a new connection within " + std::to_string(options.ConnectTime.count()) + " ms"));
            state = PQconnectPoll(c.get());
        }
        if (PQstatus(c.get()) != CONNECTION_OK)
            return bw::Fail(Fail(StoreFailure::Unavailable, std::string("cannot connect: ") + PQerrorMessage(c.get())));
        PQsetNoticeProcessor(c.get(), [](void*, const char*) {}, nullptr);  // "already exists, skipping" and such
        PQsetnonblocking(c.get(), 1);
        // The server stops what runs too long on its own too, freeing its locks and its CPU.
        const std::string limit = "SET statement_timeout = " + std::to_string(options.StatementTime.count());
        if (!PQsendQuery(c.get(), limit.c_str()) || !Flush(c.get(), deadline))
            return bw::Fail(
                Fail(StoreFailure::Unavailable, std::string("cannot set up a connection: ") + PQerrorMessage(c.get())));
        auto set = Collect(c.get(), deadline);
        if (!set.ok()) return bw::Fail(set.error());
        if (PQresultStatus(set.value().get()) != PGRES_COMMAND_OK) return bw::Fail(Failure(c.get(), set.value().get()));
        return c;
    }

    // Collects the results of what was sent, before the deadline; the first one counts.
    StoreResult<Result> Collect(PGconn* c, SteadyClock::time_point deadline) {
        Result first;
        for (;;) {
            while (PQisBusy(c)) {
                if (!WaitFor(PQsocket(c), POLLIN, deadline))
                    return bw::Fail(Fail(StoreFailure::Busy,
                                         "no answer within " + std::to_string(options.StatementTime.count()) + " ms"));
                if (!PQconsumeInput(c)) break;
            }
            PGresult* r = PQgetResult(c);
            if (!r) break;
            if (!first) first.reset(r);
            else PQclear(r);
            if (PQstatus(c) == CONNECTION_BAD) break;
        }
        if (!first) return bw::Fail(Fail(StoreFailure::Unavailable, PQerrorMessage(c)));
        return first;
    }

    // Sends what libpq buffered, before the deadline (a large replay does not fit one write).
    bool Flush(PGconn* c, SteadyClock::time_point deadline) {
        for (;;) {
            const int f = PQflush(c);
            if (f == 0) return true;
            if (f < 0) return false;
            if (!WaitFor(PQsocket(c), POLLOUT | POLLIN, deadline)) return false;
            if (!PQconsumeInput(c)) return false;
        }
    }

    StoreError Failure(PGconn* c, const PGresult* r) {
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string code = state ? state : "";
        const std::string why = r && *PQresultErrorMessage(r) ? PQresultErrorMessage(r) : PQerrorMessage(c);
        // A unique key taken by a concurrent statement is not the database failing: not logged.
        if (code == "23505") return StoreError{StoreFailure::Conflict, why};
        StoreFailure kind = StoreFailure::Unavailable;
        if (code == "57014" || code == "55P03" || code == "40001" || code == "40P01") kind = StoreFailure::Busy;
        else if (code.rfind("53", 0) == 0 || code.rfind("58", 0) == 0) kind = StoreFailure::NotWritten;
        return Fail(kind, why);
    }

    // A connection for one call, back to the pool when it goes.
    class Lease {
    public:
        explicit Lease(Impl& pool) : pool_(pool), deadline_(SteadyClock::now() + pool.options.StatementTime) {
            std::unique_lock lock(pool_.mutex);
            if (!pool_.available.wait_until(lock, deadline_, [&] { return !pool_.idle.empty(); })) return;
            slot_ = std::move(pool_.idle.back());
            pool_.idle.pop_back();
        }
        ~Lease() {
            if (!slot_) return;
            std::lock_guard lock(pool_.mutex);
            pool_.idle.push_back(std::move(slot_));
            pool_.available.notify_one();
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // Runs one statement, prepared once per connection. A connection that was lost (a
        // database restart) or timed out is made again first, once.
        StoreResult<Result> Exec(const std::string& sql, std::initializer_list<std::string> params,
                                 ExecStatusType want) {
            return Exec(sql, std::vector<std::string>(params), want);
        }
        StoreResult<Result> Exec(const std::string& sql, const std::vector<std::string>& params, ExecStatusType want) {
            if (!slot_) return bw::Fail(pool_.Fail(StoreFailure::Busy, "no free connection in time"));
            std::vector<const char*> values;
            for (const std::string& p : params) values.push_back(p.c_str());
            for (int attempt = 0;; ++attempt) {
                if (!slot_->C || PQstatus(slot_->C.get()) != CONNECTION_OK) {
                    slot_->Prepared.clear();
                    slot_->C.reset();
                    auto fresh = pool_.Connect();
                    if (!fresh.ok()) return bw::Fail(fresh.error());
                    slot_->C = std::move(fresh).value();
                }
                PGconn* c = slot_->C.get();
                auto name = slot_->Prepared.find(sql);
                if (name == slot_->Prepared.end()) {
                    const std::string id = "s" + std::to_string(slot_->Prepared.size());
                    if (!PQsendPrepare(c, id.c_str(), sql.c_str(), static_cast<int>(values.size()), nullptr) ||
                        !pool_.Flush(c, deadline_))
                        return bw::Fail(Drop("prepare"));
                    auto prepared = pool_.Collect(c, deadline_);
                    if (!prepared.ok()) return bw::Fail(Drop(prepared.error()));
                    if (PQresultStatus(prepared.value().get()) != PGRES_COMMAND_OK) {
                        if (attempt == 0 && PQstatus(c) != CONNECTION_OK) continue;
                        return bw::Fail(pool_.Failure(c, prepared.value().get()));
                    }
                    name = slot_->Prepared.emplace(sql, id).first;
                }
                if (!PQsendQueryPrepared(c, name->second.c_str(), static_cast<int>(values.size()), values.data(),
                                         nullptr, nullptr, 0) ||
                    !pool_.Flush(c, deadline_))
                    return bw::Fail(Drop("send"));
                auto r = pool_.Collect(c, deadline_);
                if (!r.ok()) return bw::Fail(Drop(r.error()));
                if (PQresultStatus(r.value().get()) == want) return r;
                if (attempt == 0 && PQstatus(c) != CONNECTION_OK) continue;
                return bw::Fail(pool_.Failure(c, r.value().get()));
            }
        }
        // A script without parameters (the simple protocol), at start-up only.
        void Script(const char* sql) {
            if (!slot_ || !slot_->C) throw std::runtime_error("score database " + Redacted(pool_.url) + ": no connection");
            PGconn* c = slot_->C.get();
            PQsetnonblocking(c, 0);
            Result r(PQexec(c, sql));
            PQsetnonblocking(c, 1);
            if (!r || (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_TUPLES_OK))
                throw std::runtime_error("score database " + Redacted(pool_.url) + ": " +
                                         (r ? PQresultErrorMessage(r.get()) : PQerrorMessage(c)));
        }

    private:
        // A connection in an unknown state (a statement in flight, half sent) cannot be reused.
        StoreError Drop(StoreError why) {
            slot_->C.reset();
            return why;
        }
        StoreError Drop(const char* doing) {
            const std::string why = PQerrorMessage(slot_->C.get());
            slot_->C.reset();
            return pool_.Fail(StoreFailure::Unavailable, std::string(doing) + ": " + why);
        }

        Impl& pool_;
        SteadyClock::time_point deadline_;
        std::unique_ptr<Slot> slot_;
    };

    void Migrate() {
        Lease db(*this);
        db.Script("BEGIN");
        try {
            // Index builds on a large table may take long; only start-up waits for them.
            db.Script("SET LOCAL statement_timeout = 0");
            // Several servers may start at once on one database: they take turns here.
            db.Script(("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")").c_str());
            db.Script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            auto r = db.Exec("SELECT max(version) FROM schema_version", {}, PGRES_TUPLES_OK);
            if (!r.ok()) throw std::runtime_error(r.error().Message);
            const PGresult* v = r.value().get();
            const int version = PQgetisnull(v, 0, 0) ? 0 : static_cast<int>(ToInt(PQgetvalue(v, 0, 0)));
            if (version > kSchemaVersion)
                throw std::runtime_error("score database " + Redacted(url) + " has schema version " +
                                         std::to_string(version) + ", newer than this server's " +
                                         std::to_string(kSchemaVersion));
            const std::vector<std::string>& steps = PostgresMigrations();
            if (steps.size() != static_cast<size_t>(kSchemaVersion))
                throw std::logic_error("the PostgreSQL schema steps do not end at its version");
            for (int step = version; step < kSchemaVersion; ++step) db.Script(steps[static_cast<size_t>(step)].c_str());
            db.Script("DELETE FROM schema_version");
            db.Script(("INSERT INTO schema_version VALUES (" + std::to_string(kSchemaVersion) + ")").c_str());
            db.Script("COMMIT");
        } catch (...) {
            try {
                db.Script("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    }

    // The table's rows for q, on a connection the caller holds.
    StoreResult<std::vector<ScoreRow>> QueryOn(Lease& db, const TableQuery& q) {
        const std::vector<std::string> values = TableValues(q);
        const auto bind = [&](const TableSql& sql) {
            std::vector<std::string> bound;
            for (TableParam p : sql.Params) bound.push_back(values[static_cast<size_t>(p)]);
            return bound;
        };
        std::vector<bool> byRange;
        if (const TableSql count = NameCountSql(q, SqlDialect::Postgres); !count.Sql.empty()) {
            auto counted = db.Exec(count.Sql, bind(count), PGRES_TUPLES_OK);
            if (!counted.ok()) return bw::Fail(counted.error());
            const PGresult* c = counted.value().get();
            for (int i = 0; PQntuples(c) == 1 && i < PQnfields(c); ++i)
                byRange.push_back(ToInt(PQgetvalue(c, 0, i)) < kNameRangeRows);
        }
        const TableSql sql = BuildTableSql(q, SqlDialect::Postgres, byRange);
        auto found = db.Exec(sql.Sql, bind(sql), PGRES_TUPLES_OK);
        if (!found.ok()) return bw::Fail(found.error());
        const PGresult* r = found.value().get();
        std::vector<ScoreRow> rows;
        for (int i = 0; i < PQntuples(r); ++i) {
            ScoreRow row;
            row.Name = PQgetvalue(r, i, 0);
            row.PlayerName = PQgetvalue(r, i, 1);
            row.Score = static_cast<int32_t>(ToInt(PQgetvalue(r, i, 2)));
            row.Time = ToInt(PQgetvalue(r, i, 3));
            row.Id = ToInt(PQgetvalue(r, i, 4));
            row.Proof = ProofFrom(ToInt(PQgetvalue(r, i, 5)));
            row.Level = static_cast<int>(ToInt(PQgetvalue(r, i, 6)));
            row.Verdict = PQgetvalue(r, i, 7);
            row.ReplayDropped = ToInt(PQgetvalue(r, i, 8)) != 0;
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Makes room for incoming more bytes of replays under the cap: false when the replays that
    // may go are not enough (and then none goes). Two processes making room at once may each
    // drop some; the cap holds to within the uploads in flight.
    StoreResult<bool> MakeRoom(Lease& db, int64_t incoming, int64_t now) {
        if (options.ReplayBytesMax <= 0) return true;
        auto total = db.Exec("SELECT total FROM replay_bytes", {}, PGRES_TUPLES_OK);
        if (!total.ok()) return bw::Fail(total.error());
        if (PQntuples(total.value().get()) != 1)
            return bw::Fail(Fail(StoreFailure::Unavailable, "replay_bytes has no row"));
        const int64_t need = ToInt(PQgetvalue(total.value().get(), 0, 0)) + incoming - options.ReplayBytesMax;
        if (need <= 0) return true;
        auto kept = FirstPageIds(now, [&](const TableQuery& q) { return QueryOn(db, q); });
        if (!kept.ok()) return bw::Fail(kept.error());
        // Lowest-ranked first, a batch at a time after the last one seen.
        std::string going = "{";
        int64_t freed = 0, afterScore = std::numeric_limits<int64_t>::min(), afterId = 0;
        for (bool more = true; more && freed < need;) {
            auto batch = db.Exec("SELECT s.id, octet_length(r.data), s.score FROM scores s"
                                 " JOIN replays r ON r.score_id = s.id WHERE s." + std::string(kEvictable) +
                                     " AND (s.score > $1::bigint OR (s.score = $1::bigint AND s.id < $2::bigint))"
                                     " ORDER BY s.score, s.id DESC LIMIT 256",
                                 {std::to_string(afterScore), afterId ? std::to_string(afterId) : "0"}, PGRES_TUPLES_OK);
            if (!batch.ok()) return bw::Fail(batch.error());
            const PGresult* r = batch.value().get();
            more = PQntuples(r) == 256;
            for (int i = 0; i < PQntuples(r) && freed < need; ++i) {
                const int64_t id = ToInt(PQgetvalue(r, i, 0));
                afterScore = ToInt(PQgetvalue(r, i, 2));
                afterId = id;
                if (kept.value().count(id)) continue;
                going += (going.size() > 1 ? "," : "") + std::to_string(id);
                freed += ToInt(PQgetvalue(r, i, 1));
            }
        }
        if (freed < need) return false;
        going += "}";
        auto dropped = db.Exec("WITH d AS (DELETE FROM replays WHERE score_id = ANY($1::bigint[]) RETURNING score_id)"
                               " UPDATE scores SET replay_dropped = 1 WHERE id IN (SELECT score_id FROM d)",
                               {going}, PGRES_COMMAND_OK);
        if (!dropped.ok()) return bw::Fail(dropped.error());
        return true;
    }

    // Runs until stopListening is signalled. After each (re)connection it counts a change, for
    // whatever it missed while deaf.
    void Listen(PgStore& owner) {
        const auto stopped = [this](int timeoutMs, int fd) {
            pollfd p[2] = {{stopListening.Get(), POLLIN, 0}, {fd, POLLIN, 0}};
            const int n = poll(p, fd >= 0 ? 2 : 1, timeoutMs);
            return n > 0 && (p[0].revents & POLLIN);
        };
        while (!stopped(0, -1)) {
            auto c = Connect();
            if (c.ok()) {
                PGconn* conn = c.value().get();
                const auto deadline = SteadyClock::now() + options.StatementTime;
                if (PQsendQuery(conn, "LISTEN brinewatch_scores") && Flush(conn, deadline)) {
                    auto listening = Collect(conn, deadline);
                    if (listening.ok() && PQresultStatus(listening.value().get()) == PGRES_COMMAND_OK) {
                        hearing = true;
                        owner.Changed();
                        for (;;) {
                            if (stopped(-1, PQsocket(conn))) return;
                            if (!PQconsumeInput(conn)) break;
                            bool changed = false;
                            while (PGnotify* n = PQnotifies(conn)) {
                                PQfreemem(n);
                                changed = true;
                            }
                            if (changed) owner.Changed();
                            if (PQstatus(conn) != CONNECTION_OK) break;
                        }
                        hearing = false;
                        Fail(StoreFailure::Unavailable, "lost the connection that hears other processes' writes");
                    }
                }
            }
            // The connection failure is logged; try again in a while.
            if (stopped(5000, -1)) return;
        }
    }

    // Expired sessions and counters go now and then, by whichever process notices first.
    void PurgeNowAndThen(Lease& db, int64_t nowMs) {
        int64_t last = lastPurgeMs.load();
        if (nowMs - last < kPurgeEveryMs || !lastPurgeMs.compare_exchange_strong(last, nowMs)) return;
        // A purge that fails is only tried again later.
        (void)db.Exec("DELETE FROM sessions WHERE expires <= $1", {std::to_string(nowMs)}, PGRES_COMMAND_OK);
        (void)db.Exec("DELETE FROM counters WHERE window_start <= $1", {std::to_string(nowMs - kWindowMs)},
                      PGRES_COMMAND_OK);
    }
};

PgStore::PgStore(const std::string& url, PgOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->url = url;
    impl_->options = options;
    for (int i = 0; i < std::max(1, options.Connections); ++i) {
        auto c = impl_->Connect();
        if (!c.ok()) throw std::runtime_error(c.error().Message);
        auto slot = std::make_unique<Impl::Slot>();
        slot->C = std::move(c).value();
        impl_->idle.push_back(std::move(slot));
    }
    impl_->Migrate();
    impl_->stopListening = UniqueFd(eventfd(0, EFD_CLOEXEC));
    if (impl_->stopListening.Get() < 0)
        throw std::runtime_error(std::string("cannot make an eventfd: ") + std::strerror(errno));
    impl_->listener = std::thread([this] { impl_->Listen(*this); });
}

PgStore::~PgStore() {
    const uint64_t one = 1;
    if (impl_->listener.joinable()) {
        (void)!write(impl_->stopListening.Get(), &one, sizeof one);
        impl_->listener.join();
    }
}

bool PgStore::MissesOtherWrites() const { return !impl_->hearing.load(); }

namespace {
bool OneRow(const Result& r) { return std::strcmp(PQcmdTuples(r.get()), "1") == 0; }
}  // namespace

StoreResult<int64_t> PgStore::Add(const ScoreRow& row) {
    Impl::Lease db(*impl_);
    auto r = db.Exec("INSERT INTO scores(name, player, score, created, upload_key, upload_until, name_key, player_key,"
                     " seed, session_start, replay_hash, address)"
                     " VALUES($1, $2, $3, $4, NULLIF($5, ''), $6, $7, $8, $9, $10, $11, $12) RETURNING id",
                     {row.Name, row.PlayerName, std::to_string(row.Score), std::to_string(row.Time), row.UploadKey,
                      std::to_string(row.UploadUntil), NameKey(row.Name), AsciiLower(row.PlayerName),
                      std::to_string(static_cast<int64_t>(row.Seed)), std::to_string(row.SessionStartMs), row.ReplayHash,
                      row.Address},
                     PGRES_TUPLES_OK);
    if (!r.ok()) return bw::Fail(r.error());
    Changed();
    return ToInt(PQgetvalue(r.value().get(), 0, 0));
}

StoreResult<std::vector<ScoreRow>> PgStore::Query(const TableQuery& q) {
    Impl::Lease db(*impl_);
    return impl_->QueryOn(db, q);
}

StoreResult<bool> PgStore::ReplayAwaited(const std::string& uploadKey, int64_t now) {
    if (uploadKey.empty()) return false;
    Impl::Lease db(*impl_);
    auto r = db.Exec("SELECT 1 FROM scores WHERE upload_key = $1 AND upload_until > $2 AND proof = 0",
                     {uploadKey, std::to_string(now)}, PGRES_TUPLES_OK);
    if (!r.ok()) return bw::Fail(r.error());
    return PQntuples(r.value().get()) > 0;
}

StoreResult<Attached> PgStore::AttachReplay(const std::string& uploadKey, int64_t now, const std::string& bytes,
                                            const std::string& hash) {
    if (uploadKey.empty()) return Attached::NoScore;
    Impl::Lease db(*impl_);
    auto room = impl_->MakeRoom(db, static_cast<int64_t>(bytes.size()), now);
    if (!room.ok()) return bw::Fail(room.error());
    if (!room.value()) return Attached::NoRoom;
    // One statement: two uploads for one key at once cannot both find the score waiting. Two
    // sessions attaching one file at once may both see it nowhere yet; the unique hash then
    // stops the later insert, which is the same answer as finding it.
    auto r = db.Exec(
        "WITH w AS (SELECT id, replay_hash FROM scores"
        " WHERE upload_key = $1 AND upload_until > $2 AND proof = 0 FOR UPDATE),"
        " ok AS (SELECT id FROM w WHERE (w.replay_hash = '' OR w.replay_hash = $4)"
        " AND NOT EXISTS (SELECT 1 FROM replays WHERE hash = $4)),"
        " s AS (UPDATE scores SET proof = 1, upload_key = NULL WHERE id IN (SELECT id FROM ok) RETURNING id),"
        " i AS (INSERT INTO replays(score_id, data, hash) SELECT id, $3::bytea, $4 FROM s RETURNING score_id)"
        " SELECT (SELECT count(*) FROM i), (SELECT count(*) FROM w),"
        " (SELECT count(*) FROM w WHERE w.replay_hash <> '' AND w.replay_hash <> $4)",
        {uploadKey, std::to_string(now), ByteaHex(bytes), hash}, PGRES_TUPLES_OK);
    if (!r.ok() && r.error().Kind == StoreFailure::Conflict) return Attached::Duplicate;
    if (!r.ok()) return bw::Fail(r.error());
    const PGresult* res = r.value().get();
    if (ToInt(PQgetvalue(res, 0, 0)) == 1) {
        Changed();
        return Attached::Kept;
    }
    if (ToInt(PQgetvalue(res, 0, 1)) == 0) return Attached::NoScore;
    return ToInt(PQgetvalue(res, 0, 2)) > 0 ? Attached::NotNamed : Attached::Duplicate;
}

StoreResult<std::optional<ReplayJob>> PgStore::ClaimReplay(int64_t now, int64_t staleBefore) {
    Impl::Lease db(*impl_);
    // SKIP LOCKED: the workers of several processes each take a different replay.
    auto r = db.Exec(
        "UPDATE replays SET claimed = $1 WHERE score_id = ("
        " SELECT r.score_id FROM replays r JOIN scores s ON s.id = r.score_id"
        " WHERE s.proof = 1 AND r.claimed < $2 ORDER BY r.score_id LIMIT 1 FOR UPDATE OF r SKIP LOCKED)"
        " RETURNING score_id, (SELECT score FROM scores WHERE id = score_id), data,"
        " (SELECT player FROM scores WHERE id = score_id), (SELECT created FROM scores WHERE id = score_id),"
        " (SELECT seed FROM scores WHERE id = score_id), (SELECT session_start FROM scores WHERE id = score_id)",
        {std::to_string(now), std::to_string(staleBefore)}, PGRES_TUPLES_OK);
    if (!r.ok()) return bw::Fail(r.error());
    const PGresult* res = r.value().get();
    if (PQntuples(res) != 1) return std::optional<ReplayJob>();
    ReplayJob job;
    job.Id = ToInt(PQgetvalue(res, 0, 0));
    job.Score = static_cast<int32_t>(ToInt(PQgetvalue(res, 0, 1)));
    auto bytes = FromBytea(PQgetvalue(res, 0, 2));
    if (!bytes) return bw::Fail(impl_->Fail(StoreFailure::Unavailable, "out of memory reading a replay"));
    job.Bytes = std::move(*bytes);
    job.PlayerName = PQgetvalue(res, 0, 3);
    job.Time = ToInt(PQgetvalue(res, 0, 4));
    job.Seed = static_cast<uint64_t>(ToInt(PQgetvalue(res, 0, 5)));
    job.SessionStartMs = ToInt(PQgetvalue(res, 0, 6));
    return std::optional<ReplayJob>(std::move(job));
}

StoreResult<bool> PgStore::SetVerdict(int64_t id, ProofState proof, int level, const std::string& verdict,
                                      bool dropReplay) {
    Impl::Lease db(*impl_);
    // One statement, so that the verdict and the dropped bytes go together.
    auto r = db.Exec("WITH v AS (UPDATE scores SET proof = $1, level = $2, verdict = $3,"
                     " replay_dropped = CASE WHEN $5::boolean THEN 1 ELSE replay_dropped END WHERE id = $4 RETURNING id),"
                     " d AS (DELETE FROM replays WHERE $5::boolean AND score_id IN (SELECT id FROM v))"
                     " SELECT count(*) FROM v",
                     {std::to_string(static_cast<int>(proof)), std::to_string(level), verdict, std::to_string(id),
                      dropReplay ? "true" : "false"},
                     PGRES_TUPLES_OK);
    if (!r.ok()) return bw::Fail(r.error());
    Changed();
    return ToInt(PQgetvalue(r.value().get(), 0, 0)) == 1;
}

uint64_t PgStore::Failures() const { return impl_->failures.load(); }

StoreResult<bool> PgStore::ReleaseReplay(int64_t id) {
    Impl::Lease db(*impl_);
    auto r = db.Exec("UPDATE replays SET claimed = 0 WHERE score_id = $1", {std::to_string(id)}, PGRES_COMMAND_OK);
    if (!r.ok()) return bw::Fail(r.error());
    return OneRow(r.value());
}

StoreResult<int64_t> PgStore::PendingReplays() {
    Impl::Lease db(*impl_);
    auto r = db.Exec("SELECT count(*) FROM scores WHERE proof = 1", {}, PGRES_TUPLES_OK);
    if (!r.ok()) return bw::Fail(r.error());
    return ToInt(PQgetvalue(r.value().get(), 0, 0));
}

StoreResult<int64_t> PgStore::PendingBeside(const std::string& uploadKey) {
    Impl::Lease db(*impl_);
    auto r = db.Exec("SELECT count(*) FROM scores WHERE proof = 1"
                     " AND address = (SELECT address FROM scores WHERE upload_key = $1 LIMIT 1)",
                     {uploadKey}, PGRES_TUPLES_OK);
    if (!r.ok()) return bw::Fail(r.error());
    return ToInt(PQgetvalue(r.value().get(), 0, 0));
}

StoreResult<std::optional<int64_t>> PgStore::ReplaySize(int64_t id) {
    Impl::Lease db(*impl_);
    auto r = db.Exec("SELECT octet_length(data) FROM replays WHERE score_id = $1", {std::to_string(id)},
                     PGRES_TUPLES_OK);
    if (!r.ok()) return bw::Fail(r.error());
    if (PQntuples(r.value().get()) != 1) return std::optional<int64_t>();
    return std::optional<int64_t>(ToInt(PQgetvalue(r.value().get(), 0, 0)));
}

StoreResult<std::string> PgStore::ReplayPiece(int64_t id, int64_t offset, size_t size) {
    Impl::Lease db(*impl_);
    // Stored uncompressed (STORAGE EXTERNAL), so a piece reads only its own chunks.
    auto r = db.Exec("SELECT substring(data FROM $2::int + 1 FOR $3::int) FROM replays WHERE score_id = $1",
                     {std::to_string(id), std::to_string(offset), std::to_string(size)}, PGRES_TUPLES_OK);
    if (!r.ok()) return bw::Fail(r.error());
    if (PQntuples(r.value().get()) != 1) return std::string();
    auto bytes = FromBytea(PQgetvalue(r.value().get(), 0, 0));
    if (!bytes) return bw::Fail(impl_->Fail(StoreFailure::Unavailable, "out of memory reading a replay"));
    return std::move(*bytes);
}

StoreResult<bool> PgStore::Create(const std::string& sid, const std::string& token, TimePoint expires, TimePoint now,
                                  uint64_t seed) {
    Impl::Lease db(*impl_);
    impl_->PurgeNowAndThen(db, Ms(now));
    auto r = db.Exec("INSERT INTO sessions(sid, token, expires, seed, created) VALUES($1, $2, $3, $4, $5)"
                     " ON CONFLICT DO NOTHING",
                     {sid, token, std::to_string(Ms(expires)), std::to_string(static_cast<int64_t>(seed)),
                      std::to_string(Ms(now))},
                     PGRES_COMMAND_OK);
    if (!r.ok()) return bw::Fail(r.error());
    return OneRow(r.value());
}

StoreResult<std::optional<SessionGrant>> PgStore::Consume(const std::string& sid, const std::string& token,
                                                         TimePoint now) {
    Impl::Lease db(*impl_);
    auto r = db.Exec("UPDATE sessions SET used = true WHERE sid = $1 AND token = $2 AND expires > $3 AND NOT used"
                     " RETURNING seed, created",
                     {sid, token, std::to_string(Ms(now))}, PGRES_TUPLES_OK);
    if (!r.ok()) return bw::Fail(r.error());
    const PGresult* res = r.value().get();
    if (PQntuples(res) != 1) return std::optional<SessionGrant>();
    return std::optional<SessionGrant>(
        SessionGrant{static_cast<uint64_t>(ToInt(PQgetvalue(res, 0, 0))), ToInt(PQgetvalue(res, 0, 1))});
}

StoreResult<bool> PgStore::Allow(const std::string& kind, const std::string& key, int limit, TimePoint now) {
    Impl::Lease db(*impl_);
    // One statement, so two processes counting the same key at once both count.
    auto r = db.Exec(
        "INSERT INTO counters(kind, key, window_start, count) VALUES($1, $2, $3::bigint, 1)"
        " ON CONFLICT (kind, key) DO UPDATE SET"
        " count = CASE WHEN counters.window_start <= $3::bigint - $4::bigint THEN 1 ELSE counters.count + 1 END,"
        " window_start = CASE WHEN counters.window_start <= $3::bigint - $4::bigint THEN $3::bigint ELSE counters.window_start END"
        " RETURNING count",
        {kind, key, std::to_string(Ms(now)), std::to_string(kWindowMs)}, PGRES_TUPLES_OK);
    if (!r.ok()) return bw::Fail(r.error());
    return ToInt(PQgetvalue(r.value().get(), 0, 0)) <= limit;
}

StoreResult<Submitted> PgStore::Submit(const Submission& s, ScoreStore& scores) {
    if (&scores != static_cast<ScoreStore*>(this))
        throw std::logic_error("PostgreSQL sessions store their scores in the same database");
    const ScoreRow& row = s.Row;
    Impl::Lease db(*impl_);
    // One statement, so one round trip and one transaction: a failed insert spends neither the
    // count nor the session. The count is the one Allow keeps; two submissions of one session
    // at once queue on its row, and the second then finds it used.
    auto r = db.Exec(
        "WITH c AS (INSERT INTO counters(kind, key, window_start, count) VALUES($1, $2, $3::bigint, 1)"
        " ON CONFLICT (kind, key) DO UPDATE SET"
        " count = CASE WHEN counters.window_start <= $3::bigint - $4::bigint THEN 1 ELSE counters.count + 1 END,"
        " window_start = CASE WHEN counters.window_start <= $3::bigint - $4::bigint THEN $3::bigint"
        " ELSE counters.window_start END"
        " RETURNING count),"
        " s AS (UPDATE sessions SET used = true WHERE sid = $5 AND token = $6 AND expires > $3::bigint AND NOT used"
        " AND (SELECT count FROM c) <= $7::int RETURNING seed, created),"
        " i AS (INSERT INTO scores(name, player, score, created, upload_key, upload_until, name_key, player_key,"
        " seed, session_start, replay_hash, address)"
        " SELECT $8, $9, $10::int, $11::bigint, NULLIF($12, ''), $13::bigint, $14, $15, s.seed, s.created, $16, $2"
        " FROM s RETURNING id)"
        " SELECT (SELECT count FROM c), (SELECT id FROM i)",
        {kSubmissionRate, row.Address, std::to_string(Ms(s.Now)), std::to_string(kWindowMs), s.Sid, s.Token,
         std::to_string(s.RateLimit), row.Name, row.PlayerName, std::to_string(row.Score), std::to_string(row.Time),
         row.UploadKey, std::to_string(row.UploadUntil), NameKey(row.Name), AsciiLower(row.PlayerName),
         row.ReplayHash},
        PGRES_TUPLES_OK);
    if (!r.ok()) return bw::Fail(r.error());
    const PGresult* res = r.value().get();
    if (ToInt(PQgetvalue(res, 0, 0)) > s.RateLimit) return Submitted::RateLimited;
    if (PQgetisnull(res, 0, 1)) return Submitted::NoSession;
    Changed();
    return Submitted::Stored;
}

std::string RedactedDb(const std::string& db) { return Redacted(db); }

bool IsPostgresUrl(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

}  // namespace bw::server
