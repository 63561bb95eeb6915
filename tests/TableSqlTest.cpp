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

struct PlanCase {
    const char* what;
    TableQuery query;
    const char* index;  // the index the plan must read, or one of several "a|b"
};

// Whether the plan reads one of the indexes named, each with the words before its name.
bool ReadsIndex(const std::string& plan, const std::string& prefix, const std::string& names) {
    size_t at = 0;
    while (at <= names.size()) {
        const size_t bar = std::min(names.find('|', at), names.size());
        if (plan.find(prefix + names.substr(at, bar - at)) != std::string::npos) return true;
        at = bar + 1;
    }
    return false;
}

std::vector<PlanCase> PlanCases() {
    const int64_t monday = 1800230400;  // 2027-01-18, a Monday, midnight UTC
    TableQuery all, today, week, todayAfter, weekProven, allAfter;
    today.Period = TablePeriod::Today;
    today.Since = monday + 86400;
    week.Period = TablePeriod::Week;
    week.Since = monday;
    todayAfter = today;
    todayAfter.HasAfter = true;
    todayAfter.AfterScore = 500;
    todayAfter.AfterId = 7;
    weekProven = week;
    weekProven.Rows = TableQuery::Proof::Proven;
    allAfter.HasAfter = true;
    allAfter.AfterScore = 500;
    allAfter.AfterId = 7;
    return {{"all", all, "scores_by_score"},          {"today", today, "scores_by_day"},
            {"week", week, "scores_by_week"},         {"today after a key", todayAfter, "scores_by_day"},
            {"week, proven", weekProven, "scores_by_week|scores_proven"}, {"all after a key", allAfter, "scores_by_score"}};
}

TEST(TablePlans, SqliteReadsEachPeriodThroughItsIndexWithoutSorting) {
    const std::string file = ::testing::TempDir() + "plans-" + std::to_string(getpid()) + ".sqlite";
    { SqliteScoreStore store(file); }  // the schema
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    for (const PlanCase& c : PlanCases()) {
        const std::string sql = "EXPLAIN QUERY PLAN " + BuildTableSql(c.query, SqlDialect::Sqlite).Sql;
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << c.what << ": " << sqlite3_errmsg(db.get());
        std::string plan;
        while (sqlite3_step(st) == SQLITE_ROW) {
            plan.append(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
            plan.append("\n");
        }
        sqlite3_finalize(st);
        EXPECT_TRUE(ReadsIndex(plan, "INDEX ", c.index)) << c.what << ":\n" << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.what << " sorts:\n" << plan;
    }
    for (const char* end : {"", "-wal", "-shm", ".lock"}) std::remove((file + end).c_str());
}

TEST(TablePlans, PostgresReadsEachPeriodThroughItsIndexWithoutSorting) {
    if (!testing::PostgresInstalled()) GTEST_SKIP() << testing::SkipReason("postgres");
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
        std::string name = std::to_string(++n);
        name.insert(0, 1, 'q');  // not "q" + ...: a false -Wrestrict in GCC 12
        PGresult* prepared = PQprepare(db.get(), name.c_str(), sql.Sql.c_str(), 0, nullptr);
        ASSERT_EQ(PQresultStatus(prepared), PGRES_COMMAND_OK) << c.what << ": " << PQresultErrorMessage(prepared);
        PQclear(prepared);
        std::string call = "EXPLAIN (COSTS OFF) EXECUTE " + name + "(";
        for (size_t i = 0; i < sql.Params.size(); ++i) {
            call.append(i ? ", '" : "'");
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
        EXPECT_TRUE(ReadsIndex(plan, "Index Scan using ", c.index)) << c.what << ":\n" << plan;
        EXPECT_EQ(plan.find("Sort"), std::string::npos) << c.what << " sorts:\n" << plan;
    }
}

}  // namespace
}  // namespace bw::server
