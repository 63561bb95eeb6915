// The HTTP layer under the attacks one person on the internet can mount.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "ScoreServerTestSupport.h"
#include "ScoreService.h"
#include "ScoreStore.h"
#include "resources/ReplayFile.h"
#include "resources/ScoreCode.h"
#include "resources/WebScores.h"

namespace bw::server {
namespace {

using namespace std::chrono_literals;
using testing::BodyOf;
using testing::RawClient;
using testing::StatusOf;

constexpr const char* kTable = "/cgi/version.pl?prg=Brinewatch&show&type=0";

struct HttpFixture : ::testing::Test {
    // The HTTP layer is under test, not the store's time limit: on a loaded machine a thread can
    // wait past the default two seconds and turn a store call into a 503.
    SqliteScoreStore scores{":memory:", SqliteScoreStore::Options{0, std::chrono::seconds(60)}};
    MemorySessionStore sessions;
    ServiceOptions options;
    std::unique_ptr<ScoreService> service;
    std::unique_ptr<HttpServer> server;

    void Serve(HttpLimits limits = {}) {
        service = std::make_unique<ScoreService>(scores, sessions, options);
        server = std::make_unique<HttpServer>([this](const Request& r) { return service->Handle(r); }, limits);
        server->AdmitWith([this](const Request& head) { return service->Admit(head); });
        server->Start("127.0.0.1", 0);
    }
    void TearDown() override {
        if (server) server->Stop();
    }
    std::string Fetch(const std::string& request, const char* from = nullptr) {
        RawClient c(server->Port(), from);
        EXPECT_TRUE(c.Connected());
        c.Send(request);
        return c.ReadAll(2s);
    }
    static std::string Get(const std::string& target, const std::string& headers = {}) {
        return "GET " + target + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n" + headers + "\r\n";
    }
    // Posts a score over HTTP as the game does; the cookie that may send its replay.
    std::string PostScore(const char* from, const std::string& name, int32_t score) {
        const std::string version = Fetch(Get("/cgi/version.pl?version&prg=Brinewatch"), from);
        const size_t at = version.find("Set-Cookie: ");
        EXPECT_NE(at, std::string::npos) << version;
        if (at == std::string::npos) return {};
        const std::string cookie = version.substr(at + 12, version.find(';', at) - at - 12);
        const std::string message = BuildScoreMessage(name, score, 'B', EchoValueFromReply(BodyOf(version)), "");
        const std::string inf = BitStringToCode(BytesToBitString(message));
        EXPECT_EQ(StatusOf(Fetch(Get("/cgi/version.pl?hs&prg=Brinewatch&inf=" + inf, "Cookie: " + cookie + "\r\n"), from)),
                  200);
        return cookie;
    }
    static std::string UploadHead(const std::string& cookie, size_t length, const std::string& more = {}) {
        return "POST /cgi/replay HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(length) +
               "\r\nCookie: " + cookie + "\r\n" + more + "\r\n";
    }
};

std::string Headers(size_t count, size_t valueBytes) {
    std::string h;
    for (size_t i = 0; i < count; ++i) h += "X-" + std::to_string(i) + ": " + std::string(valueBytes, 'a') + "\r\n";
    return h;
}

TEST_F(HttpFixture, HeaderSectionPastItsCapsGets431AndTheConnectionCloses) {
    Serve();
    struct Case {
        const char* what;
        std::string headers;
        int status;
    } cases[] = {
        {"97 short headers", Headers(97, 8), 200},  // with Host and Connection: 99
        {"101 short headers", Headers(99, 8), 431},
        {"one 8 KiB header", "X-Big: " + std::string(8192, 'b') + "\r\n", 431},
        {"just under 8 KiB", "X-Big: " + std::string(7900, 'b') + "\r\n", 200},
        {"300,000 headers", Headers(300'000, 1), 431},
    };
    for (const Case& c : cases) {
        RawClient client(server->Port());
        client.SendUntilAnswered(Get(kTable, c.headers));
        const std::string reply = client.ReadAll(2s);
        EXPECT_EQ(StatusOf(reply), c.status) << c.what;
        if (c.status == 431) {
            EXPECT_NE(reply.find("Connection: close"), std::string::npos) << c.what;
        }
    }
}

// One such request used to keep 600 MB.
TEST_F(HttpFixture, HugeHeaderSectionsLeaveMemoryFlat) {
    Serve();
    const std::string attack = Get(kTable, Headers(300'000, 1));
    auto once = [&] {
        RawClient client(server->Port());
        client.SendUntilAnswered(attack);
        return StatusOf(client.ReadAll(2s));
    };
    ASSERT_EQ(once(), 431);
    const size_t before = testing::ResidentBytes();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(once(), 431);
    const size_t grown = testing::ResidentBytes() - std::min(before, testing::ResidentBytes());
    // Under AddressSanitizer freed memory waits in its quarantine (256 MB) instead of being reused,
    // so resident memory there counts every allocation and says nothing about the server.
    if (!testing::kFreedMemoryIsQuarantined) {
        EXPECT_LT(grown, 16u << 20) << "grew by " << grown / 1024 << " KiB";
    }
    std::printf("30 requests of 300,000 headers: resident memory grew by %zu KiB\n", grown / 1024);
}

TEST_F(HttpFixture, RangeHeadersAreIgnored) {
    Serve();
    std::string ranges = "Range: bytes=0-";
    while (ranges.size() < 7000) ranges += ",0-";
    const std::string plain = Fetch(Get(kTable));
    const std::string ranged = Fetch(Get(kTable, ranges + "\r\n"));
    EXPECT_EQ(StatusOf(ranged), 200);
    EXPECT_EQ(BodyOf(ranged), BodyOf(plain));
    EXPECT_EQ(ranged.find("Content-Range"), std::string::npos);
    EXPECT_EQ(StatusOf(Fetch(Get("/scores.json", "Range: bytes=0-1\r\n"))), 200);
}

TEST_F(HttpFixture, BodiesAndMethodsOutsideTheProtocolAreRefused) {
    Serve();
    struct Case {
        std::string request;
        int status;
    } cases[] = {
        {"POST /scores.json HTTP/1.1\r\nHost: t\r\nContent-Length: 100000000\r\n\r\n", 413},
        {"POST /scores.json HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\nConnection: close\r\n\r\nab", 405},
        {"GET /scores.json HTTP/1.1\r\nHost: t\r\nContent-Length: 12x\r\n\r\n", 400},
        {"GET /nothing HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", 404},
        // Only the replay upload takes a large body, and no more than its cap.
        {"POST /scores.json HTTP/1.1\r\nHost: t\r\nContent-Length: 2000\r\n\r\n", 413},
        {"POST /cgi/replay HTTP/1.1\r\nHost: t\r\nContent-Length: 1048577\r\n\r\n", 413},
        {"POST /cgi/replay HTTP/1.1\r\nHost: t\r\nConnection: close\r\nContent-Length: 1048576\r\n\r\nBWRP" +
             std::string(1048572, 'x'),
         403},  // through the HTTP layer, then refused for want of a session
        {"POST /cgi/replay HTTP/1.1\r\nHost: t\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
         "100001\r\nBWRP" + std::string(0x100001 - 4, 'x') + "\r\n0\r\n\r\n",
         411},  // an upload declares its length, so that it can be judged before it is read
    };
    for (const Case& c : cases) EXPECT_EQ(StatusOf(Fetch(c.request)), c.status) << c.request.substr(0, 120);
}

// 200 addresses x 5 connections each sending a 1 MiB body and waiting used to hold 1.25 GB: a
// body is now taken only after its head passed the service, and only while the bodies of all
// connections together fit their budget.
TEST_F(HttpFixture, UploadsAreJudgedByTheirHeadAndBodiesShareOneBudget) {
    HttpLimits limits;
    limits.MaxBodyBytesInAll = 300'000;
    options.UploadsPerMinute = 100;
    Serve(limits);
    const std::string ann = PostScore("127.0.0.3", "Ann", 10), bob = PostScore("127.0.0.4", "Bob", 20);
    struct Case {
        const char* what;
        std::string head;
        int status;
    } refused[] = {
        {"no session", "POST /cgi/replay HTTP/1.1\r\nHost: t\r\nContent-Length: 200000\r\n\r\n", 403},
        {"a made-up session", UploadHead("bwsid=nosuch", 200'000), 403},
        {"no length", "POST /cgi/replay HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\nCookie: " + ann +
                          "\r\n\r\n",
         411},
        {"over the cap", UploadHead(ann, kMaxReplayFileBytes + 1), 413},
    };
    for (const Case& c : refused) {
        RawClient client(server->Port());
        client.Send(c.head);  // and never a byte of the body
        const std::string reply = client.ReadReply(30s);
        EXPECT_EQ(StatusOf(reply), c.status) << c.what;
        EXPECT_NE(reply.find("Connection: close"), std::string::npos) << c.what;
    }

    // Ann's upload is admitted (the 100 Continue says so) and holds 200,000 of the 300,000 bytes.
    const std::string body = "BWRP" + std::string(200'000 - 4, 'r');
    RawClient first(server->Port());
    first.Send(UploadHead(ann, body.size(), "Expect: 100-continue\r\n"));
    ASSERT_EQ(StatusOf(first.ReadReply(30s)), 100);
    first.Send(body.substr(0, 1000));
    RawClient second(server->Port());
    second.Send(UploadHead(bob, body.size()));
    const std::string busy = second.ReadReply(30s);
    EXPECT_EQ(StatusOf(busy), 503);
    EXPECT_NE(busy.find("Retry-After: "), std::string::npos) << busy;

    first.Send(body.substr(1000));
    EXPECT_EQ(StatusOf(first.ReadReply(30s)), 202);
    RawClient third(server->Port());
    const std::string bobs = "BWRP" + std::string(body.size() - 4, 'q');  // one file belongs to one score
    third.Send(UploadHead(bob, bobs.size()) + bobs);
    EXPECT_EQ(StatusOf(third.ReadReply(30s)), 202) << "the budget came back";
}

// 1,000 connections pipelining a replay download without reading held 1.05 GB; a download now
// goes out piece by piece as the client reads.
TEST_F(HttpFixture, StalledReplayDownloadsHoldAPieceEachNotTheFile) {
    testing::RaiseFileLimit();
    HttpLimits limits;
    limits.MaxConnectionsPerAddress = 0;
    limits.RequestTimeout = 30s;
    options.ReadsPerMinute = 1'000'000;
    Serve(limits);
    ScoreRow row;
    row.Name = "Big";
    row.Score = 1;
    row.UploadKey = "k";
    row.UploadUntil = 2;
    const int64_t id = scores.Add(row).value();
    const std::string replay = "BWRP" + std::string(kMaxReplayFileBytes - 4, 'r');
    ASSERT_EQ(scores.AttachReplay("k", 1, replay, "h").value(), Attached::Kept);
    const std::string get = "GET /cgi/replay?id=" + std::to_string(id) + " HTTP/1.1\r\nHost: t\r\n\r\n";

    RawClient whole(server->Port());
    whole.Send(get);
    EXPECT_EQ(BodyOf(whole.ReadReply(10s)), replay);

    const size_t before = testing::ResidentBytes();
    std::vector<RawClient> stalled;
    for (int i = 0; i < 200; ++i) {
        stalled.emplace_back(server->Port(), "127.0.0.5");
        ASSERT_TRUE(stalled.back().Connected()) << i;
        stalled.back().Send(get + get + get);
    }
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(StatusOf(Fetch(Get(kTable))), 200) << "others are served meanwhile";
    const size_t grown = testing::ResidentBytes() - std::min(before, testing::ResidentBytes());
    if (!testing::kFreedMemoryIsQuarantined) {
        EXPECT_LT(grown, 48u << 20) << "grew by " << grown / 1024 << " KiB";  // the whole files: 200 MiB
    }
    std::printf("200 stalled replay downloads: resident memory grew by %zu KiB\n", grown / 1024);
}

// Eight connections dripping a header byte every few seconds used to stop the server.
TEST_F(HttpFixture, DrippingConnectionsNeitherDelayOthersNorOutliveTheirDeadline) {
    testing::RaiseFileLimit();
    HttpLimits limits;
    limits.MaxConnectionsPerAddress = 0;
    limits.RequestTimeout = 1500ms;
    Serve(limits);
    std::vector<RawClient> drips;
    for (int i = 0; i < 500; ++i) {
        drips.emplace_back(server->Port(), "127.0.0.2");
        ASSERT_TRUE(drips.back().Connected()) << i;
        drips.back().Send("GET /scores.json HTTP/1.1\r\nHost: t\r\nX-Drip: ");
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::chrono::milliseconds> times;
    for (int round = 0; round < 7; ++round) {
        for (RawClient& d : drips) d.Send("a");  // every byte of activity, all the time
        const auto t0 = std::chrono::steady_clock::now();
        const std::string reply = Fetch(Get(kTable));
        times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0));
        ASSERT_EQ(StatusOf(reply), 200);
        std::this_thread::sleep_for(100ms);
    }
    // The median, so that a moment of a busy shared machine does not decide it; a server that
    // holds a thread per connection does not answer at all.
    std::sort(times.begin(), times.end());
    EXPECT_LT(times[times.size() / 2], 100ms);
    std::printf("table page under 500 dripping connections: median %lld ms, slowest %lld ms\n",
                static_cast<long long>(times[times.size() / 2].count()), static_cast<long long>(times.back().count()));

    // Keep dripping past the deadline: every one of them is cut all the same.
    while (std::chrono::steady_clock::now() - start < 2000ms) {
        for (RawClient& d : drips) d.Send("a");
        std::this_thread::sleep_for(100ms);
    }
    int open = 0;
    for (RawClient& d : drips) open += !d.ClosedByServer(2000);
    EXPECT_EQ(open, 0);
}

TEST_F(HttpFixture, ConnectionsPerAddressAreCapped) {
    testing::RaiseFileLimit();
    HttpLimits limits;
    limits.MaxConnectionsPerAddress = 4;
    Serve(limits);
    std::vector<RawClient> held;
    for (int i = 0; i < 10; ++i) held.emplace_back(server->Port(), "127.0.0.3");
    int cut = 0;
    for (RawClient& c : held) cut += c.ClosedByServer(150);
    EXPECT_EQ(cut, 6);
    EXPECT_EQ(StatusOf(Fetch(Get(kTable), "127.0.0.4")), 200);
}

// The client address behind our proxy comes from X-Real-IP, and only when the proxy sends it.
TEST_F(HttpFixture, ForwardedAddressIsBelievedOnlyFromTheTrustedProxy) {
    options.VersionsPerMinute = 2;
    HttpLimits limits;
    limits.TrustedProxy = "127.0.0.6";
    Serve(limits);
    const std::string version = "/cgi/version.pl?version&prg=Brinewatch";
    auto status = [&](const char* from, const char* forwardedFor) {
        return StatusOf(Fetch(Get(version, std::string("X-Real-IP: ") + forwardedFor + "\r\n"), from));
    };
    EXPECT_EQ(status("127.0.0.6", "203.0.113.1"), 200);
    EXPECT_EQ(status("127.0.0.6", "203.0.113.1"), 200);
    EXPECT_EQ(status("127.0.0.6", "203.0.113.1"), 429);
    EXPECT_EQ(status("127.0.0.6", "203.0.113.2"), 200) << "another client behind the proxy";
    // Anyone else claiming to forward is counted by its own address.
    EXPECT_EQ(status("127.0.0.7", "198.51.100.1"), 200);
    EXPECT_EQ(status("127.0.0.7", "198.51.100.2"), 200);
    EXPECT_EQ(status("127.0.0.7", "198.51.100.3"), 429);
}

// A slow link was cut by the request deadline in the middle of the 2.6 MB game. A reply now
// lives on while the client keeps taking it at the minimum rate, and is still cut when it stops.
TEST(HttpServerDeadline, ALongDownloadLastsWhileItMovesAndIsCutWhenItStops) {
    HttpLimits limits;
    limits.RequestTimeout = 300ms;
    limits.MinSendBytesPerSecond = size_t(4) << 20;
    constexpr uint64_t kSize = uint64_t(64) << 20;
    HttpServer server(
        [](const Request&) {
            Reply r;
            r.ContentType = "application/octet-stream";
            r.Stream = StreamedBody{kSize, [](uint64_t offset, size_t max) -> std::optional<std::string> {
                                        return std::string(max, char('a' + offset % 26));
                                    }};
            return r;
        },
        limits);
    server.Start("127.0.0.1", 0);
    const std::string get = "GET /game HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
    // Reads until the end or the cut; paced at bytesPerSecond when given.
    const auto fetch = [&](RawClient& c, uint64_t bytesPerSecond) {
        uint64_t got = 0;
        std::vector<char> buf(64 * 1024);
        const auto start = std::chrono::steady_clock::now();
        while (c.Readable(3000)) {
            const ssize_t n = recv(c.Fd(), buf.data(), buf.size(), 0);
            if (n <= 0) break;
            got += uint64_t(n);
            if (bytesPerSecond)
                std::this_thread::sleep_until(start + std::chrono::microseconds(got * 1'000'000 / bytesPerSecond));
        }
        return got;
    };

    // Six times the rate: about nine times the deadline in all, and the whole body arrives.
    RawClient steady(server.Port());
    steady.Send(get);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_GT(fetch(steady, 24u << 20), kSize) << "the head and all of the body";
    EXPECT_GT(std::chrono::steady_clock::now() - t0, 5 * limits.RequestTimeout);

    // What the socket buffers hold earns its time too (a few MB here, about a second); then the
    // client that reads nothing is cut, and what it finds afterwards ends short.
    RawClient stalled(server.Port());
    stalled.Send(get);
    std::this_thread::sleep_for(4s);
    const uint64_t buffered = fetch(stalled, 0);
    EXPECT_LT(buffered, kSize);
    std::printf("a stalled download was cut after %llu KiB\n", static_cast<unsigned long long>(buffered / 1024));
    server.Stop();
}

TEST(HttpServerStart, ABusyPortIsRefusedWithAClearMessage) {
    SqliteScoreStore scores(":memory:");
    MemorySessionStore sessions;
    ScoreService service(scores, sessions, {});
    HttpServer first([&](const Request& r) { return service.Handle(r); });
    first.Start("127.0.0.1", 0);
    HttpServer second([&](const Request& r) { return service.Handle(r); });
    try {
        second.Start("127.0.0.1", first.Port());
        FAIL() << "a second server started on a busy port";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("already in use"), std::string::npos) << e.what();
    }

    const std::string command = std::string(BRINEWATCH_SCORE_SERVER_EXE) + " --db :memory: --port " +
                                std::to_string(first.Port()) + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512] = "";
    const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(std::string(buf, n).find("127.0.0.1:" + std::to_string(first.Port()) + " is already in use"),
              std::string::npos)
        << std::string(buf, n);
}

}  // namespace
}  // namespace bw::server
