#pragma once
// Sending a new high score to the score server: a version request whose reply gives an echo
// value, then the score request carrying the encoded message.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Result.h"

struct Curl_easy;  // libcurl's CURL

namespace bw {

// Blocking GET of a full URL: the reply's body, or why there is none (no connection, time-out,
// any status but 200).
class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    virtual Result<std::string> Get(const std::string& url) = 0;
    // Blocking POST of a binary body; any 2xx answer is a reply. A client that cannot post says no.
    virtual Result<std::string> Post(const std::string& url, std::span<const uint8_t> body) {
        (void)body;
        return Fail(url + ": this client cannot post");
    }
};

// libcurl on one handle for both requests; cookies kept in memory between them. The requests
// block the frame loop, so both a connect and a total time-out are set.
class CurlHttpClient final : public IHttpClient {
public:
    static constexpr long kConnectTimeoutMs = 3000;
    static constexpr long kTotalTimeoutMs = 5000;
    explicit CurlHttpClient(long connectTimeoutMs = kConnectTimeoutMs, long totalTimeoutMs = kTotalTimeoutMs);
    ~CurlHttpClient() override;
    Result<std::string> Get(const std::string& url) override;
    Result<std::string> Post(const std::string& url, std::span<const uint8_t> body) override;

private:
    struct EasyCleanup {
        void operator()(Curl_easy* handle) const;
    };
    std::unique_ptr<Curl_easy, EasyCleanup> handle_;
    long connectTimeoutMs_, totalTimeoutMs_;
};

// The text between the fourth and the fifth "|" of a version reply; empty with fewer than five.
std::string EchoValueFromReply(std::string_view reply);

// The score message, padded with "0" to a multiple of five characters.
std::string BuildScoreMessage(std::string_view name, int32_t score, char key, std::string_view echo,
                              std::string_view playerName);

// What the name entry hands to the score upload.
struct ScoreSubmission {
    std::string Name;        // typed in the name entry
    int32_t Score = 0;
    std::string PlayerName;  // the options screen's name
};

// How sending a score went; the shell picks the screen that follows.
enum class SendScoreResult {
    Sent,        // both requests answered
    NotReached,  // the version request failed: no connection, a time-out or an error status
    Refused,     // the server gave a session but did not take the score
};

// A session the server opened for one game: its echo value, the seed the server drew for the
// game (0 from an older server, which draws none) and the server's clock when it answered.
struct ScoreSession {
    std::string Echo;
    uint64_t Seed = 0;
    int64_t ServerTime = 0;  // seconds since 1970, UTC
};

// Reads a version reply: "Brinewatch|1.0|0|ok|ECHO|" and, from newer servers, "SEED|TIME|" after
// it (the seed as 16 hex digits). Nothing when there is no echo value.
std::optional<ScoreSession> SessionFromReply(std::string_view reply);
// Asks the server for a session; nothing when it cannot be reached or answers otherwise.
std::optional<ScoreSession> OpenScoreSession(IHttpClient& http, const std::string& baseUrl);

// Sends one score. session: the one the game was played in, on the same client (the cookie is
// the client's); without one, or when the server no longer takes it (it expired), a new one is
// asked for first, and the score goes in all the same. After the score the game's replay file,
// if given and not over the upload cap, is posted with the same session so the server can
// re-run it, and the score names it by its hash; whatever becomes of the upload (an older
// server answers 404) leaves the result as it is.
SendScoreResult SendScore(IHttpClient& http, const std::string& baseUrl, char key, const ScoreSubmission& submission,
                          std::span<const uint8_t> replay = {}, const ScoreSession* session = nullptr);

}  // namespace bw
