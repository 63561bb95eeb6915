// The stores and the verifier when something around them fails: a second process on a SQLite
// file, a database that freezes, a query that runs too long, a checker killed from outside.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "PgStore.h"
#include "ReplayVerifier.h"
#include "ScoreServerTestSupport.h"
#include "ScoreService.h"
#include "BuildConfig.h"
#include "ScoreStore.h"
#include "resources/ReplayFile.h"

namespace bw::server {
namespace {

using namespace std::chrono_literals;

std::string TempFile(const char* stem) {
    const std::string file = ::testing::TempDir() + stem + std::to_string(getpid()) + ".sqlite";
    for (const char* end : {"", "-wal", "-shm", ".lock"}) std::remove((file + end).c_str());
    return file;
}

void RemoveDatabase(const std::string& file) {
    for (const char* end : {"", "-wal", "-shm", ".lock"}) std::remove((file + end).c_str());
}

Request TableRequest(const std::string& query) {
    Request r;
    r.Path = "/scores.json";
    r.TargetLength = r.Path.size() + query.size();
    const size_t eq = query.find('=');
    if (!query.empty()) r.Params.emplace(query.substr(0, eq), query.substr(eq + 1));
    r.RemoteAddr = "10.0.0.1";
    return r;
}

std::string RetryAfter(const Reply& r) {
    for (const auto& [name, value] : r.Headers)
        if (name == "Retry-After") return value;
    return {};
}

// Two servers on one SQLite file each kept their own rate counters, so each limit counted double.
TEST(SqliteStoreFile, ASecondServerOnTheSameFileIsRefusedUntilTheFirstCloses) {
    const std::string file = TempFile("bw_lock_");
    {
        SqliteScoreStore first(file);
        try {
            SqliteScoreStore second(file);
            FAIL() << "a second store opened the file";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("in use by another score server"), std::string::npos) << e.what();
        }
        ScoreRow row;
        row.Name = "Kept";
        EXPECT_TRUE(first.Add(row).ok()) << "the refused one took nothing from the first";
    }
    SqliteScoreStore again(file);
    EXPECT_EQ(again.Best(10).value().size(), 1u);
    RemoveDatabase(file);
}

// A name filter read the whole table while holding the store's one mutex. Names are indexed now,
// but a filter that matches every row still sorts them all: the time limit ends it.
TEST(SqliteStoreFile, AQueryPastItsTimeAnswers503AndLeavesOthersServed) {
    const std::string file = TempFile("bw_slow_");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        const char* fill =
            "CREATE TABLE scores (id INTEGER PRIMARY KEY, name TEXT NOT NULL, player TEXT NOT NULL,"
            " score INTEGER NOT NULL, created INTEGER NOT NULL);"
            "CREATE INDEX scores_by_score ON scores(score DESC, id);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000)"
            " INSERT INTO scores(name, player, score, created) SELECT 'P' || i, '', i, 0 FROM n;";
        EXPECT_EQ(sqlite3_exec(db, fill, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    SqliteScoreStore::Options options;
    options.StatementTime = 20ms;
    SqliteScoreStore scores(file, options);
    MemorySessionStore sessions;
    ScoreService service(scores, sessions, {});
    const auto start = std::chrono::steady_clock::now();
    const Reply slow = service.Handle(TableRequest("name=p"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(slow.Status, 503);
    EXPECT_EQ(RetryAfter(slow), "1");
    EXPECT_EQ(service.Handle(TableRequest("")).Status, 200) << "page 1 reads a hundred rows of an index";
    RemoveDatabase(file);
}

// kill -9 of the checker (or the OOM killer) marked an honest score "used more than 20 s of CPU"
// for good, and a loaded server marked a long honest game "ran longer than 70 s". Only the CPU
// limit itself condemns a replay; an outside kill or a starved re-run is a fault, tried again.
TEST(ReplayCheck, AnOutsideKillOrABusyMachineIsAFaultAndOnlyTheCpuLimitCondemns) {
    struct Case {
        const char* what;
        const char* script;  // run by sh, as the checker
        std::chrono::seconds wall;
        CheckResult::Kind kind;
        bool judged;
    } cases[] = {
        {"killed from outside", "kill -KILL $$", 30s, CheckResult::Kind::Fault, false},
        {"starved past its wall time", "sleep 5", 1s, CheckResult::Kind::Fault, false},
        {"the soft CPU limit", "kill -XCPU $$", 30s, CheckResult::Kind::TooSlow, true},
        {"past the hard CPU limit", "trap '' XCPU; ulimit -t 1; while :; do :; done", 30s, CheckResult::Kind::TooSlow,
         true},
        {"a report", "echo reproduced 40 2 900", 30s, CheckResult::Kind::Reproduced, true},
        {"another game's replay", "echo unchecked game version 9.9", 30s, CheckResult::Kind::Unchecked, true},
    };
    for (const Case& c : cases) {
        VerifierOptions options;
        options.Command = {"/bin/sh", "-c", c.script, "sh"};
        options.CpuSeconds = 1;
        options.WallLimit = c.wall;
        const CheckResult result = CheckReplay(options, "BWRP");
        EXPECT_EQ(result.What, c.kind) << c.what << ": " << result.Why;
        EXPECT_EQ(Judge(result, 40).has_value(), c.judged) << c.what;
    }
}

// A 200,240-frame game needs more than the 20 s a short one gets; the child is told its budget.
TEST(ReplayCheck, LongerGamesGetACpuBudgetInProportionToTheirFrames) {
    VerifierOptions options;
    options.CpuSeconds = 20;
    options.WallLimit = 70s;
    const struct {
        uint32_t frames;
        int cpu;
    } budgets[] = {{0, 20}, {4000, 22}, {38'400, 40}, {200'240, 121}, {kMaxReplayFrames, 200}};
    for (const auto& b : budgets) {
        EXPECT_EQ(CpuBudget(options, b.frames), b.cpu) << b.frames;
        EXPECT_EQ(WallBudget(options, b.cpu), 70s + std::chrono::seconds(3 * (b.cpu - 20))) << b.frames;
    }

    ReplayHeader h;
    h.frameCount = 200'240;
    ReplayStreamWriter stream;
    for (uint32_t i = 0; i <= h.frameCount; ++i) stream.Add(ReplayFrame{});
    const std::vector<uint8_t> file = EncodeReplay(h, stream.Bytes());
    ASSERT_LE(file.size(), kMaxReplayFileBytes);
    options.Command = {"/bin/sh", "-c", "echo \"reproduced 40 2 900 $1\"", "sh"};
    const CheckResult result = CheckReplay(options, std::string(file.begin(), file.end()));
    EXPECT_EQ(result.Why, "--replay-cpu=121");
}

// A replay of a game version or sprite pack the server does not have is not re-run with ours,
// and its row says so rather than "not proven".
TEST(ReplayCheck, AnotherGameVersionOrPackIsNotCheckedAndSaysWhich) {
    VerifierOptions options;
    options.Command = {BRINEWATCH_SCORE_SERVER_EXE, "--check-replay", std::string("--game-data=") + BRINEWATCH_GAME_DIR};
    options.WallLimit = 120s;
    ReplayStreamWriter stream;
    stream.Add(ReplayFrame{});
    const struct {
        const char* version;
        uint64_t pack;
        std::string why;
    } cases[] = {
        {"9.9", HashFile(std::string(BRINEWATCH_GAME_DIR) + "/Data/Data.pp"), "not checked: game version 9.9"},
        {kVersion, 12345, "not checked: game version " + std::string(kVersion) + " with another sprite pack"},
    };
    for (const auto& c : cases) {
        ReplayHeader h;
        h.gameVersion = c.version;
        h.packHash = c.pack;
        const std::vector<uint8_t> file = EncodeReplay(h, stream.Bytes());
        const CheckResult result = CheckReplay(options, std::string(file.begin(), file.end()));
        ASSERT_EQ(result.What, CheckResult::Kind::Unchecked) << c.version << ": " << result.Why;
        const std::optional<Verdict> verdict = Judge(result, 0);
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->Proof, ProofState::NotChecked);
        EXPECT_EQ(verdict->Why, c.why);
    }
}

// A PostgreSQL stopped with SIGSTOP hung every request: no answer at all, not even 503.
TEST(PostgresStore, AFrozenDatabaseGives503WithinTheStatementTime) {
    if (!testing::PostgresInstalled()) GTEST_SKIP() << testing::SkipReason("postgres");
    const std::string url = testing::NewPostgresDatabase() + "&application_name=bw_frozen";
    PgOptions options;
    options.Connections = 1;
    options.StatementTime = 300ms;
    options.ConnectTime = 300ms;
    auto store = std::make_shared<PgStore>(url, options);
    ScoreService service(*store, *store, {});
    ASSERT_EQ(service.Handle(TableRequest("")).Status, 200);

    // The pool's one connection, not the one that listens for other processes' writes.
    for (int i = 0; i < 1000 && store->MissesOtherWrites(); ++i) std::this_thread::sleep_for(10ms);
    PGconn* look = PQconnectdb(testing::NewPostgresDatabase().c_str());
    PGresult* found = PQexec(look, "SELECT pid FROM pg_stat_activity WHERE application_name = 'bw_frozen'"
                                   " AND query NOT LIKE 'LISTEN%'");
    ASSERT_EQ(PQntuples(found), 1) << PQerrorMessage(look);
    const pid_t backend = static_cast<pid_t>(std::stol(PQgetvalue(found, 0, 0)));
    PQclear(found);
    PQfinish(look);

    ASSERT_EQ(kill(backend, SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    const Reply frozen = service.Handle(TableRequest("name=a"));  // not the first page, which is kept
    const auto took = std::chrono::steady_clock::now() - start;
    kill(backend, SIGCONT);
    EXPECT_EQ(frozen.Status, 503);
    EXPECT_FALSE(RetryAfter(frozen).empty());
    EXPECT_LT(took, 2s);
    // The frozen connection was given up; the next call makes a new one.
    EXPECT_EQ(service.Handle(TableRequest("name=a")).Status, 200);
}

}  // namespace
}  // namespace bw::server
