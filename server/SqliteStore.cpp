#include <sqlite3.h>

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
    sqlite3* db = nullptr;
    std::mutex mutex;
    std::string path;

    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : sqlite3_errmsg(db);
            sqlite3_free(err);
            throw std::runtime_error("score database " + path + ": " + why);
        }
    }

    int Version() {
        Statement st(db, "PRAGMA user_version");
        return st.s && sqlite3_step(st.s) == SQLITE_ROW ? sqlite3_column_int(st.s, 0) : 0;
    }

    void Migrate() {
        Exec("BEGIN IMMEDIATE");  // two servers starting on one file take turns
        try {
            int version = Version();
            if (version == 0) {
                Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'scores'");
                if (st.s && sqlite3_step(st.s) == SQLITE_ROW) version = 1;
            }
            if (version > kSchemaVersion)
                throw std::runtime_error("score database " + path + " has schema version " + std::to_string(version) +
                                         ", newer than this server's " + std::to_string(kSchemaVersion));
            for (int v = version; v < kSchemaVersion; ++v) Exec(kMigrations[v]);
            Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
            Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
};

SqliteScoreStore::SqliteScoreStore(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    if (sqlite3_open_v2(path.c_str(), &impl_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string why = impl_->db ? sqlite3_errmsg(impl_->db) : "out of memory";
        sqlite3_close(impl_->db);
        impl_->db = nullptr;
        throw std::runtime_error("cannot open score database " + path + ": " + why);
    }
    try {
        sqlite3_busy_timeout(impl_->db, 2000);
        impl_->Exec("PRAGMA journal_mode=WAL");
        impl_->Migrate();
    } catch (...) {
        sqlite3_close(impl_->db);
        impl_->db = nullptr;
        throw;
    }
}

SqliteScoreStore::~SqliteScoreStore() { sqlite3_close(impl_->db); }

bool SqliteScoreStore::Add(const ScoreRow& row) {
    std::lock_guard lock(impl_->mutex);
    Statement st(impl_->db, "INSERT INTO scores(name, player, score, created) VALUES(?, ?, ?, ?)");
    if (!st.s) return false;
    st.Text(1, row.Name);
    st.Text(2, row.PlayerName);
    sqlite3_bind_int(st.s, 3, row.Score);
    sqlite3_bind_int64(st.s, 4, row.Time);
    return sqlite3_step(st.s) == SQLITE_DONE;
}

std::vector<ScoreRow> SqliteScoreStore::Query(const TableQuery& q) {
    std::lock_guard lock(impl_->mutex);
    std::vector<ScoreRow> rows;
    const std::string sql = std::string("SELECT name, player, score, created FROM scores WHERE created >= ?1 AND ") +
                            kNameMatch + " ORDER BY score DESC, id LIMIT ?3 OFFSET ?4";
    Statement st(impl_->db, sql.c_str());
    if (!st.s) throw std::runtime_error("score database " + impl_->path + ": " + sqlite3_errmsg(impl_->db));
    sqlite3_bind_int64(st.s, 1, q.Since);
    st.Text(2, Lower(q.NameFilter));
    sqlite3_bind_int(st.s, 3, q.Limit);
    sqlite3_bind_int(st.s, 4, q.Offset);
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        ScoreRow r;
        r.Name = ColumnText(st.s, 0);
        r.PlayerName = ColumnText(st.s, 1);
        r.Score = sqlite3_column_int(st.s, 2);
        r.Time = sqlite3_column_int64(st.s, 3);
        rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) throw std::runtime_error("score database " + impl_->path + ": " + sqlite3_errmsg(impl_->db));
    return rows;
}

}  // namespace bw::server
