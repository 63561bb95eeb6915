// What both stores keep beyond the table's order: a schema that ends the same whatever version
// a database starts from, and stored replays held under their cap.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PgStore.h"
#include "ScoreServerTestSupport.h"
#include "ScoreStore.h"
#include "TableSql.h"

namespace bw::server {
namespace {

using SqliteDb = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
using PgConn = std::unique_ptr<PGconn, void (*)(PGconn*)>;

// Wraps the raw handle so that sqlite3_close runs when the owner leaves scope, which lets a test
// close a file and then reopen it through a store.
SqliteDb OpenSqlite(const std::string& file) {
    sqlite3* raw = nullptr;
    sqlite3_open(file.c_str(), &raw);
    return SqliteDb(raw, sqlite3_close);
}

// Rows of text, one line each, from a query.
std::string SqliteRows(sqlite3* db, const char* sql) {
    // Builds the text that schemas are compared by, as one string. A failed prepare returns
    // "error: " and the message instead, and the callers look for that with find("error").
    std::string out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return std::string("error: ") + sqlite3_errmsg(db);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // sqlite3_column_text gives null for a NULL value, and it is printed as "NULL", so a
            // column with no default reads differently from one whose default is an empty string.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            // Columns are joined by " | " and each row ends in a newline. Two results are equal
            // only when their rows and the order of their columns agree.
            out += (i ? " | " : "") + std::string(text ? text : "NULL");
        }
        out += "\n";
    }
    // The loop stops at the first result other than SQLITE_ROW, which may be SQLITE_DONE or an
    // error. Finalizing here releases the statement in either case.
    sqlite3_finalize(st);
    return out;
}

// Gives the same layout as SqliteRows, for Postgres. A failed query starts the text with "error:
// ". PQntuples is zero for a result without tuples, so the error then stands alone.
std::string PgRows(PGconn* c, const char* sql) {
    PGresult* r = PQexec(c, sql);
    std::string out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) out = std::string("error: ") + PQresultErrorMessage(r);
    for (int row = 0; row < PQntuples(r); ++row) {
        // PQgetvalue returns an empty string for a NULL field, so here NULL and empty print alike,
        // unlike in SqliteRows.
        for (int i = 0; i < PQnfields(r); ++i) out += (i ? " | " : "") + std::string(PQgetvalue(r, row, i));
        out += "\n";
    }
    // Frees the result on every path, success or error.
    PQclear(r);
    return out;
}

// Lists every sqlite_master entry with the SQL that created it, sorted by type and name so that
// the order of creation does not matter. It then adds user_version, the number the migration test
// writes to mark how far a file has come.
std::string SqliteSchema(const std::string& file) {
    const SqliteDb db = OpenSqlite(file);
    return SqliteRows(db.get(), "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name") +
           SqliteRows(db.get(), "PRAGMA user_version");
}

// Each test database is a schema of its own: names are read without it.
std::string PgSchema(const std::string& url) {
    const PgConn c(PQconnectdb(url.c_str()), PQfinish);
    // Covers the columns with their types, defaults, nullability and collation, the storage mode
    // of each column, the indexes, the user triggers, the functions with their source, every
    // relation with its kind and persistence, and the version row. The current schema's prefix is
    // stripped from index and trigger definitions, so two databases in different schemas give the
    // same text.
    return PgRows(c.get(),
                  "SELECT table_name, column_name, data_type, column_default, is_nullable, collation_name"
                  " FROM information_schema.columns WHERE table_schema = current_schema()"
                  " ORDER BY table_name, ordinal_position") +
           PgRows(c.get(),
                  "SELECT t.relname, a.attname, a.attstorage FROM pg_attribute a"
                  " JOIN pg_class t ON t.oid = a.attrelid JOIN pg_namespace n ON n.oid = t.relnamespace"
                  " WHERE n.nspname = current_schema() AND t.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped"
                  " ORDER BY 1, 2") +
           PgRows(c.get(), "SELECT indexname, replace(indexdef, current_schema() || '.', '') FROM pg_indexes"
                           " WHERE schemaname = current_schema() ORDER BY 1") +
           PgRows(c.get(),
                  "SELECT t.tgname, replace(pg_get_triggerdef(t.oid), current_schema() || '.', '') FROM pg_trigger t"
                  " JOIN pg_class r ON r.oid = t.tgrelid JOIN pg_namespace n ON n.oid = r.relnamespace"
                  " WHERE NOT t.tgisinternal AND n.nspname = current_schema() ORDER BY 1") +
           PgRows(c.get(),
                  "SELECT proname, prosrc FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                  " WHERE n.nspname = current_schema() ORDER BY 1") +
           PgRows(c.get(), "SELECT relname, relkind, relpersistence FROM pg_class c"
                           " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() ORDER BY 1") +
           PgRows(c.get(), "SELECT version FROM schema_version");
}

// A database left at each older version by the steps up to it, then opened by the store, ends
// with the schema of a fresh one: no step is skipped or run twice.
TEST(ScoreStoreSchema, SqliteFromEveryOlderVersionEndsAsAFreshOne) {
    // Names the files with the process id, so that runs in the same temp directory do not share
    // files.
    const std::string base = ::testing::TempDir() + "schema-" + std::to_string(getpid());
    // SQLite can leave -wal and -shm files beside a database, and a ".lock" file is cleared too.
    // Removing all four keeps a leftover from an earlier run from being opened as an old version.
    const auto remove = [](const std::string& file) {
        for (const char* end : {"", "-wal", "-shm", ".lock"}) std::remove((file + end).c_str());
    };
    const std::string fresh = base + "-fresh.sqlite";
    remove(fresh);
    { SqliteScoreStore store(fresh); }
    const std::string want = SqliteSchema(fresh);
    // An "error" anywhere in the reference means that a query failed, and comparing against it
    // would then prove nothing.
    ASSERT_EQ(want.find("error"), std::string::npos) << want;
    const std::vector<std::string>& steps = SqliteMigrations();
    // There is one step per schema version, and applying steps[0..v-1] brings a database to
    // version v. The loop builds versions 1 to size-1: with five steps, files at versions 1, 2, 3
    // and 4.
    ASSERT_EQ(steps.size(), static_cast<size_t>(SqliteScoreStore::kSchemaVersion));
    for (size_t version = 1; version < steps.size(); ++version) {
        SCOPED_TRACE("from version " + std::to_string(version));
        const std::string file = base + "-" + std::to_string(version) + ".sqlite";
        remove(file);
        {
            const SqliteDb db = OpenSqlite(file);
            std::string script;
            // sqlite3_exec runs the concatenated steps in order, then stamps user_version so that
            // the store sees the file as version `version`.
            for (size_t i = 0; i < version; ++i) script += steps[i];
            script += "PRAGMA user_version = " + std::to_string(version) + ";";
            ASSERT_EQ(sqlite3_exec(db.get(), script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db.get());
        }
        { SqliteScoreStore store(file); }
        // The whole text, user_version included, must match. The store has to run the remaining
        // steps and also record the final number.
        EXPECT_EQ(SqliteSchema(file), want);
        remove(file);
    }
    remove(fresh);
}

TEST(ScoreStoreSchema, PostgresFromEveryOlderVersionEndsAsAFreshOne) {
    // Without a Postgres server the test is skipped, while the SQLite test still runs.
    if (!testing::PostgresInstalled()) GTEST_SKIP() << testing::SkipReason("postgres");
    const std::string fresh = testing::NewPostgresDatabase();
    { PgStore store(fresh); }
    const std::string want = PgSchema(fresh);
    ASSERT_EQ(want.find("error"), std::string::npos) << want;
    const std::vector<std::string>& steps = PostgresMigrations();
    ASSERT_EQ(steps.size(), static_cast<size_t>(PgStore::kSchemaVersion));
    for (size_t version = 1; version < steps.size(); ++version) {
        SCOPED_TRACE("from version " + std::to_string(version));
        const std::string url = testing::NewPostgresDatabase();
        {
            const PgConn c(PQconnectdb(url.c_str()), PQfinish);
            std::string script = "CREATE TABLE schema_version (version INTEGER NOT NULL);";
            for (size_t i = 0; i < version; ++i) script += steps[i];
            script += "INSERT INTO schema_version VALUES (" + std::to_string(version) + ");";
            PGresult* r = PQexec(c.get(), script.c_str());
            // PQexec runs the whole multi-statement script, and the status checked is that of its
            // last command, the INSERT.
            ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
            PQclear(r);
        }
        { PgStore store(url); }
        EXPECT_EQ(PgSchema(url), want);
    }
}

// Stored replays under their cap. Every case starts from rows whose replays are stored and
// judged, below a first page of the whole table (and, if asked, of this week) without replays;
// then a new score uploads one more replay of kBytes.
constexpr int64_t kNow = 1800230400 + 2 * 86400 + 12 * 3600;  // a Wednesday, noon UTC
// Every replay is 1000 bytes, so the caps in the cases count replays. A 3000 cap holds three: two
// stored plus the late one fit, while three stored plus the late one make 4000 and force one out.
constexpr size_t kBytes = 1000;

// Converted by StateOf into the store's proof states. A Pending replay is given no verdict at all.
enum class Stand { Proven, Pending, NotProven, NotChecked };
// Turned into times in the test: Today is a minute before kNow, ThisMonday is two days before it
// (Monday noon), and WeeksAgo is twenty days before it.
enum class Posted { WeeksAgo, ThisMonday, Today };

struct StoredReplay {
    int32_t Score;
    Stand State;
    Posted When = Posted::WeeksAgo;
};

// The dropped scores are compared in the order the replays were stored, not in rank order.
struct CapCase {
    const char* what;
    std::vector<StoredReplay> stored;
    int64_t cap;
    Attached want;
    std::vector<int32_t> dropped;  // the scores whose replays lose their bytes
    int topRows = kFirstPageRows;  // rows above them all, weeks old
    bool fullWeek = false;         // a first page of this week above them, posted yesterday
};

std::vector<CapCase> CapCases() {
    using S = Stand;
    using P = Posted;
    // In the whole-table case the top rows are one short of a page, so 900 sits on the first page.
    // With a cap of 1000, three replays need 2000 freed, and dropping 100 frees only 1000. The
    // result is NoRoom with nothing dropped: bytes go only when enough can go.
    return {
        {"under the cap nothing goes", {{500, S::NotProven}, {400, S::NotProven}}, 3000, Attached::Kept, {}},
        {"the lowest-ranked unproven goes first",
         {{500, S::NotProven}, {300, S::NotChecked}, {400, S::NotProven}}, 3000, Attached::Kept, {300}},
        {"as many as the new one needs", {{100, S::NotProven}, {200, S::NotProven}, {300, S::NotProven}}, 2000,
         Attached::Kept, {100, 200}},
        {"proven and waiting replays stay", {{100, S::Proven}, {200, S::Pending}, {500, S::NotProven}}, 3000,
         Attached::Kept, {500}},
        {"a replay on today's first page stays", {{100, S::NotProven, P::Today}, {200, S::NotProven}}, 2000,
         Attached::Kept, {200}, kFirstPageRows, true},
        {"a replay on this week's first page stays", {{100, S::NotProven, P::ThisMonday}, {200, S::NotProven}}, 2000,
         Attached::Kept, {200}},
        {"a replay on the whole table's first page stays", {{900, S::NotProven}, {100, S::NotProven}}, 1000,
         Attached::NoRoom, {}, kFirstPageRows - 1},
        {"none may go: the upload waits, nothing lost", {{100, S::Proven}, {200, S::Pending}, {300, S::NotProven, P::Today}},
         3000, Attached::NoRoom, {}},
        {"no cap", {{100, S::NotProven}, {200, S::NotProven}}, 0, Attached::Kept, {}},
    };
}

// A store of one kind, opened again with other options over the same database.
struct StoreMaker {
    std::string kind;
    std::function<std::unique_ptr<ScoreStore>(int64_t cap)> open;
    // Only the SQLite maker removes anything. A Postgres database stays as it was made.
    std::function<void()> cleanup = [] {};
};

// The tag gives each case its own SQLite file. A Postgres maker is added only when a server
// exists, on a database new to this call, so no case sees another's rows.
std::vector<StoreMaker> Makers(const std::string& tag) {
    std::vector<StoreMaker> makers;
    const std::string file = ::testing::TempDir() + "cap-" + tag + "-" + std::to_string(getpid()) + ".sqlite";
    const auto remove = [file] {
        for (const char* end : {"", "-wal", "-shm", ".lock"}) std::remove((file + end).c_str());
    };
    // Clears any file of that name before the first open, so the case starts with no rows.
    remove();
    makers.push_back({"sqlite",
                      [file](int64_t cap) {
                          SqliteScoreStore::Options o;
                          o.ReplayBytesMax = cap;
                          return std::unique_ptr<ScoreStore>(std::make_unique<SqliteScoreStore>(file, o));
                      },
                      remove});
    if (testing::PostgresInstalled()) {
        const std::string url = testing::NewPostgresDatabase();
        makers.push_back({"postgres", [url](int64_t cap) {
                              PgOptions o;
                              o.ReplayBytesMax = cap;
                              return std::unique_ptr<ScoreStore>(std::make_unique<PgStore>(url, o));
                          }});
    }
    return makers;
}

// The return after the switch is reached only for a value outside Stand. The test requires every
// stored row to end with a state other than None.
ProofState StateOf(Stand s) {
    switch (s) {
        case Stand::Proven: return ProofState::Proven;
        case Stand::Pending: return ProofState::Pending;
        case Stand::NotProven: return ProofState::NotProven;
        case Stand::NotChecked: return ProofState::NotChecked;
    }
    return ProofState::None;
}

// A score posted at time with its replay attached; its id.
int64_t PostWithReplay(ScoreStore& store, int32_t score, int64_t time, const std::string& key, char fill) {
    // The upload key allows attaching until ten minutes past kNow, so attaching at kNow is in
    // time. Each replay is kBytes of a single fill character, and its hash name is derived from
    // the key.
    ScoreRow row{"Cap", "", score, time};
    row.UploadKey = key;
    row.UploadUntil = kNow + 600;
    const int64_t id = store.Add(row).value();
    const std::string bytes(kBytes, fill);
    EXPECT_EQ(store.AttachReplay(key, kNow, bytes, key + "-hash").value(), Attached::Kept);
    return id;
}

TEST(ScoreStoreReplayCap, TheLowestRankedReplaysThatMayGoLoseTheirBytes) {
    // Prints the reason instead of skipping, because the SQLite half still runs.
    if (!testing::PostgresInstalled()) std::fprintf(stderr, "%s\n", testing::SkipReason("postgres").c_str());
    int n = 0;
    for (const CapCase& c : CapCases()) {
        // Calls Makers anew for each case, with a new tag, so each case starts from an empty file
        // and a new Postgres database.
        for (StoreMaker& maker : Makers(std::to_string(++n))) {
            SCOPED_TRACE(std::string(c.what) + ", " + maker.kind);
            std::vector<std::pair<int64_t, int32_t>> ids;  // id, score
            {
                // Fills the store with no cap (0), so every stored replay is kept whatever the
                // case's cap. The block closes this store before it is reopened.
                auto store = maker.open(0);
                // The top rows score 10000 and up, thirty days old, and rank above every stored
                // replay. A full page of them pushes the stored rows off the whole table's first
                // page.
                for (int i = 0; i < c.topRows; ++i)
                    ASSERT_TRUE(store->Add(ScoreRow{"Top", "", 10000 + i, kNow - 30 * 86400}).ok());
                // The condition sits in the loop header, so without fullWeek no Week rows are
                // added.
                for (int i = 0; c.fullWeek && i < kFirstPageRows; ++i)
                    ASSERT_TRUE(store->Add(ScoreRow{"Week", "", 5000 + i, kNow - 86400}).ok());
                int k = 0;
                for (const StoredReplay& r : c.stored) {
                    ++k;
                    const int64_t time = r.When == Posted::Today        ? kNow - 60
                                         : r.When == Posted::ThisMonday ? kNow - 2 * 86400
                                                                        : kNow - 20 * 86400;
                    const int64_t id =
                        PostWithReplay(*store, r.Score, time, "k" + std::to_string(k), static_cast<char>('a' + k));
                    // A Pending replay gets no verdict and stays waiting, which the cap must
                    // spare.
                    if (r.State != Stand::Pending) {
                        ASSERT_TRUE(store->SetVerdict(id, StateOf(r.State), 1, "judged").value());
                    }
                    ids.emplace_back(id, r.Score);
                }
            }
            // Reopens the store with the case's cap, so the cap is judged only when the late
            // replay is attached.
            auto store = maker.open(c.cap);
            // The late score of 50, posted 30 seconds before kNow, ranks below every stored score.
            ScoreRow late{"Late", "", 50, kNow - 30};
            late.UploadKey = "late";
            late.UploadUntil = kNow + 600;
            ASSERT_TRUE(store->Add(late).ok());
            EXPECT_EQ(store->AttachReplay("late", kNow, std::string(kBytes, 'z'), "late-hash").value(), c.want);
            // The late row still waits for its replay exactly when attaching found no room.
            EXPECT_EQ(store->ReplayAwaited("late", kNow).value(), c.want == Attached::NoRoom);
            std::vector<int32_t> dropped;
            TableQuery all;
            all.Limit = 1000;
            const std::vector<ScoreRow> rows = store->Query(all).value();
            for (const auto& [id, score] : ids) {
                // An empty optional from ReplaySize means the replay's bytes are gone.
                const bool gone = !store->ReplaySize(id).value().has_value();
                if (gone) dropped.push_back(score);
                const auto row = std::find_if(rows.begin(), rows.end(), [id = id](const ScoreRow& r) { return r.Id == id; });
                ASSERT_NE(row, rows.end());
                // The row must flag the loss itself and keep its proof state, so the score stays
                // on the table.
                EXPECT_EQ(row->ReplayDropped, gone) << score;
                EXPECT_NE(row->Proof, ProofState::None) << score << ": the row keeps its state";
            }
            EXPECT_EQ(dropped, c.dropped);
            // Closes the store before cleanup deletes its files.
            store.reset();
            maker.cleanup();
        }
    }
}

// A replay that cannot be read loses its bytes with its verdict; the row stays, not proven.
TEST(ScoreStoreReplayCap, ADamagedReplayLosesItsBytesAtItsVerdict) {
    for (StoreMaker& maker : Makers("damaged")) {
        SCOPED_TRACE(maker.kind);
        // Opened with the default cap. PostWithReplay checks that both 1000-byte replays are kept.
        auto store = maker.open(kDefaultReplayBytesMax);
        const int64_t damaged = PostWithReplay(*store, 700, kNow - 60, "d", 'd');
        const int64_t diverged = PostWithReplay(*store, 600, kNow - 60, "e", 'e');
        // The two verdicts differ only by their text and the trailing true. The one given true
        // loses its bytes, while the other keeps all kBytes of its replay.
        ASSERT_TRUE(store->SetVerdict(damaged, ProofState::NotProven, 0, "damaged replay: bad magic", true).value());
        ASSERT_TRUE(store->SetVerdict(diverged, ProofState::NotProven, 0, "the re-run ends elsewhere").value());
        EXPECT_FALSE(store->ReplaySize(damaged).value().has_value());
        EXPECT_EQ(store->ReplaySize(diverged).value(), std::optional<int64_t>(static_cast<int64_t>(kBytes)));
        // Rows come best first, so the 700 row, the damaged one, is rows[0].
        const std::vector<ScoreRow> rows = store->Best(10).value();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].Proof, ProofState::NotProven);
        EXPECT_EQ(rows[0].Verdict, "damaged replay: bad magic");
        EXPECT_TRUE(rows[0].ReplayDropped);
        EXPECT_FALSE(rows[1].ReplayDropped);
        store.reset();
        maker.cleanup();
    }
}

}  // namespace
}  // namespace bw::server
