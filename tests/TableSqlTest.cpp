// Every filter of the table reads through an index in the table's order: a plan that sorts or
// scans the whole table is slow at a million rows, whatever the tests' small tables say.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PgStore.h"
#include "ScoreServerTestSupport.h"
#include "ScoreStore.h"
#include "TableSql.h"

namespace bw::server {
namespace {

// One query whose plan must read the index named in index.
struct PlanCase {
    const char* what;
    TableQuery query;
    const char* index;  // the index the plan must read, or one of several "a|b"
};

// Whether the plan reads one of the indexes named, each with the words before its name.
bool ReadsIndex(const std::string& plan, const std::string& prefix, const std::string& names) {
    // Splits names at each '|' and tries each part. The loop runs while at <= size so that the
    // last part, after the final bar, is also tried. For example, "a|b" tries "a" and then "b".
    size_t at = 0;
    while (at <= names.size()) {
        const size_t bar = std::min(names.find('|', at), names.size());
        if (plan.find(prefix + names.substr(at, bar - at)) != std::string::npos) return true;
        at = bar + 1;
    }
    return false;
}

// Four queries: every row on the first page, every row after the key (score 500, id 7), proven
// rows only, and unproven rows before that key.
std::vector<PlanCase> PlanCases() {
    TableQuery all, allAfter, proven, unprovenBefore;
    allAfter.HasAfter = true;
    allAfter.AfterScore = 500;
    allAfter.AfterId = 7;
    proven.Rows = TableQuery::Proof::Proven;
    // Copies the after-key fields, then turns the page to read before the key.
    unprovenBefore = allAfter;
    unprovenBefore.Rows = TableQuery::Proof::Unproven;
    unprovenBefore.Before = true;
    return {{"all", all, "scores_by_score"},
            {"all after a key", allAfter, "scores_by_score"},
            {"proven", proven, "scores_proven"},
            {"not proven, before a key", unprovenBefore, "scores_unproven"}};
}

TEST(TablePlans, SqliteReadsTheWholeTableThroughItsIndexWithoutSorting) {
    // The process id keeps parallel runs off each other's files.
    const std::string file = ::testing::TempDir() + "plans-" + std::to_string(getpid()) + ".sqlite";
    { SqliteScoreStore store(file); }  // the schema
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    // The deleter closes the connection even when an ASSERT returns early.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    for (const PlanCase& c : PlanCases()) {
        const std::string sql = "EXPLAIN QUERY PLAN " + BuildTableSql(c.query, SqlDialect::Sqlite).Sql;
        sqlite3_stmt* st = nullptr;
        // Parameters stay unbound: EXPLAIN QUERY PLAN only prepares and steps the statement, and
        // the plan does not depend on the values.
        ASSERT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << c.what << ": " << sqlite3_errmsg(db.get());
        std::string plan;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Column 3 of each EXPLAIN QUERY PLAN row is the detail text. Column 1, its parent id,
            // is used in a later test.
            plan.append(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
            plan.append("\n");
        }
        sqlite3_finalize(st);
        EXPECT_TRUE(ReadsIndex(plan, "INDEX ", c.index)) << c.what << ":\n" << plan;
        // SQLite reports a temporary B-tree for sorting rows or for a temporary index, and either
        // one fails the case.
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.what << " sorts:\n" << plan;
    }
    // Removes the database and any WAL, shared-memory or lock files, ignoring ones that do not
    // exist.
    for (const char* end : {"", "-wal", "-shm", ".lock"}) std::remove((file + end).c_str());
}

// A name over the whole table (one case per prefix length and way of reading a long prefix),
// and a period, with or without a name: proven rows and the rest are each a range of its index.
struct NamePlanCase {
    const char* what;
    TableQuery query;
    std::vector<bool> byRange;  // as the count would choose
    std::vector<const char*> indexes;  // per index read, in the statement's order
};

std::vector<NamePlanCase> NamePlanCases() {
    // A query with a name filter and a proof choice, Proven unless told otherwise.
    const auto named = [](const char* name, TableQuery::Proof rows = TableQuery::Proof::Proven) {
        TableQuery q;
        q.NameFilter = name;
        q.Rows = rows;
        return q;
    };
    TableQuery after = named("Ab");
    after.HasAfter = true;
    after.AfterScore = 500;
    after.AfterId = 7;
    // The name holds % and _, the LIKE wildcard characters, which the filter must take as plain
    // characters of the prefix.
    TableQuery before = named("ab%_", TableQuery::Proof::Unproven);
    before.HasAfter = before.Before = true;
    before.AfterScore = 500;
    before.AfterId = 7;
    TableQuery deep = named("\xc3\xa9");
    // With an offset of 300 rows, the query must still read through the same indexes as without
    // one.
    deep.Offset = 300;
    const int64_t monday = 1800230400;  // 2027-01-18, a Monday, midnight UTC
    const auto period = [&](TablePeriod which, TableQuery::Proof rows, const char* name = "") {
        TableQuery q = named(name, rows);
        q.Period = which;
        // Today starts one day (86400 s) after the week's start.
        q.Since = which == TablePeriod::Today ? monday + 86400 : monday;
        return q;
    };
    TableQuery todayAfter = period(TablePeriod::Today, TableQuery::Proof::Unproven);
    todayAfter.HasAfter = true;
    todayAfter.AfterScore = 500;
    todayAfter.AfterId = 7;
    TableQuery weekNameBefore = period(TablePeriod::Week, TableQuery::Proof::Proven, "ab");
    weekNameBefore.HasAfter = weekNameBefore.Before = true;
    weekNameBefore.AfterScore = 500;
    weekNameBefore.AfterId = 7;
    TableQuery todayNameAfter = period(TablePeriod::Today, TableQuery::Proof::Proven, "p1234");
    todayNameAfter.HasAfter = true;
    todayNameAfter.AfterScore = 500;
    todayNameAfter.AfterId = 7;
    TableQuery weekDeep = period(TablePeriod::Week, TableQuery::Proof::Unproven);
    weekDeep.Offset = 300;
    // Indexes are listed in statement order. A name reads a name index and then a player index,
    // and Proof::All doubles each read. A name longer than three letters walks the _3 indexes or,
    // by range, reads the _key ones. A period reads only its day or week index, with any name
    // applied as a filter there.
    return {
        {"one letter", named("a"), {}, {"scores_name_1", "scores_player_1"}},
        {"two, after a key", after, {}, {"scores_name_2", "scores_player_2"}},
        {"three", named("abc"), {}, {"scores_name_3", "scores_player_3"}},
        {"one letter, deep", deep, {}, {"scores_name_1", "scores_player_1"}},
        {"every row", named("a", TableQuery::Proof::All), {}, {"scores_name_1", "scores_name_1", "scores_player_1", "scores_player_1"}},
        {"long, many rows", named("abcde"), {false, false}, {"scores_name_3", "scores_player_3"}},
        {"long, few rows", named("abcde"), {true, true}, {"scores_name_key", "scores_player_key"}},
        {"wildcards, before a key", before, {true, false}, {"scores_name_key", "scores_player_3"}},
        {"today, proven", period(TablePeriod::Today, TableQuery::Proof::Proven), {}, {"scores_by_day"}},
        {"week, not proven", period(TablePeriod::Week, TableQuery::Proof::Unproven), {}, {"scores_by_week"}},
        {"today, every row", period(TablePeriod::Today, TableQuery::Proof::All), {}, {"scores_by_day", "scores_by_day"}},
        {"today after a key", todayAfter, {}, {"scores_by_day"}},
        {"week, a name", period(TablePeriod::Week, TableQuery::Proof::Proven, "a"), {}, {"scores_by_week"}},
        {"week, a name, before a key", weekNameBefore, {}, {"scores_by_week"}},
        {"today, a long name, after a key", todayNameAfter, {}, {"scores_by_day"}},
        {"week, deep", weekDeep, {}, {"scores_by_week"}},
    };
}

// An index read that walks must stop at the page's end: nothing sorts the rows it reads.
TEST(TablePlans, SqliteReadsANameOrAPeriodThroughItsIndexesInTheTablesOrder) {
    const std::string file = ::testing::TempDir() + "name-plans-" + std::to_string(getpid()) + ".sqlite";
    { SqliteScoreStore store(file); }  // the schema
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    for (const NamePlanCase& c : NamePlanCases()) {
        // byRange tells the builder, per read, whether to read a range or walk.
        const std::string sql = "EXPLAIN QUERY PLAN " + BuildTableSql(c.query, SqlDialect::Sqlite, c.byRange).Sql;
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << c.what << ": " << sqlite3_errmsg(db.get());
        struct Step {
            int parent;
            std::string detail;
        };
        std::vector<Step> plan;
        std::string text;
        while (sqlite3_step(st) == SQLITE_ROW) {
            plan.push_back({sqlite3_column_int(st, 1), reinterpret_cast<const char*>(sqlite3_column_text(st, 3))});
            text += plan.back().detail + "\n";
        }
        sqlite3_finalize(st);
        // SQLite writes a full scan as "SCAN scores", also when it scans through an index, so this
        // forbids both.
        EXPECT_EQ(text.find("SCAN scores"), std::string::npos) << c.what << " reads the whole table:\n" << text;
        size_t from = 0;
        // Each expected index is searched for from just after the previous match, so the reads
        // must appear in the listed order. The trailing space stops one name from matching the
        // start of a longer one.
        for (size_t arm = 0; arm < c.indexes.size(); ++arm) {
            const std::string index = std::string("USING INDEX ") + c.indexes[arm] + " ";
            while (from < plan.size() && plan[from].detail.find(index) == std::string::npos) ++from;
            ASSERT_LT(from, plan.size()) << c.what << ": read " << arm << " not through " << c.indexes[arm] << ":\n" << text;
            // A temporary B-tree under the same parent as this read means that branch of the
            // statement sorts the rows it read.
            const bool sorts = std::any_of(plan.begin(), plan.end(), [&](const Step& s) {
                return s.parent == plan[from].parent && s.detail.find("TEMP B-TREE") != std::string::npos;
            });
            const bool byRange = arm < c.byRange.size() && c.byRange[arm];
            // A range read has to sort the rows it finds. A walk reads in table order and must not
            // sort.
            EXPECT_EQ(sorts, byRange) << c.what << ", read " << arm << ":\n" << text;
            // Proven or not is the index's second key, not a filter of the rows it reads.
            EXPECT_NE(plan[from].detail.find("(<expr>=? AND "), std::string::npos)
                << c.what << ", read " << arm << " searches one key:\n" << text;
            // The next expected read is searched for only after this one.
            ++from;
        }
    }
    for (const char* end : {"", "-wal", "-shm", ".lock"}) std::remove((file + end).c_str());
}

TEST(TablePlans, PostgresReadsTheWholeTableThroughItsIndexWithoutSorting) {
    // Skipped where no Postgres server is installed.
    if (!testing::PostgresInstalled()) GTEST_SKIP() << testing::SkipReason("postgres");
    // A new, empty database for this test.
    const std::string url = testing::NewPostgresDatabase();
    { PgStore store(url); }  // the schema
    const std::unique_ptr<PGconn, void (*)(PGconn*)> db(PQconnectdb(url.c_str()), PQfinish);
    ASSERT_EQ(PQstatus(db.get()), CONNECTION_OK) << PQerrorMessage(db.get());
    // An empty table costs nothing to scan; take scans and sorts off the menu so the plan shows
    // whether an index fits the query at all.
    PQclear(PQexec(db.get(), "SET enable_seqscan = off; SET enable_sort = off; SET enable_bitmapscan = off"));
    int n = 0;
    for (const PlanCase& c : PlanCases()) {
        const TableSql sql = BuildTableSql(c.query, SqlDialect::Postgres);
        const std::vector<std::string> values = TableValues(c.query);
        // Prepared statements last as long as the connection, so each case gets its own name: q1,
        // q2 and so on.
        std::string name = std::to_string(++n);
        name.insert(0, 1, 'q');  // not "q" + ...: a false -Wrestrict in GCC 12
        PGresult* prepared = PQprepare(db.get(), name.c_str(), sql.Sql.c_str(), 0, nullptr);
        ASSERT_EQ(PQresultStatus(prepared), PGRES_COMMAND_OK) << c.what << ": " << PQresultErrorMessage(prepared);
        PQclear(prepared);
        // COSTS OFF leaves only plan shapes and names in the text.
        std::string call = "EXPLAIN (COSTS OFF) EXECUTE " + name + "(";
        for (size_t i = 0; i < sql.Params.size(); ++i) {
            call.append(i ? ", '" : "'");
            // Params gives, for each placeholder in order, the position in TableValues of the
            // value it takes.
            call.append(values[static_cast<size_t>(sql.Params[i])]);
            call.append("'");
        }
        call += ")";
        PGresult* r = PQexec(db.get(), call.c_str());
        ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << c.what << ": " << PQresultErrorMessage(r);
        std::string plan;
        for (int row = 0; row < PQntuples(r); ++row) {
            plan.append(PQgetvalue(r, row, 0));
            plan.append("\n");
        }
        PQclear(r);
        // Postgres writes index reads as "Index Scan using <name> on <table>", hence the " using "
        // prefix.
        EXPECT_TRUE(ReadsIndex(plan, " using ", c.index)) << c.what << ":\n" << plan;
        // Any Sort node means the rows are not read in the index's order.
        EXPECT_EQ(plan.find("Sort"), std::string::npos) << c.what << " sorts:\n" << plan;
    }
}

// A long prefix read either way, range or walk, finds the rows a plain filter of the table
// finds, in its order; and so do the short ones and the periods, pages after and before a key
// included.
TEST(TablePlans, SqliteNameReadsFindWhatAFilterOfTheTableFinds) {
    const std::string file = ::testing::TempDir() + "name-rows-" + std::to_string(getpid()) + ".sqlite";
    std::vector<ScoreRow> all;
    {
        SqliteScoreStore store(file);
        // Names include mixed case, literal % and _, an empty name, which the filter below treats
        // as "Anonymous", and names that do not begin with "pi".
        const char* names[] = {"Pia", "pIAno", "Piano%", "pian_", "\xc3\xa9t\xc3\xa9", "", "Pianola", "Zed"};
        for (int i = 0; i < 240; ++i) {
            // Every fifth row has the player name "Pianist". Scores (i * 37) % 101 repeat across
            // 240 rows, so ties between scores are broken by id.
            ScoreRow row{names[i % 8], i % 5 == 0 ? "Pianist" : "", (i * 37) % 101, 1000 + i};
            auto id = store.Add(row);
            ASSERT_TRUE(id.ok());
            // Every third row is proven.
            if (i % 3 == 0) {
                ASSERT_TRUE(store.SetVerdict(id.value(), ProofState::Proven, 1, "").value());
            }
            // The local copy records the stored id and proof so that the expected rows can be
            // worked out without the database.
            row.Id = id.value();
            row.Proof = i % 3 == 0 ? ProofState::Proven : ProofState::None;
            all.push_back(row);
        }
    }
    // Table order is score descending, then id ascending, the order every page must come back in.
    std::sort(all.begin(), all.end(), [](const ScoreRow& a, const ScoreRow& b) {
        return a.Score != b.Score ? a.Score > b.Score : a.Id < b.Id;
    });
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    // Runs the built statement with its values bound and returns each row's id, from column 4. A
    // failed prepare returns an empty list, which then fails the comparison.
    const auto ids = [&](const TableQuery& q, const std::vector<bool>& byRange) {
        const TableSql sql = BuildTableSql(q, SqlDialect::Sqlite, byRange);
        const std::vector<std::string> values = TableValues(q);
        sqlite3_stmt* st = nullptr;
        std::vector<int64_t> found;
        if (sqlite3_prepare_v2(db.get(), sql.Sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return found;
        for (size_t i = 0; i < sql.Params.size(); ++i) {
            const std::string& v = values[static_cast<size_t>(sql.Params[i])];
            // Text values are bound with SQLITE_TRANSIENT, so SQLite copies the bytes before v
            // goes away; other values are parsed as 64-bit integers.
            if (TableParamIsText(sql.Params[i]))
                sqlite3_bind_text(st, static_cast<int>(i + 1), v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_int64(st, static_cast<int>(i + 1), std::stoll(v));
        }
        while (sqlite3_step(st) == SQLITE_ROW) found.push_back(sqlite3_column_int64(st, 4));
        sqlite3_finalize(st);
        return found;
    };
    // Prefixes cover case variants, literal % and _, a non-ASCII name, "anon" (which matches the
    // empty names as "Anonymous") and "zz" (which matches nothing).
    for (const char* prefix : {"p", "pi", "PIA", "pian", "piano", "piano%", "pian_", "pianis", "\xc3\xa9", "\xc3\xa9t\xc3\xa9", "anon", "zz"}) {
        const std::string low = AsciiLower(prefix);
        // Case is folded for ASCII letters only; other bytes must match exactly.
        const auto starts = [&](const std::string& name) { return AsciiLower(name).rfind(low, 0) == 0; };
        std::vector<int64_t> proven;
        // The expected rows are the proven ones, in table order, whose name (or "Anonymous" when
        // it is empty) or player name starts with the prefix.
        for (const ScoreRow& row : all)
            if (row.Proof == ProofState::Proven && (starts(row.Name.empty() ? "Anonymous" : row.Name) || starts(row.PlayerName)))
                proven.push_back(row.Id);
        TableQuery q;
        q.NameFilter = prefix;
        q.Rows = TableQuery::Proof::Proven;
        // Seven rows a page, so results run over several pages.
        q.Limit = 7;
        // Every row is of day 0 and week 0, so a period holds them all.
        for (const TablePeriod period : {TablePeriod::All, TablePeriod::Today, TablePeriod::Week})
        for (const std::vector<bool>& byRange : {std::vector<bool>{false, false}, std::vector<bool>{true, true}}) {
            q.Period = period;
            SCOPED_TRACE(std::string(prefix) + (byRange[0] ? ", by range" : ", walking") + ", period " +
                         std::to_string(static_cast<int>(period)));
            // Page by page after each page's last row, then back from the last page by its first.
            std::vector<int64_t> paged, back;
            std::vector<ScoreRow> last;
            q.HasAfter = q.Before = false;
            // At most 80 rows are proven (every third of 240), which is 12 pages of 7 and well
            // under 40. A page with fewer than 7 rows is the last.
            for (int page = 0; page < 40; ++page) {
                const std::vector<int64_t> got = ids(q, byRange);
                paged.insert(paged.end(), got.begin(), got.end());
                if (got.size() < 7) break;
                // The next page starts after the score and id of this page's last row.
                const auto it = std::find_if(all.begin(), all.end(), [&](const ScoreRow& r) { return r.Id == got.back(); });
                q.HasAfter = true;
                q.AfterScore = it->Score;
                q.AfterId = it->Id;
            }
            EXPECT_EQ(paged, proven);
            if (proven.empty()) continue;
            // The last proven row in table order. The page before it is read backwards from there.
            const auto first = std::find_if(all.begin(), all.end(), [&](const ScoreRow& r) { return r.Id == proven.back(); });
            q.HasAfter = q.Before = true;
            q.AfterScore = first->Score;
            q.AfterId = first->Id;
            const std::vector<int64_t> before = ids(q, byRange);  // nearest first
            // The up to 7 rows just before the last one, nearest first. For example, with 10
            // proven rows these are positions 8 down to 2.
            const std::vector<int64_t> want(proven.rbegin() + 1, proven.rbegin() + 1 + std::min<size_t>(7, proven.size() - 1));
            EXPECT_EQ(before, want);
        }
    }
    for (const char* end : {"", "-wal", "-shm", ".lock"}) std::remove((file + end).c_str());
}

TEST(TablePlans, PostgresReadsANameOrAPeriodThroughItsIndexesInTheTablesOrder) {
    if (!testing::PostgresInstalled()) GTEST_SKIP() << testing::SkipReason("postgres");
    const std::string url = testing::NewPostgresDatabase();
    { PgStore store(url); }  // the schema
    const std::unique_ptr<PGconn, void (*)(PGconn*)> db(PQconnectdb(url.c_str()), PQfinish);
    ASSERT_EQ(PQstatus(db.get()), CONNECTION_OK) << PQerrorMessage(db.get());
    // The planner weighs indexes by what it knows of the rows: some of every kind, names spread
    // over the alphabet, counted.
    PGresult* filled = PQexec(db.get(),
                              "INSERT INTO scores(name, player, score, created, name_key, player_key, proof)"
                              " SELECT k, k, i % 5000, i, k, k, CASE WHEN i % 3 = 0 THEN 2 ELSE 0 END FROM"
                              " (SELECT i, chr(97 + i % 26) || chr(97 + i / 26 % 26) || i AS k"
                              " FROM generate_series(1, 20000) AS i) AS named;"
                              "ANALYZE scores; SET enable_seqscan = off; SET enable_bitmapscan = off");
    ASSERT_EQ(PQresultStatus(filled), PGRES_COMMAND_OK) << PQresultErrorMessage(filled);
    PQclear(filled);
    int n = 0;
    for (const NamePlanCase& c : NamePlanCases()) {
        const TableSql sql = BuildTableSql(c.query, SqlDialect::Postgres, c.byRange);
        const std::vector<std::string> values = TableValues(c.query);
        std::string name = std::to_string(++n);
        // Prepared statements n1, n2 and so on, apart from the q names of the other Postgres test.
        name.insert(0, 1, 'n');
        PGresult* prepared = PQprepare(db.get(), name.c_str(), sql.Sql.c_str(), 0, nullptr);
        ASSERT_EQ(PQresultStatus(prepared), PGRES_COMMAND_OK) << c.what << ": " << PQresultErrorMessage(prepared);
        PQclear(prepared);
        std::string call = "EXPLAIN (COSTS OFF) EXECUTE " + name + "(";
        for (size_t i = 0; i < sql.Params.size(); ++i) {
            call.append(i ? ", " : "");
            const std::string& value = values[static_cast<size_t>(sql.Params[i])];
            // PQescapeLiteral quotes and escapes the value, so a name holding a quote or wildcard
            // arrives as a plain literal. The result is freed with PQfreemem.
            const std::unique_ptr<char, void (*)(void*)> quoted(PQescapeLiteral(db.get(), value.c_str(), value.size()),
                                                                 PQfreemem);
            ASSERT_TRUE(quoted) << PQerrorMessage(db.get());
            call.append(quoted.get());
        }
        call += ")";
        PGresult* r = PQexec(db.get(), call.c_str());
        ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << c.what << ": " << PQresultErrorMessage(r);
        std::vector<std::string> plan;
        std::string text;
        for (int row = 0; row < PQntuples(r); ++row) {
            plan.emplace_back(PQgetvalue(r, row, 0));
            text += plan.back() + "\n";
        }
        PQclear(r);
        size_t from = 0;
        for (size_t arm = 0; arm < c.indexes.size(); ++arm) {
            // The trailing " on" stops one index name from matching the start of a longer one.
            const std::string index = std::string(" using ") + c.indexes[arm] + " on";
            while (from < plan.size() && plan[from].find(index) == std::string::npos) ++from;
            ASSERT_LT(from, plan.size()) << c.what << ": read " << arm << " not through " << c.indexes[arm] << ":\n" << text;
            // The node above the scan has to exist for the next check.
            ASSERT_GT(from, 0u);
            const bool byRange = arm < c.byRange.size() && c.byRange[arm];
            // Directly above the scan, a range read must have a Sort node, and a walk must have a
            // Limit, so a walk stops at the end of the page.
            EXPECT_NE(plan[from - 1].find(byRange ? "Sort" : "Limit"), std::string::npos) << c.what << ", read " << arm << ":\n" << text;
            ASSERT_LT(from + 1, plan.size());
            // The proof CASE expression must appear in the Index Cond line right after the scan,
            // which makes proven a key of the index search rather than a filter on the rows read.
            EXPECT_TRUE(plan[from + 1].find("Index Cond:") != std::string::npos &&
                        plan[from + 1].find("CASE WHEN (proof = 2)") != std::string::npos)
                << c.what << ", read " << arm << " filters proven rows:\n" << text;
            ++from;
        }
    }
}

}  // namespace
}  // namespace bw::server
