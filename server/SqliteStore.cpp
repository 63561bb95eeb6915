#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "ScoreStore.h"

namespace bw::server {

namespace {
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void Text(int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void Blob(int i, const std::string& v) { sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
};

// Each step takes the schema from the version before it to its own number. Version 1 is what
// the first server created without recording a version, so a file from it starts at step 2.
constexpr const char* kMigrations[] = {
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
};
static_assert(std::size(kMigrations) == SqliteScoreStore::kSchemaVersion);

const char* kNameMatch =
    "(?2 = '' OR instr(lower(CASE WHEN name = '' THEN 'Anonymous' ELSE name END), ?2) > 0"
    " OR instr(lower(player), ?2) > 0)";

std::string ColumnText(sqlite3_stmt* s, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

struct SqliteScoreStore::Impl {
    struct CloseDb {
        void operator()(sqlite3* handle) const { sqlite3_close(handle); }
    };
    std::unique_ptr<sqlite3, CloseDb> db;
    std::mutex mutex;
    std::string path;

    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : sqlite3_errmsg(db.get());
            sqlite3_free(err);
            throw std::runtime_error("score database " + path + ": " + why);
        }
    }

    int Version() {
        Statement st(db.get(), "PRAGMA user_version");
        return st.s && sqlite3_step(st.s) == SQLITE_ROW ? sqlite3_column_int(st.s, 0) : 0;
    }

    void Migrate() {
        Exec("BEGIN IMMEDIATE");  // two servers starting on one file take turns
        try {
            int version = Version();
            if (version == 0) {
                Statement st(db.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'scores'");
                if (st.s && sqlite3_step(st.s) == SQLITE_ROW) version = 1;
            }
            if (version > kSchemaVersion)
                throw std::runtime_error("score database " + path + " has schema version " + std::to_string(version) +
                                         ", newer than this server's " + std::to_string(kSchemaVersion));
            for (int v = version; v < kSchemaVersion; ++v) Exec(kMigrations[v]);
            Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
            Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
};

SqliteScoreStore::SqliteScoreStore(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    // A failed open still hands back a handle to close; impl_ closes it as the constructor throws.
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    impl_->db.reset(handle);
    if (opened != SQLITE_OK) {
        const std::string why = handle ? sqlite3_errmsg(handle) : "out of memory";
        throw std::runtime_error("cannot open score database " + path + ": " + why);
    }
    sqlite3_busy_timeout(impl_->db.get(), 2000);
    impl_->Exec("PRAGMA journal_mode=WAL");
    impl_->Migrate();
}

SqliteScoreStore::~SqliteScoreStore() = default;

bool SqliteScoreStore::Add(const ScoreRow& row) {
    std::lock_guard lock(impl_->mutex);
    Statement st(impl_->db.get(),
                 "INSERT INTO scores(name, player, score, created, upload_key, upload_until) VALUES(?, ?, ?, ?, ?, ?)");
    if (!st.s) return false;
    st.Text(1, row.Name);
    st.Text(2, row.PlayerName);
    sqlite3_bind_int(st.s, 3, row.Score);
    sqlite3_bind_int64(st.s, 4, row.Time);
    if (row.UploadKey.empty()) sqlite3_bind_null(st.s, 5);
    else st.Text(5, row.UploadKey);
    sqlite3_bind_int64(st.s, 6, row.UploadUntil);
    return sqlite3_step(st.s) == SQLITE_DONE;
}

bool SqliteScoreStore::AttachReplay(const std::string& uploadKey, int64_t now, const std::string& bytes) {
    if (uploadKey.empty()) return false;
    std::lock_guard lock(impl_->mutex);
    impl_->Exec("BEGIN IMMEDIATE");
    try {
        int64_t id = 0;
        {
            Statement find(impl_->db.get(),
                           "SELECT id FROM scores WHERE upload_key = ? AND upload_until > ? AND proof = 0");
            if (!find.s) throw std::runtime_error(sqlite3_errmsg(impl_->db.get()));
            find.Text(1, uploadKey);
            sqlite3_bind_int64(find.s, 2, now);
            if (sqlite3_step(find.s) == SQLITE_ROW) id = sqlite3_column_int64(find.s, 0);
        }
        bool kept = false;
        if (id != 0) {
            Statement put(impl_->db.get(), "INSERT INTO replays(score_id, data) VALUES(?, ?)");
            Statement mark(impl_->db.get(), "UPDATE scores SET proof = 1, upload_key = NULL WHERE id = ?");
            if (put.s && mark.s) {
                sqlite3_bind_int64(put.s, 1, id);
                put.Blob(2, bytes);
                sqlite3_bind_int64(mark.s, 1, id);
                kept = sqlite3_step(put.s) == SQLITE_DONE && sqlite3_step(mark.s) == SQLITE_DONE;
            }
        }
        impl_->Exec(kept ? "COMMIT" : "ROLLBACK");
        return kept;
    } catch (...) {
        sqlite3_exec(impl_->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
}

std::optional<ReplayJob> SqliteScoreStore::ClaimReplay(int64_t now, int64_t staleBefore) {
    std::lock_guard lock(impl_->mutex);
    Statement find(impl_->db.get(),
                   "SELECT s.id, s.score, r.data FROM scores s JOIN replays r ON r.score_id = s.id"
                   " WHERE s.proof = 1 AND r.claimed < ? ORDER BY s.id LIMIT 1");
    if (!find.s) return std::nullopt;
    sqlite3_bind_int64(find.s, 1, staleBefore);
    if (sqlite3_step(find.s) != SQLITE_ROW) return std::nullopt;
    ReplayJob job;
    job.Id = sqlite3_column_int64(find.s, 0);
    job.Score = sqlite3_column_int(find.s, 1);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(find.s, 2));
    job.Bytes.assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(find.s, 2)));
    // One process owns a SQLite file, and the mutex serialises its workers: no one else claims
    // between the read and this write.
    Statement claim(impl_->db.get(), "UPDATE replays SET claimed = ? WHERE score_id = ?");
    if (!claim.s) return std::nullopt;
    sqlite3_bind_int64(claim.s, 1, now);
    sqlite3_bind_int64(claim.s, 2, job.Id);
    if (sqlite3_step(claim.s) != SQLITE_DONE) return std::nullopt;
    return job;
}

bool SqliteScoreStore::SetVerdict(int64_t id, ProofState proof, int level, const std::string& verdict) {
    std::lock_guard lock(impl_->mutex);
    Statement st(impl_->db.get(), "UPDATE scores SET proof = ?, level = ?, verdict = ? WHERE id = ?");
    if (!st.s) return false;
    sqlite3_bind_int(st.s, 1, static_cast<int>(proof));
    sqlite3_bind_int(st.s, 2, level);
    st.Text(3, verdict);
    sqlite3_bind_int64(st.s, 4, id);
    return sqlite3_step(st.s) == SQLITE_DONE && sqlite3_changes(impl_->db.get()) == 1;
}

std::optional<std::string> SqliteScoreStore::ReplayOf(int64_t id) {
    std::lock_guard lock(impl_->mutex);
    Statement st(impl_->db.get(), "SELECT data FROM replays WHERE score_id = ?");
    if (!st.s) throw std::runtime_error("score database " + impl_->path + ": " + sqlite3_errmsg(impl_->db.get()));
    sqlite3_bind_int64(st.s, 1, id);
    if (sqlite3_step(st.s) != SQLITE_ROW) return std::nullopt;
    const auto* data = static_cast<const char*>(sqlite3_column_blob(st.s, 0));
    return std::string(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(st.s, 0)));
}

std::vector<ScoreRow> SqliteScoreStore::Query(const TableQuery& q) {
    std::lock_guard lock(impl_->mutex);
    std::vector<ScoreRow> rows;
    const std::string sql =
        std::string("SELECT name, player, score, created, id, proof, level, verdict FROM scores WHERE created >= ?1 AND ") +
        kNameMatch + " AND (?5 = 0 OR proof = 2) ORDER BY score DESC, id LIMIT ?3 OFFSET ?4";
    Statement st(impl_->db.get(), sql.c_str());
    if (!st.s) throw std::runtime_error("score database " + impl_->path + ": " + sqlite3_errmsg(impl_->db.get()));
    sqlite3_bind_int64(st.s, 1, q.Since);
    st.Text(2, Lower(q.NameFilter));
    sqlite3_bind_int(st.s, 3, q.Limit);
    sqlite3_bind_int(st.s, 4, q.Offset);
    sqlite3_bind_int(st.s, 5, q.ProvenOnly ? 1 : 0);
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        ScoreRow r;
        r.Name = ColumnText(st.s, 0);
        r.PlayerName = ColumnText(st.s, 1);
        r.Score = sqlite3_column_int(st.s, 2);
        r.Time = sqlite3_column_int64(st.s, 3);
        r.Id = sqlite3_column_int64(st.s, 4);
        r.Proof = ProofFrom(sqlite3_column_int(st.s, 5));
        r.Level = sqlite3_column_int(st.s, 6);
        r.Verdict = ColumnText(st.s, 7);
        rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE)
        throw std::runtime_error("score database " + impl_->path + ": " + sqlite3_errmsg(impl_->db.get()));
    return rows;
}

}  // namespace bw::server
