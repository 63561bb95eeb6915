#pragma once
// The score server's protocol, apart from sockets: version replies with echo tokens bound to a
// cookie, score submissions checked field by field, and the table page.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "ScoreStore.h"

namespace bw::server {

struct ServiceOptions {
    char Key = 'B';
    std::chrono::seconds TokenLifetime{600};
    int SubmissionsPerMinute = 6;    // per client address
    size_t MaxSessions = 100'000;    // echo tokens held at once
    size_t MaxTargetLength = 2048;   // path and query
    int TableRows = 100;
};

struct Request {
    std::string Path;
    std::multimap<std::string, std::string> Params;
    std::string Cookie;      // the Cookie header, if any
    std::string RemoteAddr;
    size_t TargetLength = 0;
};

struct Reply {
    int Status = 200;
    std::string ContentType = "text/plain; charset=utf-8";
    std::string Body;
    std::string SetCookie;  // empty: none
};

struct ParsedScore {
    std::string Name, PlayerName, Echo;
    int32_t Score = 0;
};

// Checks a decoded score message; nullopt with why set when it is not well formed.
std::optional<ParsedScore> ParseScoreMessage(const std::string& message, char key, std::string& why);

std::string HtmlEscape(const std::string& text);

class ScoreService {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using TokenSource = std::function<std::string()>;  // fresh unguessable token per call

    ScoreService(ScoreStore& store, ServiceOptions options, Clock clock = nullptr, TokenSource tokens = nullptr);
    Reply Handle(const Request& request);

private:
    Reply Version(const Request& r);
    Reply Submit(const Request& r);
    Reply Table();
    bool AllowSubmission(const std::string& addr, std::chrono::system_clock::time_point now);
    void PurgeExpired(std::chrono::system_clock::time_point now);

    struct Session {
        std::string Token;
        std::chrono::system_clock::time_point Expires;
        bool Used = false;
    };

    ScoreStore& store_;
    ServiceOptions options_;
    Clock clock_;
    TokenSource tokens_;
    std::mutex mutex_;
    std::unordered_map<std::string, Session> sessions_;  // by session cookie
    std::unordered_map<std::string, std::pair<std::chrono::system_clock::time_point, int>> submissions_;
};

// 128 random bits from the system's generator, as hex.
std::string RandomToken();

}  // namespace bw::server
