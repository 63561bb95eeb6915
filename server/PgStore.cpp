#include "PgStore.h"

#include <libpq-fe.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace bw::server {

namespace {

// Each step takes the schema from the version before it to its own number.
constexpr const char* kMigrations[] = {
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
};
static_assert(std::size(kMigrations) == PgStore::kSchemaVersion);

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

std::string FromBytea(const char* text) {
    size_t length = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
    if (!raw) throw std::runtime_error("score database: out of memory");
    std::unique_ptr<unsigned char, void (*)(void*)> owner(raw, PQfreemem);
    return std::string(reinterpret_cast<const char*>(raw), length);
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
    std::mutex mutex;
    std::condition_variable available;
    std::vector<Conn> idle;
    std::atomic<int64_t> lastPurgeMs{0};

    Conn Connect() {
        Conn c(PQconnectdb(url.c_str()));
        if (!c || PQstatus(c.get()) != CONNECTION_OK)
            throw std::runtime_error("cannot connect to " + Redacted(url) + ": " +
                                     (c ? PQerrorMessage(c.get()) : "out of memory"));
        PQsetNoticeProcessor(c.get(), [](void*, const char*) {}, nullptr);  // "already exists, skipping" and such
        return c;
    }

    // A connection for one operation, back to the pool when it goes.
    class Lease {
    public:
        explicit Lease(Impl& pool) : pool_(pool) {
            std::unique_lock lock(pool_.mutex);
            pool_.available.wait(lock, [&] { return !pool_.idle.empty(); });
            conn_ = std::move(pool_.idle.back());
            pool_.idle.pop_back();
        }
        ~Lease() {
            std::lock_guard lock(pool_.mutex);
            pool_.idle.push_back(std::move(conn_));
            pool_.available.notify_one();
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // Runs one statement; a connection lost meanwhile (a database restart) is made again once.
        Result Exec(const char* sql, std::initializer_list<std::string> params, ExecStatusType want) {
            std::vector<const char*> values;
            for (const std::string& p : params) values.push_back(p.c_str());
            for (int attempt = 0;; ++attempt) {
                if (PQstatus(conn_.get()) != CONNECTION_OK) PQreset(conn_.get());
                // Without parameters the simple protocol runs a script of several statements.
                Result r(values.empty() ? PQexec(conn_.get(), sql)
                                        : PQexecParams(conn_.get(), sql, static_cast<int>(values.size()), nullptr,
                                                       values.data(), nullptr, nullptr, 0));
                if (r && PQresultStatus(r.get()) == want) return r;
                if (attempt == 0 && PQstatus(conn_.get()) != CONNECTION_OK) continue;
                throw std::runtime_error(std::string("score database: ") + PQerrorMessage(conn_.get()));
            }
        }

    private:
        Impl& pool_;
        Conn conn_;
    };

    void Migrate() {
        Lease db(*this);
        db.Exec("BEGIN", {}, PGRES_COMMAND_OK);
        try {
            // Several servers may start at once on one database: they take turns here.
            db.Exec("SELECT pg_advisory_xact_lock($1)", {std::to_string(kMigrationLock)}, PGRES_TUPLES_OK);
            db.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {}, PGRES_COMMAND_OK);
            Result r = db.Exec("SELECT max(version) FROM schema_version", {}, PGRES_TUPLES_OK);
            const int version = PQgetisnull(r.get(), 0, 0) ? 0 : static_cast<int>(ToInt(PQgetvalue(r.get(), 0, 0)));
            if (version > kSchemaVersion)
                throw std::runtime_error("score database " + Redacted(url) + " has schema version " +
                                         std::to_string(version) + ", newer than this server's " +
                                         std::to_string(kSchemaVersion));
            for (int v = version; v < kSchemaVersion; ++v) db.Exec(kMigrations[v], {}, PGRES_COMMAND_OK);
            db.Exec("DELETE FROM schema_version", {}, PGRES_COMMAND_OK);
            db.Exec("INSERT INTO schema_version VALUES ($1)", {std::to_string(kSchemaVersion)}, PGRES_COMMAND_OK);
            db.Exec("COMMIT", {}, PGRES_COMMAND_OK);
        } catch (...) {
            try {
                db.Exec("ROLLBACK", {}, PGRES_COMMAND_OK);
            } catch (...) {
            }
            throw;
        }
    }

    // Expired sessions and counters go now and then, by whichever process notices first.
    void PurgeNowAndThen(Lease& db, int64_t nowMs) {
        int64_t last = lastPurgeMs.load();
        if (nowMs - last < kPurgeEveryMs || !lastPurgeMs.compare_exchange_strong(last, nowMs)) return;
        db.Exec("DELETE FROM sessions WHERE expires <= $1", {std::to_string(nowMs)}, PGRES_COMMAND_OK);
        db.Exec("DELETE FROM counters WHERE window_start <= $1", {std::to_string(nowMs - kWindowMs)}, PGRES_COMMAND_OK);
    }
};

PgStore::PgStore(const std::string& url, int connections) : impl_(std::make_unique<Impl>()) {
    impl_->url = url;
    for (int i = 0; i < std::max(1, connections); ++i) impl_->idle.push_back(impl_->Connect());
    impl_->Migrate();
}

PgStore::~PgStore() = default;

bool PgStore::Add(const ScoreRow& row) {
    Impl::Lease db(*impl_);
    try {
        db.Exec("INSERT INTO scores(name, player, score, created, upload_key, upload_until)"
                " VALUES($1, $2, $3, $4, NULLIF($5, ''), $6)",
                {row.Name, row.PlayerName, std::to_string(row.Score), std::to_string(row.Time), row.UploadKey,
                 std::to_string(row.UploadUntil)},
                PGRES_COMMAND_OK);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::vector<ScoreRow> PgStore::Query(const TableQuery& q) {
    std::string filter = q.NameFilter;
    for (char& c : filter)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    Impl::Lease db(*impl_);
    Result r = db.Exec(
        "SELECT name, player, score, created, id, proof, level, verdict FROM scores WHERE created >= $1 AND ($2 = '' OR"
        " strpos(lower(CASE WHEN name = '' THEN 'Anonymous' ELSE name END), $2) > 0 OR strpos(lower(player), $2) > 0)"
        " AND ($5 = 0 OR proof = 2) ORDER BY score DESC, id LIMIT $3 OFFSET $4",
        {std::to_string(q.Since), filter, std::to_string(q.Limit), std::to_string(q.Offset), q.ProvenOnly ? "1" : "0"},
        PGRES_TUPLES_OK);
    std::vector<ScoreRow> rows;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        ScoreRow row;
        row.Name = PQgetvalue(r.get(), i, 0);
        row.PlayerName = PQgetvalue(r.get(), i, 1);
        row.Score = static_cast<int32_t>(ToInt(PQgetvalue(r.get(), i, 2)));
        row.Time = ToInt(PQgetvalue(r.get(), i, 3));
        row.Id = ToInt(PQgetvalue(r.get(), i, 4));
        row.Proof = ProofFrom(ToInt(PQgetvalue(r.get(), i, 5)));
        row.Level = static_cast<int>(ToInt(PQgetvalue(r.get(), i, 6)));
        row.Verdict = PQgetvalue(r.get(), i, 7);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool PgStore::AttachReplay(const std::string& uploadKey, int64_t now, const std::string& bytes) {
    if (uploadKey.empty()) return false;
    Impl::Lease db(*impl_);
    try {
        // One statement: two uploads for one key at once cannot both find the score waiting.
        Result r = db.Exec(
            "WITH s AS (UPDATE scores SET proof = 1, upload_key = NULL"
            " WHERE upload_key = $1 AND upload_until > $2 AND proof = 0 RETURNING id)"
            " INSERT INTO replays(score_id, data) SELECT id, $3::bytea FROM s",
            {uploadKey, std::to_string(now), ByteaHex(bytes)}, PGRES_COMMAND_OK);
        return std::strcmp(PQcmdTuples(r.get()), "1") == 0;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::optional<ReplayJob> PgStore::ClaimReplay(int64_t now, int64_t staleBefore) {
    Impl::Lease db(*impl_);
    // SKIP LOCKED: the workers of several processes each take a different replay.
    Result r = db.Exec(
        "UPDATE replays SET claimed = $1 WHERE score_id = ("
        " SELECT r.score_id FROM replays r JOIN scores s ON s.id = r.score_id"
        " WHERE s.proof = 1 AND r.claimed < $2 ORDER BY r.score_id LIMIT 1 FOR UPDATE OF r SKIP LOCKED)"
        " RETURNING score_id, (SELECT score FROM scores WHERE id = score_id), data",
        {std::to_string(now), std::to_string(staleBefore)}, PGRES_TUPLES_OK);
    if (PQntuples(r.get()) != 1) return std::nullopt;
    ReplayJob job;
    job.Id = ToInt(PQgetvalue(r.get(), 0, 0));
    job.Score = static_cast<int32_t>(ToInt(PQgetvalue(r.get(), 0, 1)));
    job.Bytes = FromBytea(PQgetvalue(r.get(), 0, 2));
    return job;
}

bool PgStore::SetVerdict(int64_t id, ProofState proof, int level, const std::string& verdict) {
    Impl::Lease db(*impl_);
    Result r = db.Exec("UPDATE scores SET proof = $1, level = $2, verdict = $3 WHERE id = $4",
                       {std::to_string(static_cast<int>(proof)), std::to_string(level), verdict, std::to_string(id)},
                       PGRES_COMMAND_OK);
    return std::strcmp(PQcmdTuples(r.get()), "1") == 0;
}

std::optional<std::string> PgStore::ReplayOf(int64_t id) {
    Impl::Lease db(*impl_);
    Result r = db.Exec("SELECT data FROM replays WHERE score_id = $1", {std::to_string(id)}, PGRES_TUPLES_OK);
    if (PQntuples(r.get()) != 1) return std::nullopt;
    return FromBytea(PQgetvalue(r.get(), 0, 0));
}

bool PgStore::Create(const std::string& sid, const std::string& token, TimePoint expires, TimePoint now) {
    Impl::Lease db(*impl_);
    impl_->PurgeNowAndThen(db, Ms(now));
    Result r = db.Exec("INSERT INTO sessions(sid, token, expires) VALUES($1, $2, $3) ON CONFLICT DO NOTHING",
                       {sid, token, std::to_string(Ms(expires))}, PGRES_COMMAND_OK);
    return std::strcmp(PQcmdTuples(r.get()), "1") == 0;
}

bool PgStore::Consume(const std::string& sid, const std::string& token, TimePoint now) {
    Impl::Lease db(*impl_);
    Result r = db.Exec("UPDATE sessions SET used = true WHERE sid = $1 AND token = $2 AND expires > $3 AND NOT used",
                       {sid, token, std::to_string(Ms(now))}, PGRES_COMMAND_OK);
    return std::strcmp(PQcmdTuples(r.get()), "1") == 0;
}

bool PgStore::Allow(const std::string& kind, const std::string& key, int limit, TimePoint now) {
    Impl::Lease db(*impl_);
    // One statement, so two processes counting the same key at once both count.
    Result r = db.Exec(
        "INSERT INTO counters(kind, key, window_start, count) VALUES($1, $2, $3::bigint, 1)"
        " ON CONFLICT (kind, key) DO UPDATE SET"
        " count = CASE WHEN counters.window_start <= $3::bigint - $4::bigint THEN 1 ELSE counters.count + 1 END,"
        " window_start = CASE WHEN counters.window_start <= $3::bigint - $4::bigint THEN $3::bigint ELSE counters.window_start END"
        " RETURNING count",
        {kind, key, std::to_string(Ms(now)), std::to_string(kWindowMs)}, PGRES_TUPLES_OK);
    return ToInt(PQgetvalue(r.get(), 0, 0)) <= limit;
}

bool IsPostgresUrl(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

}  // namespace bw::server
