#pragma once
// The table query both stores run, built for the filters a request uses, so that each variant
// reads through an index of its own in the table's order and stops at the page's last row: the
// best scores (score, id), a period (day or week number), proven rows (a partial index), pages
// after or before a key (score, id). A name prefix reads, for the name and for the player name
// apart, an index of (proven, first 1, 2 or 3 letters of the key, score, id); a longer prefix
// either sorts its range of (proven, key, score, id), when a count stopped at kNameRangeRows
// says it is small, or walks its first three letters' index and filters.
#include <cstdint>
#include <string>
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
