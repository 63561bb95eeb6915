// The shipped nginx site in front of the server, as server/deploy/README.md sets it up: a game
// and its replay go through it. Its body limit once refused every honest replay.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "HttpServer.h"
#include "ScoreServerTestSupport.h"
#include "ScoreService.h"
#include "ScoreStore.h"
#include "resources/ReplayFile.h"
#include "resources/ScoreProtocol.h"
#include "resources/WebScores.h"

namespace bw::server {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kNginx = "/usr/sbin/nginx";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces only the first occurrence. A failed ASSERT returns only from this function, so the
// caller carries on with the text unchanged.
void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << "the site no longer has: " << from;
    text.replace(at, from.size(), to);
}

// Binding to port 0 on loopback lets the kernel choose a port, which getsockname reads back. The
// socket is closed before returning, so the port is only known to have been free at that moment.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// nginx in the foreground on the shipped site, the score server as its upstream; the site's TLS
// block is left out (no certificate here), the plain HTTP one serves.
class Nginx {
public:
    Nginx(int upstreamPort, const fs::path& dir) : dir_(dir) {
        const fs::path deploy = fs::path(BRINEWATCH_SOURCE_DIR) / "server" / "deploy";
        std::string site = ReadText(deploy / "nginx-brinewatch-scores.conf");
        Replace(site, "server 127.0.0.1:8642;", "server 127.0.0.1:" + std::to_string(upstreamPort) + ";");
        // rfind searches back from "listen 443" to the enclosing server block. The erase runs to
        // the first "\n}\n" after it, three characters included, so the block must close with a
        // brace on its own line.
        const size_t tls = site.rfind("server {", site.find("listen 443"));
        EXPECT_NE(tls, std::string::npos) << "the site has no TLS block";
        if (tls != std::string::npos) site.erase(tls, site.find("\n}\n", tls) + 3 - tls);
        port_ = FreePort();
        // nginx listens only on loopback at the free port; the IPv6 listen line is removed.
        Replace(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(port_) + ";");
        Replace(site, "listen [::]:80;", "");
        Replace(site, "/etc/nginx/snippets/brinewatch-scores-proxy.conf", (deploy / "brinewatch-scores-proxy.conf").string());
        const std::string d = dir.string();
        // The wrapper runs in the foreground without a master process and puts every pid, log and
        // temp path in the test directory. The edited site goes inside its http block.
        std::ofstream(dir / "nginx.conf") << "daemon off;\nmaster_process off;\npid " << d << "/nginx.pid;\n"
                                          << "error_log " << d << "/error.log;\nevents { worker_connections 256; }\n"
                                          << "http {\naccess_log off;\nclient_body_temp_path " << d << "/body;\n"
                                          << "proxy_temp_path " << d << "/proxy;\nfastcgi_temp_path " << d
                                          << "/fastcgi;\nuwsgi_temp_path " << d << "/uwsgi;\nscgi_temp_path " << d
                                          << "/scgi;\n"
                                          << site << "\n}\n";
        // The child asks to be killed when the test process dies, so a crashed test leaves no
        // nginx behind. Exit code 127 reports a failed exec.
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            execl(kNginx, kNginx, "-p", d.c_str(), "-c", (d + "/nginx.conf").c_str(), "-e", (d + "/error.log").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Polls up to 100 times, 50 ms apart, about five seconds, until a connection succeeds.
        for (int i = 0; i < 100; ++i) {
            testing::RawClient probe(port_);
            if (probe.Connected()) return;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "nginx did not start: " << ReadText(dir / "error.log");
    }
    // SIGTERM followed by waitpid reaps the child before the test directory is removed.
    ~Nginx() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }
    std::string ErrorLog() const { return ReadText(dir_ / "error.log"); }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST(DeployedBehindNginx, AGameAndItsReplayGoThroughTheShippedSite) {
    if (!fs::exists(kNginx)) GTEST_SKIP() << "skipped: nginx is not installed (Debian: nginx-light)";
    const fs::path dir = fs::path(::testing::TempDir()) / ("bw_nginx_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    SqliteScoreStore scores(":memory:");
    MemorySessionStore sessions;
    ScoreService service(scores, sessions, {});
    HttpLimits limits;
    limits.TrustedProxy = "127.0.0.1";
    limits.MaxConnectionsPerAddress = 0;  // as the unit runs it: every connection is nginx's
    HttpServer server([&](const Request& r) { return service.Handle(r); }, limits);
    // The service checks each request head before the server takes its body.
    server.AdmitWith([&](const Request& head) { return service.Admit(head); });
    server.Start("127.0.0.1", 0);
    {
        Nginx nginx(server.Port(), dir);
        // Larger than any honest game's file and than nginx's in-memory body buffer.
        std::string replay = "BWRP";
        // 200,000 bytes: "BWRP" followed by the values i*131 mod 251.
        for (int i = 0; replay.size() < 200'000; ++i) replay += static_cast<char>(i * 131 % 251);
        CurlHttpClient http;
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(replay.data()), replay.size());
        EXPECT_EQ(SendScore(http, nginx.Base(), scores::kDefaultKey, {"Proxied", 1234, ""}, bytes),
                  SendScoreResult::Sent);

        const auto rows = scores.Best(10).value();
        ASSERT_EQ(rows.size(), 1u);
        // A Pending proof shows the replay reached the server after the score.
        EXPECT_EQ(rows[0].Proof, ProofState::Pending) << "the replay did not arrive: " << nginx.ErrorLog();
        testing::RawClient download(nginx.Port());  // the game's client takes no reply this large
        download.Send("GET /cgi/replay?id=" + std::to_string(rows[0].Id) +
                      " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
        const std::string downloaded = download.ReadAll(10s);
        EXPECT_EQ(testing::StatusOf(downloaded), 200);
        EXPECT_TRUE(testing::BodyOf(downloaded) == replay) << testing::BodyOf(downloaded).size() << " bytes";
        // proven=0 lists rows whose proof is still pending.
        const Result<std::string> page = http.Get(nginx.Base() + std::string(scores::kTablePath) + "&proven=0");
        ASSERT_TRUE(page) << page.error();  // still pending
        EXPECT_NE(page->find("Proxied"), std::string::npos);

        // Everywhere else a body stays small, and the replay's own cap holds.
        const std::string over(kMaxReplayFileBytes + 1, 'x');
        const std::span<const uint8_t> tooLarge(reinterpret_cast<const uint8_t*>(over.data()), over.size());
        EXPECT_FALSE(http.Post(nginx.Base() + "/cgi/replay", tooLarge));
        testing::RawClient post(nginx.Port());
        // Only a 2000-byte body is announced and none is sent, so the 413 comes before any body is
        // read.
        post.Send("POST /scores.json HTTP/1.1\r\nHost: t\r\nContent-Length: 2000\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(testing::StatusOf(post.ReadAll(3s)), 413);
    }
    // Runs after the scope closes, so nginx has already been stopped and reaped.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace bw::server
