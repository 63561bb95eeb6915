/*
 * Loads a browser build of the game from a temporary folder with WebFiles::Load and checks what
 * Serve answers: the page at /play names each build file by a 16-hex-digit content hash, only
 * those hashed paths are served, with their type, long caching and optional gzip, and a broken
 * build answers 404 naming the file at fault. The helpers build requests (Get), read headers and
 * bodies (Header, Body, Gunzip) and find hashed paths in the page (ServedPath), so most tests
 * first fetch /play and then ask for the paths it lists. A second fixture adds a ScoreService over
 * an in-memory store to check the score table's links to /play.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ScoreService.h"
#include "ScoreStore.h"
#include "WebFiles.h"
#include "resources/ReplayFile.h"
#include "resources/ScoreCode.h"
#include "resources/ScoreProtocol.h"
#include "resources/WebScores.h"

namespace bw::server {
namespace {

namespace fs = std::filesystem;

// Opening the stream truncates any earlier file, which the tests rely on when they overwrite a
// build file to make a new build.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Gunzip(const std::string& gz) {
    z_stream z{};
    // Window bits 16 + 15 make zlib expect a gzip wrapper; marker strings instead of a failure let
    // an EXPECT_EQ show what came back.
    if (inflateInit2(&z, 16 + 15) != Z_OK) return "(no zlib)";
    // One 65536-byte buffer and one Z_FINISH call: larger output cannot reach Z_STREAM_END and
    // reads as "(not gzip)"; the 5008-byte wasm fits easily.
    std::string out(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    // Trim the buffer to the bytes inflate actually produced.
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "(not gzip)";
}

// First header with exactly this name, compared case-sensitively; empty when absent, so tests
// compare with "" to mean "not sent".
std::string Header(const Reply& r, const std::string& name) {
    for (const auto& [key, value] : r.Headers)
        if (key == name) return value;
    return {};
}

// What the client gets: the body, or the stream read to its end.
std::string Body(const Reply& r) {
    // A streamed reply is read at offset = bytes so far, up to 1000 bytes a call, until Size; an
    // error or empty piece ends the loop instead of spinning, so the 5008-byte wasm takes six
    // reads.
    if (!r.Stream) return r.Body;
    std::string all;
    while (all.size() < r.Stream->Size) {
        auto piece = r.Stream->Read(all.size(), 1000);
        if (!piece || piece->empty()) break;
        all += *piece;
    }
    return all;
}

// No query string, so TargetLength is the path's length; Accept-Encoding is added only when given,
// so by default the client never asked for compression.
Request Get(const std::string& path, std::string acceptEncoding = {}) {
    Request r;
    r.Path = path;
    r.TargetLength = path.size();
    r.RemoteAddr = "10.0.0.1";
    if (!acceptEncoding.empty()) r.Headers.emplace_back("Accept-Encoding", std::move(acceptEncoding));
    return r;
}

// A small build as make web leaves it, with a file beside it that must never be served.
struct ScoreServerWebFiles : ::testing::Test {
    // The process id keeps concurrent test runs apart; SetUp removes any leftovers first.
    fs::path dir = fs::temp_directory_path() / ("bw-webfiles-" + std::to_string(::getpid()));
    const std::string page =
        "<!doctype html><html><head><title>t</title></head><body>"
        "<script async type=\"text/javascript\" src=\"brinewatch.js\"></script></body></html>\n";
    const std::string script = "var Module = Module || {}; /* the loader */\n";
    // Starts with the 8-byte wasm magic and version; the explicit length keeps the NUL bytes a
    // plain literal would stop at.
    const std::string wasm = std::string("\0asm\1\0\0\0", 8) + std::string(5000, 'w');
    const std::string data = std::string(3000, 'd');

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        Write(dir / "brinewatch.html", page);
        Write(dir / "brinewatch.js", script);
        Write(dir / "brinewatch.wasm", wasm);
        Write(dir / "brinewatch.data", data);
        Write(dir / "secret.txt", "not for the web");
        // Same text one folder up: the traversal tests detect by content whether anything outside
        // the build leaked.
        Write(dir.parent_path() / "bw-webfiles-secret.txt", "not for the web");
    }
    void TearDown() override {
        fs::remove_all(dir);
        fs::remove(dir.parent_path() / "bw-webfiles-secret.txt");
    }
    // The served path of a build file, read from the page the way the browser finds it.
    // (A scan, not std::regex: GCC 12 warns falsely inside <regex> in the sanitizer build.)
    static std::string ServedPath(const std::string& html, const std::string& ext) {
        // The suffix ends in a quote, so only quoted string values in the page match.
        const std::string prefix = "/play/brinewatch.", suffix = "." + ext + "\"";
        for (size_t at = html.find(prefix); at != std::string::npos; at = html.find(prefix, at + 1)) {
            const size_t hash = at + prefix.size();
            // No room after this match for 16 hash digits and the suffix; later matches lie
            // further right, so none can fit either.
            if (html.size() < hash + 16 + suffix.size()) break;
            const bool hex = std::all_of(html.begin() + long(hash), html.begin() + long(hash + 16),
                                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
            // Lowercase hex only; the returned length drops the suffix's quote, e.g. 17 + 16 + 4 -
            // 1 = 36 characters for "/play/brinewatch.<hash>.js".
            if (hex && html.compare(hash + 16, suffix.size(), suffix) == 0) return html.substr(at, prefix.size() + 16 + suffix.size() - 1);
        }
        // No served path looks like this, so a test that uses it gets a 404 and the marker shows
        // in the failure message.
        return "(not in the page)";
    }
};

// The page must point its script at the hashed path and map the wasm and data names to theirs,
// with the plain relative src gone.
TEST_F(ScoreServerWebFiles, PageNamesEveryFileByItsContentHash) {
    const WebFiles web = WebFiles::Load(dir);
    ASSERT_TRUE(web.Present()) << web.Missing();
    const Reply r = web.Serve(Get("/play"));
    ASSERT_EQ(r.Status, 200);
    const std::string html = Body(r);
    EXPECT_EQ(r.ContentType, "text/html; charset=utf-8");
    EXPECT_NE(html.find("src=\"" + ServedPath(html, "js") + "\""), std::string::npos) << html;
    EXPECT_NE(html.find("\"brinewatch.wasm\":\"" + ServedPath(html, "wasm") + "\""), std::string::npos) << html;
    EXPECT_NE(html.find("\"brinewatch.data\":\"" + ServedPath(html, "data") + "\""), std::string::npos) << html;
    EXPECT_EQ(html.find("src=\"brinewatch.js\""), std::string::npos);
    // The loader asks for these only once its script has run; the page asks at once.
    for (const char* ext : {"wasm", "data"}) {
        EXPECT_NE(html.find("<link rel=\"preload\" href=\"" + ServedPath(html, ext) + "\" as=\"fetch\" crossorigin>"),
                  std::string::npos)
            << ext << ": " << html;
    }
    // The page changes with every build under the same name: asked anew each time.
    EXPECT_EQ(Header(r, "Cache-Control"), "no-cache");
    // Only these two directives are checked; others may appear.
    const std::string policy = Header(r, "Content-Security-Policy");
    EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
}

// Year-long immutable caching holds because changed bytes get a new hashed name.
TEST_F(ScoreServerWebFiles, EachFileIsServedWithItsTypeAndKeptForGood) {
    const WebFiles web = WebFiles::Load(dir);
    const std::string html = Body(web.Serve(Get("/play")));
    const struct Case {
        std::string ext, type, bytes;
    } cases[] = {
        {"js", "text/javascript; charset=utf-8", script},
        {"wasm", "application/wasm", wasm},
        {"data", "application/octet-stream", data},
    };
    for (const Case& c : cases) {
        const Reply r = web.Serve(Get(ServedPath(html, c.ext)));
        EXPECT_EQ(r.Status, 200) << c.ext;
        EXPECT_EQ(r.ContentType, c.type) << c.ext;
        EXPECT_EQ(Body(r), c.bytes) << c.ext;
        EXPECT_EQ(Header(r, "Cache-Control"), "public, max-age=31536000, immutable") << c.ext;
        EXPECT_EQ(Header(r, "Content-Encoding"), "") << c.ext << ": sent compressed to a client that did not ask";
    }
}

// Only the wasm changes, so only its name changes; the data name stays because its bytes are the
// same.
TEST_F(ScoreServerWebFiles, ANewBuildGetsNewNamesAndTheOldOnesAreGone) {
    const std::string before = Body(WebFiles::Load(dir).Serve(Get("/play")));
    Write(dir / "brinewatch.wasm", wasm + "more");
    const WebFiles web = WebFiles::Load(dir);
    const std::string after = Body(web.Serve(Get("/play")));
    EXPECT_NE(ServedPath(before, "wasm"), ServedPath(after, "wasm"));
    EXPECT_EQ(ServedPath(before, "data"), ServedPath(after, "data"));
    // The newly loaded build no longer answers to the old wasm name.
    EXPECT_EQ(web.Serve(Get(ServedPath(before, "wasm"))).Status, 404);
    EXPECT_EQ(Body(web.Serve(Get(ServedPath(after, "wasm")))), wasm + "more");
}

TEST_F(ScoreServerWebFiles, CompressedForAClientThatTakesGzip) {
    const WebFiles web = WebFiles::Load(dir);
    const std::string wasmPath = ServedPath(Body(web.Serve(Get("/play"))), "wasm");
    const Reply plain = web.Serve(Get(wasmPath));
    // Gzip must be picked out of a list that also offers other encodings.
    const Reply packed = web.Serve(Get(wasmPath, "br, gzip, deflate"));
    EXPECT_EQ(Header(packed, "Content-Encoding"), "gzip");
    EXPECT_EQ(Header(packed, "Vary"), "Accept-Encoding");
    // Vary on the plain reply too, so a cache keeps the two representations apart.
    EXPECT_EQ(Header(plain, "Vary"), "Accept-Encoding");
    // 5000 repeated bytes compress far below a quarter of their size.
    EXPECT_LT(Body(packed).size(), wasm.size() / 4);
    EXPECT_EQ(Gunzip(Body(packed)), wasm);
    EXPECT_NE(Header(plain, "ETag"), Header(packed, "ETag")) << "one tag for two representations";
    const Reply packedPage = web.Serve(Get("/play", "gzip"));
    EXPECT_EQ(Header(packedPage, "Content-Encoding"), "gzip");
    EXPECT_EQ(Gunzip(Body(packedPage)), Body(web.Serve(Get("/play"))));
}

// Matching ignores case, takes x-gzip and *, refuses a q of zero however many zero decimals and
// with a space after the semicolon, and needs the whole token ("gzipped" does not count).
TEST(ScoreServerAcceptEncoding, GzipOnlyWhenTheClientTakesIt) {
    const struct Case {
        const char* header;
        bool gzip;
    } cases[] = {
        {"", false},
        {"gzip", true},
        {"GZip", true},
        {"gzip, deflate, br", true},
        {"br;q=1.0, gzip;q=0.8", true},
        {"x-gzip", true},
        {"*", true},
        {"identity", false},
        {"deflate, br", false},
        {"gzip;q=0", false},
        {"gzip; q=0.000", false},
        {"gzip;q=0.001", true},
        {"gzipped", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AcceptsGzip(c.header), c.gzip) << "'" << c.header << "'";
}

// A precompressed .gz copy is sent only while it is not older than its file; backdating it an hour
// makes a fresh Load compress the data itself.
TEST_F(ScoreServerWebFiles, APrecompressedCopyIsSentWhenItIsCurrent) {
    // Marked content, so that the test tells the copy from what the server would compress itself.
    Write(dir / "brinewatch.data.gz", Gzip(data + "from make web"));
    {
        const WebFiles web = WebFiles::Load(dir);
        const Reply r = web.Serve(Get(ServedPath(Body(web.Serve(Get("/play"))), "data"), "gzip"));
        EXPECT_EQ(Gunzip(Body(r)), data + "from make web");
    }
    // Left from an earlier build: older than the file, so not this file's.
    fs::last_write_time(dir / "brinewatch.data.gz", fs::last_write_time(dir / "brinewatch.data") - std::chrono::hours(1));
    const WebFiles web = WebFiles::Load(dir);
    const Reply r = web.Serve(Get(ServedPath(Body(web.Serve(Get("/play"))), "data"), "gzip"));
    EXPECT_EQ(Gunzip(Body(r)), data);
}

TEST_F(ScoreServerWebFiles, ThePageAnswersNotModifiedToItsOwnTag) {
    const WebFiles web = WebFiles::Load(dir);
    const std::string tag = Header(web.Serve(Get("/play")), "ETag");
    ASSERT_FALSE(tag.empty());
    // The tag itself, the tag inside a list, its weak form and * each count as a match.
    for (const std::string& sent : {tag, "\"other\", " + tag, "W/" + tag, std::string("*")}) {
        Request r = Get("/play");
        r.Headers.emplace_back("If-None-Match", sent);
        const Reply reply = web.Serve(r);
        EXPECT_EQ(reply.Status, 304) << sent;
        EXPECT_EQ(Body(reply), "") << sent;
    }
    Request stale = Get("/play");
    // A different tag gets the full page again.
    stale.Headers.emplace_back("If-None-Match", "\"0000000000000000\"");
    EXPECT_EQ(web.Serve(stale).Status, 200);
}

// Plain build names, the page under its file name, unlisted files, plain and percent-encoded
// traversal, a doubled slash, a folder and a well-formed hash that matches no file all get 404
// without the secret text.
TEST_F(ScoreServerWebFiles, OnlyTheBuildsOwnNamesAreServed) {
    const WebFiles web = WebFiles::Load(dir);
    for (const char* path : {"/play/", "/play/brinewatch.js", "/play/brinewatch.wasm", "/play/brinewatch.html",
                             "/play/secret.txt", "/play/../secret.txt", "/play/%2e%2e/bw-webfiles-secret.txt",
                             "/play/../../bw-webfiles-secret.txt", "/play//etc/passwd", "/play/sub",
                             "/play/brinewatch.0123456789abcdef.wasm"}) {
        const Reply r = web.Serve(Get(path));
        EXPECT_EQ(r.Status, 404) << path;
        EXPECT_EQ(Body(r).find("not for the web"), std::string::npos) << path;
    }
    Request post = Get("/play");
    post.Method = "POST";
    // Methods other than reading the page are refused with 405.
    EXPECT_EQ(web.Serve(post).Status, 405);
}

TEST_F(ScoreServerWebFiles, ABuildThatCannotBeReadServesNothingAndSaysWhy) {
    const struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        const char* named;
    } cases[] = {
        {"no wasm", [](const fs::path& d) { fs::remove(d / "brinewatch.wasm"); }, "brinewatch.wasm"},
        {"no page", [](const fs::path& d) { fs::remove(d / "brinewatch.html"); }, "brinewatch.html"},
        {"a page that loads no game", [](const fs::path& d) { Write(d / "brinewatch.html", "<html><head></head></html>"); },
         "brinewatch.js"},
        {"a folder for a file", [](const fs::path& d) {
             fs::remove(d / "brinewatch.data");
             fs::create_directory(d / "brinewatch.data");
         }, "brinewatch.data"},
    };
    for (const Case& c : cases) {
        // Each case restores the full build before spoiling it, since TearDown runs only once at
        // the end.
        SetUp();
        c.spoil(dir);
        // Load still returns; the failure shows in Present, Missing and the /play reply, each
        // naming the file at fault.
        const WebFiles web = WebFiles::Load(dir);
        EXPECT_FALSE(web.Present()) << c.what;
        EXPECT_NE(web.Missing().find(c.named), std::string::npos) << c.what << ": " << web.Missing();
        const Reply r = web.Serve(Get("/play"));
        EXPECT_EQ(r.Status, 404) << c.what;
        EXPECT_NE(Body(r).find(c.named), std::string::npos) << c.what << ": " << Body(r);
    }
}

// The service with the table: /play routed to the build, and the table's links to it.
struct ScoreServerPlayLinks : ScoreServerWebFiles {
    Stores stores = OpenStores(":memory:");
    // A fixed clock read through the lambda below; the token lambda hands out t1, t2 and so on.
    TimePoint now{std::chrono::hours(24 * 365 * 50)};
    std::unique_ptr<ScoreService> service;
    int next = 0;

    void SetUp() override {
        ScoreServerWebFiles::SetUp();
        // Built after the base SetUp so the build folder exists; the lambdas capture this so a
        // test can move now.
        service = std::make_unique<ScoreService>(*stores.Scores, *stores.Sessions, ServiceOptions{},
                                                 [this] { return now; },
                                                 [this] { return "t" + std::to_string(++next); });
    }
    // A score posted by the game's protocol, with a replay when one is given.
    void Post(const std::string& name, int32_t score, const std::string& replay) {
        // The version request opens a session: its cookie and echo value must accompany the score
        // that follows.
        Request version = Get("/cgi/version.pl");
        version.Params = {{"version", ""}, {"prg", "Brinewatch"}};
        const Reply v = service->Handle(version);
        ASSERT_EQ(v.Status, 200) << v.Body;
        // Keep only name=value, dropping the cookie's attributes after the first semicolon.
        const std::string cookie = v.SetCookie.substr(0, v.SetCookie.find(';'));
        Request submit = Get("/cgi/version.pl");
        submit.Params = {{"hs", ""}, {"prg", "Brinewatch"},
                         {"inf", BitStringToCode(BytesToBitString(
                                     BuildScoreMessage(name, score, 'B', EchoValueFromReply(v.Body), "")))}};
        submit.Headers.emplace_back("Cookie", cookie);
        ASSERT_EQ(service->Handle(submit).Status, 200);
        if (replay.empty()) return;
        // A replay is uploaded under the same session cookie and accepted with 202.
        Request upload = Get(std::string(scores::kReplayPath));
        upload.Method = "POST";
        upload.Body = replay;
        upload.Headers.emplace_back("Cookie", cookie);
        ASSERT_EQ(service->Handle(upload).Status, 202);
    }
    // The rows not (yet) proven, where these scores wait: the ranking lists proven ones only.
    std::string Table() {
        Request r = Get("/cgi/version.pl");
        r.Params = {{"prg", "Brinewatch"}, {"show", ""}, {"type", "0"}, {"proven", "0"}};
        return service->Handle(r).Body;
    }
    int64_t IdOf(const std::string& name) {
        // Searches the ten best rows; -1 for a name not among them, which no link would ever
        // carry.
        for (const ScoreRow& row : stores.Scores->Best(10).value())
            if (row.Name == name) return row.Id;
        return -1;
    }
};

TEST_F(ScoreServerPlayLinks, TheTableLinksPlayAndWatchEveryRowWithAReplay) {
    const WebFiles web = WebFiles::Load(dir);
    // Only a build handed to the service makes the table link to /play and route /play to it.
    service->ServeGame(web);
    // Four magic bytes make the upload read as a replay; the rest is filler.
    Post("Ann", 500, std::string(kReplayMagic, 4) + "rest");
    Post("Bob", 400, "");
    const std::string html = Table();
    EXPECT_NE(html.find("<a class=\"play\" href=\"/play\">Play</a>"), std::string::npos) << html;
    EXPECT_NE(html.find("<a href=\"/play?replay=" + std::to_string(IdOf("Ann")) + "\">Watch</a>"), std::string::npos)
        << html;
    EXPECT_EQ(html.find("/play?replay=" + std::to_string(IdOf("Bob"))), std::string::npos) << "a row with no replay";
    EXPECT_EQ(service->Handle(Get("/play")).Status, 200);
}

// With no build handed over, the table shows no links and /play answers 404 mentioning the browser
// build.
TEST_F(ScoreServerPlayLinks, NoLinksAndAPlainRefusalWithoutABuild) {
    Post("Ann", 500, std::string(kReplayMagic, 4) + "rest");
    EXPECT_EQ(Table().find("/play"), std::string::npos);
    const Reply r = service->Handle(Get("/play"));
    EXPECT_EQ(r.Status, 404);
    EXPECT_NE(r.Body.find("browser build"), std::string::npos) << r.Body;
    // A build that failed to load: the same, with why.
    fs::remove(dir / "brinewatch.js");
    const WebFiles broken = WebFiles::Load(dir);
    service->ServeGame(broken);
    EXPECT_EQ(Table().find("/play"), std::string::npos);
    EXPECT_NE(service->Handle(Get("/play")).Body.find("brinewatch.js"), std::string::npos);
    // Not the game's: the score server's own 404.
    EXPECT_EQ(service->Handle(Get("/playground")).Body, "not found\n");
}

}  // namespace
}  // namespace bw::server
