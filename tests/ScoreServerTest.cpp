/*
 * Exercises the score server's request handling as the game and the web pages drive it, without a
 * network for most tests. A parameterised fixture builds ScoreService over each store kind, with
 * requests built by Get, a frozen clock `now`, tokens that count up and seeds that count up or are
 * fixed. The tests follow the game's order of calls: a version request opens a session and returns
 * a cookie and an echo value, then a submission carries an encoded score message that spends that
 * session, then an upload attaches a replay for ReplayVerifier to judge. Some tests open SQLite or
 * PostgreSQL directly to stage old schemas or hold locks. The last tests run the real HTTP client
 * against HttpServer, a canned socket server or a listener that never answers.
 */
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "HttpServer.h"
#include "PgStore.h"
#include "ReplayTestSupport.h"
#include "ReplayVerifier.h"
#include "ScoreServerTestSupport.h"
#include "ScoreService.h"
#include "ScoreStore.h"
#include "resources/ScoreCode.h"
#include "resources/ReplayFile.h"
#include "resources/ScoreProtocol.h"
#include "resources/Sha256.h"
#include "resources/WebScores.h"

namespace bw::server {
namespace {

using namespace std::chrono_literals;

// Turns a plain message into the value of a submission's inf parameter: the bytes become a bit
// string, which BitStringToCode then encodes. Callers pass it either BuildScoreMessage's output or
// a hand-written message.
std::string Encode(const std::string& message) { return BitStringToCode(BytesToBitString(message)); }

// Builds a Request as the HTTP layer would hand it over, with no socket. The query is split on '&'
// and then on the first '=', so "hs&prg=X" yields the key hs with an empty value and the key prg
// with the value X. The default path is the one the tests use for version requests, submissions
// and the table page alike.
Request Get(std::string query, std::string cookie = {}, std::string addr = "10.0.0.1",
            std::string path = "/cgi/version.pl") {
    Request r;
    r.Path = std::move(path);
    // Path, then '?', then query. For example "/cgi/version.pl" (15) plus 1 plus "version" (7)
    // gives 23, so a long query alone can push a request over the service's target limit.
    r.TargetLength = r.Path.size() + 1 + query.size();
    size_t pos = 0;
    // The test is `<=` so that the part after the last '&', or the whole query when there is none,
    // is also taken. An empty query runs once with an empty part and adds nothing.
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        if (amp == std::string::npos) amp = query.size();
        std::string part = query.substr(pos, amp - pos);
        size_t eq = part.find('=');
        // Empty parts, from "a&&b" or a trailing '&', are skipped. A part with no '=' has eq equal
        // to npos, so substr takes the whole part as the key and the value is empty.
        if (!part.empty()) r.Params.emplace(part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1));
        pos = amp + 1;
    }
    // Only a non-empty cookie becomes a header. Passing "" therefore sends no Cookie at all, which
    // is how the "no cookie" cases are built.
    if (!cookie.empty()) r.Headers.emplace_back("Cookie", cookie);
    r.RemoteAddr = std::move(addr);
    return r;
}

// Returns the first Retry-After value, or an empty string when there is none, so tests can compare
// the result with "60" or "1" directly.
std::string RetryAfterOf(const Reply& r) {
    for (const auto& [field, value] : r.Headers)
        if (field == "Retry-After") return value;
    return {};
}

// The service with a fixed clock and numbered tokens, over the store the parameter names.
struct ServiceTest : ::testing::TestWithParam<std::string> {
    // Filled from the test parameter by OpenTestStores. A null Scores means that store kind cannot
    // run here, and SetUp skips before anything uses it.
    Stores stores;
    // A fixed instant, 50 years of 365-day days after the epoch. Tests move it forward explicitly,
    // and the service reads it only through the clock lambda given in SetUp.
    TimePoint now{std::chrono::hours(24 * 365 * 50)};
    // The token lambda and the seed lambda both increment this counter, so within one test no
    // token or counted seed repeats.
    int next = 0;
    // The seed the next session draws; numbered unless a test fixes it.
    std::optional<uint64_t> fixedSeed;
    // Held by pointer so a test can replace the service with one built from other options, as the
    // replay-queue test does.
    std::unique_ptr<ScoreService> service;

    void SetUp() override {
        stores = testing::OpenTestStores(GetParam());
        if (!stores.Scores) GTEST_SKIP() << testing::SkipReason(GetParam());
        // Tokens are "t" followed by the counter ("t1", "t2", …). Seeds are 0x5eed0000 plus the
        // counter, which is nonzero for any positive count, unless fixedSeed is set.
        service = std::make_unique<ScoreService>(
            *stores.Scores, *stores.Sessions, ServiceOptions{}, [this] { return now; },
            [this] { return std::string("t").append(std::to_string(++next)); },
            [this] { return fixedSeed ? *fixedSeed : 0x5eed0000u + uint64_t(++next); });
    }
    // Goes through the pointer, so it reaches whatever service is current, including a replacement
    // made after SetUp.
    Reply Handle(const Request& r) { return service->Handle(r); }
    // A version request; returns the cookie header to send back and the echo value.
    std::pair<std::string, std::string> Session(std::string addr = "10.0.0.1") {
        // The version request that opens a session; the test fails here at once if the service
        // refuses it.
        Reply v = Handle(Get("version&prg=Brinewatch", {}, addr));
        EXPECT_EQ(v.Status, 200) << v.Body;
        // Keeps only the part of Set-Cookie before the first ';', which is the form a client sends
        // back, and drops the attributes.
        return {v.SetCookie.substr(0, v.SetCookie.find(';')), EchoValueFromReply(v.Body)};
    }
    // Sends a submission request. The caller chooses the cookie and the address, because the
    // submission rate is counted per address and the session comes from the cookie.
    Reply Submit(const std::string& message, const std::string& cookie, std::string addr = "10.0.0.1") {
        return Handle(Get("hs&prg=Brinewatch&inf=" + Encode(message), cookie, addr));
    }
    // Opens a new session from the same address and submits right away. Each call therefore costs
    // that address one version request and one submission.
    Reply Send(const std::string& name, int32_t score, const std::string& player, std::string addr = "10.0.0.1") {
        auto [cookie, echo] = Session(addr);
        return Submit(BuildScoreMessage(name, score, 'B', echo, player), cookie, addr);
    }
    // The fixed clock in whole seconds since the epoch. It is compared with ServerTime, with row
    // times and with the replay header's start time.
    int64_t Seconds() const { return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count(); }
    // A POST to the replay path with an empty query. Only the cookie ties the body to the score it
    // should prove.
    Reply Upload(std::string body, const std::string& cookie, std::string addr = "10.0.0.1") {
        Request r = Get("", cookie, std::move(addr), std::string(scores::kReplayPath));
        r.Method = "POST";
        r.Body = std::move(body);
        return Handle(r);
    }
    // Posts a score; returns the session's cookie header.
    std::string Post(const std::string& name, int32_t score, std::string addr = "10.0.0.1") {
        auto [cookie, echo] = Session(addr);
        EXPECT_EQ(Submit(BuildScoreMessage(name, score, 'B', echo, ""), cookie, addr).Status, 200);
        return cookie;
    }
    // Scans the best 100 rows for the first one with this name. A miss records a failure and
    // returns a default row, so later checks on it fail instead of crashing.
    ScoreRow Row(const std::string& name) {
        for (const ScoreRow& row : stores.Scores->Best(100).value())
            if (row.Name == name) return row;
        ADD_FAILURE() << "no row " << name;
        return {};
    }
};

TEST_P(ServiceTest, VersionReplyCarriesAFreshEchoTokenInItsFifthField) {
    // Two sessions from one address: the counting token lambda must give each its own echo value
    // and cookie.
    auto [cookie1, echo1] = Session();
    auto [cookie2, echo2] = Session();
    EXPECT_FALSE(echo1.empty());
    EXPECT_NE(echo1, echo2);
    EXPECT_NE(cookie1, cookie2);
}

// The game's chance is drawn here, one seed per session, with the server's time beside it;
// an older game reads only up to the echo value's bar.
TEST_P(ServiceTest, VersionReplyCarriesTheSessionsSeedAndTimeAfterTheEcho) {
    // Two fresh sessions, read with the parser the game uses for the full reply.
    const Reply first = Handle(Get("version&prg=Brinewatch")), second = Handle(Get("version&prg=Brinewatch"));
    const std::optional<ScoreSession> a = SessionFromReply(first.Body), b = SessionFromReply(second.Body);
    ASSERT_TRUE(a && b) << first.Body;
    EXPECT_EQ(a->Echo, EchoValueFromReply(first.Body));
    EXPECT_NE(a->Seed, 0u);
    EXPECT_NE(a->Seed, b->Seed);
    // ServerTime equals the fixed clock in seconds, which shows the reply reads the injected clock
    // and not the system one.
    EXPECT_EQ(a->ServerTime, Seconds());
    // And the real source never hands out 0, which means "no seed".
    for (int i = 0; i < 100; ++i) EXPECT_NE(RandomSeed(), 0u);
}

// The score names its replay by hash; only that file may follow it, and a file that already
// proves another score proves no second one.
TEST_P(ServiceTest, AnUploadMustBeTheReplayItsScoreNamedAndBelongToNoOtherScore) {
    // Two files of equal length that differ after the first four bytes. The rh parameter names a
    // file by the hex SHA-256 of its bytes.
    const std::string replay = "BWRP" + std::string(300, 'r'), other = "BWRP" + std::string(300, 'o');
    // Submits a score that names `file` by hash and returns that session's cookie for the upload
    // that follows.
    const auto named = [&](const std::string& name, const std::string& file, std::string addr) {
        auto [cookie, echo] = Session(addr);
        const std::string message = BuildScoreMessage(name, 100, 'B', echo, "");
        EXPECT_EQ(Handle(Get("hs&prg=Brinewatch&inf=" + Encode(message) + "&rh=" + Sha256Hex(file), cookie, addr)).Status,
                  200);
        return cookie;
    };
    const std::string ann = named("Ann", replay, "10.0.0.1");
    // Here the hash does not match the one the score named, so the upload is refused with 409. The
    // session keeps its right to upload: the next line's correct file is accepted.
    EXPECT_EQ(Upload(other, ann).Status, 409) << "not the file the score named";
    EXPECT_EQ(Upload(replay, ann).Status, 202);
    const std::string bob = named("Bob", replay, "10.0.0.2");  // names the same file
    EXPECT_EQ(Upload(replay, bob, "10.0.0.2").Status, 409) << "the file is Ann's";
    const std::string cid = Post("Cid", 100, "10.0.0.3");  // an older game names none
    EXPECT_EQ(Upload(replay, cid, "10.0.0.3").Status, 409) << "still Ann's";
    EXPECT_EQ(Upload(other, cid, "10.0.0.3").Status, 202);
    // Ann's accepted file puts her row in the pending state. Bob's file was refused, so his row
    // keeps no proof state at all.
    EXPECT_EQ(Row("Ann").Proof, ProofState::Pending);
    EXPECT_EQ(Row("Bob").Proof, ProofState::None);
    // Each of these must refuse the whole submission with 400. They are a short hash, an empty
    // one, 64 hex digits with upper-case letters, and a well-formed hash followed by a second rh.
    for (const char* bad : {"&rh=abc", "&rh=", "&rh=ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789",
                            "&rh=0000000000000000000000000000000000000000000000000000000000000000&rh=00"}) {
        // Every bad case gets a session of its own from one fixed address, so only the rh value
        // decides the outcome.
        auto [cookie, echo] = Session("10.0.0.4");
        const std::string message = BuildScoreMessage("Dan", 1, 'B', echo, "");
        EXPECT_EQ(Handle(Get("hs&prg=Brinewatch&inf=" + Encode(message) + bad, cookie, "10.0.0.4")).Status, 400) << bad;
    }
}

// One address fills only its share of the replay queue, and the queue has a bound in all; each
// refusal comes before the body is read, with a time to try again, and a verdict frees a place.
TEST_P(ServiceTest, AnAddressHoldsOnlyItsShareOfTheReplayQueue) {
    // A share of 2 per address, a bound of 3 in all, and per-minute limits raised to 100 so the
    // many posts and uploads here never meet a rate limit.
    ServiceOptions options;
    options.QueuedReplaysPerAddress = 2;
    options.QueuedReplays = 3;
    options.SubmissionsPerMinute = options.UploadsPerMinute = 100;
    // Replaces the fixture's service. This one's seed lambda ignores fixedSeed, and nothing here
    // sets fixedSeed.
    service = std::make_unique<ScoreService>(
        *stores.Scores, *stores.Sessions, options, [this] { return now; },
        [this] { return std::string("t").append(std::to_string(++next)); }, [this] { return 0x5eed0000u + uint64_t(++next); });
    // Files of 4 + 200 = 204 bytes, each filled with a different letter so every file has its own
    // hash. The 204 matches the Content-Length given to Admit below.
    const auto file = [](int i) { return "BWRP" + std::string(200, static_cast<char>('a' + i)); };
    std::vector<std::string> eve;
    // Three scores posted from one address, so that address can queue at most two of their
    // replays.
    for (int i = 0; i < 3; ++i) eve.push_back(Post("Eve" + std::to_string(i), 100 + i, "10.9.0.1"));
    EXPECT_EQ(Upload(file(0), eve[0], "10.9.0.1").Status, 202);
    EXPECT_EQ(Upload(file(1), eve[1], "10.9.0.1").Status, 202);
    // The request as it looks before its body is read: method, cookie, path and Content-Length
    // only. Admit must decide from these alone.
    Request head = Get("", eve[2], "10.9.0.1", std::string(scores::kReplayPath));
    head.Method = "POST";
    head.Headers.emplace_back("Content-Length", "204");
    const std::optional<Reply> early = service->Admit(head);
    ASSERT_TRUE(early.has_value()) << "refused before the body";
    EXPECT_EQ(early->Status, 429);
    EXPECT_EQ(RetryAfterOf(*early), "60");
    // The same session sent from another address is still refused, so the share is counted for the
    // address that posted the score.
    EXPECT_EQ(Upload(file(2), eve[2], "10.9.0.7").Status, 429) << "the share is the posting address's";
    const std::string ann = Post("Ann", 50, "10.9.0.2"), bob = Post("Bob", 40, "10.9.0.3");
    EXPECT_EQ(Upload(file(3), ann, "10.9.0.2").Status, 202) << "another address still has its share";
    const Reply full = Upload(file(4), bob, "10.9.0.3");
    // Eve0, Eve1 and Ann now wait, which fills the bound of 3, so Bob's upload is refused as the
    // server being busy rather than as his rate.
    EXPECT_EQ(full.Status, 503) << "three wait in all";
    EXPECT_EQ(RetryAfterOf(full), "60");
    // A verdict written straight to the store takes Eve0 out of the queue. That leaves 2 of 3
    // waiting, with 1 of them from Eve's address, so her third replay now fits both limits.
    ASSERT_TRUE(stores.Scores->SetVerdict(Row("Eve0").Id, ProofState::Proven, 1, "").value());
    EXPECT_EQ(Upload(file(2), eve[2], "10.9.0.1").Status, 202) << "checked, so a place is free";
    EXPECT_EQ(Row("Eve2").Proof, ProofState::Pending);
    // Bob's earlier refusal left nothing behind: no pending state, no stored file.
    EXPECT_EQ(Row("Bob").Proof, ProofState::None);
}

TEST_P(ServiceTest, AcceptedScoreAppearsOnTheTableOnce) {
    auto [cookie, echo] = Session();
    // A non-empty player is shown after the name in parentheses, "Bob (Ann)".
    Reply r = Submit(BuildScoreMessage("Bob", 1200, 'B', echo, "Ann"), cookie);
    EXPECT_EQ(r.Status, 200) << r.Body;
    // With no replay to prove it, the score is listed apart from the ranking, saying so.
    EXPECT_EQ(Handle(Get("prg=Brinewatch&show&type=0")).Body.find("Bob (Ann)"), std::string::npos);
    // proven=0 asks for the list of scores kept apart from the ranking, each shown with its
    // reason.
    Reply page = Handle(Get("prg=Brinewatch&show&type=0&proven=0"));
    EXPECT_EQ(page.Status, 200);
    EXPECT_NE(page.Body.find("Bob (Ann)"), std::string::npos);
    EXPECT_NE(page.Body.find("1200"), std::string::npos);
    EXPECT_NE(page.Body.find("<td>no replay came with it</td>"), std::string::npos) << page.Body;
    // The JSON view marks which list it is and gives the same reason text as the HTML.
    const std::string json = Handle(Get("proven=0", {}, "10.0.0.1", "/scores.json")).Body;
    EXPECT_NE(json.find("\"provenOnly\":false"), std::string::npos) << json;
    EXPECT_NE(json.find("\"reason\":\"no replay came with it\""), std::string::npos) << json;
    // The default JSON shows the proven ranking only, so the unproven Bob is absent.
    EXPECT_EQ(Handle(Get("", {}, "10.0.0.1", "/scores.json")).Body.find("Bob"), std::string::npos);
    // The same echo token a second time is a replay.
    EXPECT_EQ(Submit(BuildScoreMessage("Bob", 1200, 'B', echo, "Ann"), cookie).Status, 403);
    // The refused second submission added no row.
    EXPECT_EQ(stores.Scores->Best(100).value().size(), 1u);
}

// Covers an empty name, one letter, ten letters in each field, plain names, and a Latin-1 byte
// that must be stored as its UTF-8 form. Ten letters pass here, while the refusal test rejects
// eleven.
TEST_P(ServiceTest, AcceptsEveryNameTheGameCanSend) {
    struct Case {
        std::string name, player, storedName, storedPlayer;
    } cases[] = {
        {"", "", "", ""},
        {"A", "", "A", ""},
        {"ABCDEFGHIJ", "abcdefghij", "ABCDEFGHIJ", "abcdefghij"},
        {"Zoe", "Max", "Zoe", "Max"},
        {"J\xf6rg O'Ne", "A&B <i>", "J\xc3\xb6rg O'Ne", "A&B <i>"},  // a hand-edited settings file, Latin-1
    };
    int score = 100;
    for (const Case& c : cases) {
        ++score;
        Reply r = Send(c.name, score, c.player, "10.0.1." + std::to_string(score));
        ASSERT_EQ(r.Status, 200) << c.name << ": " << r.Body;
    }
    auto rows = stores.Scores->Best(100).value();
    ASSERT_EQ(rows.size(), std::size(cases));
    // Best first, so rows[0] is the last case with score 105 and rows[4] is the empty name with
    // score 101.
    for (size_t i = 0; i < rows.size(); ++i) {  // best first: the last case on top
        const Case& c = cases[std::size(cases) - 1 - i];
        EXPECT_EQ(rows[i].Name, c.storedName);
        EXPECT_EQ(rows[i].PlayerName, c.storedPlayer);
    }
    // No replays came: the scores are listed apart from the ranking.
    const std::string page = Handle(Get("prg=Brinewatch&show&type=0&proven=0")).Body;
    // An empty name is shown as Anonymous; 101 is the first case's score.
    EXPECT_NE(page.find("<td>Anonymous</td><td class=\"n\">101</td>"), std::string::npos) << page;
    // The apostrophe, the ampersand and the angle brackets are escaped for HTML, while the UTF-8
    // letter passes through unchanged.
    EXPECT_NE(page.find("J\xc3\xb6rg O&#39;Ne (A&amp;B &lt;i&gt;)"), std::string::npos);
    const std::string json = Handle(Get("proven=0", {}, "10.0.0.1", "/scores.json")).Body;
    // Place 5 is the lowest of the five rows, and its empty player stays an empty string in the
    // JSON.
    EXPECT_NE(json.find("{\"place\":5,\"name\":\"Anonymous\",\"player\":\"\",\"score\":101"), std::string::npos) << json;
}

// The first cases check routing and size: another program gets 404, a missing or undecodable inf
// gets 400, and 1000 'K's get 400 while 4000 get 414 for the request's length. Asking for hs and
// version together gets 400, and table type 1 gets 404.
TEST_P(ServiceTest, RefusesMalformedAndForeignRequestsAndStoresNothing) {
    auto [cookie, echo] = Session();
    struct Case {
        std::string query;
        int status;
    } cases[] = {
        {"hs&prg=Other&inf=" + Encode(BuildScoreMessage("Bob", 1, 'B', echo, "")), 404},
        {"version&prg=Other", 404},
        {"hs&prg=Brinewatch", 400},
        {"hs&prg=Brinewatch&inf=abc", 400},
        {"hs&prg=Brinewatch&inf=" + std::string(1000, 'K'), 400},
        {"hs&prg=Brinewatch&inf=" + std::string(4000, 'K'), 414},
        {"hs&version&prg=Brinewatch&inf=" + Encode(BuildScoreMessage("Bob", 1, 'B', echo, "")), 400},
        {"prg=Brinewatch&show&type=1", 404},
    };
    // All of these use one session, and none of them may store a row.
    for (const auto& c : cases) EXPECT_EQ(Handle(Get(c.query, cookie)).Status, c.status) << c.query;

    // Each message differs from a valid one in a single field. They cover another type, a control
    // byte or eleven letters in the name, non-digits, an out-of-range or zero-led score, an
    // unknown key, a wrong echo value, a control byte or eleven letters in add, a non-empty z, and
    // fields out of order.
    const char* messages[] = {
        "type=1|name=Bob|score=1|key=B|p=%|add=|z=",
        "type=0|name=Bob\x01|score=1|key=B|p=%|add=|z=",
        "type=0|name=Abcdefghijk|score=1|key=B|p=%|add=|z=",
        "type=0|name=Bob|score=12x|key=B|p=%|add=|z=",
        "type=0|name=Bob|score=99999999999|key=B|p=%|add=|z=",
        "type=0|name=Bob|score=007|key=B|p=%|add=|z=",
        "type=0|name=Bob|score=1|key=Q|p=%|add=|z=",
        "type=0|name=Bob|score=1|key=B|p=wrong|add=|z=",
        "type=0|name=Bob|score=1|key=B|p=%|add=Ann\x7f|z=",
        "type=0|name=Bob|score=1|key=B|p=%|add=Abcdefghijk|z=",
        "type=0|name=Bob|score=1|key=B|p=%|add=|z=1",
        "type=0|score=1|name=Bob|key=B|p=%|add=|z=",
    };
    int addr = 0;
    for (std::string m : messages) {
        // '%' marks where the session's echo value goes. The "p=wrong" message has no '%' and
        // keeps its literal value.
        if (const size_t at = m.find('%'); at != std::string::npos) m.replace(at, 1, echo);
        while (m.size() % 5) m += '0';
        // Each message comes from its own address, so the per-address submission count cannot be
        // what refuses it. Every outcome must be a 4xx.
        Reply r = Submit(m, cookie, "10.0.2." + std::to_string(++addr));
        EXPECT_GE(r.Status, 400) << m;
        EXPECT_LT(r.Status, 500) << m;
    }
    // No refused message left a row behind.
    EXPECT_TRUE(stores.Scores->Best(100).value().empty());
    // Without the cookie the echo token is worth nothing.
    EXPECT_EQ(Submit(BuildScoreMessage("Bob", 1, 'B', echo, ""), "", "10.0.3.1").Status, 403);
    // Extra query bytes on a version request also reach the target limit and get 414.
    EXPECT_EQ(Handle(Get("version&prg=Brinewatch&" + std::string(3000, 'x'))).Status, 414);
}

TEST_P(ServiceTest, EchoTokensExpire) {
    auto [cookie, echo] = Session();
    // One second past the token's lifetime; the session is then too old to accept the score.
    now += ServiceOptions{}.TokenLifetime + 1s;
    EXPECT_EQ(Submit(BuildScoreMessage("Bob", 1, 'B', echo, ""), cookie).Status, 403);
}

TEST_P(ServiceTest, LimitsSubmissionsPerAddressPerMinute) {
    for (int i = 0; i < ServiceOptions{}.SubmissionsPerMinute; ++i) EXPECT_EQ(Send("Bob", i, "").Status, 200);
    auto [cookie, echo] = Session();
    // One more from the same address within the minute is refused with 429.
    EXPECT_EQ(Submit(BuildScoreMessage("Bob", 99, 'B', echo, ""), cookie).Status, 429);
    // The same session from another address is accepted, which shows the 429 did not spend the
    // session.
    EXPECT_EQ(Submit(BuildScoreMessage("Bob", 99, 'B', echo, ""), cookie, "10.0.0.2").Status, 200);
    // 61 seconds on, a new window has begun and the address may submit again.
    now += 61s;
    EXPECT_EQ(Send("Bob", 98, "").Status, 200);
}

// Each outcome of a submission, checked in this order: the address's rate (every attempt counts,
// refused or not), then the session. A refusal spends no session: sent again properly, from an
// address within its rate, the same game's score is taken unless its session is gone.
TEST_P(ServiceTest, ASubmissionIsCountedThenSpendsItsSessionThenIsStored) {
    // The default per-minute limit, used by the cases "stored at the limit" and "over the limit"
    // below.
    const int limit = ServiceOptions{}.SubmissionsPerMinute;
    struct Case {
        const char* what;
        const char* cookie;  // "" for none, "own" for the session's, else sent as it is
        const char* echo;    // "own" for the session's
        int earlier;         // refused submissions from the same address this minute
        bool expired;
        int status;
        int again;  // the same game's score sent again with its own session, from another address
    } cases[] = {
        {"stored", "own", "own", 0, false, 200, 403},
        {"stored at the limit", "own", "own", limit - 1, false, 200, 403},
        {"over the limit", "own", "own", limit, false, 429, 200},
        {"wrong echo value", "own", "wrong", 0, false, 403, 200},
        {"unknown session", "bwsid=nosuch", "own", 0, false, 403, 200},
        {"no cookie", "", "own", 0, false, 403, 200},
        {"expired session", "own", "own", 0, true, 403, 403},
    };
    size_t stored = 0;
    int n = 0;
    for (const Case& c : cases) {
        // Each case uses two addresses of its own, so counts never carry over from one case to the
        // next.
        const std::string addr = "10.7.0." + std::to_string(++n), other = "10.7.1." + std::to_string(n);
        auto [cookie, echo] = Session(addr);
        // These refused attempts, with echo "nosuch", still count toward the address's rate. With
        // limit of them, the real submission becomes the one that is over the limit.
        for (int i = 0; i < c.earlier; ++i)
            EXPECT_EQ(Submit(BuildScoreMessage("Early", 1, 'B', "nosuch", ""), cookie, addr).Status, 403) << c.what;
        // The clock is put back after each case, so the expired case's jump does not age later
        // sessions.
        const TimePoint start = now;
        if (c.expired) now += ServiceOptions{}.TokenLifetime + 1s;
        const std::string sentCookie = std::string(c.cookie) == "own" ? cookie : c.cookie;
        const std::string sentEcho = std::string(c.echo) == "own" ? echo : c.echo;
        const std::string name = "Case" + std::to_string(n);
        EXPECT_EQ(Submit(BuildScoreMessage(name, 100 + n, 'B', sentEcho, ""), sentCookie, addr).Status, c.status)
            << c.what;
        // The honest resend from the other address gets 403 when the first attempt spent the
        // session or the session has expired. It gets 200 when the first attempt was refused
        // before the session was spent.
        EXPECT_EQ(Submit(BuildScoreMessage(name, 100 + n, 'B', echo, ""), cookie, other).Status, c.again) << c.what;
        // Counts the rows that must exist. For example "stored" adds 1 (the resend is 403), "over
        // the limit" adds 1 (the resend is 200), and "expired session" adds 0.
        stored += (c.status == 200) + (c.again == 200);
        now = start;
    }
    EXPECT_EQ(stores.Scores->Best(100).value().size(), stored);
}

// Two requests with one session at the same moment: one is stored, the other told the session is used.
TEST_P(ServiceTest, TwoSubmissionsOfOneSessionAtOnceStoreOneRow) {
    // Ten rounds give the race more chances to show two stored rows.
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        auto [cookie, echo] = Session("10.8.0." + std::to_string(round));
        const std::string message = BuildScoreMessage("Twin" + std::to_string(round), 100 + round, 'B', echo, "");
        // Each thread counts itself in and then yields until both have, so the two Submits start
        // as close together as the scheduler allows.
        std::atomic<int> ready{0};
        int status[2] = {};
        std::thread twins[2];
        for (int i = 0; i < 2; ++i)
            twins[i] = std::thread([&, i] {
                ++ready;
                while (ready.load() < 2) std::this_thread::yield();
                // Each twin uses its own address, so the rate limit cannot decide between them and
                // only the session does.
                status[i] = Submit(message, cookie, "10.8." + std::to_string(round + 1) + "." + std::to_string(i)).Status;
            });
        for (std::thread& t : twins) t.join();
        // In every round exactly one twin gets 200 and the other gets 403.
        EXPECT_EQ(std::min(status[0], status[1]), 200) << "round " << round;
        EXPECT_EQ(std::max(status[0], status[1]), 403) << "round " << round;
    }
    // One row per round.
    EXPECT_EQ(stores.Scores->Best(100).value().size(), size_t(kRounds));
}

TEST_P(ServiceTest, LimitsVersionRequestsPerAddressWithoutLockingOutOthers) {
    const int limit = ServiceOptions{}.VersionsPerMinute;
    int refused = 0;
    // Three times the limit from one address: the first `limit` requests pass and the rest are
    // refused, so refused equals 2 × limit.
    for (int i = 0; i < 3 * limit; ++i)
        refused += Handle(Get("version&prg=Brinewatch", {}, "10.9.9.9")).Status == 429;
    EXPECT_EQ(refused, 2 * limit);
    // An IPv6 flooder does not escape by changing the low half of its address.
    for (int i = 0; i < 2 * limit; ++i)
        Handle(Get("version&prg=Brinewatch", {}, "2001:db8:1:2::" + std::to_string(i)));
    // This address shares its first four groups with the flooding addresses and is refused,
    // although it was never used before.
    EXPECT_EQ(Handle(Get("version&prg=Brinewatch", {}, "2001:db8:1:2:ffff::1")).Status, 429);
    // Another IPv4 address and an IPv6 address outside the flooded /64 still open sessions and
    // submit.
    EXPECT_EQ(Send("Eve", 5, "", "10.1.1.1").Status, 200);
    EXPECT_EQ(Send("Eve", 6, "", "2001:db8:1:3::1").Status, 200);
}

// Rows of known names and times: paging, periods and the name filter, in HTML and JSON.
TEST_P(ServiceTest, TablePagesPeriodsAndNameFilter) {
    // Seconds of the fixed clock, used to place rows in time relative to the service's now.
    const int64_t t = Seconds();
    // The start of the current day in whole days of 86400 seconds. For example, t = 3·86400 + 7200
    // gives midnight = 259200, two hours before t.
    const int64_t midnight = t / 86400 * 86400;
    for (int i = 0; i < 250; ++i) {  // scores 1..250, one an hour into the past
        // Row i gets score i+1, the name "P" followed by i+1, and the player "Tenth" when i is a
        // multiple of ten. Its time is t minus (249 − i) hours, so the newest row, score 250, lies
        // exactly at t.
        ScoreRow row{std::string("P").append(std::to_string(i + 1)), i % 10 == 0 ? "Tenth" : "", i + 1, t - (250 - i - 1) * 3600};
        const auto id = stores.Scores->Add(row);
        ASSERT_TRUE(id.ok());
        // Each row is marked proven so that it shows in the default ranking, which lists only
        // proven scores.
        ASSERT_TRUE(stores.Scores->SetVerdict(id.value(), ProofState::Proven, 1, "").value());
    }
    // Each case gives the first score shown, how many rows, and whether a next page exists. Pages
    // hold 100 rows, so 250 rows give 100, 100 and 50. With t two hours after midnight, "today"
    // counts 3 rows (250, 249, 248). The "Tenth" players hold scores 1, 11, …, 241, so 25 match,
    // 15 of them above 100.
    struct Case {
        std::string query;
        int first, count;
        bool more;
    } cases[] = {
        {"", 250, 100, true},
        {"page=2", 150, 100, true},
        {"page=3", 50, 50, false},
        {"page=4", 0, 0, false},
        {"period=all&page=3", 50, 50, false},
        // the newest row has score 250, one an hour before it 249, and so on
        {"period=today", 250, static_cast<int>((t - midnight) / 3600 + 1), false},
        {"name=tenth", 241, 25, false},
        {"name=p25", 250, 2, false},  // P25 and P250
        {"name=P25", 250, 2, false},
        {"name=25", 0, 0, false},     // names are found by how they start
        {"period=today&name=zzz", 0, 0, false},
        // The next page's link carries the last row's score and id (ids follow the scores here).
        {"page=20", 0, 0, false},
        {"page=999&after=51.51", 50, 50, false},
        {"page=2&after=151.151", 150, 100, true},
        {"page=3&after=51.51", 50, 50, false},
        {"after=200.200&name=p", 199, 100, true},
        // The previous page's link carries its first row's: the rows before it, in the table's order.
        {"page=2&before=50.50", 150, 100, true},
        {"before=150.150", 250, 100, true},
        {"page=2&before=100.100&name=p", 200, 100, true},
        {"page=2&before=100.100&name=tenth", 241, 15, true},
        {"before=1.1&name=tent", 241, 24, true},
    };
    // Every case is checked twice, in the JSON and in the HTML page, and both must agree.
    for (const Case& c : cases) {
        const std::string json = Handle(Get(c.query, {}, "10.0.0.1", "/scores.json")).Body;
        SCOPED_TRACE(c.query + " -> " + json.substr(0, 200));
        EXPECT_EQ(json.find("\"more\":true") != std::string::npos, c.more);
        size_t rows = 0;
        // Counts the rows by the times "place" occurs in the JSON.
        for (size_t at = json.find("\"place\""); at != std::string::npos; at = json.find("\"place\"", at + 1)) ++rows;
        EXPECT_EQ(rows, static_cast<size_t>(c.count));
        if (c.count) {
            EXPECT_NE(json.find("\"score\":" + std::to_string(c.first) + ","), std::string::npos);
        }
        const std::string page = Handle(Get("prg=Brinewatch&show&type=0&" + c.query)).Body;
        EXPECT_EQ(page.find("rel=\"next\"") != std::string::npos, c.more);
        if (c.count) {
            EXPECT_NE(page.find("<td class=\"n\">" + std::to_string(c.first) + "</td>"), std::string::npos);
        }
    }
    // The first page ends at score 151, whose id is also 151, so its next link carries "151.151".
    EXPECT_NE(Handle(Get("prg=Brinewatch&show&type=0")).Body.find("page=2&amp;after=151.151\">Next page"),
              std::string::npos);
    EXPECT_NE(Handle(Get("", {}, "10.0.0.1", "/scores.json")).Body.find("\"after\":\"151.151\""), std::string::npos);
    const std::string page2 = Handle(Get("prg=Brinewatch&show&type=0&page=2")).Body;
    // Page 2 goes on at place 101 with P150, the row ranked just after 151.
    EXPECT_NE(page2.find("<tr><td class=\"n\">101</td><td>P150</td>"), std::string::npos) << "places continue";
    // Page 2's first row is score 150, so its previous link carries "150.150".
    EXPECT_NE(page2.find("&amp;before=150.150\">Previous page"), std::string::npos);
    EXPECT_NE(Handle(Get("page=2", {}, "10.0.0.1", "/scores.json")).Body.find("\"before\":\"150.150\""),
              std::string::npos);

    const std::string weekJson = Handle(Get("period=week", {}, "10.0.0.1", "/scores.json")).Body;
    EXPECT_NE(weekJson.find("\"period\":\"week\""), std::string::npos);
    // Names are UTF-8: a stray byte, an overlong form or a surrogate is refused, not echoed.
    EXPECT_EQ(Handle(Get("name=\xc3\xa9", {}, "10.0.0.1", "/scores.json")).Status, 200);
    // Each must give 400 in both views. They include page 0, negative or non-numeric pages, page
    // 1001, and page 21 while page 20 is accepted. Also an unknown period, broken UTF-8, malformed
    // or repeated cursors, and before combined with after.
    for (const char* bad : {"page=0", "page=-1", "page=x", "page=1001", "period=year", "name=\xff", "name=a\xc0\xaf",
                            "name=\xed\xa0\x80", "name=\xe2\x82", "after=1", "after=1.0", "after=x.1",
                            "after=1.2&after=1.3", "after=1.2x", "before=1", "before=1.2&after=3.4", "page=21"}) {
        EXPECT_EQ(Handle(Get(bad, {}, "10.0.0.1", "/scores.json")).Status, 400) << bad;
        EXPECT_EQ(Handle(Get(std::string("prg=Brinewatch&show&type=0&") + bad)).Status, 400) << bad;
    }
}

// The first page is built once per change, not per request, and a client that has it is told so.
TEST_P(ServiceTest, FirstPageIsKeptUntilAWriteChangesItAndRevalidatedByItsEtag) {
    // Returns the first header with that name, or an empty string when there is none.
    const auto header = [](const Reply& r, const char* name) {
        for (const auto& [k, v] : r.Headers)
            if (k == name) return v;
        return std::string();
    };
    // One score so that the first pages are not empty.
    Post("Ann", 500);
    for (const Request& first : {Get("", {}, "10.0.0.1", "/scores.json"), Get("prg=Brinewatch&show&type=0")}) {
        const Reply before = Handle(first);
        const std::string etag = header(before, "ETag");
        ASSERT_FALSE(etag.empty()) << first.Path;
        // no-cache makes a client ask again each time, using the ETag so that an unchanged page
        // costs only a 304.
        EXPECT_EQ(header(before, "Cache-Control"), "no-cache");
        EXPECT_FALSE(header(before, "Last-Modified").empty());
        Request again = first;
        again.Headers.emplace_back("If-None-Match", etag);
        // The stored ETag matches, so the reply is 304, and a plain request returns the same body
        // as before.
        EXPECT_EQ(Handle(again).Status, 304) << first.Path;
        EXPECT_EQ(Handle(first).Body, before.Body);

        // A different name on each pass, so each pass makes a change of its own.
        const char* added = first.Path == "/scores.json" ? "Bob" : "Cid";
        Post(added, 900);
        // The verdict makes the new score proven, so it enters the default first page and changes
        // that page at once.
        ASSERT_TRUE(stores.Scores->SetVerdict(Row(added).Id, ProofState::Proven, 3, "").value());  // the page changes at once
        // The old ETag no longer matches, so the full page comes back with a new ETag.
        const Reply after = Handle(again);
        EXPECT_EQ(after.Status, 200);
        EXPECT_NE(after.Body.find(first.Path == "/scores.json" ? "Bob" : "Cid"), std::string::npos);
        EXPECT_NE(header(after, "ETag"), etag);
    }
    // A verdict goes straight to the store, as the verifier writes it.
    const std::string before = Handle(Get("prg=Brinewatch&show&type=0")).Body;
    ASSERT_TRUE(stores.Scores->SetVerdict(Row("Ann").Id, ProofState::Proven, 3, "").value());
    const std::string after = Handle(Get("prg=Brinewatch&show&type=0")).Body;
    // Ann was unproven, so she was absent before and appears after. The kept page noticed a write
    // made straight to the store, not through the service.
    EXPECT_EQ(before.find("Ann"), std::string::npos);
    EXPECT_NE(after.find("Ann"), std::string::npos);
    // Filtered pages are built for each request and not kept.
    EXPECT_TRUE(header(Handle(Get("name=ann", {}, "10.0.0.1", "/scores.json")), "ETag").empty());
}

// Reads had no limit: one address could keep every connection of the store busy.
TEST_P(ServiceTest, LimitsReadsPerAddressTheSameOnEveryStore) {
    // Three reads a minute, shared by the table page, the JSON and replay downloads.
    ServiceOptions options;
    options.ReadsPerMinute = 3;
    // A separate service built with only the clock, so the fixture's service and its counts are
    // untouched.
    ScoreService limited(*stores.Scores, *stores.Sessions, options, [this] { return now; });
    const std::string replayPath(scores::kReplayPath);
    const struct {
        Request request;
        int status;
    } reads[] = {
        {Get("", {}, "10.0.0.7", "/scores.json"), 200},
        {Get("prg=Brinewatch&show&type=0", {}, "10.0.0.7"), 200},
        {Get("id=1", {}, "10.0.0.7", replayPath), 404},
        {Get("", {}, "10.0.0.7", "/scores.json"), 429},
        {Get("id=1", {}, "10.0.0.7", replayPath), 429},
        {Get("", {}, "10.0.0.8", "/scores.json"), 200},  // another address
    };
    for (const auto& read : reads) EXPECT_EQ(limited.Handle(read.request).Status, read.status) << read.request.Path;
    // Sixty seconds later a new window begins.
    now += 60s;
    EXPECT_EQ(limited.Handle(Get("", {}, "10.0.0.7", "/scores.json")).Status, 200) << "a new minute";
    // /healthz also answers 200 from the same address.
    EXPECT_EQ(limited.Handle(Get("", {}, "10.0.0.7", "/healthz")).Status, 200);
}

TEST_P(ServiceTest, EscapesEveryStoredAndEchoedText) {
    // Added straight to the store, skipping the service's checks, with markup in both the name and
    // the player.
    ASSERT_TRUE(stores.Scores->Add({"<script>", "a&b\"", 5, Seconds()}).ok());  // rows that bypassed the checks must still be inert
    const std::string page = Handle(Get("prg=Brinewatch&show&type=0&proven=0")).Body;
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt; (a&amp;b&quot;)"), std::string::npos);
    const std::string json = Handle(Get("proven=0", {}, "10.0.0.1", "/scores.json")).Body;
    EXPECT_NE(json.find("\"name\":\"\\u003cscript\\u003e\",\"player\":\"a\\u0026b\\\"\""), std::string::npos) << json;
    // The name filter comes back in the JSON escaped too.
    const std::string filtered = Handle(Get("name=\"a\x01\\", {}, "10.0.0.1", "/scores.json")).Body;
    EXPECT_NE(filtered.find("\"name\":\"\\\"a\\u0001\\\\\""), std::string::npos) << filtered;

    // The name filter comes back in the form and the links.
    const std::string echoed = Handle(Get("prg=Brinewatch&show&type=0&name=\"><b>x")).Body;
    EXPECT_EQ(echoed.find("\"><b>x"), std::string::npos);
    // In the form's value attribute the filter is escaped for HTML.
    EXPECT_NE(echoed.find("value=\"&quot;&gt;&lt;b&gt;x\""), std::string::npos);
    // In the links the filter is percent-encoded.
    EXPECT_NE(echoed.find("name=%22%3E%3Cb%3Ex"), std::string::npos);
    // The five characters HtmlEscape turns into entities.
    EXPECT_EQ(HtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

TEST_P(ServiceTest, SessionStoreConsumesOnceAndCountsPerWindow) {
    SessionStore& s = *stores.Sessions;
    // Creates sid1 with token tok1, expiring 10 s after now.
    ASSERT_TRUE(s.Create("sid1", "tok1", now + 10s, now).value());
    // A wrong token or an unknown session id is refused.
    EXPECT_FALSE(s.Consume("sid1", "other", now).value());
    EXPECT_FALSE(s.Consume("nosuch", "tok1", now).value());
    // The right pair one second later is accepted and returns a grant.
    const std::optional<SessionGrant> grant = s.Consume("sid1", "tok1", now + 1s).value();
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->Seed, 0) << "a session made without a seed has none";
    // StartedMs is the creation time in milliseconds.
    EXPECT_EQ(grant->StartedMs, Seconds() * 1000);
    // A second Consume of the same pair is refused, because the first used it up.
    EXPECT_FALSE(s.Consume("sid1", "tok1", now).value()) << "used up";
    // The top bit set: PostgreSQL keeps the seed in a signed column.
    ASSERT_TRUE(s.Create("sid3", "tok3", now + 10s, now, 0xfedcba9876543210u).value());
    EXPECT_EQ(s.Consume("sid3", "tok3", now).value().value().Seed, 0xfedcba9876543210u);
    ASSERT_TRUE(s.Create("sid2", "tok2", now + 10s, now).value());
    // A Consume at exactly the expiry instant is refused.
    EXPECT_FALSE(s.Consume("sid2", "tok2", now + 10s).value()) << "expired";

    // Three Allow calls for kind "k" and key "a" within the window pass. The fourth, at 59 s, is
    // over the limit of 3, and at 60 s a new window opens. Another key or another kind has a count
    // of its own.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.Allow("k", "a", 3, now + std::chrono::seconds(i)).value());
    EXPECT_FALSE(s.Allow("k", "a", 3, now + 59s).value());
    EXPECT_TRUE(s.Allow("k", "b", 3, now + 59s).value()) << "other key";
    EXPECT_TRUE(s.Allow("j", "a", 3, now + 59s).value()) << "other kind";
    EXPECT_TRUE(s.Allow("k", "a", 3, now + 60s).value()) << "new window";
}

TEST_P(ServiceTest, OnlyTheSessionThatPostedAScoreMaySendItsReplayOnceWithinItsCap) {
    // A 304-byte replay used by every upload here.
    const std::string replay = "BWRP" + std::string(300, 'r');
    // Ann and Cid post scores; the idle session only asked for a version.
    const std::string poster = Post("Ann", 500);
    const std::string late = Post("Cid", 600);
    const std::string idle = Session().first;  // asked for a version, posted nothing
    struct Case {
        const char* what;
        std::string body, cookie;
        int status;
    } cases[] = {
        {"no cookie", replay, "", 403},
        {"another session", replay, idle, 403},
        {"a made-up session", replay, "bwsid=t999", 403},
        {"empty", "", poster, 400},
        {"not a replay", "GIF89a", poster, 400},
        {"over the cap", "BWRP" + std::string(kMaxReplayFileBytes, 'r'), poster, 413},
        {"the poster", replay, poster, 202},
        {"the poster again", replay, poster, 403},
    };
    // Run in order. The poster succeeds only after the refusals for an empty body, a non-replay
    // and an oversized body, which shows those refusals did not use the poster's upload. A second
    // upload after that is refused.
    for (const Case& c : cases) EXPECT_EQ(Upload(c.body, c.cookie).Status, c.status) << c.what;
    // Past the upload's lifetime, Cid's session may no longer send its replay.
    now += ServiceOptions{}.UploadLifetime + 1s;
    EXPECT_EQ(Upload(replay, late).Status, 403) << "after the upload's time";

    const ScoreRow ann = Row("Ann"), cid = Row("Cid");
    EXPECT_EQ(ann.Proof, ProofState::Pending);
    EXPECT_EQ(cid.Proof, ProofState::None);
    // The download needs no cookie and comes from an unrelated address.
    Reply got = Handle(Get("id=" + std::to_string(ann.Id), {}, "10.0.0.9", std::string(scores::kReplayPath)));
    EXPECT_EQ(got.Status, 200);
    ASSERT_TRUE(got.Stream);
    EXPECT_EQ(got.Stream->Size, replay.size());
    std::string streamed;
    // The replay is read in pieces of at most 100 bytes: 304 bytes take four reads of 100, 100,
    // 100 and 4.
    while (streamed.size() < got.Stream->Size) {
        const auto piece = got.Stream->Read(streamed.size(), 100);  // in pieces smaller than the file
        ASSERT_TRUE(piece && !piece->empty() && piece->size() <= 100);
        streamed += *piece;
    }
    EXPECT_EQ(streamed, replay);
    EXPECT_EQ(got.ContentType, "application/octet-stream");
    const struct {
        std::string query;
        int status;
    } downloads[] = {{"id=" + std::to_string(cid.Id), 404}, {"id=abc", 400}, {"id=0", 400}, {"", 400},
                     {"id=1&id=2", 400}};
    for (const auto& d : downloads)
        EXPECT_EQ(Handle(Get(d.query, {}, "10.0.0.9", std::string(scores::kReplayPath))).Status, d.status) << d.query;
    const std::string json = Handle(Get("proven=0", {}, "10.0.0.9", "/scores.json")).Body;
    // A pending score's JSON entry links its replay and gives the waiting reason.
    EXPECT_NE(json.find("\"proof\":\"pending\",\"replay\":\"/cgi/replay?id=" + std::to_string(ann.Id) +
                        "\",\"reason\":\"its replay waits for its re-run\""),
              std::string::npos)
        << json;
}

// The real checker: this build's server program re-runs games recorded through the real shell.
TEST_P(ServiceTest, ReplaysAreReRunAndTheirScoresMarkedProvenOrNot) {
    // Sweeping fire, so the game has a score to prove.
    const auto sweep = [](HeadlessDisplay& d, uint32_t pass, uint32_t) {
        // At pass 100 the right control key is pressed. In each cycle of 180 passes, up and right
        // are held for 90 passes, then down and left until pass 179 releases them.
        if (pass == 100) d.QueueKey(dik::RCONTROL, true);
        switch (pass % 180) {
            case 0: d.QueueKey(dik::UP, true); d.QueueKey(dik::RIGHT, true); break;
            case 90:
                d.QueueKey(dik::UP, false); d.QueueKey(dik::RIGHT, false);
                d.QueueKey(dik::DOWN, true); d.QueueKey(dik::LEFT, true);
                break;
            case 179: d.QueueKey(dik::DOWN, false); d.QueueKey(dik::LEFT, false); break;
            default: break;
        }
    };
    // Every session here draws the honest game's seed unless a case says otherwise, so that one
    // recording serves each case; in the field no two sessions share a seed.
    constexpr uint64_t kSeed = 0x0123456789abcdefu;
    // The clock's seconds at the time of recording, which the replay header must carry as its
    // start time.
    const int64_t start = Seconds();
    // Static, so the game is recorded once per process and shared by this test's runs over every
    // store kind.
    static const bw::testing::Recorded game = bw::testing::RecordThroughShell(
        "server_proof", sweep, 3000, true, {}, ScoreSession{"e", kSeed, Seconds()});
    ASSERT_GT(game.score, 0);
    Replay recorded;
    // The recording must decode and carry the session's seed and start time.
    ASSERT_TRUE(DecodeReplay(game.file, "recorded", recorded).ok());
    ASSERT_EQ(recorded.header.serverSeed, kSeed);
    ASSERT_EQ(recorded.header.startTime, start);
    const std::string player = recorded.header.playerName;
    // Turns bytes into a std::string, the form that uploads and the rh hash take.
    const auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
    // The same game in other bytes: the start a second later changes nothing the game reads.
    const auto startedLater = [&](int64_t seconds) {
        // Each case's file gets a distinct start time so it has a distinct hash. One file proves
        // only one score, as the 409 for the copy further down shows.
        return text(bw::testing::Altered(game.file, [seconds](ReplayHeader& h) { h.startTime += seconds; }, nullptr));
    };
    std::string damaged = text(game.file);
    // Flips bit 0x20 of the middle byte.
    damaged[damaged.size() / 2] ^= 0x20;
    // From the middle of the recording onward, at the first frame in gsPlay, LEFT is toggled and
    // RIGHT is then set to the opposite of the new LEFT, so exactly one of the two is held.
    const std::string altered = text(bw::testing::Altered(game.file, nullptr, [](std::vector<ReplayFrame>& f) {
        size_t i = f.size() / 2;
        while (i < f.size() && f[i].state != gsPlay) ++i;
        ASSERT_LT(i, f.size());
        f[i].keys[dik::LEFT] = f[i].keys[dik::LEFT] ? 0 : 0x80;
        f[i].keys[dik::RIGHT] = f[i].keys[dik::LEFT] ? 0 : 0x80;
    }));
    // Flips the lowest bit of counterBase in the header.
    const std::string pickedSeed = text(bw::testing::Altered(game.file, [](ReplayHeader& h) { h.counterBase ^= 1; }, nullptr));
    struct Case {
        std::string name;
        int32_t posted;
        std::string file;
        ProofState proof;
        std::string verdict;
        std::string player;
        uint64_t seed;
        bool hurried = false;  // the score comes seconds after its session, not minutes
    } cases[] = {
        {"honest", game.score, text(game.file), ProofState::Proven, "", player, kSeed},
        {"raised", game.score + 100, startedLater(1), ProofState::NotProven, "not the posted", player, kSeed},
        {"altered", game.score, altered, ProofState::NotProven, "diverged at frame", player, kSeed},
        {"damaged", game.score, damaged, ProofState::NotProven, "damaged replay: bad-checksum", player, kSeed},
        // Another player's game sent from a session of one's own: its seed is not the session's.
        {"stolen", game.score, startedLater(2), ProofState::NotProven, "not played with its session's seed", player,
         kSeed + 1},
        {"picked", game.score, pickedSeed, ProofState::NotProven, "generator was not started", player, kSeed},
        {"impostor", game.score, startedLater(3), ProofState::NotProven, "another player", player + "x", kSeed},
        {"hurried", game.score, startedLater(4), ProofState::NotProven, "the game's clock ran", player, kSeed, true},
    };
    // The checker runs the server program itself in replay-checking mode, pointed at the game data
    // directory.
    VerifierOptions options;
    options.Command = {BRINEWATCH_SCORE_SERVER_EXE, "--check-replay", std::string("--game-data=") + BRINEWATCH_GAME_DIR};
    options.CpuSeconds = 60;  // sanitizer builds run slower
    options.WallLimit = 120s;
    // The verifier judges the queued replays from the same store. Wake is called after each stored
    // replay, so none waits for a poll.
    ReplayVerifier verifier(*stores.Scores, options);
    service->OnReplayStored([&verifier] { verifier.Wake(); });
    // Every session opens as the game starts; the hurried score comes 5 s later, the rest after
    // ten minutes of play.
    std::vector<std::pair<std::string, std::string>> sessions;
    // Each from an address of its own, under the per-address limits.
    const auto addr = [](size_t i) { return "10.0.2." + std::to_string(i + 1); };
    // Sessions are opened in case order with each case's seed. The "stolen" case draws kSeed + 1,
    // so its game's seed differs from its session's.
    for (size_t i = 0; i < std::size(cases); ++i) {
        fixedSeed = cases[i].seed;
        sessions.push_back(Session(addr(i)));
    }
    // The copier's session draws the honest seed, so only reuse of the file can stop it.
    fixedSeed = kSeed;
    const auto copier = Session();
    // Submits the case's score naming its file by hash, then uploads that file from the same
    // session and address.
    const auto send = [&](size_t i) {
        const Case& c = cases[i];
        const auto& [cookie, echo] = sessions[i];
        const std::string message = BuildScoreMessage(c.name, c.posted, 'B', echo, c.player);
        Request score = Get("hs&prg=Brinewatch&inf=" + Encode(message) + "&rh=" + Sha256Hex(c.file), cookie, addr(i));
        EXPECT_EQ(Handle(score).Status, 200) << c.name;
        EXPECT_EQ(Upload(c.file, cookie, addr(i)).Status, 202) << c.name;
    };
    // The hurried score comes 5 s after its session opened. The rest come ten minutes and five
    // seconds after theirs.
    now += 5s;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].hurried) send(i);
    now += 10min;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (!cases[i].hurried) send(i);
    // The honest file once more, from a session of its own: one file proves one score.
    const std::string copied = BuildScoreMessage("copy", game.score, 'B', copier.second, player);
    EXPECT_EQ(Handle(Get("hs&prg=Brinewatch&inf=" + Encode(copied), copier.first)).Status, 200);
    // The honest file already proves the "honest" score, so it is refused here and never queued.
    EXPECT_EQ(Upload(text(game.file), copier.first).Status, 409);

    // Waits up to 120 s of real time, checking every 20 ms, for one verdict per case. The copy was
    // never queued, so it is not counted.
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (verifier.Judged() < std::size(cases) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(verifier.Judged(), std::size(cases));
    for (const Case& c : cases) {
        const ScoreRow row = Row(c.name);
        EXPECT_EQ(row.Proof, c.proof) << c.name << ": " << row.Verdict;
        EXPECT_NE(row.Verdict.find(c.verdict), std::string::npos) << c.name << ": " << row.Verdict;
        if (c.proof == ProofState::Proven) {
            // A proven score takes its level from the re-run, which must match the recorded game.
            EXPECT_EQ(row.Level, game.level);
        }
        // Proven or not, the replay stays for anyone to watch, unless it cannot be read.
        const bool damagedFile = c.verdict.rfind("damaged replay", 0) == 0;
        // Every other replay stays stored byte for byte, whatever its verdict.
        EXPECT_EQ(stores.Scores->ReplayOf(row.Id).value(),
                  damagedFile ? std::nullopt : std::optional<std::string>(c.file))
            << c.name;
        EXPECT_EQ(row.ReplayDropped, damagedFile) << c.name;
    }
    // The ranking holds the proven score only; the rest are apart, each with its reason.
    const std::string page = Handle(Get("prg=Brinewatch&show&type=0")).Body;
    // The honest score is ranked with its score and a proven mark, and it links its replay.
    EXPECT_NE(page.find("honest</td><td class=\"n\">" + std::to_string(game.score)), std::string::npos) << page;
    EXPECT_NE(page.find("&#10003; proven"), std::string::npos);
    EXPECT_NE(page.find("href=\"/cgi/replay?id=" + std::to_string(Row("honest").Id) + "\""), std::string::npos);
    const std::string others = Handle(Get("prg=Brinewatch&show&type=0&proven=0")).Body;
    for (const Case& c : cases) {
        // Each name appears on exactly one page: the proven one in the ranking, the rest in the
        // list kept apart.
        EXPECT_EQ(page.find("<td>" + c.name) == std::string::npos, c.proof != ProofState::Proven) << c.name;
        EXPECT_EQ(others.find("<td>" + c.name) == std::string::npos, c.proof == ProofState::Proven) << c.name;
    }
    // The stolen score's full verdict is shown, escaped for HTML.
    EXPECT_NE(others.find(HtmlEscape(Row("stolen").Verdict)), std::string::npos) << others;
    // A dropped replay leaves nothing to download; a kept one keeps its link.
    EXPECT_EQ(others.find("/cgi/replay?id=" + std::to_string(Row("damaged").Id) + "\""), std::string::npos) << others;
    EXPECT_NE(others.find("/cgi/replay?id=" + std::to_string(Row("altered").Id) + "\""), std::string::npos) << others;
    EXPECT_NE(others.find("<b>Not proven</b>"), std::string::npos);
    // proven accepts only the values the tests use elsewhere, so "yes" gets 400.
    EXPECT_EQ(Handle(Get("prg=Brinewatch&show&type=0&proven=yes")).Status, 400);
}

// Tables written before replays existed: the rows stay, with no mark, and new scores take replays.
TEST(ScoreMigration, RowsFromBeforeReplaysAreKeptUnmarked) {
    // Two rows in the columns that both old schemas share, with no proof columns.
    const char* oldRows =
        "INSERT INTO scores(name, player, score, created) VALUES('Old', 'Timer', 900, 1700000000);"
        "INSERT INTO scores(name, player, score, created) VALUES('Older', '', 800, 1600000000);";
    std::vector<std::pair<std::string, std::unique_ptr<ScoreStore>>> stores;
    // A temporary file named after the process id, so parallel runs do not collide, and cleared
    // first in case an earlier run left it.
    const std::string file = ::testing::TempDir() + "bw_migrate_" + std::to_string(getpid()) + ".sqlite";
    std::remove(file.c_str());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // An SQLite table at user_version 2, with the old rows already in it.
        const std::string schema2 = std::string(
            "CREATE TABLE scores (id INTEGER PRIMARY KEY, name TEXT NOT NULL, player TEXT NOT NULL,"
            " score INTEGER NOT NULL, created INTEGER NOT NULL);"
            "CREATE INDEX scores_by_score ON scores(score DESC, id);"
            "CREATE INDEX scores_by_created ON scores(created);"
            "PRAGMA user_version = 2;") + oldRows;
        EXPECT_EQ(sqlite3_exec(db, schema2.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // The store opens the old file, and the rows must then read back unchanged.
    stores.emplace_back("sqlite", std::make_unique<SqliteScoreStore>(file));
    // PostgreSQL is checked only where it is installed, starting from a version 1 schema with its
    // own session and counter tables.
    if (testing::PostgresInstalled()) {
        const std::string url = testing::NewPostgresDatabase();
        PGconn* c = PQconnectdb(url.c_str());
        const std::string schema1 = std::string(
            "CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);"
            "CREATE TABLE scores (id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL, player TEXT NOT NULL,"
            " score INTEGER NOT NULL, created BIGINT NOT NULL);"
            "CREATE UNLOGGED TABLE sessions (sid TEXT PRIMARY KEY, token TEXT NOT NULL, expires BIGINT NOT NULL,"
            " used BOOLEAN NOT NULL DEFAULT false);"
            "CREATE UNLOGGED TABLE counters (kind TEXT NOT NULL, key TEXT NOT NULL, window_start BIGINT NOT NULL,"
            " count INTEGER NOT NULL, PRIMARY KEY (kind, key));") + oldRows;
        PGresult* r = PQexec(c, schema1.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
        stores.emplace_back("postgres", std::make_unique<PgStore>(url));
    }
    // Each store must keep both rows in score order with their names, player and time, and with no
    // proof state.
    for (auto& [kind, store] : stores) {
        SCOPED_TRACE(kind);
        std::vector<ScoreRow> rows = store->Best(10).value();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].Name, "Old");
        EXPECT_EQ(rows[0].PlayerName, "Timer");
        EXPECT_EQ(rows[0].Score, 900);
        EXPECT_EQ(rows[1].Time, 1600000000);
        for (const ScoreRow& row : rows) EXPECT_EQ(row.Proof, ProofState::None);
        // An empty upload key matches no score, so the old rows, which have none, take no replay.
        EXPECT_EQ(store->AttachReplay("", 1, "BWRP", "h").value(), Attached::NoScore) << "old rows wait for no replay";
        ScoreRow fresh;
        fresh.Name = "New";
        fresh.Score = 1000;
        fresh.Time = 1800000000;
        // The new row may take a replay until 600 s after its time.
        fresh.UploadKey = "k";
        fresh.UploadUntil = 1800000600;
        ASSERT_TRUE(store->Add(fresh).ok());
        // Attaching one second after its time is kept and makes the row pending. At 1000 it is now
        // the best row.
        EXPECT_EQ(store->AttachReplay("k", 1800000001, "BWRP", "h").value(), Attached::Kept);
        EXPECT_EQ(store->Best(1).value()[0].Proof, ProofState::Pending);
    }
    // The stores are closed before the SQLite files are deleted, including the WAL and
    // shared-memory files.
    stores.clear();
    for (const char* end : {"", "-wal", "-shm"}) std::remove((file + end).c_str());
}

// One instantiation per store kind, each named by its parameter.
INSTANTIATE_TEST_SUITE_P(Stores, ServiceTest, ::testing::ValuesIn(testing::kStoreKinds),
                         [](const auto& kind) { return kind.param; });

// A score the store could not take (a lock held past the statement time here, a full disk in
// life) used to spend its session and its count all the same: the game's "send again" then met
// 403 and fell back to a fresh session, whose score its replay can never prove.
struct SubmissionFailure : ::testing::TestWithParam<std::string> {};

// The service sees the store fail with its session and count unspent, so the same request sent
// again must be stored.
TEST_P(SubmissionFailure, AScoreNotStoredSpendsNeitherItsSessionNorItsCount) {
    std::shared_ptr<ScoreStore> scores;
    std::shared_ptr<SessionStore> sessions;
    std::function<void()> lock, unlock;
    const std::string file = ::testing::TempDir() + "bw_submit_" + std::to_string(getpid()) + ".sqlite";
    sqlite3* sqlite = nullptr;
    PGconn* pg = nullptr;
    if (GetParam() == "sqlite") {
        // Clears any files an earlier run left behind, including the lock file.
        for (const char* end : {"", "-wal", "-shm", ".lock"}) std::remove((file + end).c_str());
        SqliteScoreStore::Options options;
        // Statements give up after 100 ms, so a held lock fails the submission quickly.
        options.StatementTime = 100ms;
        scores = std::make_shared<SqliteScoreStore>(file, options);
        // Sessions live in memory, so only the score table is blocked by the lock.
        sessions = std::make_shared<MemorySessionStore>();
        ASSERT_EQ(sqlite3_open(file.c_str(), &sqlite), SQLITE_OK);
        // A second connection takes SQLite's write lock with BEGIN IMMEDIATE and holds it until
        // COMMIT.
        lock = [&] { ASSERT_EQ(sqlite3_exec(sqlite, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK); };
        unlock = [&] { ASSERT_EQ(sqlite3_exec(sqlite, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK); };
    } else {
        if (!testing::PostgresInstalled()) GTEST_SKIP() << testing::SkipReason(GetParam());
        const std::string url = testing::NewPostgresDatabase();
        PgOptions options;
        options.StatementTime = 300ms;
        // One PgStore serves as both the score store and the session store.
        auto store = std::make_shared<PgStore>(url, options);
        scores = store;
        sessions = store;
        pg = PQconnectdb(url.c_str());
        ASSERT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
        const auto exec = [&](const char* sql) {
            PGresult* r = PQexec(pg, sql);
            EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(pg);
            PQclear(r);
        };
        // EXCLUSIVE mode blocks writes to scores from the store's connection until COMMIT.
        lock = [=] { exec("BEGIN; LOCK TABLE scores IN EXCLUSIVE MODE"); };
        unlock = [=] { exec("COMMIT"); };
    }
    ServiceOptions options;
    options.SubmissionsPerMinute = 1;  // a count kept for the failed one would refuse the second
    ScoreService service(*scores, *sessions, options);
    const Reply version = service.Handle(Get("version&prg=Brinewatch"));
    ASSERT_EQ(version.Status, 200);
    const std::string cookie = version.SetCookie.substr(0, version.SetCookie.find(';'));
    const Request submit = Get(
        "hs&prg=Brinewatch&inf=" + Encode(BuildScoreMessage("Held", 321, 'B', EchoValueFromReply(version.Body), "")),
        cookie);

    // The submission runs while the lock is held, and must fail once the statement time has
    // passed. The lock is released before the checks, so the retry can succeed.
    lock();
    const Reply failed = service.Handle(submit);
    unlock();
    // The failure is reported as 503 with a one-second retry.
    EXPECT_EQ(failed.Status, 503) << failed.Body;
    EXPECT_EQ(RetryAfterOf(failed), "1");
    // The identical request, with the same session and the same address, is accepted. With a limit
    // of one per minute this also shows the failed attempt was not counted.
    const Reply again = service.Handle(submit);
    EXPECT_EQ(again.Status, 200) << again.Body;
    const auto rows = scores->Best(10).value();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name, "Held");

    // Closes whichever direct connection was opened, then the stores, before removing the files.
    if (sqlite) sqlite3_close(sqlite);
    if (pg) PQfinish(pg);
    scores.reset();
    sessions.reset();
    for (const char* end : {"", "-wal", "-shm", ".lock"}) std::remove((file + end).c_str());
}

INSTANTIATE_TEST_SUITE_P(Stores, SubmissionFailure, ::testing::ValuesIn(testing::kStoreKinds),
                         [](const auto& kind) { return kind.param; });

// 100,000 version requests from one address filled the old table for ten minutes; from many
// addresses they now push out only the oldest sessions, each in constant time.
TEST(MemorySessions, FloodFromManyAddressesNeitherLocksOutNorSlowsDown) {
    SqliteScoreStore scores(":memory:");
    // After the flood exactly 1000 sessions are kept, so older ones are pushed out as new ones
    // come.
    MemorySessionStore sessions(MemoryLimits{1000, 1000});
    TimePoint now{std::chrono::hours(24 * 365 * 50)};
    ScoreService service(scores, sessions, ServiceOptions{}, [&] { return now; });
    const int flood = 20'000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < flood; ++i) {
        const std::string addr = "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                                 std::to_string(i & 255);
        ASSERT_EQ(service.Handle(Get("version&prg=Brinewatch", {}, addr)).Status, 200);
    }
    // The average real time per request over the whole flood.
    const auto each = (std::chrono::steady_clock::now() - start) / flood;
    EXPECT_LT(each, 200us) << "a version request under a flood";
    EXPECT_EQ(sessions.SessionCount(), 1000u);

    // A newcomer after the flood still gets a session whose score is accepted.
    Reply v = service.Handle(Get("version&prg=Brinewatch", {}, "192.0.2.7"));
    ASSERT_EQ(v.Status, 200);
    const std::string cookie = v.SetCookie.substr(0, v.SetCookie.find(';'));
    const std::string inf = Encode(BuildScoreMessage("Amy", 10, 'B', EchoValueFromReply(v.Body), ""));
    EXPECT_EQ(service.Handle(Get("hs&prg=Brinewatch&inf=" + inf, cookie, "192.0.2.7")).Status, 200);
}

// The real client against the real server over loopback.
TEST(ScoreEndToEnd, ClientSendsAndTheScoreAppearsOnThePage) {
    SqliteScoreStore store(":memory:");
    MemorySessionStore sessions;
    ScoreService service(store, sessions, {});
    // The server hands each parsed request to the service.
    auto server = std::make_unique<HttpServer>([&](const Request& r) { return service.Handle(r); });
    // Port 0 lets the system pick a free port, which Port() then reports.
    server->Start("127.0.0.1", 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server->Port());
    {
        CurlHttpClient http;
        // Both scores must come back as Sent, the empty name included.
        EXPECT_EQ(SendScore(http, base, scores::kDefaultKey, {"Zoe", 4321, "Max"}), SendScoreResult::Sent);
        EXPECT_EQ(SendScore(http, base, scores::kDefaultKey, {"", 17, ""}), SendScoreResult::Sent);
        // proven=0 because these scores came with no replay.
        const Result<std::string> page = http.Get(base + std::string(scores::kTablePath) + "&proven=0");
        ASSERT_TRUE(page) << page.error();  // sent with no replay
        EXPECT_NE(page->find("Zoe (Max)"), std::string::npos) << *page;
        EXPECT_NE(page->find("4321"), std::string::npos);
        EXPECT_NE(page->find("Anonymous"), std::string::npos);
    }
    // Once the server has stopped, the client must report NotReached.
    server->Stop();
    CurlHttpClient fresh;
    EXPECT_EQ(SendScore(fresh, base, scores::kDefaultKey, {"Zoe", 1, ""}), SendScoreResult::NotReached)
        << "server stopped";
}

// A server that answers every request with one fixed status line.
class CannedServer {
public:
    // Listens on a loopback port chosen by the system. getsockname reads that port back. One
    // thread answers each connection in turn.
    explicit CannedServer(std::string head) : head_(std::move(head)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 8);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The loop ends when accept fails, which the destructor's shutdown brings about.
        thread_ = std::thread([this] {
            while (true) {
                const int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                char buf[4096];
                std::string got;
                // Reads until the end of the request headers, or until the peer closes or an error
                // occurs; the request itself is ignored.
                while (got.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t n = recv(c, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    got.append(buf, static_cast<size_t>(n));
                }
                // The same body for every case, so only the status line differs.
                const std::string body = "x|x|x|x|T1|ok|\n";
                // head_ may carry extra header lines after the status, such as Location, before
                // Content-Length is added.
                const std::string reply = head_ + "\r\nContent-Length: " + std::to_string(body.size()) +
                                          "\r\nConnection: close\r\n\r\n" + body;
                // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising
                // SIGPIPE.
                send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                close(c);
            }
        });
    }
    // shutdown makes the blocked accept fail so the thread returns; only after join is the socket
    // closed.
    ~CannedServer() {
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string head_;
    // The listening socket.
    int fd_ = -1;
    // The port the system chose, in host byte order.
    int port_ = 0;
    std::thread thread_;
};

// Only a 200 counts as Sent. A 204, a redirect to port 1, a 403 and a 500 are each NotReached.
TEST(ScoreEndToEnd, OnlyA200CountsAsAnAnswer) {
    struct Case {
        const char* head;
        SendScoreResult next;
    } cases[] = {
        {"HTTP/1.1 200 OK", SendScoreResult::Sent},
        {"HTTP/1.1 204 No Content", SendScoreResult::NotReached},
        {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/", SendScoreResult::NotReached},
        {"HTTP/1.1 403 Forbidden", SendScoreResult::NotReached},
        {"HTTP/1.1 500 Internal Server Error", SendScoreResult::NotReached},
    };
    for (const Case& c : cases) {
        CannedServer server(c.head);
        // A new client and a new server for each case, so no connection is reused between them.
        CurlHttpClient http(1000, 2000);
        EXPECT_EQ(SendScore(http, server.Base(), scores::kDefaultKey, {"Zoe", 1, ""}), c.next) << c.head;
    }
}

TEST(ScoreEndToEnd, SilentServerGivesRetryWithinTheTimeout) {
    // Accepts connections (the kernel's backlog does) but never answers.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // A socket that listens but is never accepted from, so a connection can complete while no
    // reply ever comes.
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    // Smaller limits than the canned-server test, so the client gives up quickly.
    CurlHttpClient http(500, 800);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendScore(http, base, scores::kDefaultKey, {"Zoe", 1, ""}), SendScoreResult::NotReached);
    // The client must give up within five seconds and not wait forever.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Closed only after the client has given up.
    close(fd);
}

}  // namespace
}  // namespace bw::server
