#pragma once
// Score-server sessions for the games to come. One is asked for in the background while the
// menu is up; the next game takes it, so its chance comes from the seed the server drew, and
// that game's score is sent with it. A game that starts before a session has come (or with the
// server out of reach) keeps the local seed and is played all the same; it cannot be proven.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "resources/WebScores.h"

namespace bw {

// What a game takes from a session: the seed, and the game's start on the server's clock.
struct GameSession {
    uint64_t Seed = 0;
    int64_t StartTime = 0;
};

// Owned by the form; its calls come from the main thread, the request runs on one of its own.
class ScoreSessions {
public:
    // Blocking: a session from the server, or nothing.
    using Opener = std::function<std::optional<ScoreSession>(IHttpClient& http)>;
    using WallClock = std::function<int64_t()>;  // seconds since 1970
    // A session older than this is not given to a game: the server keeps one for two hours, and
    // the game and its upload need the rest.
    static constexpr int64_t kFreshSeconds = 3600;
    // After an ask that brought nothing (no server, a refusal) the menu asks again only this much
    // later, not at every frame; in the page, whose ask blocks, every frame would stall.
    static constexpr int64_t kRetrySeconds = 30;

    ScoreSessions() = default;
    ~ScoreSessions();
    ScoreSessions(const ScoreSessions&) = delete;
    ScoreSessions& operator=(const ScoreSessions&) = delete;

    // Until this is called no session is ever asked for (tests, headless runs). http keeps the
    // session's cookie from the request to the score.
    void Configure(std::unique_ptr<IHttpClient> http, Opener open, WallClock clock);
    bool Configured() const { return http_ != nullptr; }

    // The menu is up: the last game's score is sent or given up. Asks for a session unless a
    // fresh one is there or on its way.
    void OnMenu();
    // A game starts: the session that has come, if it is fresh; never waits for one.
    std::optional<GameSession> TakeForGame();
    // The session the last game was played in; null when it had none.
    const ScoreSession* ForScore() const { return forGame_ ? &*forGame_ : nullptr; }
    // The client the session's cookie lives in, once no request is on its way (null when not
    // configured); the score goes through it.
    IHttpClient* Http();

private:
    void Collect();  // joins a finished request and keeps what it brought

    std::unique_ptr<IHttpClient> http_;
    Opener open_;
    WallClock clock_;
    std::thread request_;
    std::atomic<bool> done_{false};
    std::optional<ScoreSession> fetched_;  // written by the request before done_
    int64_t fetchedAt_ = 0;                // the local clock when it came
    std::optional<int64_t> failedAt_;      // the local clock when the last ask brought nothing
    std::optional<ScoreSession> ready_;
    int64_t readyAt_ = 0;
    std::optional<ScoreSession> forGame_;
};

}  // namespace bw
