// A throwaway PostgreSQL cluster for the score server suites: initdb once into a template under
// the temporary folder, then per test process a copy of it, a postmaster on a Unix socket in
// that copy, and a fresh database per store. Nothing listens on the network.
#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "PgStore.h"
#include "ScoreServerTestSupport.h"

namespace bw::server::testing {

namespace fs = std::filesystem;

namespace {

// The newest installed server's programs: Debian keeps them out of PATH.
std::optional<fs::path> PostgresBinDir() {
    glob_t g{};
    std::optional<fs::path> best;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0) {
        std::vector<std::string> found(g.gl_pathv, g.gl_pathv + g.gl_pathc);
        std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a.substr(20)) < std::stoi(b.substr(20));
        });
        best = fs::path(found.back()).parent_path();
    }
    globfree(&g);
    if (best) return best;
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/local/pgsql/bin"})
        if (fs::exists(fs::path(dir) / "initdb") && fs::exists(fs::path(dir) / "postgres")) return fs::path(dir);
    return std::nullopt;
}

// PostgreSQL refuses to run as root; as root the cluster belongs to nobody.
struct RunAs {
    bool Drop = false;
    uid_t Uid = 0;
    gid_t Gid = 0;
};

RunAs Unprivileged() {
    RunAs r;
    if (geteuid() != 0) return r;
    const passwd* pw = getpwnam("nobody");
    if (!pw) throw std::runtime_error("running as root and there is no user 'nobody' to run PostgreSQL as");
    r.Drop = true;
    r.Uid = pw->pw_uid;
    r.Gid = pw->pw_gid;
    return r;
}

void Own(const fs::path& root, const RunAs& as) {
    if (!as.Drop) return;
    if (chown(root.c_str(), as.Uid, as.Gid) != 0) throw std::runtime_error("cannot hand " + root.string() + " over");
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (lchown(e.path().c_str(), as.Uid, as.Gid) != 0) throw std::runtime_error("cannot hand " + e.path().string() + " over");
}

// Starts argv as the unprivileged user; with dieWithUs the child gets SIGQUIT (the server's
// immediate shutdown) should this test process die first, so no cluster outlives a crash.
pid_t Spawn(const std::vector<std::string>& argv, const RunAs& as, bool dieWithUs, const fs::path& log,
            const fs::path& input = {}) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    if (!input.empty()) {
        const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
        if (in >= 0) dup2(in, 0);
    }
    if (as.Drop && (setgroups(0, nullptr) != 0 || setgid(as.Gid) != 0 || setuid(as.Uid) != 0)) _exit(126);
    if (dieWithUs) prctl(PR_SET_PDEATHSIG, SIGQUIT);  // after setuid, which clears it
    execv(args[0], args.data());
    _exit(127);
}

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

class Cluster {
public:
    Cluster() {
        const auto bin = PostgresBinDir();
        if (!bin) throw std::runtime_error("PostgreSQL's initdb and postgres are not installed (Debian: postgresql)");
        const RunAs as = Unprivileged();
        const fs::path tmp = fs::temp_directory_path();
        const fs::path tmpl = tmp / ("brinewatch-pg-template-" + std::to_string(geteuid()) + "-" + bin->parent_path().filename().string());
        MakeTemplate(*bin, tmpl, as);

        char pattern[] = "/tmp/bwpg-XXXXXX";  // short: a socket path has room for about 100 bytes
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
        dir_ = pattern;
        fs::copy(tmpl / "data", dir_ / "data", fs::copy_options::recursive);
        fs::permissions(dir_ / "data", fs::perms::owner_all);
        Own(dir_, as);
        pid_ = Spawn({(*bin / "postgres").string(), "-D", (dir_ / "data").string(), "-k", dir_.string(), "-c",
                      "listen_addresses=", "-c", "fsync=off", "-c", "synchronous_commit=off", "-c",
                      "full_page_writes=off", "-c", "max_connections=40", "-c", "shared_buffers=16MB"},
                     as, true, dir_ / "server.log");
        url_ = "postgresql:///template1?host=" + dir_.string() + "&user=bw";
        for (int i = 0; i < 200; ++i) {
            if (PQping(url_.c_str()) == PQPING_OK) return;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("the test PostgreSQL did not start; see " + (dir_ / "server.log").string());
    }
    ~Cluster() {
        if (pid_ > 0) {
            kill(pid_, SIGQUIT);  // immediate shutdown: the folder goes next anyway
            Wait(pid_);
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    // A schema of its own, which the URL puts first on the search path: as good as a new
    // database for the store, and made in no time.
    std::string NewDatabase() {
        const std::string name = std::string("t").append(std::to_string(++databases_));
        PGconn* c = PQconnectdb(url_.c_str());
        PGresult* r = PQexec(c, ("CREATE SCHEMA " + name).c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        std::string why = PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
        if (!ok) throw std::runtime_error("cannot create a test schema: " + why);
        return url_ + "&options=-csearch_path%3D" + name;
    }

private:
    // initdb is the slow part (seconds), so it runs once per machine; concurrent test
    // processes wait for each other on a lock file.
    static void MakeTemplate(const fs::path& bin, const fs::path& tmpl, const RunAs& as) {
        fs::create_directories(tmpl);
        const int lock = open((tmpl.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0) throw std::runtime_error("cannot lock " + tmpl.string());
        flock(lock, LOCK_EX);
        if (!fs::exists(tmpl / "ready")) {
            std::error_code ignored;
            fs::remove_all(tmpl / "data", ignored);
            Own(tmpl, as);
            int rc = Wait(Spawn({(bin / "initdb").string(), "-D", (tmpl / "data").string(), "-U", "bw",
                                 "--auth=trust", "-E", "UTF8", "--locale=C", "--no-sync", "--wal-segsize=1"},
                                as, false, tmpl / "initdb.log"));
            // Every test process copies the template, so it keeps only the one database the
            // tests use (each test in a schema of its own).
            std::ofstream(tmpl / "trim.sql") << "DROP DATABASE postgres\n"
                                                "UPDATE pg_database SET datistemplate = false WHERE datname = 'template0'\n"
                                                "DROP DATABASE template0\n";
            if (rc == 0)
                rc = Wait(Spawn({(bin / "postgres").string(), "--single", "-D", (tmpl / "data").string(),
                                 "template1"},
                                as, false, tmpl / "initdb.log", tmpl / "trim.sql"));
            if (rc == 0) std::ofstream(tmpl / "ready") << "ok\n";
            if (rc != 0) {
                close(lock);
                throw std::runtime_error("initdb failed; see " + (tmpl / "initdb.log").string());
            }
        }
        close(lock);
    }

    fs::path dir_;
    pid_t pid_ = -1;
    std::string url_;
    int databases_ = 0;
};

// One cluster per test process, started on first use and stopped at exit.
Cluster* TheCluster(std::string& why) {
    static std::string failure;
    static std::unique_ptr<Cluster> cluster = [&]() -> std::unique_ptr<Cluster> {
        try {
            return std::make_unique<Cluster>();
        } catch (const std::exception& e) {
            failure = e.what();
            return nullptr;
        }
    }();
    why = failure;
    return cluster.get();
}

}  // namespace

bool PostgresInstalled() { return PostgresBinDir().has_value(); }

std::string NewPostgresDatabase() {
    std::string why;
    Cluster* c = TheCluster(why);
    if (!c) throw std::runtime_error(why);
    return c->NewDatabase();
}

Stores OpenTestStores(const std::string& kind) {
    if (kind == "sqlite") return OpenStores(":memory:");
    if (kind == "postgres" && PostgresInstalled()) return OpenStores(NewPostgresDatabase());
    return {};
}

std::string SkipReason(const std::string& kind) {
    return "skipped: the " + kind + " store cannot run here (for PostgreSQL install Debian's postgresql package)";
}

}  // namespace bw::server::testing
