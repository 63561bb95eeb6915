#include "platform/sdl/ThreadPriority.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

namespace bw {

namespace {

// The kernel sends SIGXCPU to the thread that used up its real-time budget; left to its default
// that ends the process. Here the thread only steps down: it keeps running, as an ordinary one.
// Async-signal-safe: one system call on the calling thread, errno kept.
extern "C" void DropCallingThread(int) {
    const int saved = errno;
    sched_param ordinary{};
    ::sched_setscheduler(0, SCHED_OTHER, &ordinary);
    errno = saved;
}

}  // namespace

const char* ThreadSlotName(ThreadSlot slot) {
    switch (slot) {
        case ThreadSlot::Realtime: return "real-time";
        case ThreadSlot::Raised: return "raised";
        case ThreadSlot::Normal: break;
    }
    return "normal";
}

rlimit GuardedRtTime(const rlimit& current, uint64_t budgetMicros) {
    rlimit out = current;
    rlim_t soft = std::min<rlim_t>(current.rlim_cur, budgetMicros);
    if (current.rlim_max != RLIM_INFINITY) soft = std::min<rlim_t>(soft, current.rlim_max / 2);
    out.rlim_cur = soft;
    return out;
}

ThreadSlot RaiseThread(const PriorityCalls& calls, int priority, bool realtime) {
    const ThreadSlot ordinary = calls.RaiseNice && calls.RaiseNice() ? ThreadSlot::Raised : ThreadSlot::Normal;
    if (!realtime) return ordinary;
    // The guard before the slot: a real-time thread that never sleeps would keep a CPU from
    // everything else on the desktop.
    auto guard = [&calls] {
        rlimit limit{};
        return calls.GetRtTime && calls.SetRtTime && calls.GetRtTime(limit) &&
               calls.SetRtTime(GuardedRtTime(limit, kRealtimeBudgetMicros));
    };
    if (!calls.CatchOverrun || !calls.CatchOverrun() || !guard()) return ordinary;
    if (calls.SetRealtime && calls.SetRealtime(priority)) return ThreadSlot::Realtime;
    if (!calls.AskRtkit || !calls.AskRtkit(priority)) return ordinary;
    // rtkit's client sets the limit rtkit wants with the soft limit at the hard one, where the
    // first signal is SIGKILL: put the soft one back below it, or give the slot up.
    if (guard()) return ThreadSlot::Realtime;
    if (calls.DropRealtime) calls.DropRealtime();
    return ordinary;
}

PriorityCalls SystemPriorityCalls(std::function<bool()> raiseNice, std::function<bool(int)> askRtkit) {
    PriorityCalls calls;
    calls.RaiseNice = std::move(raiseNice);
    calls.CatchOverrun = [] {
        struct sigaction action{};
        action.sa_handler = DropCallingThread;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGXCPU, &action, nullptr) == 0;
    };
    calls.GetRtTime = [](rlimit& limit) { return ::getrlimit(RLIMIT_RTTIME, &limit) == 0; };
    calls.SetRtTime = [](const rlimit& limit) { return ::setrlimit(RLIMIT_RTTIME, &limit) == 0; };
    calls.SetRealtime = [](int priority) {
        sched_param param{};
        param.sched_priority = std::min(priority, sched_get_priority_max(SCHED_RR));
        // On Linux pid 0 is the calling thread. Threads and children it starts later are ordinary.
        return ::sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
    };
    calls.AskRtkit = std::move(askRtkit);
    calls.DropRealtime = [] { DropCallingThread(0); };
    return calls;
}

LoopPriority::LoopPriority(PriorityCalls calls, std::function<ThreadSlot()> current, int priority, bool realtime)
    : calls_(std::move(calls)), current_(std::move(current)), priority_(priority), realtime_(realtime) {}

void LoopPriority::Ask() {
    const ThreadSlot slot = RaiseThread(calls_, priority_, realtime_);
    state_ = slot == ThreadSlot::Realtime ? State::Granted : State::Ordinary;
    if (Note) Note(std::string("game thread priority ") + ThreadSlotName(slot));
}

void LoopPriority::BeforeWait(int64_t nowNanos) {
    switch (state_) {
        case State::NotAsked: Ask(); break;
        case State::Granted:
            if (current_ && current_() != ThreadSlot::Realtime) {
                state_ = State::Dropped;
                droppedAt_ = nowNanos;
                ++drops_;
                if (Note) Note("game thread dropped from real time: it held a CPU past its budget");
            }
            break;
        case State::Dropped:
            if (nowNanos - droppedAt_ >= kRetryAfterDropNanos) Ask();
            break;
        case State::Ordinary: break;
    }
}

ThreadSlot CurrentThreadSlot() {
    const int policy = ::sched_getscheduler(0);
    if (policy >= 0 && (policy & ~SCHED_RESET_ON_FORK) == SCHED_RR) return ThreadSlot::Realtime;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);  // on Linux the calling thread's own
    return errno == 0 && nice < 0 ? ThreadSlot::Raised : ThreadSlot::Normal;
}

}  // namespace bw
