/*
 * Checks uploaded replays by re-running each one in a separate checking process and turning that
 * process's one-line report into a verdict for the score store. ReplayVerifier's worker threads
 * claim jobs from the ScoreStore. A replay whose header does not match its session is judged
 * without a re-run; every other replay goes to CheckReplay. CheckReplay spawns the checking
 * command with the replay on stdin and reads its report from a pipe, within CPU and wall-time
 * budgets. RunReplayCheck is the child side: it limits itself, decodes and replays the game, and
 * prints the line that ParseReport reads. Judge maps the result to a Verdict, and a Fault yields
 * none, so the claim is tried again later.
 */
#include "ReplayVerifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <span>
#include <sstream>

#include "BuildConfig.h"
#include "ScoreService.h"
#include "game/GameInput.h"
#include "game/ReplayCheck.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "resources/ReplayFile.h"
#include "resources/SafeFile.h"

// Passed to posix_spawn, so the child inherits the server's environment.
extern char** environ;

namespace bw::server {

namespace {

// Report bytes kept at most. Output past this is still read and dropped, so the child never blocks
// on a full pipe.
constexpr size_t kMaxReport = 4096;
// Poll timeout: how often the stop flag and the deadline are checked while waiting for the report.
constexpr auto kStopCheck = std::chrono::milliseconds(100);

// Owns the file actions, so they are destroyed on every early return of CheckReplay.
struct SpawnActions {
    posix_spawn_file_actions_t a;
    SpawnActions() { posix_spawn_file_actions_init(&a); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&a); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

// Owns the spawn attributes for the same reason as SpawnActions.
struct SpawnAttr {
    posix_spawnattr_t a;
    SpawnAttr() { posix_spawnattr_init(&a); }
    ~SpawnAttr() { posix_spawnattr_destroy(&a); }
    SpawnAttr(const SpawnAttr&) = delete;
    SpawnAttr& operator=(const SpawnAttr&) = delete;
};

// Loops over short writes and retries EINTR. A failed or zero-byte write returns false and leaves
// errno for the caller's strerror.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Keeps a text on one line, so it cannot break the one-line report or log formats.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

CheckResult Fault(std::string why) {
    CheckResult r;
    r.What = CheckResult::Kind::Fault;
    r.Why = std::move(why);
    return r;
}

// "reproduced|diverged SCORE LEVEL FRAMES GAMEMS [why]", "damaged WHY", "unchecked WHY" or "fault WHY".
CheckResult ParseReport(const std::string& report) {
    std::istringstream in(report);
    std::string word;
    in >> word;
    CheckResult r;
    // The first word picks the kind. For these three kinds the rest of the line is only the
    // reason.
    if (word == "damaged" || word == "unchecked" || word == "fault") {
        r.What = word == "damaged"     ? CheckResult::Kind::Damaged
                 : word == "unchecked" ? CheckResult::Kind::Unchecked
                                       : CheckResult::Kind::Fault;
        std::getline(in >> std::ws, r.Why);
        return r;
    }
    // Anything else, such as a crash message, becomes a Fault quoting at most 200 characters.
    if (word != "reproduced" && word != "diverged") return Fault("the checker said: " + OneLine(report.substr(0, 200)));
    r.What = word == "reproduced" ? CheckResult::Kind::Reproduced : CheckResult::Kind::NotReproduced;
    // "reproduced 1200 3 5400 90000" gives Score 1200, Level 3, Frames 5400 and GameMs 90000. A
    // missing number makes the result a Fault.
    if (!(in >> r.Score >> r.Level >> r.Frames >> r.GameMs)) return Fault("the checker's report is cut short");
    std::getline(in >> std::ws, r.Why);
    return r;
}

}  // namespace

// Base seconds plus one second for each started block of 2000 frames, capped at ten times the
// base. With CpuSeconds 5, 4001 frames give 5+3=8, while 200000 frames give 105, capped to 50. The
// sum is computed in 64 bits, so a huge frame count cannot overflow before the cap.
int CpuBudget(const VerifierOptions& options, uint32_t frames) {
    constexpr uint32_t kFramesPerCpuSecond = 2000;
    const uint64_t extra = (uint64_t(frames) + kFramesPerCpuSecond - 1) / kFramesPerCpuSecond;
    return static_cast<int>(std::min<uint64_t>(uint64_t(options.CpuSeconds) + extra, 10 * uint64_t(options.CpuSeconds)));
}

// Allows 3 wall seconds for each CPU second granted beyond the base. With base 5 and budget 8,
// that is WallLimit plus 9 s.
std::chrono::seconds WallBudget(const VerifierOptions& options, int cpuBudget) {
    return options.WallLimit + std::chrono::seconds(3 * std::max(0, cpuBudget - options.CpuSeconds));
}

CheckResult CheckReplay(const VerifierOptions& options, const std::string& bytes, const std::atomic<bool>* stop) {
    if (options.Command.empty()) return Fault("no checking program");
    // The budget follows the frames the header promises; a file that cannot be read gets the base
    // budget, and the child says what is wrong with it.
    Replay header;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const bool readable = DecodeReplay(std::span<const uint8_t>(data, bytes.size()), "upload", header).ok();
    // An unreadable header counts as 0 frames, giving the base budget.
    const int cpuBudget = CpuBudget(options, readable ? header.header.frameCount : 0);
    const std::chrono::seconds wallBudget = WallBudget(options, cpuBudget);
    // The replay goes in through an anonymous file, so the child can never stall the writer.
    UniqueFd input(memfd_create("replay", MFD_CLOEXEC));
    if (input.Get() < 0) return Fault(std::string("memfd_create: ") + std::strerror(errno));
    // The child's stdin shares this descriptor's file offset, so the offset must be rewound to 0
    // after writing.
    if (!WriteAll(input.Get(), bytes.data(), bytes.size()) || lseek(input.Get(), 0, SEEK_SET) != 0)
        return Fault(std::string("cannot stage the replay: ") + std::strerror(errno));
    int pipeFds[2];
    // O_CLOEXEC keeps this pipe out of children spawned by other workers at the same moment; an
    // extra copy of the write end would delay end of file.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return Fault(std::string("pipe: ") + std::strerror(errno));
    UniqueFd reportRead(pipeFds[0]), reportWrite(pipeFds[1]);

    SpawnActions actions;
    // In the child, stdin is the replay, stdout is the report pipe and stderr is discarded.
    posix_spawn_file_actions_adddup2(&actions.a, input.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions.a, reportWrite.Get(), 1);
    posix_spawn_file_actions_addopen(&actions.a, 2, "/dev/null", O_WRONLY, 0);
    // The server blocks its stop signals and ignores SIGPIPE; the child starts from the defaults.
    SpawnAttr attr;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // SIGXCPU back at its default of termination, so the CPU limit kills the child and shows below
    // as WTERMSIG SIGXCPU.
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXCPU}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr.a, &none);
    posix_spawnattr_setsigdefault(&attr.a, &defaults);
    posix_spawnattr_setflags(&attr.a, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args = options.Command;
    args.push_back("--replay-cpu=" + std::to_string(cpuBudget));
    std::vector<char*> argv;
    // argv points into args, so args must outlive posix_spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so Command[0] must be a path to the program.
    if (const int rc = posix_spawn(&pid, argv[0], &actions.a, &attr.a, argv.data(), environ); rc != 0)
        return Fault("cannot start " + args[0] + ": " + std::strerror(rc));
    // The parent closes its write end so that read sees end of file once the child exits.
    reportWrite.Reset();
    input.Reset();

    std::string report;
    bool killed = false;
    const auto deadline = std::chrono::steady_clock::now() + wallBudget;
    for (;;) {
        if ((stop && stop->load()) || std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd p{reportRead.Get(), POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(kStopCheck.count()));
        if (ready < 0 && errno != EINTR) break;
        // A timeout or an EINTR loops back to check stop and the deadline again.
        if (ready <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(reportRead.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (report.size() < kMaxReport) report.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    rusage usage{};
    // Reaps the child, killed or not, and collects its user and system CPU time.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Checked first, so a stopped run is always a Fault whatever the child did; the worker then
    // releases the claim.
    if (stop && stop->load()) return Fault("stopped");
    const auto tooSlow = [&](std::string why) {
        CheckResult r;
        r.What = CheckResult::Kind::TooSlow;
        r.Why = std::move(why);
        r.CpuSeconds = cpu;
        return r;
    };
    if (killed) {
        // CPU time does not grow with the load; wall time does. Busy is not guilty.
        CheckResult r = Fault("the re-run took longer than " + std::to_string(wallBudget.count()) +
                              " s on a busy machine");
        r.CpuSeconds = cpu;
        return r;
    }
    // The CPU limit sends SIGXCPU at the soft limit and SIGKILL a second later. A SIGKILL before
    // the child spent its CPU time came from outside (an operator, the OOM killer): not the
    // replay's fault, so it is checked again later.
    const bool cpuSpent = cpu + 0.5 >= static_cast<double>(cpuBudget);
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL && cpuSpent)))
        return tooSlow("used more than " + std::to_string(cpuBudget) + " s of CPU");
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        char spent[32];
        std::snprintf(spent, sizeof spent, "%.2f", cpu);
        CheckResult r = Fault(std::string("the checker was killed from outside after ") + spent + " s of CPU");
        r.CpuSeconds = cpu;
        return r;
    }
    // Any other signal, for example a crash inside the game code, is charged to the replay as
    // NotReproduced rather than retried.
    if (WIFSIGNALED(status)) {
        CheckResult r;
        r.What = CheckResult::Kind::NotReproduced;
        r.Why = "the re-run stopped on signal " + std::to_string(WTERMSIG(status));
        r.CpuSeconds = cpu;
        return r;
    }
    // A child that did not exit with 0 is a Fault, quoting the start of whatever it wrote.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fault("the checker ended with code " + std::to_string(WEXITSTATUS(status)) + ": " +
                     OneLine(report.substr(0, 200)));
    CheckResult r = ParseReport(report);
    r.CpuSeconds = cpu;
    return r;
}

// Milliseconds from the session's start to the end of the score's second (Time is in seconds),
// plus a margin. With SessionStartMs 1000500 and Time 1100, this is 1101000−1000500 = 100500 plus
// kWallMarginMs.
int64_t WallMs(const ReplayJob& job) { return (job.Time + 1) * 1000 - job.SessionStartMs + kWallMarginMs; }

// Checks run in order, and the first failure is the reason. A Seed of 0 marks a session without a
// seed.
std::optional<std::string> HeaderMismatch(const ReplayJob& job, const ReplayHeader& h) {
    if (job.Seed == 0) return "the score came from a session without a seed (an older game)";
    if (h.serverSeed != job.Seed) return "the replay was not played with its session's seed";
    // The replay's generator state must be the one derived from the session's seed, not just carry
    // the seed.
    if (h.rngSeed != ServerSeededRng(h.serverSeed) || h.counterBase != ServerSeededCounterBase(h.serverSeed))
        return "the replay's generator was not started from its session's seed";
    const std::optional<std::string> player = NameToUtf8(h.playerName);
    if (!player || *player != job.PlayerName) return "the replay was played by another player";
    // Whole seconds on both sides: the session's start rounds down.
    if (h.startTime < job.SessionStartMs / 1000 || h.startTime > job.Time)
        return "the replay starts outside its session (at " + std::to_string(h.startTime) + ")";
    return std::nullopt;
}

// Only a reproduced run whose game clock fits in the session's wall time and whose score equals
// the posted one is Proven, with the level taken from the re-run. A Fault gives no verdict.
std::optional<Verdict> Judge(const CheckResult& r, int32_t postedScore, int64_t wallMs) {
    Verdict v;
    switch (r.What) {
        case CheckResult::Kind::Reproduced:
            if (int64_t(r.GameMs) > wallMs) {
                v.Why = "the game's clock ran " + std::to_string(r.GameMs / 1000) + " s, more than the " +
                        std::to_string(wallMs / 1000) + " s from its session to its score";
            } else if (r.Score == postedScore) {
                v.Proof = ProofState::Proven;
                v.Level = r.Level;
            } else {
                v.Why = "the replay ends with score " + std::to_string(r.Score) + ", not the posted " +
                        std::to_string(postedScore);
            }
            return v;
        case CheckResult::Kind::NotReproduced: v.Why = "the re-run " + r.Why; return v;
        case CheckResult::Kind::Damaged:
            v.Why = "damaged replay: " + r.Why;
            // A damaged replay has its stored bytes dropped along with its verdict.
            v.DropReplay = true;
            return v;
        case CheckResult::Kind::TooSlow: v.Why = "the re-run " + r.Why; return v;
        case CheckResult::Kind::Unchecked:
            // A replay from another game version or sprite pack is NotChecked, not NotProven.
            v.Proof = ProofState::NotChecked;
            v.Why = "not checked: " + r.Why;
            return v;
        case CheckResult::Kind::Fault: break;
    }
    return std::nullopt;
}

int RunReplayCheck(const GamePaths& paths, int cpuSeconds, int in, std::ostream& out) {
    // Whatever the replay makes the game do, it ends with its CPU time, never writes a file and
    // dies with the server.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const auto cpu = static_cast<rlim_t>(cpuSeconds);
    // The hard limit is one second above the soft one: SIGXCPU at the soft limit, then SIGKILL, as
    // CheckReplay expects.
    const rlimit cpuLimit{cpu, cpu + 1}, nothing{0, 0};
    setrlimit(RLIMIT_CPU, &cpuLimit);
    setrlimit(RLIMIT_CORE, &nothing);
    // Unless the report itself goes to a file (the check run by hand).
    struct stat report {};
    if (fstat(1, &report) == 0 && !S_ISREG(report.st_mode)) setrlimit(RLIMIT_FSIZE, &nothing);

    // whole is false when more bytes followed the limit, which is reported as TooLarge.
    const Result<ReadPart, FileFault> part = ReadUpTo(in, kMaxReplayFileBytes);
    if (!part) {
        out << "fault cannot read the replay: " << part.error().message() << "\n";
        // Every outcome is written into the report and the exit code is 0, since CheckReplay
        // treats any other exit code as a Fault.
        return 0;
    }
    const std::vector<uint8_t>& bytes = part->bytes;
    if (!part->whole) {
        out << "damaged " << ReplayErrorName(ReplayError::TooLarge) << ": larger than " << kMaxReplayFileBytes
            << " bytes\n";
        return 0;
    }
    Replay replay;
    const ReplayReadResult read = DecodeReplay(bytes, "upload", replay);
    if (!read.ok()) {
        out << "damaged " << ReplayErrorName(read.error().code) << ": " << OneLine(read.error().message()) << "\n";
        return 0;
    }
    const HeadlessGameWorld world(paths);
    if (!world.LoadError().empty()) {
        out << "fault " << OneLine(world.LoadError()) << "\n";
        return 0;
    }
    const ReplayHeader& h = replay.header;
    if (h.gameVersion != kVersion) {
        out << "unchecked game version " << OneLine(h.gameVersion) << "\n";
        return 0;
    }
    if (h.packHash != HashFile(paths.PackFile().string())) {
        out << "unchecked game version " << OneLine(h.gameVersion) << " with another sprite pack\n";
        return 0;
    }
    const ReplayOutcome o = CheckReplay(world.Services(), replay);
    // The format ParseReport reads: kind, score, level, frames, game milliseconds, then the
    // divergence reason if there is one.
    out << (o.matched ? "reproduced " : "diverged ") << o.score << ' ' << int(o.level) << ' ' << o.frames << ' '
        << o.gameMs;
    if (!o.matched) out << " diverged at frame " << o.divergedAt << ": " << OneLine(o.divergence);
    out << "\n";
    // Flushed so the whole line reaches the pipe before the process ends.
    out.flush();
    return 0;
}

ReplayVerifier::ReplayVerifier(ScoreStore& store, VerifierOptions options)
    : store_(store), options_(std::move(options)) {
    // Workers start at once and run Work until Stop.
    for (unsigned i = 0; i < options_.Workers; ++i) threads_.emplace_back([this] { Work(); });
}

ReplayVerifier::~ReplayVerifier() { Stop(); }

// stopping_ is set under the mutex so a waiting worker's predicate sees it. stop_ is the atomic
// flag CheckReplay polls to kill a running child. Joining only joinable threads lets Stop run
// again from the destructor.
void ReplayVerifier::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_ = true;
    wake_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

// Counting wakeups means a Wake arriving while no worker waits is not lost: a worker compares the
// count with the last value it saw.
void ReplayVerifier::Wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakeups_;
    }
    wake_.notify_one();
}

void ReplayVerifier::Work() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        const int64_t now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        std::optional<ReplayJob> job;
        // A failed claim has been logged by the store; the worker only looks again later.
        if (auto claimed = store_.ClaimReplay(now, now - options_.StaleClaim.count()); claimed.ok())
            job = std::move(claimed).value();
        if (!job) {
            std::unique_lock lock(mutex_);
            // Sleeps for up to Poll, or until a Wake or Stop.
            wake_.wait_for(lock, options_.Poll, [&] { return stopping_ || wakeups_ != seen; });
            seen = wakeups_;
            continue;
        }
        // A replay of another session or player is judged by its header, without a re-run.
        const auto started = std::chrono::steady_clock::now();
        Replay replay;
        std::optional<Verdict> verdict;
        CheckResult result;
        const auto* data = reinterpret_cast<const uint8_t*>(job->Bytes.data());
        // An undecodable replay skips the header checks; the re-run reports it as damaged.
        if (DecodeReplay(std::span<const uint8_t>(data, job->Bytes.size()), "upload", replay).ok()) {
            if (auto mismatch = HeaderMismatch(*job, replay.header)) verdict = Verdict{ProofState::NotProven, 0, *mismatch};
        }
        if (!verdict) {
            result = CheckReplay(options_, job->Bytes, &stop_);
            if (stop_) {
                // Back to the queue for another process; if that fails the claim goes stale instead.
                (void)store_.ReleaseReplay(job->Id);
                return;
            }
            verdict = Judge(result, job->Score, WallMs(*job));
        }
        if (options_.OnChecked) {
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
            // A missing verdict, for a Fault, is passed on as nullopt.
            options_.OnChecked(verdict ? std::optional<ProofState>(verdict->Proof) : std::nullopt, took.count());
        }
        if (!verdict) {
            // Not the replay's fault: it stays claimed until the claim goes stale, then is tried again.
            std::cerr << "brinewatch-score-server: cannot check replay of score " << job->Id << ": " << result.Why
                      << "\n";
            std::unique_lock lock(mutex_);
            // Waits only for Stop, not for Wake, so a failing checker is not retried in a tight
            // loop.
            wake_.wait_for(lock, options_.Poll, [&] { return stopping_; });
            continue;
        }
        // A verdict that cannot be written leaves the claim to go stale: the replay is re-run.
        if (!store_.SetVerdict(job->Id, verdict->Proof, verdict->Level, verdict->Why, verdict->DropReplay).ok()) continue;
        ++judged_;
        char cpu[32];
        // For a verdict taken from the header, result was never filled by a re-run.
        std::snprintf(cpu, sizeof cpu, "%.2f", result.CpuSeconds);
        std::cerr << "brinewatch-score-server: replay of score " << job->Id << ": "
                  << (verdict->Proof == ProofState::Proven       ? std::string("proven")
                      : verdict->Proof == ProofState::NotChecked ? verdict->Why
                                                                 : "not proven, " + verdict->Why)
                  << " (" << cpu
                  << " s CPU)\n";
    }
}

}  // namespace bw::server
