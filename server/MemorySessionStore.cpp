/*
 * Keeps one-use sessions and per-key rate counters in memory under one mutex. Every public call
 * first purges expired sessions and finished counter windows through two time-ordered queues,
 * stopping at the first entry still live. Create evicts the oldest sessions once MaxSessions is
 * reached, and Consume and Submit mark a matching session used instead of erasing it. Submit
 * counts the rate and takes the session under the lock, stores the score outside it, and undoes
 * both when the store fails.
 */
#include <deque>
#include <mutex>
#include <unordered_map>

#include "ScoreStore.h"

namespace bw::server {

namespace {
// Length of each rate window: a counter restarts on its first event at least this long after its
// window began.
constexpr auto kWindow = std::chrono::minutes(1);
}

struct MemorySessionStore::Impl {
    struct Session {
        std::string Token;
        TimePoint Expires;
        bool Used = false;
        SessionGrant Grant;
    };
    struct Counter {
        TimePoint Start;
        int Count = 0;
    };

    MemoryLimits limits;
    mutable std::mutex mutex;
    std::unordered_map<std::string, Session> sessions;
    std::deque<std::pair<TimePoint, std::string>> sessionQueue;  // by expiry, oldest first
    std::unordered_map<std::string, Counter> counters;
    std::deque<std::pair<TimePoint, std::string>> counterQueue;  // by window start, oldest first

    // Each session has exactly one queue entry, since Create queues only after a successful
    // emplace; callers make sure the queue is not empty.
    void DropOldestSession() {
        sessions.erase(sessionQueue.front().second);
        sessionQueue.pop_front();
    }

    // A counter whose window restarted has a newer entry further back; only the entry that
    // matches its current window removes it.
    void DropOldestCounter() {
        auto it = counters.find(counterQueue.front().second);
        if (it != counters.end() && it->second.Start == counterQueue.front().first) counters.erase(it);
        counterQueue.pop_front();
    }

    // Counts one event under id in its current window; false once the window holds more than limit.
    bool Count(const std::string& id, int limit, TimePoint now) {
        auto it = counters.find(id);
        // A counter is opened when missing and restarted when its window has run out; for example,
        // with Start at 0s, an event at 60s begins a new window from a count of 0.
        if (it == counters.end() || now - it->second.Start >= kWindow) {
            // Eviction happens only for a new id; stale queue entries pop without freeing room, so
            // the loop also stops on an empty queue.
            if (it == counters.end()) {
                while (!counterQueue.empty() && counters.size() >= limits.MaxCounters) DropOldestCounter();
                it = counters.emplace(id, Counter{}).first;
            }
            // Moving Start makes the counter's older queue entry stale, which DropOldestCounter
            // then skips.
            it->second = Counter{now, 0};
            counterQueue.emplace_back(now, id);
        }
        // The count keeps rising past the limit; with limit 3, the fourth and later events in one
        // window return false.
        return ++it->second.Count <= limit;
    }

    // A session goes once its expiry is reached; a counter goes once its whole window has passed.
    void Purge(TimePoint now) {
        while (!sessionQueue.empty() && sessionQueue.front().first <= now) DropOldestSession();
        while (!counterQueue.empty() && counterQueue.front().first + kWindow <= now) DropOldestCounter();
    }
};

MemorySessionStore::MemorySessionStore(MemoryLimits limits) : impl_(std::make_unique<Impl>()) { impl_->limits = limits; }
MemorySessionStore::~MemorySessionStore() = default;

StoreResult<bool> MemorySessionStore::Create(const std::string& sid, const std::string& token, TimePoint expires,
                                             TimePoint now, uint64_t seed) {
    std::lock_guard lock(impl_->mutex);
    impl_->Purge(now);
    // With MaxSessions 0 the loop below would pop from an empty queue, so every session is refused
    // here.
    if (impl_->limits.MaxSessions == 0) return false;
    while (impl_->sessions.size() >= impl_->limits.MaxSessions) impl_->DropOldestSession();
    // The grant records the seed and the creation time in milliseconds since the clock's epoch.
    const SessionGrant grant{seed, std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()};
    if (!impl_->sessions.emplace(sid, Impl::Session{token, expires, false, grant}).second) return false;
    impl_->sessionQueue.emplace_back(expires, sid);
    return true;
}

StoreResult<std::optional<SessionGrant>> MemorySessionStore::Consume(const std::string& sid, const std::string& token,
                                                                     TimePoint now) {
    std::lock_guard lock(impl_->mutex);
    impl_->Purge(now);
    auto it = impl_->sessions.find(sid);
    // Missing, expired, used and wrong-token sessions all give the same empty answer.
    if (it == impl_->sessions.end() || it->second.Expires <= now || it->second.Used || it->second.Token != token)
        return std::optional<SessionGrant>();
    it->second.Used = true;  // kept until it expires, so its id is never issued twice
    return std::optional<SessionGrant>(it->second.Grant);
}

StoreResult<bool> MemorySessionStore::Allow(const std::string& kind, const std::string& key, int limit, TimePoint now) {
    std::lock_guard lock(impl_->mutex);
    impl_->Purge(now);
    // The newline joins kind and key, so the same key under two kinds is counted apart.
    return impl_->Count(kind + '\n' + key, limit, now);
}

StoreResult<Submitted> MemorySessionStore::Submit(const Submission& s, ScoreStore& scores) {
    ScoreRow row = s.Row;
    const std::string counter = std::string(kSubmissionRate) + '\n' + row.Address;
    TimePoint window;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->Purge(s.Now);
        // The rate is counted before the session is checked, so attempts with a bad session also
        // count against the address.
        if (!impl_->Count(counter, s.RateLimit, s.Now)) return Submitted::RateLimited;
        // The window's start is kept so that the undo below lowers the count only while the same
        // window is running.
        window = impl_->counters.at(counter).Start;
        auto it = impl_->sessions.find(s.Sid);
        if (it == impl_->sessions.end() || it->second.Expires <= s.Now || it->second.Used || it->second.Token != s.Token)
            return Submitted::NoSession;
        // Marked used before the insert, so a second submit of this session meanwhile gets
        // NoSession.
        it->second.Used = true;
        row.Seed = it->second.Grant.Seed;
        row.SessionStartMs = it->second.Grant.StartedMs;
    }
    // The insert runs outside the lock: the sessions of everyone else need not wait for a disk.
    auto added = scores.Add(row);
    if (added.ok()) return Submitted::Stored;
    // Not stored: as if it never came, so that the game's "send again" finds its session.
    std::lock_guard lock(impl_->mutex);
    // The token check keeps the undo from touching a different session that now holds this sid.
    if (auto it = impl_->sessions.find(s.Sid); it != impl_->sessions.end() && it->second.Token == s.Token)
        it->second.Used = false;
    if (auto it = impl_->counters.find(counter); it != impl_->counters.end() && it->second.Start == window)
        --it->second.Count;
    return Fail(added.error());
}

size_t MemorySessionStore::SessionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->sessions.size();
}

}  // namespace bw::server
