#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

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
    if (!size.ok()) return Fail(size.error());
    if (!size.value()) return std::optional<std::string>();
    std::string bytes;
    while (static_cast<int64_t>(bytes.size()) < *size.value()) {
        auto piece = ReplayPiece(id, static_cast<int64_t>(bytes.size()), kReplayPiece);
        if (!piece.ok()) return Fail(piece.error());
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

namespace {

// Both stores index this before the score, so that the proven rows and the rest are each a
// range of the index in the table's order.
constexpr const char* kProvenClass = "(CASE WHEN proof = 2 THEN 1 ELSE 0 END)";
// A period's number as its index holds it: a day numbered from 1970-01-01, a week from the
// Monday before it (1970 began on a Thursday).
constexpr const char* kDay = "(created / 86400)";
constexpr const char* kWeek = "((created / 86400 + 3) / 7)";

const std::vector<IndexDef>& IndexesOf(IndexGroup group) {
    const std::string proven = kProvenClass;
    static const std::vector<IndexDef> names = [&] {
        std::vector<IndexDef> out;
        for (const char* key : {"name", "player"}) {
            const std::string column = std::string(key) + "_key";
            const std::string stem = std::string("scores_") + key;
            out.push_back({stem + "_key", proven + ", " + column + ", score DESC, id", ""});
            for (int n = 1; n <= kIndexedPrefix; ++n)
                out.push_back({stem + "_" + std::to_string(n),
                               proven + ", substr(" + column + ", 1, " + std::to_string(n) + "), score DESC, id", ""});
        }
        return out;
    }();
    static const std::vector<IndexDef> periods = {
        {"scores_by_day", std::string(kDay) + ", " + proven + ", score DESC, id", ""},
        {"scores_by_week", std::string(kWeek) + ", " + proven + ", score DESC, id", ""},
    };
    static const std::vector<IndexDef> eviction = {
        {"scores_evictable", "score, id DESC", kEvictable},
    };
    switch (group) {
        case IndexGroup::NamePrefixes: break;
        case IndexGroup::Periods: return periods;
        case IndexGroup::ReplayEviction: return eviction;
    }
    return names;
}

constexpr const char* kColumns = "name, player, score, created, id, proof, level, verdict, replay_dropped";

size_t CodePoints(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string FirstCodePoints(const std::string& s, size_t count) {
    size_t end = 0, n = 0;
    while (end < s.size()) {
        if ((static_cast<unsigned char>(s[end]) & 0xC0) != 0x80 && n++ == count) break;
        ++end;
    }
    return s.substr(0, end);
}

// One read of a name index: the name or the player name, proven rows or the rest.
struct NameArm {
    const char* Key;    // the column
    const char* Index;  // its indexes' stem
    int Proven;
};

std::vector<NameArm> NameArms(const TableQuery& q) {
    std::vector<int> classes;
    if (q.Rows != TableQuery::Proof::Unproven) classes.push_back(1);
    if (q.Rows != TableQuery::Proof::Proven) classes.push_back(0);
    std::vector<NameArm> arms;
    for (const auto& [key, index] : {std::pair{"name_key", "scores_name"}, std::pair{"player_key", "scores_player"}})
        for (int c : classes) arms.push_back({key, index, c});
    return arms;
}

// Placeholders numbered in the order their values are first asked for.
class Binder {
public:
    Binder(TableSql& out, bool pg) : out_(out), pg_(pg) {}
    std::string operator()(TableParam param) {
        size_t n = 0;
        while (n < out_.Params.size() && out_.Params[n] != param) ++n;
        if (n == out_.Params.size()) out_.Params.push_back(param);
        std::string placeholder(pg_ ? "$" : "?");
        return placeholder.append(std::to_string(n + 1));  // not "?" + ...: a false -Wrestrict in GCC 12
    }

private:
    TableSql& out_;
    bool pg_;
};

// The rows after (or before) the key, and the rows since a time for the whole table.
std::string KeyAndSince(const TableQuery& q, Binder& p) {
    std::string sql;
    if (q.Period == TablePeriod::All && q.Since > 0) sql += " AND created >= " + p(TableParam::Since);
    if (q.HasAfter) {
        const std::string s = p(TableParam::AfterScore), id = p(TableParam::AfterId);
        sql += q.Before ? " AND score >= " + s + " AND (score > " + s + " OR id < " + id + ")"
                        : " AND score <= " + s + " AND (score < " + s + " OR id > " + id + ")";
    }
    return sql;
}

const char* Order(const TableQuery& q) { return q.Before ? " ORDER BY score, id DESC" : " ORDER BY score DESC, id"; }

bool ReadsNameIndexes(const TableQuery& q) { return !q.NameFilter.empty() && q.Period == TablePeriod::All; }

}  // namespace

std::string CreateIndexesSql(IndexGroup group) {
    std::string sql;
    for (const IndexDef& index : IndexesOf(group))
        sql += "CREATE INDEX " + index.Name + " ON scores(" + index.Keys + ")" +
               (index.Where.empty() ? "" : " WHERE " + index.Where) + ";";
    return sql;
}

std::string DropIndexesSql(IndexGroup group) {
    std::string sql;
    for (const IndexDef& index : IndexesOf(group)) sql += "DROP INDEX " + index.Name + ";";
    return sql;
}

StoreResult<std::unordered_set<int64_t>> FirstPageIds(
    int64_t now, const std::function<StoreResult<std::vector<ScoreRow>>(const TableQuery&)>& query) {
    std::unordered_set<int64_t> ids;
    for (const TablePeriod period : {TablePeriod::All, TablePeriod::Today, TablePeriod::Week}) {
        TableQuery q;
        q.Period = period;
        q.Since = period == TablePeriod::All ? 0 : now;  // the day and the week that hold now
        q.Rows = TableQuery::Proof::Unproven;
        q.Limit = kFirstPageRows;
        auto rows = query(q);
        if (!rows.ok()) return Fail(rows.error());
        for (const ScoreRow& row : rows.value()) ids.insert(row.Id);
    }
    return ids;
}

bool TableParamIsText(TableParam param) {
    return param == TableParam::NameLow || param == TableParam::NameHigh || param == TableParam::NamePrefix;
}

std::vector<std::string> TableValues(const TableQuery& q) {
    std::string low = AsciiLower(q.NameFilter);
    // Every key with the prefix sorts below the prefix followed by the last code point.
    std::string high = low;
    high.append("\xF4\x8F\xBF\xBF");
    // A day numbered from 1970-01-01, a week from the Monday before it (1970 began on a Thursday).
    const int64_t since = q.Period == TablePeriod::Today  ? q.Since / 86400
                          : q.Period == TablePeriod::Week ? (q.Since / 86400 + 3) / 7
                                                          : q.Since;
    std::string prefix = FirstCodePoints(low, kIndexedPrefix);
    return {std::to_string(since),        low,
            high,                         std::to_string(q.Limit),
            std::to_string(q.Offset),     std::to_string(q.AfterScore),
            std::to_string(q.AfterId),    prefix,
            std::to_string(static_cast<int64_t>(q.Limit) + q.Offset)};
}

TableSql NameCountSql(const TableQuery& q, SqlDialect dialect) {
    TableSql out;
    if (!ReadsNameIndexes(q) || CodePoints(q.NameFilter) <= kIndexedPrefix) return out;
    const bool pg = dialect == SqlDialect::Postgres;
    Binder p(out, pg);
    const std::string lo = p(TableParam::NameLow), hi = p(TableParam::NameHigh);
    out.Sql = "SELECT ";
    bool first = true;
    for (const NameArm& arm : NameArms(q)) {
        if (!first) out.Sql += ", ";
        first = false;
        out.Sql += "(SELECT count(*) FROM (SELECT 1 FROM scores";
        if (!pg) out.Sql += std::string(" INDEXED BY ") + arm.Index + "_key";
        out.Sql += std::string(" WHERE ") + kProvenClass + " = " + std::to_string(arm.Proven) + " AND " + arm.Key +
                   " >= " + lo + " AND " + arm.Key + " < " + hi + " LIMIT " + std::to_string(kNameRangeRows) + ")";
        out.Sql += pg ? " AS counted)" : ")";
    }
    return out;
}

TableSql BuildTableSql(const TableQuery& q, SqlDialect dialect, const std::vector<bool>& byRange) {
    TableSql out;
    const bool pg = dialect == SqlDialect::Postgres;
    Binder p(out, pg);
    std::string& sql = out.Sql;
    // Several index reads, each stopping at the page's last row, and the union of a few pages
    // sorted: a name over the whole table, or every row of a period.
    const auto unite = [&](const std::vector<std::string>& reads) {
        for (size_t i = 0; i < reads.size(); ++i) {
            if (i > 0) sql += " UNION ";
            sql += pg ? "(" + reads[i] + ")" : "SELECT * FROM (" + reads[i] + ")";
        }
        sql += Order(q);
        sql += " LIMIT " + p(TableParam::Limit);
        if (q.Offset > 0) sql += " OFFSET " + p(TableParam::Offset);
    };
    if (q.Period != TablePeriod::All) {
        // A period reads its own index, proven rows or the rest, already in the table's order,
        // and filters names there: a period holds few rows beside the whole table. The
        // expressions are those of the indexes, word for word, or the planners will not match them.
        const bool today = q.Period == TablePeriod::Today;
        std::vector<int> classes;
        if (q.Rows != TableQuery::Proof::Unproven) classes.push_back(1);
        if (q.Rows != TableQuery::Proof::Proven) classes.push_back(0);
        std::vector<std::string> reads;
        for (int c : classes) {
            std::string one = std::string("SELECT ") + kColumns + " FROM scores";
            if (!pg) one += today ? " INDEXED BY scores_by_day" : " INDEXED BY scores_by_week";
            one += std::string(" WHERE ") + (today ? kDay : kWeek) + " = " + p(TableParam::Since) + " AND " +
                   kProvenClass + " = " + std::to_string(c);
            if (!q.NameFilter.empty()) {
                const std::string lo = p(TableParam::NameLow), hi = p(TableParam::NameHigh);
                one += " AND ((name_key >= " + lo + " AND name_key < " + hi + ") OR (player_key >= " + lo +
                       " AND player_key < " + hi + "))";
            }
            one += KeyAndSince(q, p);
            one += Order(q);
            if (classes.size() > 1) one += " LIMIT " + p(TableParam::ArmLimit);
            reads.push_back(std::move(one));
        }
        if (reads.size() > 1) {
            unite(reads);
        } else {
            sql = reads.front() + " LIMIT " + p(TableParam::Limit);
            if (q.Offset > 0) sql += " OFFSET " + p(TableParam::Offset);
        }
        return out;
    }
    if (q.NameFilter.empty()) {
        sql = std::string("SELECT ") + kColumns + " FROM scores WHERE 1 = 1";
        if (q.Rows == TableQuery::Proof::Proven) sql += " AND proof = 2";
        if (q.Rows == TableQuery::Proof::Unproven) sql += " AND proof <> 2";
        sql += KeyAndSince(q, p);
        sql += Order(q);
        sql += " LIMIT " + p(TableParam::Limit);
        if (q.Offset > 0) sql += " OFFSET " + p(TableParam::Offset);
        return out;
    }
    // A name over the whole table.
    const size_t length = CodePoints(q.NameFilter);
    const std::vector<NameArm> arms = NameArms(q);
    std::vector<std::string> reads;
    for (size_t i = 0; i < arms.size(); ++i) {
        const NameArm& arm = arms[i];
        const std::string key = arm.Key;
        const bool range = length > kIndexedPrefix && i < byRange.size() && byRange[i];
        const size_t indexed = std::min<size_t>(length, kIndexedPrefix);
        const std::string index = std::string(arm.Index) + "_" + (range ? std::string("key") : std::to_string(indexed));
        std::string one = std::string("SELECT ") + kColumns + " FROM scores";
        if (!pg) one += " INDEXED BY " + index;
        one += std::string(" WHERE ") + kProvenClass + " = " + std::to_string(arm.Proven);
        if (range) {
            one += " AND " + key + " >= " + p(TableParam::NameLow) + " AND " + key + " < " + p(TableParam::NameHigh);
        } else {
            one += " AND substr(" + key + ", 1, " + std::to_string(indexed) + ") = " + p(TableParam::NamePrefix);
            // The whole prefix as a filter the range index cannot serve, so no planner sorts a
            // range the count found large.
            if (length > kIndexedPrefix)
                one += " AND substr(" + key + ", 1, " + std::to_string(length) + ") = " + p(TableParam::NameLow);
        }
        one += KeyAndSince(q, p);
        one += Order(q);
        one += " LIMIT " + p(TableParam::ArmLimit);
        reads.push_back(std::move(one));
    }
    unite(reads);
    return out;
}

Stores OpenStores(const std::string& db, MemoryLimits memory, int postgresPool, int64_t replayBytesMax) {
    Stores s;
    if (IsPostgresUrl(db)) {
        PgOptions options;
        options.Connections = postgresPool;
        options.ReplayBytesMax = replayBytesMax;
        auto pg = std::make_shared<PgStore>(db, options);
        s.Scores = pg;
        s.Sessions = pg;
    } else {
        SqliteScoreStore::Options options;
        options.ReplayBytesMax = replayBytesMax;
        s.Scores = std::make_shared<SqliteScoreStore>(db, options);
        s.Sessions = std::make_shared<MemorySessionStore>(memory);
    }
    return s;
}

}  // namespace bw::server
