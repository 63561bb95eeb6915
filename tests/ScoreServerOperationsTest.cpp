// What an operator relies on: the metrics, the access log, a shutdown that finishes its work
// and gives unfinished re-runs back to the queue.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "HttpServer.h"
#include "Operations.h"
#include "PgStore.h"
#include "ScoreService.h"
#include "ReplayVerifier.h"
#include "ScoreServerTestSupport.h"
#include "ScoreStore.h"

namespace bw::server {
namespace {

using namespace std::chrono_literals;
using testing::RawClient;
using testing::StatusOf;

// Six exchanges go in. A path missing from the route list given to the constructor pools under
// route "other", so /wp-login.php and /a/b/c share one 404 series with a count of 2. A status such
// as 299 pools under status "other".
TEST(Metrics, CountsByRouteAndStatusWithUnknownsPooled) {
    Metrics m({"/scores.json", "/healthz"});
    const struct {
        const char* path;
        int status;
        double seconds;
    } exchanges[] = {
        {"/scores.json", 200, 0.0005}, {"/scores.json", 200, 0.02}, {"/scores.json", 503, 3},
        {"/wp-login.php", 404, 0.0001}, {"/a/b/c", 404, 0.0001},  {"/healthz", 299, 0.0001},
    };
    for (const auto& x : exchanges) m.Count(Exchange{"GET", x.path, "10.0.0.1", x.status, 10, x.seconds});
    // The two arguments come out as the queue length line (7) and the store error total (2).
    const std::string text = m.Text(7, 2);
    for (const char* line : {
             "brinewatch_http_requests_total{route=\"/scores.json\",status=\"200\"} 2\n",
             "brinewatch_http_requests_total{route=\"/scores.json\",status=\"503\"} 1\n",
             "brinewatch_http_requests_total{route=\"other\",status=\"404\"} 2\n",
             "brinewatch_http_requests_total{route=\"/healthz\",status=\"other\"} 1\n",
             // buckets are cumulative: 0.0005 is under 1 ms, 0.02 under 25 ms, 3 s only under 10 s
             "brinewatch_http_request_duration_seconds_bucket{route=\"/scores.json\",le=\"0.001\"} 1\n",
             "brinewatch_http_request_duration_seconds_bucket{route=\"/scores.json\",le=\"0.025\"} 2\n",
             "brinewatch_http_request_duration_seconds_bucket{route=\"/scores.json\",le=\"2.5\"} 2\n",
             "brinewatch_http_request_duration_seconds_bucket{route=\"/scores.json\",le=\"+Inf\"} 3\n",
             "brinewatch_http_request_duration_seconds_count{route=\"/scores.json\"} 3\n",
             "brinewatch_replay_queue_length 7\n",
             "brinewatch_store_errors_total 2\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    EXPECT_EQ(text.find("wp-login"), std::string::npos) << "a made-up path must not become a series";
    // A missing queue length drops the series entirely rather than reporting 0, so a store failure
    // is not mistaken for an empty queue.
    EXPECT_EQ(m.Text(std::nullopt, 0).find("queue_length"), std::string::npos) << "no figure when the store failed";
}

// The route list is empty because only the replay check series are examined here.
TEST(Metrics, ReplayChecksByOutcome) {
    Metrics m({});
    m.Checked(OutcomeOf(ProofState::Proven), 1.5);
    m.Checked(OutcomeOf(ProofState::Proven), 0.2);
    m.Checked(OutcomeOf(ProofState::NotChecked), 0.01);
    // A check with no outcome at all is counted as "fault".
    m.Checked(OutcomeOf(std::nullopt), 70);
    const std::string text = m.Text(0, 0);
    // Every outcome series is written even at zero, as not_proven shows. Only 0.2 s and 0.01 s
    // fall under the 1 s bucket, giving 2 of the 4 checks.
    for (const char* line : {"brinewatch_replay_checks_total{outcome=\"proven\"} 2\n",
                             "brinewatch_replay_checks_total{outcome=\"not_proven\"} 0\n",
                             "brinewatch_replay_checks_total{outcome=\"not_checked\"} 1\n",
                             "brinewatch_replay_checks_total{outcome=\"fault\"} 1\n",
                             "brinewatch_replay_check_seconds_bucket{le=\"1\"} 2\n",
                             "brinewatch_replay_check_seconds_count 4\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
}

// An ordinary path is written bare. A path holding a space, a control byte, a quote, a backslash
// or a non-ASCII byte, or an empty path, is quoted with \xNN escapes, so a newline inside it
// cannot forge a second log line.
TEST(AccessLog, OneLinePerRequestWhateverThePathHolds) {
    const struct {
        const char* path;
        const char* logged;
    } cases[] = {
        {"/scores.json", "path=/scores.json "},
        {"/a b", "path=\"/a b\" "},
        {"/x\nstatus=200 forged", "path=\"/x\\x0astatus=200 forged\" "},
        {"/q\"uote\\", "path=\"/q\\x22uote\\x5c\" "},
        {"/\xff\x01", "path=\"/\\xff\\x01\" "},
        {"", "path=\"\" "},
    };
    for (const auto& c : cases) {
        const std::string line = AccessLogLine(Exchange{"GET", c.path, "2001:db8::1", 404, 10, 0.00123}, 1'800'000'000'123);
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
        // The only newline is the one that ends the line.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(line.rfind("time=2027-01-15T08:00:00.123Z addr=2001:db8::1 method=GET ", 0), 0u) << line;
        // Duration is logged in milliseconds with two decimals: 0.00123 s becomes ms=1.23.
        EXPECT_NE(line.find(" status=404 bytes=10 ms=1.23\n"), std::string::npos) << line;
    }
}

// Only loopback peers (any 127.x address, and ::1) get the text. Other peers get 403, and methods
// other than GET or HEAD get 405. A refused reply carries no series names at all.
TEST(MetricsReply, OnlyThisMachineMayReadThem) {
    SqliteScoreStore store(":memory:");
    Metrics m({"/metrics"});
    const struct {
        const char* method;
        const char* from;
        int status;
    } cases[] = {
        {"GET", "127.0.0.1", 200}, {"GET", "::1", 200},         {"HEAD", "127.0.0.5", 200},
        {"GET", "10.0.0.1", 403},  {"GET", "2001:db8::1", 403}, {"POST", "127.0.0.1", 405},
    };
    for (const auto& c : cases) {
        Request r;
        r.Method = c.method;
        r.Path = "/metrics";
        r.RemoteAddr = c.from;
        const Reply reply = MetricsReply(r, m, store);
        EXPECT_EQ(reply.Status, c.status) << c.method << " from " << c.from;
        // The in-memory store is empty, so the queue length reads 0.
        if (c.status == 200) EXPECT_NE(reply.Body.find("brinewatch_replay_queue_length 0\n"), std::string::npos);
        else EXPECT_EQ(reply.Body.find("brinewatch_"), std::string::npos);
    }
}

// A handler that holds each request until the test lets it go.
struct Gate {
    // The mutex guards both open and inside. A single condition variable wakes waiters on either
    // change.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int inside = 0;
    // The handler counts itself in and wakes WaitInside, then blocks until Open is called.
    Reply Pass() {
        std::unique_lock lock(m);
        ++inside;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
        Reply r;
        r.Body = "done\n";
        return r;
    }
    void WaitInside() {
        std::unique_lock lock(m);
        // The wait is bounded at 10 s, so a handler that never arrives fails the later
        // expectations instead of hanging the test.
        cv.wait_for(lock, 10s, [this] { return inside > 0; });
    }
    void Open() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};

TEST(HttpServerDrain, FinishesRequestsInFlightAndTakesNoNewOnes) {
    Gate gate;
    HttpServer server([&gate](const Request&) { return gate.Pass(); });
    std::vector<int> statuses;
    std::mutex statusesMutex;
    server.ObserveWith([&](const Exchange& e) {
        std::lock_guard lock(statusesMutex);
        statuses.push_back(e.Status);
    });
    server.Start("127.0.0.1", 0);
    const int port = server.Port();
    // This client's request stays parked inside the handler, so the server has one exchange in
    // flight while it drains.
    RawClient busy(port);
    ASSERT_TRUE(busy.Connected());
    busy.Send("GET /slow HTTP/1.1\r\nHost: t\r\n\r\n");
    gate.WaitInside();

    // Drain blocks until in-flight work finishes or its bound runs out, so it runs on its own
    // thread while the test probes the port.
    auto drained = std::async(std::launch::async, [&server] { return server.Drain(20s); });
    // Draining: a new client is turned away at the door, not left in the backlog.
    bool refused = false;
    // The loop makes up to 200 attempts 10 ms apart, roughly 2 s, giving Drain time to close the
    // listening socket.
    for (int i = 0; i < 200 && !refused; ++i) {
        RawClient late(port);
        refused = !late.Connected();
        if (!refused) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(refused);
    // Drain must still be waiting, because the gate has not opened yet.
    EXPECT_EQ(drained.wait_for(100ms), std::future_status::timeout) << "a request is still in flight";
    gate.Open();
    const std::string reply = busy.ReadAll(5s);
    EXPECT_EQ(StatusOf(reply), 200) << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << "the client is told to go" << reply;
    // With the request answered inside the 20 s bound, Drain reports success.
    EXPECT_TRUE(drained.get());
    server.Stop();
    std::lock_guard lock(statusesMutex);
    // Exactly one exchange was observed: the refused connection attempts never became exchanges.
    EXPECT_EQ(statuses, std::vector<int>{200}) << "the access log and the counters saw the answer";
}

TEST(HttpServerDrain, GivesUpAfterItsBound) {
    Gate gate;
    HttpServer server([&gate](const Request&) { return gate.Pass(); });
    server.Start("127.0.0.1", 0);
    RawClient busy(server.Port());
    busy.Send("GET /slow HTTP/1.1\r\nHost: t\r\n\r\n");
    gate.WaitInside();
    // The handler is still held, so Drain returns false once 50 ms have passed.
    EXPECT_FALSE(server.Drain(50ms));
    // Opening the gate lets the handler thread return, so that Stop can finish.
    gate.Open();
    server.Stop();
}

// The suite runs once for each store kind string.
class ReplayQueue : public ::testing::TestWithParam<std::string> {};

TEST_P(ReplayQueue, AStoppedWorkerGivesItsReplayBackAtOnce) {
    Stores stores = testing::OpenTestStores(GetParam());
    // OpenTestStores returns empty stores when this kind cannot run on the machine.
    if (!stores.Scores) GTEST_SKIP() << testing::SkipReason(GetParam());
    ScoreStore& store = *stores.Scores;
    ScoreRow row;
    row.Name = "Honest";
    row.Score = 500;
    row.Time = 1800000000;
    row.UploadKey = "k";
    row.UploadUntil = 1800000600;
    ASSERT_TRUE(store.Add(row).ok());
    // A replay attached to the row is kept and counted as pending.
    ASSERT_EQ(store.AttachReplay("k", 1800000001, "BWRP", "h").value(), Attached::Kept);
    EXPECT_EQ(store.PendingReplays().value(), 1);

    // A checker that says it has started and then takes its time.
    const std::filesystem::path started =
        std::filesystem::temp_directory_path() / ("bw-started-" + std::to_string(getpid()) + GetParam());
    std::filesystem::remove(started);
    VerifierOptions options;
    options.Workers = 1;
    // The shell creates the marker and then becomes a 60 s sleep, leaving the single worker busy
    // inside the check. The 120 s wall limit outlasts the sleep, so no timeout ends it first.
    options.Command = {"/bin/sh", "-c", "touch '" + started.string() + "'; exec sleep 60"};
    options.WallLimit = 120s;
    auto verifier = std::make_unique<ReplayVerifier>(store, options);
    // The loop waits up to about 10 s for the checker to signal that it has begun.
    for (int i = 0; i < 1000 && !std::filesystem::exists(started); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(started));
    // Claimed: no other worker may take it (only unclaimed rows: claimed before time 1).
    const int64_t now = 1800000100;
    EXPECT_FALSE(store.ClaimReplay(now, 1).value().has_value());

    // Stopping must release the claim without recording a verdict.
    verifier->Stop();
    const auto again = store.ClaimReplay(now, 1);
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE(again.value().has_value()) << "the stopped worker's replay waits for the next worker";
    EXPECT_EQ(again.value()->Score, 500);
    EXPECT_EQ(store.PendingReplays().value(), 1) << "still pending: nobody judged it";
    std::filesystem::remove(started);
}

INSTANTIATE_TEST_SUITE_P(Stores, ReplayQueue, ::testing::ValuesIn(testing::kStoreKinds),
                         [](const auto& kind) { return kind.param; });

TEST(PostgresNotices, AKeptPageFollowsTheWritesOfAnotherProcessAtOnce) {
    if (!testing::PostgresInstalled()) GTEST_SKIP() << testing::SkipReason("postgres");
    const std::string url = testing::NewPostgresDatabase();
    PgStore writer(url), reader(url);
    // MissesOtherWrites stays true until the reader is listening. The loop polls for up to about
    // 10 s.
    for (int i = 0; i < 1000 && reader.MissesOtherWrites(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(reader.MissesOtherWrites()) << "the reader never started listening";

    // The reader's clock stands still, so only a notice can make its kept page go.
    const TimePoint frozen{std::chrono::hours(24 * 365 * 50)};
    // The service reads its time only from the fixed clock, so nothing can age its kept page.
    ScoreService service(reader, reader, ServiceOptions{}, [frozen] { return frozen; });
    Request page;
    page.Path = "/scores.json";
    page.RemoteAddr = "10.0.0.1";
    // The first request builds the page and keeps it, before the other process writes anything.
    EXPECT_EQ(service.Handle(page).Body.find("Elsewhere"), std::string::npos);

    // Generation is the reader's count of notices received. The test waits for it to rise.
    const uint64_t before = reader.Generation();
    ScoreRow row;
    row.Name = "Elsewhere";
    row.Score = 777;
    row.Time = 1800000000;
    const auto added = writer.Add(row);
    ASSERT_TRUE(added.ok());
    ASSERT_TRUE(writer.SetVerdict(added.value(), ProofState::Proven, 1, "").value());  // the ranking is of proven scores
    // A new row is not proven, so no kept page shows it: only its proven mark is announced.
    for (int i = 0; i < 1000 && reader.Generation() < before + 1; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GE(reader.Generation(), before + 1) << "no notice of the other process's writes";
    // The same service now shows the row, which only the notice could have caused.
    EXPECT_NE(service.Handle(page).Body.find("Elsewhere"), std::string::npos);
}

}  // namespace
}  // namespace bw::server
