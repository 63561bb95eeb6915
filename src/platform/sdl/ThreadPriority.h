#pragma once
// A prompt slot for the threads that answer the player (the frame loop, the audio callback): a
// low real-time priority where the system grants one, guarded by a CPU-time limit that drops the
// thread back to the ordinary policy, never ends the game.
#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <string>

namespace bw {

// What a thread's scheduling came to.
enum class ThreadSlot : uint8_t { Normal, Raised, Realtime };
const char* ThreadSlotName(ThreadSlot slot);

// The system calls RaiseThread makes, each on the calling thread; injected so that tests can
// refuse any of them. A call left empty counts as refused.
struct PriorityCalls {
    std::function<bool()> RaiseNice;                    // true when the thread's nice is now below 0
    std::function<bool()> CatchOverrun;                 // the SIGXCPU handler that drops to ordinary
    std::function<bool(rlimit&)> GetRtTime;             // RLIMIT_RTTIME
    std::function<bool(const rlimit&)> SetRtTime;
    std::function<bool(int priority)> SetRealtime;      // SCHED_RR, reset on fork, where permitted
    std::function<bool(int priority)> AskRtkit;         // through D-Bus, for a user without the right
    std::function<void()> DropRealtime;                 // back to the ordinary policy
};

// Continuous real-time CPU a thread may take before it is dropped: a frame or a mix takes a few
// milliseconds and then sleeps, so only a loop that never waits comes near it.
constexpr uint64_t kRealtimeBudgetMicros = 100'000;

// The limit to set over `current`: the soft one (SIGXCPU) at most budgetMicros and below the
// hard one (SIGKILL, which rtkit insists on) by half of it; the hard one stays as it is.
rlimit GuardedRtTime(const rlimit& current, uint64_t budgetMicros);

// A raised nice where allowed; with realtime also SCHED_RR at priority, directly or through rtkit,
// only once the guard is in place.
ThreadSlot RaiseThread(const PriorityCalls& calls, int priority, bool realtime);

// The real calls; askRtkit comes from the SDL layer, raiseNice may be empty.
PriorityCalls SystemPriorityCalls(std::function<bool()> raiseNice, std::function<bool(int)> askRtkit);

// Keeps the frame loop's slot: asked for the first time the loop waits (start-up's loading is
// over by then), and asked for again a second after the guard dropped it for a long stretch of
// work (a level's loading, say). A loop that never waits again is never raised again. Owned by
// SdlPlatform; used only on the loop's thread.
class LoopPriority {
public:
    static constexpr int64_t kRetryAfterDropNanos = 1'000'000'000;

    LoopPriority(PriorityCalls calls, std::function<ThreadSlot()> current, int priority, bool realtime);
    // Before each wait of the loop; nowNanos on the monotonic clock.
    void BeforeWait(int64_t nowNanos);
    int Drops() const { return drops_; }
    // What came of each request and each drop, for --timing; may be empty.
    std::function<void(const std::string&)> Note;

private:
    enum class State : uint8_t { NotAsked, Granted, Dropped, Ordinary };
    void Ask();

    PriorityCalls calls_;
    std::function<ThreadSlot()> current_;
    int priority_;
    bool realtime_;
    State state_ = State::NotAsked;
    int64_t droppedAt_ = 0;
    int drops_ = 0;
};

// The calling thread's slot now (after a drop by the guard it is no longer Realtime).
ThreadSlot CurrentThreadSlot();

}  // namespace bw
