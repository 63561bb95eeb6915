#include "ScoreService.h"

#include <charconv>
#include <ctime>
#include <random>

#include "resources/FGInt.h"
#include "resources/ScoreProtocol.h"

namespace bw::server {

namespace {
constexpr const char* kCookieName = "bwsid";
constexpr size_t kMaxInfLength = 400;  // a full message of the longest names is well below this

bool Letters(const std::string& s, size_t minLen, size_t maxLen) {
    if (s.size() < minLen || s.size() > maxLen) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// Reads the text up to the next '|' (or the end) after the literal prefix.
bool Field(std::string_view& rest, std::string_view prefix, std::string& out) {
    if (rest.substr(0, prefix.size()) != prefix) return false;
    rest.remove_prefix(prefix.size());
    const size_t bar = rest.find('|');
    out = std::string(rest.substr(0, bar));
    rest.remove_prefix(bar == std::string_view::npos ? rest.size() : bar);
    return true;
}

std::string CookieValue(const std::string& header, const std::string& name) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        std::string_view part(header.data() + pos, end - pos);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
            return std::string(part.substr(name.size() + 1));
        pos = end + 1;
    }
    return {};
}

size_t Count(const Request& r, const char* key) { return r.Params.count(key); }

std::string Param(const Request& r, const char* key) {
    auto it = r.Params.find(key);
    return it == r.Params.end() ? std::string() : it->second;
}

Reply Refuse(int status, std::string why) { return Reply{status, "text/plain; charset=utf-8", why + "\n", {}}; }
}  // namespace

std::string RandomToken() {
    std::random_device rd;  // /dev/urandom on Linux
    static constexpr char hex[] = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 4; ++i) {
        uint32_t v = rd();
        for (int k = 0; k < 8; ++k) t.push_back(hex[(v >> (4 * k)) & 15]);
    }
    return t;
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<ParsedScore> ParseScoreMessage(const std::string& message, char key, std::string& why) {
    std::string_view rest = message;
    ParsedScore p;
    std::string type, score, k, z;
    if (!Field(rest, "type=", type) || type != "0") return why = "message type must be 0", std::nullopt;
    if (!Field(rest, "|name=", p.Name) || !Letters(p.Name, 1, 10))
        return why = "name must be 1 to 10 letters", std::nullopt;
    if (!Field(rest, "|score=", score)) return why = "score missing", std::nullopt;
    const bool canonical = !score.empty() && score != "-0" &&
                           !(score.size() > 1 && score[0] == '0') && !(score.size() > 2 && score.substr(0, 2) == "-0");
    auto [end, ec] = std::from_chars(score.data(), score.data() + score.size(), p.Score);
    if (!canonical || ec != std::errc() || end != score.data() + score.size())
        return why = "score must be a 32-bit integer", std::nullopt;
    if (!Field(rest, "|key=", k) || k.size() != 1 || k[0] != key) return why = "wrong key", std::nullopt;
    if (!Field(rest, "|p=", p.Echo)) return why = "echo value missing", std::nullopt;
    if (!Field(rest, "|add=", p.PlayerName) || !Letters(p.PlayerName, 0, 10))
        return why = "player name must be at most 10 letters", std::nullopt;
    if (!Field(rest, "|z=", z) || !rest.empty() || z.size() > 4 || z.find_first_not_of('0') != std::string::npos ||
        message.size() % 5 != 0)
        return why = "bad end of message", std::nullopt;
    return p;
}

ScoreService::ScoreService(ScoreStore& store, ServiceOptions options, Clock clock, TokenSource tokens)
    : store_(store),
      options_(options),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })),
      tokens_(tokens ? std::move(tokens) : TokenSource(RandomToken)) {}

Reply ScoreService::Handle(const Request& r) {
    if (r.TargetLength > options_.MaxTargetLength) return Refuse(414, "request too long");
    if (r.Path != "/cgi/version.pl") return Refuse(404, "not found");
    if (Count(r, "prg") != 1 || Param(r, "prg") != scores::kProduct) return Refuse(404, "unknown product");
    const size_t ops = Count(r, "version") + Count(r, "hs") + Count(r, "show");
    if (ops != 1) return Refuse(400, "exactly one of version, hs or show");
    if (Count(r, "version")) return Version(r);
    if (Count(r, "hs")) return Submit(r);
    if (Param(r, "type") != "0" || Count(r, "type") != 1) return Refuse(404, "unknown table");
    return Table();
}

void ScoreService::PurgeExpired(std::chrono::system_clock::time_point now) {
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = it->second.Expires <= now ? sessions_.erase(it) : std::next(it);
    for (auto it = submissions_.begin(); it != submissions_.end();)
        it = now - it->second.first >= std::chrono::minutes(1) ? submissions_.erase(it) : std::next(it);
}

Reply ScoreService::Version(const Request&) {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    if (sessions_.size() >= options_.MaxSessions) PurgeExpired(now);
    if (sessions_.size() >= options_.MaxSessions) return Refuse(503, "busy, try again later");
    const std::string sid = tokens_();
    const std::string token = tokens_();
    sessions_[sid] = Session{token, now + options_.TokenLifetime, false};
    Reply reply;
    reply.Body = std::string(scores::kProduct) + "|1.0|0|ok|" + token + "|";
    reply.SetCookie = std::string(kCookieName) + "=" + sid + "; Path=/cgi/; HttpOnly; SameSite=Strict";
    return reply;
}

bool ScoreService::AllowSubmission(const std::string& addr, std::chrono::system_clock::time_point now) {
    auto& [start, count] = submissions_[addr];
    if (count == 0 || now - start >= std::chrono::minutes(1)) {
        start = now;
        count = 0;
    }
    return ++count <= options_.SubmissionsPerMinute;
}

Reply ScoreService::Submit(const Request& r) {
    const auto now = clock_();
    std::string inf = Param(r, "inf");
    if (Count(r, "inf") != 1 || inf.empty() || inf.size() > kMaxInfLength) return Refuse(400, "bad inf");
    std::string why;
    auto bytes = CodeToBytes(inf);
    if (!bytes) return Refuse(400, "inf is not in the code alphabet");
    auto parsed = ParseScoreMessage(*bytes, options_.Key, why);
    if (!parsed) return Refuse(400, why);
    {
        std::lock_guard lock(mutex_);
        if (submissions_.size() >= options_.MaxSessions) PurgeExpired(now);
        if (!AllowSubmission(r.RemoteAddr, now)) return Refuse(429, "too many submissions, wait a minute");
        auto it = sessions_.find(CookieValue(r.Cookie, kCookieName));
        if (it == sessions_.end() || it->second.Expires <= now) return Refuse(403, "no valid session");
        if (it->second.Used || it->second.Token != parsed->Echo) return Refuse(403, "echo value does not match");
        it->second.Used = true;
    }
    ScoreRow row{parsed->Name, parsed->PlayerName, parsed->Score,
                 std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()};
    if (!store_.Add(row)) return Refuse(500, "could not store the score");
    return Reply{200, "text/plain; charset=utf-8", "OK\n", {}};
}

Reply ScoreService::Table() {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Brinewatch world table</title>\n"
        "<style>body{font-family:sans-serif;background:#0b2740;color:#e8f1f8;margin:2em}"
        "table{border-collapse:collapse}td,th{padding:.3em 1em;border-bottom:1px solid #2d5878}"
        "th{text-align:left;color:#ffb84d}td.n{text-align:right}</style></head>\n"
        "<body><h1>Brinewatch world table</h1>\n<table>\n"
        "<tr><th>Place</th><th>Name</th><th>Score</th><th>Date</th></tr>\n";
    int place = 0;
    for (const ScoreRow& row : store_.Best(options_.TableRows)) {
        std::time_t t = std::time_t(row.Time);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
        html += "<tr><td class=\"n\">" + std::to_string(++place) + "</td><td>" + HtmlEscape(row.Name);
        if (!row.PlayerName.empty()) html += " (" + HtmlEscape(row.PlayerName) + ")";
        html += "</td><td class=\"n\">" + std::to_string(row.Score) + "</td><td>" + HtmlEscape(date) + "</td></tr>\n";
    }
    html += "</table>\n</body></html>\n";
    return Reply{200, "text/html; charset=utf-8", std::move(html), {}};
}

}  // namespace bw::server
