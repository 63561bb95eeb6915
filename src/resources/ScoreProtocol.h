#pragma once
// What the game and the score server must agree on: the paths, the code alphabet and the key.
#include <cstdlib>
#include <string>
#include <string_view>

namespace bw::scores {

inline constexpr std::string_view kProduct = "Brinewatch";
inline constexpr std::string_view kVersionPath = "/cgi/version.pl?version&prg=Brinewatch";
inline constexpr std::string_view kScorePath = "/cgi/version.pl?hs&prg=Brinewatch&inf=";
// Beside inf in a score request: the SHA-256 of the replay that follows, in hex.
inline constexpr std::string_view kReplayHashParam = "rh";
inline constexpr std::string_view kTablePath = "/cgi/version.pl?prg=Brinewatch&show&type=0";
// POST: the replay of the game just posted, with the same session cookie (so under /cgi/, where
// the cookie goes). GET with id=N: a stored replay.
inline constexpr std::string_view kReplayPath = "/cgi/replay";

// 32 distinct upper-case letters and digits; position = 5-bit value.
inline constexpr std::string_view kCodeAlphabet = "K7M2QXH9RBV4TZC8WJ3NFD6PGL5YS0EA";

// The one-character key of every score message. A setting, not a secret worth the name: it only
// tells our server that the message came from this game's encoder.
inline constexpr char kDefaultKey = 'B';
inline char ScoreKey() {
    const char* v = std::getenv("BRINEWATCH_SCORE_KEY");
    return (v && v[0] && !v[1]) ? v[0] : kDefaultKey;
}

inline constexpr std::string_view kDefaultServer = "http://127.0.0.1:8642";
// Base URL of the score server, without a trailing slash; BRINEWATCH_SCORE_SERVER overrides it.
inline std::string ScoreServerBaseUrl() {
    const char* v = std::getenv("BRINEWATCH_SCORE_SERVER");
    std::string url = (v && *v) ? v : std::string(kDefaultServer);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}
inline std::string WorldTableUrl() { return ScoreServerBaseUrl() + std::string(kTablePath); }

}  // namespace bw::scores
