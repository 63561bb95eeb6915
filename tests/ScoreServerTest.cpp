#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ScoreServer.h"
#include "ScoreService.h"
#include "ScoreStore.h"
#include "resources/FGInt.h"
#include "resources/ScoreProtocol.h"
#include "resources/WebScores.h"

namespace bw::server {
namespace {

using namespace std::chrono_literals;

std::string Encode(const std::string& message) { return BitStringToCode(BytesToBitString(message)); }

// The service with a fixed clock and numbered tokens, over an in-memory store.
struct ServiceFixture : ::testing::Test {
    ScoreStore store{":memory:"};
    std::chrono::system_clock::time_point now{std::chrono::hours(24 * 365 * 50)};
    int next = 0;
    ScoreService service{store, ServiceOptions{}, [this] { return now; },
                         [this] { return "t" + std::to_string(++next); }};

    Request Get(std::string query, std::string cookie = {}, std::string addr = "10.0.0.1") {
        Request r;
        r.Path = "/cgi/version.pl";
        r.TargetLength = r.Path.size() + 1 + query.size();
        size_t pos = 0;
        while (pos <= query.size()) {
            size_t amp = query.find('&', pos);
            if (amp == std::string::npos) amp = query.size();
            std::string part = query.substr(pos, amp - pos);
            size_t eq = part.find('=');
            r.Params.emplace(part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1));
            pos = amp + 1;
        }
        r.Cookie = cookie;
        r.RemoteAddr = addr;
        return r;
    }
    // A version request; returns the cookie header to send back and the echo value.
    std::pair<std::string, std::string> Session() {
        Reply v = service.Handle(Get("version&prg=Brinewatch"));
        EXPECT_EQ(v.Status, 200);
        return {v.SetCookie.substr(0, v.SetCookie.find(';')), EchoValueFromReply(v.Body)};
    }
    Reply Submit(const std::string& message, const std::string& cookie, std::string addr = "10.0.0.1") {
        return service.Handle(Get("hs&prg=Brinewatch&inf=" + Encode(message), cookie, addr));
    }
};

TEST_F(ServiceFixture, VersionReplyCarriesAFreshEchoTokenInItsFifthField) {
    auto [cookie1, echo1] = Session();
    auto [cookie2, echo2] = Session();
    EXPECT_FALSE(echo1.empty());
    EXPECT_NE(echo1, echo2);
    EXPECT_NE(cookie1, cookie2);
}

TEST_F(ServiceFixture, AcceptedScoreAppearsOnTheTableOnce) {
    auto [cookie, echo] = Session();
    Reply r = Submit(BuildScoreMessage("Bob", 1200, 'B', echo, "Ann"), cookie);
    EXPECT_EQ(r.Status, 200) << r.Body;
    Reply page = service.Handle(Get("prg=Brinewatch&show&type=0"));
    EXPECT_EQ(page.Status, 200);
    EXPECT_NE(page.Body.find("Bob (Ann)"), std::string::npos);
    EXPECT_NE(page.Body.find("1200"), std::string::npos);
    // The same echo token a second time is a replay.
    EXPECT_EQ(Submit(BuildScoreMessage("Bob", 1200, 'B', echo, "Ann"), cookie).Status, 403);
    EXPECT_EQ(store.Best(100).size(), 1u);
}

TEST_F(ServiceFixture, RefusesMalformedAndForeignRequestsAndStoresNothing) {
    auto [cookie, echo] = Session();
    struct Case { std::string query; int status; } cases[] = {
        {"hs&prg=Other&inf=" + Encode(BuildScoreMessage("Bob", 1, 'B', echo, "")), 404},
        {"version&prg=Other", 404},
        {"hs&prg=Brinewatch", 400},
        {"hs&prg=Brinewatch&inf=abc", 400},
        {"hs&prg=Brinewatch&inf=" + std::string(1000, 'K'), 400},
        {"hs&prg=Brinewatch&inf=" + std::string(4000, 'K'), 414},
        {"hs&version&prg=Brinewatch&inf=" + Encode(BuildScoreMessage("Bob", 1, 'B', echo, "")), 400},
        {"prg=Brinewatch&show&type=1", 404},
    };
    for (const auto& c : cases) EXPECT_EQ(service.Handle(Get(c.query, cookie)).Status, c.status) << c.query;

    const char* messages[] = {
        "type=1|name=Bob|score=1|key=B|p=%|add=|z=",
        "type=0|name=Bob<b>|score=1|key=B|p=%|add=|z=",
        "type=0|name=Abcdefghijk|score=1|key=B|p=%|add=|z=",
        "type=0|name=|score=1|key=B|p=%|add=|z=",
        "type=0|name=Bob|score=12x|key=B|p=%|add=|z=",
        "type=0|name=Bob|score=99999999999|key=B|p=%|add=|z=",
        "type=0|name=Bob|score=007|key=B|p=%|add=|z=",
        "type=0|name=Bob|score=1|key=Q|p=%|add=|z=",
        "type=0|name=Bob|score=1|key=B|p=wrong|add=|z=",
        "type=0|name=Bob|score=1|key=B|p=%|add=Ann1|z=",
        "type=0|name=Bob|score=1|key=B|p=%|add=|z=1",
        "type=0|score=1|name=Bob|key=B|p=%|add=|z=",
    };
    for (std::string m : messages) {
        m.replace(m.find('%') == std::string::npos ? m.size() : m.find('%'), m.find('%') == std::string::npos ? 0 : 1, echo);
        while (m.size() % 5) m += '0';
        Reply r = Submit(m, cookie, "10.0.0." + std::to_string(m.size()));
        EXPECT_GE(r.Status, 400) << m;
        EXPECT_LT(r.Status, 500) << m;
    }
    EXPECT_TRUE(store.Best(100).empty());
    // Without the cookie the echo token is worth nothing.
    EXPECT_EQ(Submit(BuildScoreMessage("Bob", 1, 'B', echo, ""), "").Status, 403);
    EXPECT_EQ(service.Handle(Get("version&prg=Brinewatch&" + std::string(3000, 'x'))).Status, 414);
}

TEST_F(ServiceFixture, EchoTokensExpire) {
    auto [cookie, echo] = Session();
    now += 11min;
    EXPECT_EQ(Submit(BuildScoreMessage("Bob", 1, 'B', echo, ""), cookie).Status, 403);
}

TEST_F(ServiceFixture, LimitsSubmissionsPerAddressPerMinute) {
    for (int i = 0; i < ServiceOptions{}.SubmissionsPerMinute; ++i) {
        auto [cookie, echo] = Session();
        EXPECT_EQ(Submit(BuildScoreMessage("Bob", i, 'B', echo, ""), cookie).Status, 200);
    }
    auto [cookie, echo] = Session();
    EXPECT_EQ(Submit(BuildScoreMessage("Bob", 99, 'B', echo, ""), cookie).Status, 429);
    EXPECT_EQ(Submit(BuildScoreMessage("Bob", 99, 'B', echo, ""), cookie, "10.0.0.2").Status, 200);
    now += 61s;
    auto [cookie2, echo2] = Session();
    EXPECT_EQ(Submit(BuildScoreMessage("Bob", 98, 'B', echo2, ""), cookie2).Status, 200);
}

TEST(ScoreHtml, EscapesEveryStoredText) {
    EXPECT_EQ(HtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
    ScoreStore store(":memory:");
    store.Add({"<script>", "a&b", 5, 0});  // rows that bypassed the checks must still be inert
    ScoreService service(store, {});
    Request r;
    r.Path = "/cgi/version.pl";
    r.Params = {{"prg", "Brinewatch"}, {"show", ""}, {"type", "0"}};
    Reply page = service.Handle(r);
    EXPECT_EQ(page.Body.find("<script>"), std::string::npos);
    EXPECT_NE(page.Body.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.Body.find("a&amp;b"), std::string::npos);
}

// The real client against the real server over loopback.
TEST(ScoreEndToEnd, ClientSendsAndTheScoreAppearsOnThePage) {
    ScoreStore store(":memory:");
    ScoreService service(store, {});
    ScoreServer server(service);
    ASSERT_TRUE(server.Start("127.0.0.1", 0));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    {
        CurlHttpClient http;  // closed before the server stops, so no kept-alive connection holds it
        EXPECT_EQ(SendScore(http, base, scores::kDefaultKey, {"Zoe", 4321, "Max"}), kNextStateHighScores);
        std::string page;
        ASSERT_TRUE(http.Get(base + std::string(scores::kTablePath), page));
        EXPECT_NE(page.find("Zoe (Max)"), std::string::npos) << page;
        EXPECT_NE(page.find("4321"), std::string::npos);
    }
    server.Stop();
    CurlHttpClient fresh;
    EXPECT_EQ(SendScore(fresh, base, scores::kDefaultKey, {"Zoe", 1, ""}), kNextStateRetry) << "server stopped";
}

TEST(ScoreEndToEnd, SilentServerGivesRetryWithinTheTimeout) {
    // Accepts connections (the kernel's backlog does) but never answers.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    CurlHttpClient http(500, 800);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendScore(http, base, scores::kDefaultKey, {"Zoe", 1, ""}), kNextStateRetry);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    close(fd);
}

}  // namespace
}  // namespace bw::server
