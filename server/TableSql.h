#pragma once
// The table query both stores run, built for the filters a request uses, so that each variant
// reads through an index of its own in the table's order and stops at the page's last row: the
// best scores (score, id), a period (day or week number, then proven or not), proven rows (a
// partial index), pages after or before a key (score, id). A name prefix reads, for the name and for the player name
// apart, an index of (proven, first 1, 2 or 3 letters of the key, score, id); a longer prefix
// either sorts its range of (proven, key, score, id), when a count stopped at kNameRangeRows
// says it is small, or walks its first three letters' index and filters.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ScoreStore.h"

namespace bw::server {

// The values a table query may bind, in the order of TableParam.
enum class TableParam { Since, NameLow, NameHigh, Limit, Offset, AfterScore, AfterId, NamePrefix, ArmLimit };

struct TableSql {
    std::string Sql;
    std::vector<TableParam> Params;  // what binds to placeholder 1, 2, ...
};

enum class SqlDialect { Sqlite, Postgres };

// The indexes both stores build for the table's filters, each defined once here so that the
// two schemas cannot drift: written so that SQLite and PostgreSQL both accept the text (an
// expression key in parentheses or a function call). The queries name the same expressions
// word for word, or the planners will not match them.
struct IndexDef {
    std::string Name;
    std::string Keys;   // what goes between "ON scores(" and ")"
    std::string Where;  // a partial index's condition, or empty
};
enum class IndexGroup {
    NamePrefixes,    // a name by prefix in the table's order: proven class, first letters or whole key, score
    Periods,         // a day or a week: its number, proven class, score
    ReplayEviction,  // replays that may lose their bytes, lowest-ranked first
};
// "CREATE INDEX ... ;" for each index of the group, in a fixed order.
std::string CreateIndexesSql(IndexGroup group);
// "DROP INDEX ...;" for the same.
std::string DropIndexesSql(IndexGroup group);

// The schema steps of each store, the first taking an empty database to version 1; a store's
// schema version is the count of its steps. For tests that build a database at an older version.
const std::vector<std::string>& SqliteMigrations();
const std::vector<std::string>& PostgresMigrations();

// The rows whose replay may lose its bytes when the stored replays pass their cap: judged, not
// proven, still holding their bytes. Queries name it word for word, so the partial index serves them.
constexpr const char* kEvictable = "proof IN (3, 4) AND replay_dropped = 0";

// How many rows a first page shows; a replay of a row on any period's first page is never evicted.
constexpr int kFirstPageRows = 100;

// The rows on the first page of the rows not proven, for the whole table, today and this week
// at now (seconds since 1970), read through query.
StoreResult<std::unordered_set<int64_t>> FirstPageIds(
    int64_t now, const std::function<StoreResult<std::vector<ScoreRow>>(const TableQuery&)>& query);

// Prefixes up to this many characters have indexes of their own.
constexpr int kIndexedPrefix = 3;
// A longer prefix whose range holds fewer rows than this is read whole and sorted.
constexpr int kNameRangeRows = 4000;

// byRange: for a name prefix longer than kIndexedPrefix, whether each of its index reads (in
// the order of NameCountSql's columns) sorts the prefix's range; missing ones walk.
TableSql BuildTableSql(const TableQuery& query, SqlDialect dialect, const std::vector<bool>& byRange = {});

// For a name prefix longer than kIndexedPrefix, one row that counts, per index read, the rows
// of the prefix's range up to kNameRangeRows; empty Sql when the query needs no count.
TableSql NameCountSql(const TableQuery& query, SqlDialect dialect);

// The values themselves, as text, in TableParam order.
bool TableParamIsText(TableParam param);
std::vector<std::string> TableValues(const TableQuery& query);

// The name as the filter compares it: the shown name ("Anonymous" for none), ASCII letters in
// lower case. Both stores keep it beside the name, so a prefix is an index range.
std::string NameKey(const std::string& name);
std::string AsciiLower(std::string text);  // the player's name keeps "" for none

}  // namespace bw::server
