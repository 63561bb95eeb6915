#include "shell/ScoreSessions.h"

#include <system_error>
#include <utility>

namespace bw {

ScoreSessions::~ScoreSessions() {
    if (request_.joinable()) request_.join();
}

void ScoreSessions::Configure(std::unique_ptr<IHttpClient> http, Opener open, WallClock clock) {
    if (request_.joinable()) request_.join();
    http_ = std::move(http);
    open_ = std::move(open);
    clock_ = std::move(clock);
}

void ScoreSessions::Collect() {
    if (request_.joinable()) {
        if (!done_.load()) return;
        request_.join();
    }
    if (!done_.exchange(false)) return;  // nothing has come since the last look
    if (fetched_) {
        ready_ = std::move(fetched_);
        readyAt_ = fetchedAt_;
        failedAt_.reset();
    } else {
        failedAt_ = fetchedAt_;
    }
    fetched_.reset();
}

void ScoreSessions::OnMenu() {
    if (!http_) return;
    Collect();
    // The cookie of a new session replaces the last game's: its score is no longer coming.
    forGame_.reset();
    if (request_.joinable()) return;
    if (ready_ && clock_() - readyAt_ < kFreshSeconds) return;
    if (failedAt_ && clock_() - *failedAt_ < kRetrySeconds) return;
    ready_.reset();
    done_ = false;
    const auto ask = [this] {
        fetched_ = open_(*http_);
        fetchedAt_ = clock_();
        done_ = true;
    };
    try {
        request_ = std::thread(ask);
    } catch (const std::system_error&) {
        ask();  // a build without threads (the browser's) asks in line
        Collect();
    }
}

std::optional<GameSession> ScoreSessions::TakeForGame() {
    forGame_.reset();
    if (!http_) return std::nullopt;
    Collect();
    const int64_t now = clock_();
    std::optional<ScoreSession> s = std::exchange(ready_, std::nullopt);
    // An older server draws no seed; a stale session would expire before the score.
    if (!s || s->Seed == 0 || now - readyAt_ >= kFreshSeconds) return std::nullopt;
    forGame_ = s;
    return GameSession{s->Seed, s->ServerTime + (now - readyAt_)};
}

IHttpClient* ScoreSessions::Http() {
    if (request_.joinable()) {
        request_.join();
        Collect();
    }
    return http_.get();
}

}  // namespace bw
