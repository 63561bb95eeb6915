// The world table page as a real browser shows it: headless Chromium renders it from a server
// with known rows; the DOM must hold the rows, escaped, and the page must load nothing from
// anywhere else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "HttpServer.h"
#include "ScoreService.h"
#include "ScoreStore.h"

namespace bw::server {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string FindChromium() {
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

struct BrowserFixture : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        char pattern[] = "/tmp/bw-browser-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // One headless run in a fresh profile; the host rule keeps the browser's own chatter off the
    // network, so only loopback can answer.
    int Run(const std::string& chromium, const std::string& name, const std::string& extra, const std::string& url) {
        const std::string command =
            "timeout 90 " + chromium +
            " --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update"
            " --disable-sync --no-first-run --user-data-dir=" + (dir / (name + "-profile")).string() +
            " '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1' " + extra + " '" + url + "' > " +
            (dir / (name + ".out")).string() + " 2> " + (dir / (name + ".err")).string();
        return std::system(command.c_str());
    }
};

TEST_F(BrowserFixture, WorldTableRendersItsRowsEscapedAndNeedsNothingFromOutside) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "skipped: no headless browser (Debian: chromium)";

    SqliteScoreStore scores(":memory:");
    MemorySessionStore sessions;
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    const ScoreRow rows[] = {
        {"ZOE", "Max", 48210, now},       {"KAPITAN", "", 39775, now - 3600}, {"", "", 31050, now},
        {"<b>Bold</b>", "", 27300, now},  {"NEMO", "Pierre", 21985, now},     {"ANNA", "", 18420, now - 90000},
        {"OLAF", "", 12600, now},         {"J\xc3\x96RG", "", 9870, now},      {"MIRA", "Tom", 7725, now},
        {"BRINE", "", 5100, now},         {"SAILOR", "", 2480, now},          {"GULL", "", 900, now},
    };
    for (const ScoreRow& r : rows) ASSERT_TRUE(scores.SetVerdict(scores.Add(r).value(), ProofState::Proven, 1, "").value());
    ScoreService service(scores, sessions, {});
    HttpServer server([&](const Request& r) { return service.Handle(r); });
    server.Start("127.0.0.1", 0);
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port());
    const std::string url = origin + "/cgi/version.pl?prg=Brinewatch&show&type=0";

    // Two runs at once: one reads the DOM and logs every request, one takes the picture.
    int domRc = -1, shotRc = -1;
    std::thread dom([&] {
        domRc = Run(chromium, "dom",
                    "--enable-logging=stderr --v=1 --log-net-log=" + (dir / "net.json").string() + " --dump-dom", url);
    });
    std::thread shot([&] {
        shotRc = Run(chromium, "shot", "--window-size=820,720 --hide-scrollbars --screenshot=" + (dir / "shot.png").string(),
                     url);
    });
    dom.join();
    shot.join();
    ASSERT_EQ(domRc, 0) << ReadFile(dir / "dom.err");
    ASSERT_EQ(shotRc, 0) << ReadFile(dir / "shot.err");

    const std::string html = ReadFile(dir / "dom.out");
    EXPECT_NE(html.find("<td>ZOE (Max)</td><td class=\"n\">48210</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>Anonymous</td><td class=\"n\">31050</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>&lt;b&gt;Bold&lt;/b&gt;</td>"), std::string::npos) << "stored markup shows as text";
    EXPECT_EQ(html.find("<b>Bold</b>"), std::string::npos);
    EXPECT_NE(html.find("J\xc3\x96RG"), std::string::npos);
    size_t places = 0;
    for (size_t at = html.find("<td class=\"n\">"); at != std::string::npos; at = html.find("<td class=\"n\">", at + 1))
        ++places;
    EXPECT_EQ(places, 2 * std::size(rows)) << "a place and a score per row";

    // Every request the page itself started (its origin is the initiator) stays on the server.
    const std::string log = ReadFile(dir / "net.json");
    ASSERT_NE(log.find(url), std::string::npos) << "the network log holds the page itself";
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("\"initiator\":\"" + origin) == std::string::npos) continue;
        const size_t at = line.find("\"url\":\"");
        if (at == std::string::npos) continue;
        EXPECT_EQ(line.compare(at + 7, origin.size(), origin), 0) << "outside resource: " << line.substr(at, 200);
    }
    // The server's content policy blocks outside loads before they reach the network; the
    // browser reports each one on its console instead.
    const std::string console = ReadFile(dir / "dom.err");
    const size_t blocked = console.find("Content Security Policy");
    EXPECT_EQ(blocked, std::string::npos) << console.substr(blocked == std::string::npos ? 0 : console.rfind('\n', blocked), 300);

    const std::string png = ReadFile(dir / "shot.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_GT(png.size(), 20'000u) << "a picture of a table, not a blank page";
    // Kept beside the build for a look (docs/ holds a copy).
    std::error_code ignored;
    fs::copy_file(dir / "shot.png", "world-table.png", fs::copy_options::overwrite_existing, ignored);
}

}  // namespace
}  // namespace bw::server
