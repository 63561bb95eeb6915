// The stores and the verifier when something around them fails: a second process on a SQLite
// file, a database that freezes, a query that runs too long, a checker killed from outside.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "PgStore.h"
#include "ReplayVerifier.h"
#include "ScoreServerTestSupport.h"
#include "ScoreService.h"
#include "BuildConfig.h"
#include "ScoreStore.h"
#include "game/GameInput.h"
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
    for (size_t at = 0; at < query.size();) {
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        const size_t eq = pair.find('=');
        r.Params.emplace(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
        at = end + 1;
    }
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

// A name filter read the whole table while holding the store's one mutex. Names read their own
// indexes now, but within a period a name is a filter on the period's rows, and a day of 200,000
// rows of other names is read to the end: the time limit ends it.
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
            " INSERT INTO scores(name, player, score, created) SELECT 'P' || i, '', i, CAST(strftime('%s', 'now') AS INTEGER)"
            " FROM n;";
        EXPECT_EQ(sqlite3_exec(db, fill, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    SqliteScoreStore::Options options;
    options.StatementTime = 20ms;
    SqliteScoreStore scores(file, options);
    MemorySessionStore sessions;
    ScoreService service(scores, sessions, {});
    const auto start = std::chrono::steady_clock::now();
    const Reply slow = service.Handle(TableRequest("period=today&name=zzz&proven=0"));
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
        {"a report", "echo reproduced 40 2 900 15000", 30s, CheckResult::Kind::Reproduced, true},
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
    options.Command = {"/bin/sh", "-c", "echo \"reproduced 40 2 900 15000 $1\"", "sh"};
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

// Two sessions sending one file at the same moment both found it nowhere; the later insert then
// met the unique hash and its sender got 503, "try again", for a replay that is refused for good.
TEST(PostgresStore, TheLoserOfTwoUploadsOfOneReplayIsToldItIsADuplicate) {
    if (!testing::PostgresInstalled()) GTEST_SKIP() << testing::SkipReason("postgres");
    const std::string url = testing::NewPostgresDatabase();
    PgStore store(url);
    const auto score = [&](const std::string& key) {
        ScoreRow row;
        row.Name = "Ann";
        row.Score = 40;
        row.Time = 1'800'000'000;
        row.UploadKey = key;
        row.UploadUntil = row.Time + 600;
        row.ReplayHash = "h";
        return store.Add(row).value();
    };
    const int64_t first = score("a");
    score("b");
    const auto connect = [&] {
        PGconn* c = PQconnectdb(url.c_str());
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        return std::unique_ptr<PGconn, void (*)(PGconn*)>(c, PQfinish);
    };
    const auto exec = [](PGconn* c, const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        const ExecStatusType status = PQresultStatus(r);
        EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(c);
        const std::string value = status == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        return value;
    };
    // The winner, between its insert and its commit: what the loser's statement meets.
    auto winner = connect();
    exec(winner.get(), "BEGIN");
    exec(winner.get(), "UPDATE scores SET proof = 1, upload_key = NULL WHERE id = " + std::to_string(first));
    exec(winner.get(), "INSERT INTO replays(score_id, data, hash) VALUES (" + std::to_string(first) + ", 'BWRP', 'h')");
    std::optional<StoreResult<Attached>> loser;
    std::thread upload([&] { loser.emplace(store.AttachReplay("b", 1'800'000'001, "BWRP", "h")); });
    auto look = connect();
    bool waiting = false;
    for (int i = 0; i < 1000 && !waiting; ++i) {
        waiting = exec(look.get(), "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'") != "0";
        if (!waiting) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(waiting) << "the second upload never waited for the first";
    exec(winner.get(), "COMMIT");
    upload.join();
    ASSERT_TRUE(loser->ok()) << "a store failure instead of an answer: " << loser->error().Message;
    EXPECT_EQ(loser->value(), Attached::Duplicate);
    EXPECT_EQ(store.Failures(), 0u) << "a race is not a failure of the database";
}

// A replay that fits its score's session and row, as the game makes one; frames: how long it says it is.
ReplayJob BoundJob(uint32_t frames = 0) {
    ReplayHeader h;
    h.gameVersion = kVersion;
    h.playerName = "Ann";
    h.serverSeed = 0x0123456789abcdefu;
    h.rngSeed = ServerSeededRng(h.serverSeed);
    h.counterBase = ServerSeededCounterBase(h.serverSeed);
    h.startTime = 1'800'000'000;
    h.finalScore = 40;
    h.frameCount = frames;
    ReplayStreamWriter stream;
    for (uint32_t i = 0; i <= frames; ++i) stream.Add(ReplayFrame{});
    const std::vector<uint8_t> file = EncodeReplay(h, stream.Bytes());
    ReplayJob job;
    job.Score = 40;
    job.Bytes.assign(file.begin(), file.end());
    job.PlayerName = "Ann";
    job.Seed = h.serverSeed;
    job.SessionStartMs = h.startTime * 1000 - 500;
    job.Time = h.startTime + 600;
    return job;
}

// A replay must be its own score's: downloaded from another row, made with a seed of one's
// choosing, before its session or by another player, it is refused without a re-run.
TEST(ReplayBinding, AHeaderThatIsNotItsScoresIsNamed) {
    struct Case {
        const char* what;
        std::function<void(ReplayJob&, ReplayHeader&)> change;
        const char* why;  // empty: it fits
    } cases[] = {
        {"its own", [](ReplayJob&, ReplayHeader&) {}, ""},
        {"another session's (a stolen replay)", [](ReplayJob& j, ReplayHeader&) { j.Seed += 1; },
         "not played with its session's seed"},
        {"a score from a session without a seed", [](ReplayJob& j, ReplayHeader&) { j.Seed = 0; },
         "without a seed"},
        {"a picked counter base", [](ReplayJob&, ReplayHeader& h) { h.counterBase += 1; }, "generator was not started"},
        {"a picked first state", [](ReplayJob&, ReplayHeader& h) { h.rngSeed ^= 1; }, "generator was not started"},
        {"another player", [](ReplayJob&, ReplayHeader& h) { h.playerName = "Bob"; }, "another player"},
        {"a start before the session", [](ReplayJob& j, ReplayHeader& h) { h.startTime = j.SessionStartMs / 1000 - 1; },
         "starts outside its session"},
        {"a start after the score", [](ReplayJob& j, ReplayHeader& h) { h.startTime = j.Time + 1; },
         "starts outside its session"},
        {"a start in the session's second", [](ReplayJob& j, ReplayHeader& h) { h.startTime = j.SessionStartMs / 1000; },
         ""},
        {"a name in the code page", [](ReplayJob& j, ReplayHeader& h) { h.playerName = "J\xd6RG"; j.PlayerName = "J\xc3\x96RG"; },
         ""},
    };
    for (const Case& c : cases) {
        ReplayJob job = BoundJob();
        Replay replay;
        ASSERT_TRUE(DecodeReplay(std::span(reinterpret_cast<const uint8_t*>(job.Bytes.data()), job.Bytes.size()), "job",
                                 replay).ok());
        c.change(job, replay.header);
        const std::optional<std::string> why = HeaderMismatch(job, replay.header);
        EXPECT_EQ(why.has_value(), std::string(c.why) != "") << c.what;
        if (why) {
            EXPECT_NE(why->find(c.why), std::string::npos) << c.what << ": " << *why;
        }
    }
}

// A game whose own clock ran longer than the time between its session and its score was not
// played in that session: a tool ran it faster than real time.
TEST(ReplayBinding, AGameLongerThanItsSessionIsNotProven) {
    ReplayJob job = BoundJob();
    job.SessionStartMs = 1'800'000'000'000;
    job.Time = 1'800'000'060;  // a minute later
    EXPECT_EQ(WallMs(job), 61'000 + kWallMarginMs) << "the arrival's second counts whole";
    const struct {
        uint32_t gameMs;
        ProofState proof;
    } cases[] = {{0, ProofState::Proven}, {60'000, ProofState::Proven}, {61'000 + kWallMarginMs, ProofState::Proven},
                 {61'001 + kWallMarginMs, ProofState::NotProven}, {3'600'000, ProofState::NotProven}};
    for (const auto& c : cases) {
        CheckResult result;
        result.What = CheckResult::Kind::Reproduced;
        result.Score = 40;
        result.GameMs = c.gameMs;
        const std::optional<Verdict> v = Judge(result, 40, WallMs(job));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->Proof, c.proof) << c.gameMs << ": " << v->Why;
        if (c.proof == ProofState::NotProven) {
            EXPECT_NE(v->Why.find("the game's clock ran"), std::string::npos) << v->Why;
        }
    }
}

// On a busy machine the first re-run of an honest game is stopped by its wall time: it goes
// back to the queue, and the next worker to take it proves it.
TEST(ReplayVerifierPool, AReRunStarvedByABusyMachineIsTriedAgainAndProven) {
    SqliteScoreStore store(":memory:");
    const ReplayJob bound = BoundJob();
    ScoreRow row;
    row.Name = "Ann";
    row.PlayerName = bound.PlayerName;
    row.Score = bound.Score;
    row.Time = bound.Time;
    row.Seed = bound.Seed;
    row.SessionStartMs = bound.SessionStartMs;
    row.UploadKey = "k";
    row.UploadUntil = bound.Time + 600;
    const int64_t id = store.Add(row).value();
    ASSERT_EQ(store.AttachReplay("k", bound.Time, bound.Bytes, "h").value(), Attached::Kept);

    // The checker stands in for a starved one the first time (its wall time runs out) and
    // reports the game reproduced after that.
    const std::string firstRun = ::testing::TempDir() + "bw_busy_" + std::to_string(getpid());
    rmdir(firstRun.c_str());
    VerifierOptions options;
    options.Command = {"/bin/sh", "-c", "if mkdir \"$0\" 2>/dev/null; then exec sleep 30; fi; echo reproduced 40 2 0 0",
                       firstRun};
    options.Workers = 1;
    options.CpuSeconds = 1;
    options.WallLimit = 1s;
    options.Poll = 1s;
    options.StaleClaim = 1s;
    {
        ReplayVerifier verifier(store, options);
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (verifier.Judged() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(access(firstRun.c_str(), F_OK), 0) << "the first re-run was starved";
    rmdir(firstRun.c_str());
    const ScoreRow after = store.Best(1).value().at(0);
    EXPECT_EQ(after.Id, id);
    EXPECT_EQ(after.Proof, ProofState::Proven) << after.Verdict;
}

}  // namespace
}  // namespace bw::server
