#include "resources/WebScores.h"

#include <charconv>
#include <string>

#include "resources/ScoreCode.h"
#include "resources/ReplayFile.h"
#include "resources/ScoreProtocol.h"
#include "resources/Sha256.h"

namespace bw {

std::string EchoValueFromReply(std::string_view reply) {
    std::string_view rest = reply;
    std::string_view candidate;
    for (int cut = 0; cut < 5; ++cut) {
        const size_t bar = rest.find('|');
        if (bar == std::string_view::npos) {
            candidate = {};
        } else {
            candidate = rest.substr(0, bar);
            rest = rest.substr(bar + 1);
        }
    }
    return std::string(candidate);
}

std::string BuildScoreMessage(std::string_view name, int32_t score, char key, std::string_view echo,
                              std::string_view playerName) {
    std::string m = "type=0";
    m += "|name=";
    m += name;
    m += "|score=" + std::to_string(score);
    m += "|key=";
    m += key;
    m += "|p=";
    m += echo;
    m += "|add=";
    m += playerName;
    m += "|z=";
    while (m.size() % 5 != 0) m += '0';
    return m;
}

std::optional<ScoreSession> SessionFromReply(std::string_view reply) {
    ScoreSession s;
    s.Echo = EchoValueFromReply(reply);
    if (s.Echo.empty()) return std::nullopt;
    // Past the echo value's bar: the seed and the time, each up to its own bar.
    std::string_view rest = reply;
    for (int bar = 0; bar < 5; ++bar) rest.remove_prefix(rest.find('|') + 1);
    const size_t seedEnd = rest.find('|');
    if (seedEnd == std::string_view::npos) return s;
    const std::string_view seed = rest.substr(0, seedEnd);
    rest.remove_prefix(seedEnd + 1);
    const std::string_view time = rest.substr(0, rest.find('|'));
    uint64_t v = 0;
    int64_t t = 0;
    const auto [seedPtr, seedEc] = std::from_chars(seed.data(), seed.data() + seed.size(), v, 16);
    const auto [timePtr, timeEc] = std::from_chars(time.data(), time.data() + time.size(), t);
    // Both or neither: a seed without the time could not place the game's start.
    if (seed.size() == 16 && seedEc == std::errc() && seedPtr == seed.data() + seed.size() && timeEc == std::errc() &&
        timePtr == time.data() + time.size() && t > 0) {
        s.Seed = v;
        s.ServerTime = t;
    }
    return s;
}

std::optional<ScoreSession> OpenScoreSession(IHttpClient& http, const std::string& baseUrl) {
    const Result<std::string> reply = http.Get(baseUrl + std::string(scores::kVersionPath));
    if (!reply) return std::nullopt;
    return SessionFromReply(reply.value());
}

SendScoreResult SendScore(IHttpClient& http, const std::string& baseUrl, char key, const ScoreSubmission& s,
                          std::span<const uint8_t> replay, const ScoreSession* session) {
    const bool upload = !replay.empty() && replay.size() <= kMaxReplayFileBytes;
    // The hash rides beside the message, where an older server does not look.
    std::string hash;
    if (upload) hash.append("&").append(scores::kReplayHashParam).append("=").append(Sha256Hex(replay));
    const auto post = [&](const std::string& echo) {
        const std::string message = BuildScoreMessage(s.Name, s.Score, key, echo, s.PlayerName);
        return http.Get(baseUrl + std::string(scores::kScorePath) + BitStringToCode(BytesToBitString(message)) + hash)
            .ok();
    };
    const bool sent = session && !session->Echo.empty() && post(session->Echo);
    if (!sent) {
        const std::optional<ScoreSession> fresh = OpenScoreSession(http, baseUrl);
        if (!fresh) return SendScoreResult::NotReached;
        // A refused score must not look sent.
        if (!post(fresh->Echo)) return SendScoreResult::Refused;
    }
    // The score is in. The replay only adds proof to it: its fate never changes what the player sees.
    if (upload) static_cast<void>(http.Post(baseUrl + std::string(scores::kReplayPath), replay));
    return SendScoreResult::Sent;
}

}  // namespace bw
