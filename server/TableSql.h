#pragma once
// The table query both stores run, built for the filters a request uses, so that each variant
// reads through an index of its own: the best scores (score, id), a period (created), proven
// rows (a partial index), names (name_key, player_key), and pages after a key (score, id).
#include <cstdint>
#include <string>
#include <vector>

#include "ScoreStore.h"

namespace bw::server {

// The values a table query may bind, in the order of TableParam.
enum class TableParam { Since, NameLow, NameHigh, Limit, Offset, AfterScore, AfterId };

struct TableSql {
    std::string Sql;
    std::vector<TableParam> Params;  // what binds to placeholder 1, 2, ...
};

enum class SqlDialect { Sqlite, Postgres };

TableSql BuildTableSql(const TableQuery& query, SqlDialect dialect);

// The values themselves, as text, in TableParam order.
std::vector<std::string> TableValues(const TableQuery& query);

// The name as the filter compares it: the shown name ("Anonymous" for none), ASCII letters in
// lower case. Both stores keep it beside the name, so a prefix is an index range.
std::string NameKey(const std::string& name);
std::string AsciiLower(std::string text);  // the player's name keeps "" for none

}  // namespace bw::server
