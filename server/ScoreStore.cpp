/*
 * Keeps scores in a SQLite file. The constructor opens or creates the file, switches it to WAL and
 * makes the table and its score index; Add inserts a row and Best reads the highest. Each call
 * holds the object's mutex and prepares its statement anew. Failures show as an exception when
 * opening, false from Add, or a short or empty list from Best.
 */
#include "ScoreStore.h"

#include <sqlite3.h>

#include <stdexcept>

namespace bw::server {

namespace {
// Owns one prepared statement for a scope; s stays null when preparing fails, so callers test it
// before binding.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
    }
    ~Statement() { sqlite3_finalize(s); }
};
}  // namespace

ScoreStore::ScoreStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // The handle is null only when SQLite could not allocate it; otherwise it carries the
        // error and must still be closed.
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open score database " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 2000);
    // The index is ordered (score DESC, id) like Best's ORDER BY, so the best rows can come
    // straight from it.
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS scores ("
        " id INTEGER PRIMARY KEY,"
        " name TEXT NOT NULL,"
        " player TEXT NOT NULL,"
        " score INTEGER NOT NULL,"
        " created INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS scores_by_score ON scores(score DESC, id);";
    char* err = nullptr;
    if (sqlite3_exec(db_, schema, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : "unknown error";
        sqlite3_free(err);
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot set up score database " + path + ": " + why);
    }
}

ScoreStore::~ScoreStore() { sqlite3_close(db_); }

bool ScoreStore::Add(const ScoreRow& row) {
    std::lock_guard lock(mutex_);
    Statement st(db_, "INSERT INTO scores(name, player, score, created) VALUES(?, ?, ?, ?)");
    if (!st.s) return false;
    // SQLITE_TRANSIENT makes SQLite copy the text, so the row need not outlive the statement.
    sqlite3_bind_text(st.s, 1, row.Name.data(), int(row.Name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st.s, 2, row.PlayerName.data(), int(row.PlayerName.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st.s, 3, row.Score);
    sqlite3_bind_int64(st.s, 4, row.Time);
    return sqlite3_step(st.s) == SQLITE_DONE;
}

std::vector<ScoreRow> ScoreStore::Best(int limit) {
    std::lock_guard lock(mutex_);
    std::vector<ScoreRow> rows;
    Statement st(db_, "SELECT name, player, score, created FROM scores ORDER BY score DESC, id LIMIT ?");
    if (!st.s) return rows;
    sqlite3_bind_int(st.s, 1, limit);
    // Reading stops at the first result that is not a row, so an error midway returns the rows
    // read so far; scores tied at 500 with ids 3 and 7 come as 3, then 7.
    while (sqlite3_step(st.s) == SQLITE_ROW) {
        ScoreRow r;
        r.Name = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
        r.PlayerName = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1));
        r.Score = sqlite3_column_int(st.s, 2);
        r.Time = sqlite3_column_int64(st.s, 3);
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace bw::server
