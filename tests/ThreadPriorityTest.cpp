// The real-time slot for the frame loop and the audio thread: taken only once its CPU-time guard
// is in place, the guard's soft limit always below rtkit's hard one, and a thread that overruns
// it steps down to the ordinary policy instead of being killed.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/ThreadPriority.h"

namespace bw {
namespace {

constexpr rlim_t kInf = RLIM_INFINITY;

TEST(GuardedRtTime, SoftLimitStaysUnderBudgetAndUnderHalfTheHardOne) {
    struct Case {
        const char* name;
        rlimit current;
        rlim_t soft, hard;
    } cases[] = {
        {"no limit yet: the budget, never a kill", {kInf, kInf}, kRealtimeBudgetMicros, kInf},
        {"rtkit's soft at its hard: half of it", {200'000, 200'000}, 100'000, 200'000},
        {"a tight hard limit: half of it", {50'000, 50'000}, 25'000, 50'000},
        {"a lower soft limit already set is kept", {20'000, kInf}, 20'000, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rlimit got = GuardedRtTime(c.current, kRealtimeBudgetMicros);
        EXPECT_EQ(got.rlim_cur, c.soft);
        EXPECT_EQ(got.rlim_max, c.hard);
        EXPECT_LT(got.rlim_cur, got.rlim_max);
    }
}

// Records the calls in order; each named call can be refused.
struct FakeSystem {
    bool nice = true, handler = true, getLimit = true, setLimit = true, direct = true, rtkit = true;
    bool setLimitAfterRtkit = true;
    rlimit limit{kInf, kInf};
    std::string log;
    bool rtkitDone = false;

    PriorityCalls Calls() {
        PriorityCalls c;
        c.RaiseNice = [this] { log += "nice "; return nice; };
        c.CatchOverrun = [this] { log += "handler "; return handler; };
        c.GetRtTime = [this](rlimit& l) { log += "get "; l = limit; return getLimit; };
        c.SetRtTime = [this](const rlimit& l) {
            log += "set" + std::to_string(l.rlim_cur) + " ";
            if (!(rtkitDone ? setLimitAfterRtkit : setLimit)) return false;
            limit = l;
            return true;
        };
        c.SetRealtime = [this](int p) { log += "rr" + std::to_string(p) + " "; return direct; };
        c.AskRtkit = [this](int) {
            log += "rtkit ";
            if (!rtkit) return false;
            rtkitDone = true;
            limit = {200'000, 200'000};  // what rtkit's client leaves behind
            return true;
        };
        c.DropRealtime = [this] { log += "drop "; };
        return c;
    }
};

TEST(RaiseThread, RealTimeOnlyUnderTheGuard) {
    struct Case {
        const char* name;
        bool realtime;
        void (*refuse)(FakeSystem&);
        ThreadSlot slot;
        const char* log;
    } cases[] = {
        {"granted directly", true, [](FakeSystem&) {}, ThreadSlot::Realtime, "nice handler get set100000 rr3 "},
        {"not asked for: nice only", false, [](FakeSystem&) {}, ThreadSlot::Raised, "nice "},
        {"nothing granted", true, [](FakeSystem& f) { f.nice = f.direct = f.rtkit = false; }, ThreadSlot::Normal,
         "nice handler get set100000 rr3 rtkit "},
        {"no handler: no real time", true, [](FakeSystem& f) { f.handler = false; }, ThreadSlot::Raised,
         "nice handler "},
        {"limit unreadable: no real time", true, [](FakeSystem& f) { f.getLimit = false; }, ThreadSlot::Raised,
         "nice handler get "},
        {"limit refused: no real time", true, [](FakeSystem& f) { f.setLimit = false; }, ThreadSlot::Raised,
         "nice handler get set100000 "},
        {"through rtkit, soft limit put back under its hard one", true, [](FakeSystem& f) { f.direct = false; },
         ThreadSlot::Realtime, "nice handler get set100000 rr3 rtkit get set100000 "},
        {"rtkit's limit cannot be mended: dropped again", true,
         [](FakeSystem& f) { f.direct = false, f.setLimitAfterRtkit = false; }, ThreadSlot::Raised,
         "nice handler get set100000 rr3 rtkit get set100000 drop "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem sys;
        c.refuse(sys);
        EXPECT_EQ(RaiseThread(sys.Calls(), 3, c.realtime), c.slot);
        EXPECT_EQ(sys.log, c.log);
        if (c.slot == ThreadSlot::Realtime) {
            EXPECT_LT(sys.limit.rlim_cur, sys.limit.rlim_max);
        }
    }
}

// The frame loop's slot over a run: asked for at the first wait, noticed when the guard dropped
// it, asked for again a second later, given up for the run when refused.
TEST(LoopPriority, AskedAtFirstWaitAndAgainAfterADrop) {
    constexpr int64_t kSecond = LoopPriority::kRetryAfterDropNanos;
    struct Step {
        int64_t now;
        ThreadSlot actual;  // what the thread's scheduling is before this wait
        bool grant;         // whether a request now is granted
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int asks, drops;
        std::vector<std::string> notes;
    } cases[] = {
        {"granted once, kept", {{0, ThreadSlot::Normal, true}, {10, ThreadSlot::Realtime, true}}, 1, 0,
         {"game thread priority real-time"}},
        {"dropped, asked again only a second later",
         {{0, ThreadSlot::Normal, true},
          {10, ThreadSlot::Raised, true},
          {10 + kSecond - 1, ThreadSlot::Raised, true},
          {10 + kSecond, ThreadSlot::Raised, true},
          {20 + kSecond, ThreadSlot::Realtime, true}},
         2, 1,
         {"game thread priority real-time", "game thread dropped from real time: it held a CPU past its budget",
          "game thread priority real-time"}},
        {"refused: never asked again", {{0, ThreadSlot::Normal, false}, {3 * kSecond, ThreadSlot::Raised, true}}, 1,
         0, {"game thread priority raised"}},
        {"refused after a drop: given up",
         {{0, ThreadSlot::Normal, true},
          {10, ThreadSlot::Raised, false},
          {10 + kSecond, ThreadSlot::Raised, false},
          {10 + 5 * kSecond, ThreadSlot::Raised, true}},
         2, 1,
         {"game thread priority real-time", "game thread dropped from real time: it held a CPU past its budget",
          "game thread priority raised"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadSlot actual = ThreadSlot::Normal;
        bool grant = true;
        int asks = 0;
        PriorityCalls calls;
        calls.RaiseNice = [] { return true; };
        calls.CatchOverrun = [] { return true; };
        calls.GetRtTime = [](rlimit& l) { l = {kInf, kInf}; return true; };
        calls.SetRtTime = [](const rlimit&) { return true; };
        calls.SetRealtime = [&](int) { ++asks; return grant; };
        LoopPriority loop(calls, [&actual] { return actual; }, 2, true);
        std::vector<std::string> notes;
        loop.Note = [&notes](const std::string& s) { notes.push_back(s); };
        for (const Step& step : c.steps) {
            actual = step.actual;
            grant = step.grant;
            loop.BeforeWait(step.now);
        }
        EXPECT_EQ(asks, c.asks);
        EXPECT_EQ(loop.Drops(), c.drops);
        EXPECT_EQ(notes, c.notes);
    }
}

// With real time turned off the loop only gets the raised nice, and no guard is set up.
TEST(LoopPriority, RealTimeOffAsksOnlyForNice) {
    std::string log;
    PriorityCalls calls;
    calls.RaiseNice = [&log] { log += "nice "; return true; };
    calls.CatchOverrun = [&log] { log += "handler "; return true; };
    calls.SetRealtime = [&log](int) { log += "rr "; return true; };
    LoopPriority loop(calls, [] { return ThreadSlot::Raised; }, 2, false);
    loop.BeforeWait(0);
    loop.BeforeWait(5 * LoopPriority::kRetryAfterDropNanos);
    EXPECT_EQ(log, "nice ");
}

// The real guard: a real-time thread that spins past a short budget is dropped to the ordinary
// policy and goes on running. Needs the right to real-time scheduling.
TEST(RaiseThread, SpinningThreadIsDroppedNotKilled) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &saved), 0);
    PriorityCalls calls = SystemPriorityCalls({}, {});
    calls.SetRtTime = [](const rlimit& l) {
        const rlimit tight = GuardedRtTime(l, 20'000);  // 20 ms, to keep the spin short
        return setrlimit(RLIMIT_RTTIME, &tight) == 0;
    };
    ThreadSlot granted = ThreadSlot::Normal, after = ThreadSlot::Realtime;
    std::thread spinner([&] {
        granted = RaiseThread(calls, 1, true);
        if (granted != ThreadSlot::Realtime) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (CurrentThreadSlot() == ThreadSlot::Realtime && std::chrono::steady_clock::now() < deadline) {
        }
        after = CurrentThreadSlot();
    });
    spinner.join();
    setrlimit(RLIMIT_RTTIME, &saved);
    if (granted != ThreadSlot::Realtime) GTEST_SKIP() << "no right to real-time scheduling here";
    EXPECT_NE(after, ThreadSlot::Realtime);
}

}  // namespace
}  // namespace bw
