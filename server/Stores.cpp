#include <cstdio>

#include "PgStore.h"
#include "ScoreStore.h"
#include "TableSql.h"

namespace bw::server {

namespace {
constexpr size_t kReplayPiece = 64 * 1024;
}

StoreError LogStoreFailure(StoreFailure kind, std::string message) {
    std::fprintf(stderr, "brinewatch-score-server: %s\n", message.c_str());
    return StoreError{kind, std::move(message)};
}

StoreResult<std::optional<std::string>> ScoreStore::ReplayOf(int64_t id) {
    auto size = ReplaySize(id);
    if (!size.ok()) return size.error();
    if (!size.value()) return std::optional<std::string>();
    std::string bytes;
    while (static_cast<int64_t>(bytes.size()) < *size.value()) {
        auto piece = ReplayPiece(id, static_cast<int64_t>(bytes.size()), kReplayPiece);
        if (!piece.ok()) return piece.error();
        if (piece.value().empty()) break;
        bytes += piece.value();
    }
    return std::optional<std::string>(std::move(bytes));
}

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string NameKey(const std::string& name) { return AsciiLower(name.empty() ? "Anonymous" : name); }

std::vector<std::string> TableValues(const TableQuery& q) {
    std::string low = AsciiLower(q.NameFilter);
    // Every key with the prefix sorts below the prefix followed by the last code point.
    std::string high = low;
    high.append("\xF4\x8F\xBF\xBF");
    // A day numbered from 1970-01-01, a week from the Monday before it (1970 began on a Thursday).
    const int64_t since = q.Period == TablePeriod::Today  ? q.Since / 86400
                          : q.Period == TablePeriod::Week ? (q.Since / 86400 + 3) / 7
                                                          : q.Since;
    return {std::to_string(since), low, high, std::to_string(q.Limit), std::to_string(q.Offset),
            std::to_string(q.AfterScore), std::to_string(q.AfterId)};
}

TableSql BuildTableSql(const TableQuery& q, SqlDialect dialect) {
    TableSql out;
    const bool pg = dialect == SqlDialect::Postgres;
    const auto p = [&](TableParam param) {
        size_t n = 0;
        while (n < out.Params.size() && out.Params[n] != param) ++n;
        if (n == out.Params.size()) out.Params.push_back(param);
        std::string placeholder(pg ? "$" : "?");
        return placeholder.append(std::to_string(n + 1));  // not "?" + ...: a false -Wrestrict in GCC 12
    };
    const bool name = !q.NameFilter.empty();
    std::string& sql = out.Sql;
    sql = "SELECT name, player, score, created, id, proof, level, verdict FROM scores";
    // A period reads its own index, already in the table's order; the expressions are those of
    // the indexes, word for word, or the planner will not match them.
    if (!pg && !name && q.Period == TablePeriod::Today) sql += " INDEXED BY scores_by_day";
    if (!pg && !name && q.Period == TablePeriod::Week) sql += " INDEXED BY scores_by_week";
    sql += " WHERE 1 = 1";
    if (q.Period == TablePeriod::Today) sql += " AND created / 86400 = " + p(TableParam::Since);
    else if (q.Period == TablePeriod::Week) sql += " AND (created / 86400 + 3) / 7 = " + p(TableParam::Since);
    else if (q.Since > 0) sql += " AND created >= " + p(TableParam::Since);
    if (name) {
        const std::string lo = p(TableParam::NameLow), hi = p(TableParam::NameHigh);
        if (pg)  // a bitmap OR of the two index ranges
            sql += " AND ((name_key >= " + lo + " AND name_key < " + hi + ") OR (player_key >= " + lo +
                   " AND player_key < " + hi + "))";
        else
            sql += " AND id IN (SELECT id FROM scores WHERE name_key >= " + lo + " AND name_key < " + hi +
                   " UNION SELECT id FROM scores WHERE player_key >= " + lo + " AND player_key < " + hi + ")";
    }
    if (q.Rows == TableQuery::Proof::Proven) sql += " AND proof = 2";
    if (q.Rows == TableQuery::Proof::Unproven) sql += " AND proof <> 2";
    if (q.HasAfter) {
        const std::string s = p(TableParam::AfterScore);
        sql += " AND score <= " + s + " AND (score < " + s + " OR id > " + p(TableParam::AfterId) + ")";
    }
    sql += " ORDER BY score DESC, id LIMIT " + p(TableParam::Limit);
    if (q.Offset > 0) sql += " OFFSET " + p(TableParam::Offset);
    return out;
}

Stores OpenStores(const std::string& db, MemoryLimits memory, int postgresPool) {
    Stores s;
    if (IsPostgresUrl(db)) {
        PgOptions options;
        options.Connections = postgresPool;
        auto pg = std::make_shared<PgStore>(db, options);
        s.Scores = pg;
        s.Sessions = pg;
    } else {
        s.Scores = std::make_shared<SqliteScoreStore>(db);
        s.Sessions = std::make_shared<MemorySessionStore>(memory);
    }
    return s;
}

}  // namespace bw::server
