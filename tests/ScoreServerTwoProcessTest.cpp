// Two server processes on one PostgreSQL database serve one table, as behind a load balancer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ScoreServerTestSupport.h"
#include "resources/ScoreCode.h"
#include "resources/ScoreProtocol.h"
#include "resources/WebScores.h"

namespace bw::server {
namespace {

// The real server executable on a free port; stopped with SIGTERM when it goes.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& db) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execl(BRINEWATCH_SCORE_SERVER_EXE, BRINEWATCH_SCORE_SERVER_EXE, "--port", "0", "--db", db.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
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
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST(ScoreServerProcesses, TwoProcessesOnOnePostgresShareTokensAndTable) {
    if (!testing::PostgresInstalled()) GTEST_SKIP() << testing::SkipReason("postgres");
    const std::string db = testing::NewPostgresDatabase();
    ServerProcess a(db), b(db);
    ASSERT_GT(a.Port(), 0);
    ASSERT_GT(b.Port(), 0);

    // The token comes from one process and is spent at the other, as a balancer may route it.
    CurlHttpClient http;  // one cookie jar: cookies do not care about the port
    std::string reply;
    ASSERT_TRUE(http.Get(a.Base() + std::string(scores::kVersionPath), reply));
    const std::string message = BuildScoreMessage("Twin", 777, scores::kDefaultKey, EchoValueFromReply(reply), "");
    const std::string submit = std::string(scores::kScorePath) + BitStringToCode(BytesToBitString(message));
    std::string answer;
    EXPECT_TRUE(http.Get(b.Base() + submit, answer)) << answer;
    EXPECT_FALSE(http.Get(a.Base() + submit, answer)) << "spent at b, so a replay at a";

    std::string page;
    ASSERT_TRUE(http.Get(a.Base() + std::string(scores::kTablePath), page));
    EXPECT_NE(page.find("<td>Twin</td><td class=\"n\">777</td>"), std::string::npos) << page;
}

}  // namespace
}  // namespace bw::server
