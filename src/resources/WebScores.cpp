#include "resources/WebScores.h"

#include <string>

#include "resources/ScoreCode.h"
#include "resources/ReplayFile.h"
#include "resources/ScoreProtocol.h"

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

SendScoreResult SendScore(IHttpClient& http, const std::string& baseUrl, char key, const ScoreSubmission& s,
                   std::span<const uint8_t> replay) {
    std::string reply;
    if (!http.Get(baseUrl + std::string(scores::kVersionPath), reply)) return SendScoreResult::NotReached;
    const std::string message = BuildScoreMessage(s.Name, s.Score, key, EchoValueFromReply(reply), s.PlayerName);
    std::string ignored;
    // A refused score must not look sent.
    if (!http.Get(baseUrl + std::string(scores::kScorePath) + BitStringToCode(BytesToBitString(message)), ignored))
        return SendScoreResult::Refused;
    // The score is in. The replay only adds proof to it: its fate never changes what the player sees.
    if (!replay.empty() && replay.size() <= kMaxReplayFileBytes)
        http.Post(baseUrl + std::string(scores::kReplayPath), replay, ignored);
    return SendScoreResult::Sent;
}

}  // namespace bw
