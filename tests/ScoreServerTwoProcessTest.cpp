// Two server processes on one PostgreSQL database serve one table, as behind a load balancer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ScoreServerTestSupport.h"
#include "resources/ScoreCode.h"
#include "resources/ScoreProtocol.h"
#include "resources/WebScores.h"

namespace bw::server {
namespace {

// The real server executable on a free port; stopped with SIGTERM when it goes.
class ServerProcess {
public:
    // fileSizeLimit: RLIMIT_FSIZE of the server in bytes, 0 for none.
    explicit ServerProcess(const std::string& db, std::vector<std::string> more = {}, rlim_t fileSizeLimit = 0) {
        // Port 0 lets the system choose a free port; the server reports the one it got on stdout,
        // which the parent reads below.
        std::vector<std::string> args = {BRINEWATCH_SCORE_SERVER_EXE, "--port", "0", "--db", db};
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char*> argv;
        // The argv pointers point into the strings in args, so args must stay alive until execv;
        // both live in this constructor's scope.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        // If the pipe fails, pid_ stays -1 and port_ stays 0, so the destructor does nothing and
        // the tests' ASSERT_GT on Port() fails.
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // In the child, stdout goes into the pipe so the parent can read the line announcing
            // the listening address.
            dup2(out[1], 1);
            close(out[0]);
            // The child receives SIGTERM if its parent dies, so a crashed test run does not leave
            // a server behind.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (fileSizeLimit != 0) {
                // Setting both the soft and hard limit keeps the server from raising the limit
                // back.
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            execv(argv[0], argv.data());
            // Reached only if execv fails; _exit skips the exit handlers copied from the parent by
            // fork.
            _exit(127);
        }
        // The parent closes its write end so that fgets sees end of file if the child exits
        // without printing, rather than blocking.
        close(out[1]);
        // It prints its address once it listens.
        FILE* f = fdopen(out[0], "r");
        char line[512] = "";
        if (f && std::fgets(line, sizeof line, f)) {
            const std::string text = line;
            const size_t colon = text.find(':', text.find("127.0.0.1"));
            if (colon != std::string::npos) port_ = std::stoi(text.substr(colon + 1));
        }
        if (f) std::fclose(f);
    }
    ~ServerProcess() {
        if (pid_ <= 0) return;
        // waitpid blocks until the server has exited and reaps it, so one test's server is gone
        // before the next starts.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool Running() const {
        int status = 0;
        // WNOHANG returns 0 only while the child is still running.
        return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
    }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST(ScoreServerProcesses, TwoProcessesOnOnePostgresShareTokensAndTable) {
    if (!testing::PostgresInstalled()) GTEST_SKIP() << testing::SkipReason("postgres");
    const std::string db = testing::NewPostgresDatabase();
    // Both processes open the same database URL.
    ServerProcess a(db), b(db);
    ASSERT_GT(a.Port(), 0);
    ASSERT_GT(b.Port(), 0);

    // The token comes from one process and is spent at the other, as a balancer may route it.
    CurlHttpClient http;  // one cookie jar: cookies do not care about the port
    const Result<std::string> reply = http.Get(a.Base() + std::string(scores::kVersionPath));
    ASSERT_TRUE(reply) << reply.error();
    // The echo value from a's reply goes into the message, tying the submission to that token.
    const std::string message = BuildScoreMessage("Twin", 777, scores::kDefaultKey, EchoValueFromReply(*reply), "");
    const std::string submit = std::string(scores::kScorePath) + BitStringToCode(BytesToBitString(message));
    const Result<std::string> answer = http.Get(b.Base() + submit);
    EXPECT_TRUE(answer) << answer.error();
    // This request is expected to fail: the token already spent at b is seen as a replay through
    // the shared database.
    EXPECT_FALSE(http.Get(a.Base() + submit)) << "spent at b, so a replay at a";

    // The table is read from a, which did not take the submission, so the row can only come from
    // the shared database.
    const Result<std::string> page = http.Get(a.Base() + std::string(scores::kTablePath) + "&proven=0");
    ASSERT_TRUE(page) << page.error();  // no replay: apart
    EXPECT_NE(page->find("<td>Twin</td><td class=\"n\">777</td>"), std::string::npos) << *page;
}

std::string Fetch(int port, const std::string& target, const std::string& headers = {}) {
    testing::RawClient c(port);
    // Connection: close makes the server close after its reply, so ReadAll returns then instead of
    // waiting out its timeout; each extra header must end in \r\n.
    c.Send("GET " + target + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n" + headers + "\r\n");
    return c.ReadAll();
}

// Under `ulimit -f` the server died of SIGXFSZ (exit 153) at its first write past the limit.
TEST(ScoreServerProcesses, AWritePastTheFileSizeLimitAnswers500AndTheServerLives) {
    // The pid in the file name keeps concurrent runs from sharing a database file.
    const std::string file = ::testing::TempDir() + "bw_fsize_" + std::to_string(getpid()) + ".sqlite";
    const auto removeAll = [&] {
        // Removes the database and its side files both before the server opens it and after the
        // test.
        for (const char* end : {"", "-wal", "-shm", ".lock"}) std::remove((file + end).c_str());
    };
    removeAll();
    // The rate options are set high so the loop's many quick requests are not limited; the
    // server's files may grow to 256 KiB.
    ServerProcess server(file, {"--rate", "1000000", "--version-rate", "1000000", "--replay-workers", "0"},
                         256 * 1024);
    ASSERT_GT(server.Port(), 0);
    int status = 200;
    // Each round takes a fresh cookie and echo value, stopping at the first non-200 answer or
    // after 300 rounds.
    for (int i = 0; i < 300 && status == 200; ++i) {
        const std::string version = Fetch(server.Port(), std::string(scores::kVersionPath));
        const size_t at = version.find("Set-Cookie: ");
        ASSERT_NE(at, std::string::npos) << version;
        // For "Set-Cookie: t=abc; Path=/" this takes "t=abc", the text between the header name and
        // the first semicolon.
        const std::string cookie = version.substr(at + 12, version.find(';', at) - at - 12);
        const std::string body = version.substr(version.find("\r\n\r\n") + 4);
        const std::string message = BuildScoreMessage("Fill", i, scores::kDefaultKey, EchoValueFromReply(body), "");
        const std::string reply = Fetch(server.Port(), std::string(scores::kScorePath) +
                                                           BitStringToCode(BytesToBitString(message)),
                                        "Cookie: " + cookie + "\r\n");
        status = testing::StatusOf(reply);
    }
    EXPECT_EQ(status, 500) << "the file never reached its limit";
    EXPECT_TRUE(server.Running());
    // After the failed write the server must still answer reads.
    EXPECT_EQ(testing::StatusOf(Fetch(server.Port(), std::string(scores::kTablePath))), 200);
    removeAll();
}

}  // namespace
}  // namespace bw::server
