/*
 * Answers the score protocol's HTTP requests. Handle refuses over-long targets, hands web-file
 * paths to the game's files, and otherwise picks a handler from a fixed table by path and method.
 * Version opens a session (cookie id, echo token, random seed), and Submit decodes the game's
 * coded message, parses it and passes it to the session store, which decides by the echo value and
 * the rate limit. Replay uploads are checked on their head and again with their body, attached to
 * the session's waiting score, and the owner's hook is told. Tables come as HTML or JSON with
 * key-based paging, the unfiltered first page kept per format until the store's generation
 * changes.
 */
#include "ScoreService.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <ctime>
#include <string_view>

#include "HttpServer.h"
#include "resources/JsonWriter.h"
#include "resources/ScoreCode.h"
#include "resources/ReplayFile.h"
#include "resources/ScoreProtocol.h"
#include "resources/Sha256.h"

namespace bw::server {

namespace {
// The session cookie. Version sets it for the /cgi/ path only, and Submit and the replay routes
// read it back.
constexpr const char* kCookieName = "bwsid";
// Checked on the coded inf parameter before it is decoded, so an oversized one is refused without
// decoding it.
constexpr size_t kMaxInfLength = 400;  // a full message of the longest names is well below this
// Counted on the raw Latin-1 bytes of the message; after conversion to UTF-8 a name may take up to
// twice as many bytes.
constexpr size_t kMaxNameBytes = 10;
constexpr const char* kAnonymous = "Anonymous";
constexpr const char* kPlain = "text/plain; charset=utf-8";


// Reads the text up to the next '|' (or the end) after the literal prefix.
bool Field(std::string_view& rest, std::string_view prefix, std::string& out) {
    if (rest.substr(0, prefix.size()) != prefix) return false;
    rest.remove_prefix(prefix.size());
    // With no bar left, find gives npos, substr takes the rest and rest is emptied, so a caller
    // can test rest.empty() for the end. Example: "type=0|name=x" with prefix "type=" gives "0"
    // and leaves "|name=x", so every later prefix begins with '|'.
    const size_t bar = rest.find('|');
    out = std::string(rest.substr(0, bar));
    rest.remove_prefix(bar == std::string_view::npos ? rest.size() : bar);
    return true;
}

// Splits the header at each ';' and drops leading spaces. The first part that is the name followed
// directly by '=' gives its value, which may be empty. "bwsidx=1" does not match "bwsid", because
// the byte after the name must be '='. No match returns empty.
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

// How many times a query key appears, so handlers can demand exactly one.
size_t Count(const Request& r, const char* key) { return r.Params.count(key); }

// An absent key and an empty value both come back empty, so callers that must tell them apart also
// use Count.
std::string Param(const Request& r, const char* key) {
    auto it = r.Params.find(key);
    return it == r.Params.end() ? std::string() : it->second;
}

// Also used for plain success answers (200 "ok", 202 "queued"); the body is the text and a
// newline.
Reply Refuse(int status, std::string why) {
    Reply r;
    r.Status = status;
    r.Body = why + "\n";
    return r;
}

// The answer to a store that failed (it has logged why). Nothing of the database's own message
// goes to the client.
Reply StoreFailed(const StoreError& e) {
    // Maps each store failure to a status. The busy cases get a one-second Retry-After and
    // Unavailable ends in the ten-second one below.
    switch (e.Kind) {
        // A race the caller did not name: asked again, the other call's row is there.
        case StoreFailure::Conflict:
        case StoreFailure::Busy: {
            Reply r = Refuse(503, "the score table is busy, try again in a moment");
            r.Headers.emplace_back("Retry-After", "1");
            return r;
        }
        case StoreFailure::NotWritten: return Refuse(500, "the score server could not write to its database");
        // Falls out of the switch into the shared 503 with Retry-After 10.
        case StoreFailure::Unavailable: break;
    }
    Reply r = Refuse(503, "the score table is not available, try again later");
    r.Headers.emplace_back("Retry-After", "10");
    return r;
}

// True for well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xc2 && b <= 0xdf) {
            extra = 1;
            cp = b & 0x1f;
        } else if (b >= 0xe0 && b <= 0xef) {
            extra = 2;
            cp = b & 0x0f;
        } else if (b >= 0xf0 && b <= 0xf4) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // The lead byte needs extra continuation bytes after it. Example: "\xe2\x82" at the end
        // has only one byte after i where two are needed.
        if (s.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3f);
        }
        // Catches the overlong forms the lead-byte ranges let through, four-byte values above
        // U+10FFFF (0xf4 alone can reach 0x13ffff) and the surrogates. Example: e0 80 80 decodes
        // to 0, below 0x800, so it is refused.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)) ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// The most any one read from the store returns while a replay streams out (64 KiB).
constexpr size_t kDownloadPiece = 64 * 1024;

// Only lower-case hex digits are accepted, so an upper-case hash is refused.
bool IsSha256Hex(std::string_view s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Keeps the unreserved characters and writes every other byte as %XX in upper-case hex, one UTF-8
// byte at a time. Example: "é" (c3 a9) becomes "%C3%A9".
std::string UrlEncode(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// The calendar date in UTC, so every visitor sees the same date for a score.
std::string Date(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    return date;
}

std::string DisplayName(const ScoreRow& row) { return row.Name.empty() ? kAnonymous : row.Name; }

struct Period {
    const char* Id;
    const char* Title;
};
// The order here is the order of the period links; Id is the value of the period parameter.
constexpr Period kPeriods[] = {{"all", "All time"}, {"week", "This week"}, {"today", "Today"}};

// Start of the period in seconds since 1970: midnight UTC today, or Monday midnight UTC.
int64_t PeriodStart(std::string_view period, TimePoint now) {
    // Whole days since 1970 in UTC, truncating.
    const int64_t day = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() / 86400;
    if (period == "today") return day * 86400;
    // (day + 3) % 7 counts the days since the last Monday. Example: day 4 (Monday 5 January 1970)
    // gives 0 and starts that day; day 0 (a Thursday) gives 3 and starts at day -3.
    if (period == "week") return (day - (day + 3) % 7) * 86400;  // 1970-01-01 was a Thursday
    // "all", and any other text, starts at 0, so nothing is filtered out by time.
    return 0;
}

int64_t Seconds(TimePoint t) { return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count(); }

// None gives an empty name; the table writers leave the proof out for such rows.
const char* ProofName(ProofState p) {
    switch (p) {
        case ProofState::Pending: return "pending";
        case ProofState::Proven: return "proven";
        case ProofState::NotProven: return "not proven";
        case ProofState::NotChecked: return "not checked";
        case ProofState::None: break;
    }
    return "";
}

// Why a row is not in the ranking, for the list apart.
std::string Reason(const ScoreRow& row) {
    switch (row.Proof) {
        case ProofState::None: return "no replay came with it";
        case ProofState::Pending: return "its replay waits for its re-run";
        case ProofState::NotProven:
        case ProofState::NotChecked: return row.Verdict;
        case ProofState::Proven: break;
    }
    return "";
}

std::string ReplayLink(const ScoreRow& row) { return std::string(scores::kReplayPath) + "?id=" + std::to_string(row.Id); }
std::string WatchLink(const ScoreRow& row) { return std::string(WebFiles::kPagePath) + "?replay=" + std::to_string(row.Id); }
}  // namespace

namespace {
// Loops because getrandom may return fewer bytes than asked or be interrupted. EINTR retries, and
// any other error throws.
void FillRandom(unsigned char* bytes, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(bytes + got, size - got, 0);
        if (n < 0 && errno != EINTR) throw std::runtime_error("no random numbers from the system");
        if (n > 0) got += static_cast<size_t>(n);
    }
}
}  // namespace

uint64_t RandomSeed() {
    uint64_t seed = 0;
    while (seed == 0) FillRandom(reinterpret_cast<unsigned char*>(&seed), sizeof seed);
    return seed;
}

// 16 random bytes as 32 lower-case hex characters; used for both the session id and the echo
// token.
std::string RandomToken() {
    unsigned char bytes[16];
    FillRandom(bytes, sizeof bytes);
    static constexpr char hex[] = "0123456789abcdef";
    std::string t;
    for (unsigned char b : bytes) {
        t.push_back(hex[b >> 4]);
        t.push_back(hex[b & 15]);
    }
    return t;
}

// Reads a message name as Latin-1. The raw length must be at most 10 bytes, and control bytes, DEL
// and '|' are refused. Each byte from 0x80 up becomes two UTF-8 bytes, for example 0xe9 becomes c3
// a9.
std::optional<std::string> NameToUtf8(std::string_view s) {
    if (s.size() > kMaxNameBytes) return std::nullopt;
    std::string out;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || b == '|') return std::nullopt;
        if (b < 0x80) {
            out += c;
        } else {  // Latin-1 to UTF-8
            out += static_cast<char>(0xc0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3f));
        }
    }
    return out;
}

// Covers both quote kinds, so the result can go into element text or a quoted attribute.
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

// The fields must come in exactly this order, each name after a '|', and nothing may follow the z
// field.
Result<ParsedScore> ParseScoreMessage(const std::string& message, char key) {
    std::string_view rest = message;
    ParsedScore p;
    std::string type, name, player, score, k, z;
    if (!Field(rest, "type=", type) || type != "0") return Fail("message type must be 0");
    if (!Field(rest, "|name=", name)) return Fail("name missing");
    auto utf8Name = NameToUtf8(name);
    if (!utf8Name) return Fail("name must be at most 10 printable characters");
    if (!Field(rest, "|score=", score)) return Fail("score missing");
    // Allows one spelling per value: no empty text, "-0" or leading zeros, so "007" and "-05" are
    // refused while "0" and "-5" pass. from_chars must then consume every character and the value
    // must fit in Score, which also refuses a '+'.
    const bool canonical = !score.empty() && score != "-0" && !(score.size() > 1 && score[0] == '0') &&
                           !(score.size() > 2 && score.substr(0, 2) == "-0");
    auto [end, ec] = std::from_chars(score.data(), score.data() + score.size(), p.Score);
    if (!canonical || ec != std::errc() || end != score.data() + score.size())
        return Fail("score must be a 32-bit integer");
    // The key field must be the single character the server was configured with.
    if (!Field(rest, "|key=", k) || k.size() != 1 || k[0] != key) return Fail("wrong key");
    if (!Field(rest, "|p=", p.Echo)) return Fail("echo value missing");
    if (!Field(rest, "|add=", player)) return Fail("player name missing");
    auto utf8Player = NameToUtf8(player);
    if (!utf8Player) return Fail("player name must be at most 10 printable characters");
    // The message ends with z= and up to four '0' characters, and its whole length must be a
    // multiple of five.
    if (!Field(rest, "|z=", z) || !rest.empty() || z.size() > 4 || z.find_first_not_of('0') != std::string::npos ||
        message.size() % 5 != 0)
        return Fail("bad end of message");
    p.Name = std::move(*utf8Name);
    p.PlayerName = std::move(*utf8Player);
    return p;
}

// Each empty function falls back to the system clock, RandomToken or RandomSeed, so a caller may
// supply its own time, tokens and seeds.
ScoreService::ScoreService(ScoreStore& scores, SessionStore& sessions, ServiceOptions options, Clock clock,
                           TokenSource tokens, SeedSource seeds)
    : scores_(scores),
      sessions_(sessions),
      options_(options),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })),
      tokens_(tokens ? std::move(tokens) : TokenSource(RandomToken)),
      seeds_(seeds ? std::move(seeds) : SeedSource(RandomSeed)) {}

// A row matches only its path and method: Post rows take POST, the others GET and HEAD.
struct ScoreService::Route {
    std::string_view Path;
    bool Post;  // else GET and HEAD
    Reply (*Handler)(ScoreService& s, const Request& r);
};

// kReplayPath has two rows, POST for uploads and GET for downloads.
std::span<const ScoreService::Route> ScoreService::Routes() {
    // One row per path; a new kind of request is a new row and a handler.
    static constexpr Route kRoutes[] = {
        {"/cgi/version.pl", false, [](ScoreService& s, const Request& q) { return s.Game(q); }},
        {"/scores.json", false, [](ScoreService& s, const Request& q) { return s.Table(q, true); }},
        {"/healthz", false, [](ScoreService& s, const Request& q) { return s.Health(q); }},
        {scores::kReplayPath, true, [](ScoreService& s, const Request& q) { return s.UploadReplay(q); }},
        {scores::kReplayPath, false, [](ScoreService& s, const Request& q) { return s.DownloadReplay(q); }},
    };
    return kRoutes;
}

// One entry per route in table order, so a path with two methods appears twice.
std::vector<std::string> ScoreService::Paths() {
    std::vector<std::string> paths;
    for (const Route& route : Routes()) paths.emplace_back(route.Path);
    return paths;
}

Reply ScoreService::Handle(const Request& r) {
    // The length check comes first, before any path or parameter is looked at.
    if (r.TargetLength > options_.MaxTargetLength) return Refuse(414, "request too long");
    // Web-file paths go to the game's files when a game is set, else to a default WebFiles, and
    // never reach the route table.
    if (WebFiles::Owns(r.Path)) return game_ ? game_->Serve(r) : WebFiles().Serve(r);
    bool pathKnown = false;
    for (const Route& route : Routes()) {
        if (route.Path != r.Path) continue;
        pathKnown = true;
        // A wrong method skips on, so the next row for the same path can still match.
        if (route.Post ? r.Method != "POST" : (r.Method != "GET" && r.Method != "HEAD")) continue;
        return route.Handler(*this, r);
    }
    // A known path with no row for the method is 405, an unknown path 404. Example: PUT on
    // kReplayPath answers 405.
    return pathKnown ? Refuse(405, "method not allowed here") : Refuse(404, "not found");
}

Reply ScoreService::Game(const Request& r) {
    // Example: "?prg=P&hs&show" with the right product has two operations and gets 400.
    if (Count(r, "prg") != 1 || Param(r, "prg") != scores::kProduct) return Refuse(404, "unknown product");
    const size_t ops = Count(r, "version") + Count(r, "hs") + Count(r, "show");
    if (ops != 1) return Refuse(400, "exactly one of version, hs or show");
    if (Count(r, "version")) return Version(r);
    if (Count(r, "hs")) return Submit(r);
    // Only table type 0 exists, and it must be given once.
    if (Param(r, "type") != "0" || Count(r, "type") != 1) return Refuse(404, "unknown table");
    return Table(r, false);
}

Reply ScoreService::Version(const Request& r) {
    const auto now = clock_();
    // Sessions are rate-limited per address key under the "version" counter.
    const auto allowed = sessions_.Allow("version", AddressKey(r.RemoteAddr), options_.VersionsPerMinute, now);
    if (!allowed.ok()) return StoreFailed(allowed.error());
    if (!allowed.value()) return Refuse(429, "too many requests, wait a minute");
    // Two separate tokens: the session id goes only into the cookie and the echo token only into
    // the body.
    const std::string sid = tokens_();
    const std::string token = tokens_();
    // The game played in this session takes its chance from here, so no game made before it
    // can carry it and no player can pick one.
    const uint64_t seed = seeds_();
    const auto created = sessions_.Create(sid, token, now + options_.TokenLifetime, now, seed);
    if (!created.ok()) return StoreFailed(created.error());
    // The store's false answer means it made no session; the client is told to retry.
    if (!created.value()) return Refuse(503, "busy, try again later");
    char tail[48];
    // The seed as 16 hex digits and the server's time in seconds, each followed by '|'. Example:
    // seed 0x1f at second 1000 gives "000000000000001f|1000|".
    std::snprintf(tail, sizeof tail, "%016llx|%lld|", static_cast<unsigned long long>(seed),
                  static_cast<long long>(Seconds(now)));
    Reply reply;
    // Older games read up to the echo value's bar and ignore the seed and time after it.
    reply.Body = std::string(scores::kProduct) + "|1.0|0|ok|" + token + "|" + tail;
    // HttpOnly and SameSite=Strict keep the id out of page scripts and out of requests started
    // from other sites.
    reply.SetCookie = std::string(kCookieName) + "=" + sid + "; Path=/cgi/; HttpOnly; SameSite=Strict";
    return reply;
}

Reply ScoreService::Submit(const Request& r) {
    const auto now = clock_();
    std::string inf = Param(r, "inf");
    // inf must be given once with 1 to 400 characters.
    if (Count(r, "inf") != 1 || inf.empty() || inf.size() > kMaxInfLength) return Refuse(400, "bad inf");
    auto bytes = CodeToBytes(inf);
    if (!bytes) return Refuse(400, "inf is not in the code alphabet");
    const Result<ParsedScore> parsed = ParseScoreMessage(*bytes, options_.Key);
    if (!parsed) return Refuse(400, parsed.error());
    const char* hashKey = scores::kReplayHashParam.data();
    const std::string replayHash = Param(r, hashKey);
    // rh is optional. Given twice, or once but not 64 lower-case hex digits, it is refused.
    if (Count(r, hashKey) > 1 || (Count(r, hashKey) == 1 && !IsSha256Hex(replayHash)))
        return Refuse(400, "rh must be the replay's SHA-256 in 64 lower-case hex digits");
    // With no cookie the id is empty, and the session store's answer decides.
    const std::string sid = CookieValue(r.Header("Cookie"), kCookieName);
    Submission s;
    ScoreRow& row = s.Row;
    row.Name = parsed->Name;
    row.PlayerName = parsed->PlayerName;
    row.Score = parsed->Score;
    row.Time = Seconds(now);
    // The same session may send the game's replay for a while; nobody else can.
    row.UploadKey = sid;
    // The upload window ends UploadLifetime after the score's arrival, in whole seconds.
    row.UploadUntil = Seconds(now + options_.UploadLifetime);
    row.ReplayHash = replayHash;
    row.Address = AddressKey(r.RemoteAddr);
    s.Sid = sid;
    // The echo value from the message goes to the session store as the token; a store answer of
    // NoSession becomes 403 below.
    s.Token = parsed->Echo;
    s.RateLimit = options_.SubmissionsPerMinute;
    s.Now = now;
    const auto submitted = sessions_.Submit(s, scores_);
    if (!submitted.ok()) return StoreFailed(submitted.error());
    switch (submitted.value()) {
        case Submitted::Stored: break;
        case Submitted::RateLimited: return Refuse(429, "too many submissions, wait a minute");
        case Submitted::NoSession: return Refuse(403, "no valid session for this echo value");
    }
    Reply ok;
    ok.Body = "OK\n";
    return ok;
}

// Only replay POSTs have checks that can refuse a request from its head; every other request gets
// nullopt here.
std::optional<Reply> ScoreService::Admit(const Request& head) {
    if (head.Path == scores::kReplayPath && head.Method == "POST") return AdmitUpload(head);
    return std::nullopt;
}

std::optional<Reply> ScoreService::AdmitUpload(const Request& head) {
    // A request marked Admitted has passed these checks already, so they, and its count against
    // the upload rate, are not repeated.
    if (head.Admitted) return std::nullopt;
    const auto now = clock_();
    const std::string length = head.Header("Content-Length");
    // A body sent without a length is refused, because its size must be known before it is read.
    if (length.empty() && !head.Header("Transfer-Encoding").empty())
        return Refuse(411, "a replay needs its Content-Length");
    // With no Content-Length header, the size of the body already held counts as the declared
    // size.
    size_t declared = head.Body.size();
    if (!length.empty()) {
        // The header must be decimal digits only and fit in size_t; "12 " or "-1" are refused.
        const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), declared);
        if (ec != std::errc() || end != length.data() + length.size()) return Refuse(400, "bad Content-Length");
    }
    if (declared == 0) return Refuse(400, "no replay in the request");
    if (declared > kMaxReplayFileBytes) return Refuse(413, "replay too large");
    // The rate limit comes before the store lookups, so refused floods cost no queries.
    const auto allowed = sessions_.Allow("replay", AddressKey(head.RemoteAddr), options_.UploadsPerMinute, now);
    if (!allowed.ok()) return StoreFailed(allowed.error());
    if (!allowed.value()) return Refuse(429, "too many replays, wait a minute");
    const std::string sid = CookieValue(head.Header("Cookie"), kCookieName);
    // The score must still be in its upload window at this moment.
    const auto awaited = scores_.ReplayAwaited(sid, Seconds(now));
    if (!awaited.ok()) return StoreFailed(awaited.error());
    if (!awaited.value()) return Refuse(403, "no score of this session waits for a replay");
    // The queue is shared: one address cannot fill it and hold back everyone else's checks.
    if (options_.QueuedReplaysPerAddress > 0) {
        // The session's count of waiting replays from PendingBeside is held against
        // QueuedReplaysPerAddress; a limit of 0 turns this check off.
        const auto mine = scores_.PendingBeside(sid);
        if (!mine.ok()) return StoreFailed(mine.error());
        if (mine.value() >= options_.QueuedReplaysPerAddress) {
            Reply r = Refuse(429, "your earlier replays are still waiting for their check, send this one later");
            r.Headers.emplace_back("Retry-After", "60");
            return r;
        }
    }
    // The whole queue's limit answers 503 rather than 429, since it is not this client's doing; 0
    // turns it off.
    if (options_.QueuedReplays > 0) {
        const auto all = scores_.PendingReplays();
        if (!all.ok()) return StoreFailed(all.error());
        if (all.value() >= options_.QueuedReplays) {
            Reply r = Refuse(503, "too many replays are waiting for their check, send this one later");
            r.Headers.emplace_back("Retry-After", "60");
            return r;
        }
    }
    return std::nullopt;
}

Reply ScoreService::UploadReplay(const Request& r) {
    const auto now = clock_();
    if (auto refused = AdmitUpload(r)) return std::move(*refused);
    // The real body is checked here, not only its declared length.
    if (r.Body.empty()) return Refuse(400, "no replay in the request");
    if (r.Body.size() > kMaxReplayFileBytes) return Refuse(413, "replay too large");
    // Only a first look: the whole file is read by the worker that re-runs it.
    if (r.Body.size() < 4 || std::memcmp(r.Body.data(), kReplayMagic, 4) != 0) return Refuse(400, "not a replay");
    const std::string sid = CookieValue(r.Header("Cookie"), kCookieName);
    // The store gets the body and its SHA-256 in hex, and its answer decides the reply below.
    const auto attached = scores_.AttachReplay(sid, Seconds(now), r.Body, Sha256Hex(r.Body));
    if (!attached.ok()) return StoreFailed(attached.error());
    switch (attached.value()) {
        case Attached::Kept: break;
        case Attached::NoScore: return Refuse(403, "no score of this session waits for a replay");
        case Attached::NotNamed: return Refuse(409, "this is not the replay the score named");
        case Attached::Duplicate: return Refuse(409, "this replay already belongs to another score");
        case Attached::NoRoom: {
            // Room comes back as waiting replays get their verdicts.
            Reply full = Refuse(503, "the stored replays are at their limit, try again later");
            full.Headers.emplace_back("Retry-After", "600");
            return full;
        }
    }
    // The owner's hook, if one is set, hears of each replay that was kept.
    if (replayStored_) replayStored_();
    return Refuse(202, "queued");
}

Reply ScoreService::DownloadReplay(const Request& r) {
    const std::string text = Param(r, "id");
    int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The id must be given once, as a positive decimal number with nothing after it.
    if (Count(r, "id") != 1 || ec != std::errc() || end != text.data() + text.size() || id <= 0)
        return Refuse(400, "id must be a score number");
    // Downloads share the per-address read limit with the tables.
    if (!ReadAllowed(r)) return Refuse(429, "too many requests, wait a minute");
    // The store answers with the replay's size in bytes, or nothing when the score has no stored
    // replay (404).
    const auto size = scores_.ReplaySize(id);
    if (!size.ok()) return StoreFailed(size.error());
    if (!size.value()) return Refuse(404, "no replay for that score");
    Reply reply;
    reply.ContentType = "application/octet-stream";
    ScoreStore* store = &scores_;
    // Streams the replay with its total size known up front. Each call reads at most min(max, 64
    // KiB) from the offset, and an error or empty piece ends the stream. The reader keeps only the
    // store pointer and the id, so it can run after Handle returns. Example: 150000 bytes go out
    // as 65536, 65536 and 18928.
    reply.Stream = StreamedBody{static_cast<uint64_t>(*size.value()),
                                [store, id](uint64_t offset, size_t max) -> std::optional<std::string> {
                                    auto piece = store->ReplayPiece(id, static_cast<int64_t>(offset),
                                                                    std::min(max, kDownloadPiece));
                                    if (!piece.ok() || piece.value().empty()) return std::nullopt;
                                    return std::move(piece).value();
                                }};
    reply.Headers.emplace_back("Content-Disposition",
                               "attachment; filename=\"brinewatch-" + std::to_string(id) + ".bwr\"");
    return reply;
}

namespace {
// How long a kept first page may serve while the store cannot hear the writes of other processes.
constexpr auto kSharedPageAge = std::chrono::seconds(1);

// A 64-bit FNV-1a hash of the body, written as 16 hex digits in quotes, so an identical page gets
// an identical tag.
std::string Etag(const std::string& body) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : body) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char text[24];
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(h));
    return text;
}

// The date form HTTP headers use, always in GMT.
std::string HttpDate(TimePoint t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

// The first page with no filter: what nearly every visitor asks for.
bool IsFirstPage(const Request& r, bool json) {
    // For HTML, exactly the three parameters Game requires for a table and no filter or page; for
    // JSON, no parameters at all.
    if (json) return r.Params.empty();
    return r.Params.size() == 3 && Count(r, "prg") == 1 && Count(r, "show") == 1 && Count(r, "type") == 1;
}
}  // namespace

bool ScoreService::ReadAllowed(const Request& r) {
    // Counted in readCounters_, not the session store.
    return readCounters_.Allow("read", AddressKey(r.RemoteAddr), options_.ReadsPerMinute, clock_()).value();
}

Reply ScoreService::Health(const Request&) {
    // Reachable means it answers a read within its time.
    if (const auto best = scores_.Best(1); !best.ok()) return StoreFailed(best.error());
    return Refuse(200, "ok");
}

Reply ScoreService::Table(const Request& r, bool json) {
    if (!ReadAllowed(r)) return Refuse(429, "too many requests, wait a minute");
    // Only the unfiltered first page is kept; any other page is built afresh each time.
    if (!IsFirstPage(r, json)) return BuildTable(r, json);
    const auto now = clock_();
    const uint64_t generation = scores_.Generation();
    Reply reply;
    {
        std::lock_guard lock(keptMutex_);
        // kept_ holds one page per format: index 0 for HTML, 1 for JSON.
        const KeptPage& k = kept_[json];
        // Kept while the store's generation is unchanged. A store that misses other processes'
        // writes also needs the page to be under a second old.
        const bool fresh = k.Valid && k.Generation == generation &&
                           (!scores_.MissesOtherWrites() || now - k.Built < kSharedPageAge);
        if (fresh) reply = k.Page;
    }
    // An empty body means no fresh page was found and one must be built.
    if (reply.Body.empty()) {
        reply = BuildTable(r, json);
        // Only a 200 page is kept; refusals go straight back.
        if (reply.Status != 200) return reply;
        // Browsers and a proxy may keep it, asking each time whether it changed.
        reply.Headers.emplace_back("ETag", Etag(reply.Body));
        reply.Headers.emplace_back("Last-Modified", HttpDate(now));
        reply.Headers.emplace_back("Cache-Control", "no-cache");
        std::lock_guard lock(keptMutex_);
        // Kept with its headers, so later hits send the same ETag and Last-Modified.
        kept_[json] = KeptPage{true, generation, now, reply};
    }
    const std::string ifNoneMatch = r.Header("If-None-Match");
    const auto etag = std::find_if(reply.Headers.begin(), reply.Headers.end(), [](const auto& h) { return h.first == "ETag"; });
    // Exact string match only. A 304 drops the body; the kept copy keeps its own.
    if (!ifNoneMatch.empty() && etag != reply.Headers.end() && ifNoneMatch == etag->second) {
        reply.Status = 304;
        reply.Body.clear();
    }
    return reply;
}

Reply ScoreService::BuildTable(const Request& r, bool json) {
    int page = 1;
    if (Count(r, "page")) {
        const std::string p = Param(r, "page");
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), page);
        // Example: MaxPage 50 refuses page=0, page=51 and "3x".
        if (ec != std::errc() || end != p.data() + p.size() || page < 1 || page > options_.MaxPage)
            return Refuse(400, "page must be a number from 1 to " + std::to_string(options_.MaxPage));
    }
    const std::string period = Count(r, "period") ? Param(r, "period") : "all";
    const Period* chosen = nullptr;
    for (const Period& p : kPeriods)
        if (period == p.Id) chosen = &p;
    if (!chosen) return Refuse(400, "period must be all, week or today");
    const std::string name = Param(r, "name");
    // Ten characters of up to four UTF-8 bytes each.
    if (name.size() > 4 * kMaxNameBytes) return Refuse(400, "name filter too long");
    if (!IsUtf8(name)) return Refuse(400, "name filter is not UTF-8");
    const std::string provenParam = Param(r, "proven");
    // proven may appear once, as empty, 0 or 1.
    if (Count(r, "proven") > 1 || (provenParam != "" && provenParam != "0" && provenParam != "1"))
        return Refuse(400, "proven must be 0 or 1");
    // The ranking is of proven scores; the rest are listed apart, each with why it is not there.
    const bool provenOnly = provenParam != "0";

    const int rows = options_.TableRows;
    TableQuery q;
    q.Period = period == "today" ? TablePeriod::Today : period == "week" ? TablePeriod::Week : TablePeriod::All;
    q.Since = PeriodStart(period, clock_());
    q.NameFilter = name;
    // One row more than the page shows, so its presence tells whether another page follows.
    q.Limit = rows + 1;
    q.Rows = provenOnly ? TableQuery::Proof::Proven : TableQuery::Proof::Unproven;
    // "after=SCORE.ID", the last row of the page before, or "before=SCORE.ID", the first row of
    // the page after: the page starts from the index there instead of skipping every row before
    // it. The page number then only numbers places.
    const size_t afters = Count(r, "after"), befores = Count(r, "before");
    if (afters + befores > 1) return Refuse(400, "give one of after and before, once");
    if (afters + befores == 1) {
        const std::string key = Param(r, afters ? "after" : "before");
        const size_t dot = key.find('.');
        const char* end = key.data() + key.size();
        // The score is the text before the dot and the id the text after it, each consumed whole,
        // and the id must be positive. Example: "after=1200.57" gives score 1200 and id 57; "1200"
        // with no dot is refused.
        const auto scoreEnd = std::from_chars(key.data(), key.data() + std::min(dot, key.size()), q.AfterScore);
        const auto idEnd = dot == std::string::npos ? std::from_chars_result{end, std::errc::invalid_argument}
                                                   : std::from_chars(key.data() + dot + 1, end, q.AfterId);
        if (dot == std::string::npos || scoreEnd.ec != std::errc() || scoreEnd.ptr != key.data() + dot ||
            idEnd.ec != std::errc() || idEnd.ptr != end || q.AfterId <= 0)
            return Refuse(400, std::string(afters ? "after" : "before") + " must be SCORE.ID of a row");
        q.HasAfter = true;
        q.Before = befores == 1;
    } else {
        // Offset paging reaches only PagesByNumber, which caps how many rows the store skips;
        // deeper pages need a key.
        if (page > options_.PagesByNumber)
            return Refuse(400, "past page " + std::to_string(options_.PagesByNumber) +
                                   ", follow the page links: they carry after= or before=");
        // Example: 20 rows, page 3 gives offset 40.
        q.Offset = (page - 1) * rows;
    }
    // Places always follow the page number, even on keyed pages, so a link's page value decides
    // the numbers shown.
    const int firstPlace = (page - 1) * rows;
    auto queried = scores_.Query(q);
    if (!queried.ok()) return StoreFailed(queried.error());
    std::vector<ScoreRow> found = std::move(queried).value();
    const bool extra = static_cast<int>(found.size()) > rows;
    if (extra) found.pop_back();
    // Rows before a key come nearest first; the key's own row follows them.
    if (q.Before) std::reverse(found.begin(), found.end());
    // A page reached by before= always has rows after it.
    const bool more = q.Before || extra;
    const auto keyOf = [](const ScoreRow& row) { return std::to_string(row.Score) + "." + std::to_string(row.Id); };
    // The next key is the last row shown and the previous key the first, each given only when such
    // a page exists.
    const std::string nextKey = more && !found.empty() ? keyOf(found.back()) : "";
    const std::string prevKey = page > 1 && !found.empty() ? keyOf(found.front()) : "";

    if (json) {
        JsonWriter j;
        j.BeginObject().Key("page").Number(page).Key("period").Text(chosen->Id).Key("name").Text(name);
        j.Key("provenOnly").Bool(provenOnly).Key("more").Bool(more);
        if (!nextKey.empty()) j.Key("after").Text(nextKey);
        if (!prevKey.empty()) j.Key("before").Text(prevKey);
        j.Key("rows").BeginArray();
        int place = firstPlace;
        for (const ScoreRow& row : found) {
            j.BeginObject().Key("place").Number(++place).Key("name").Text(DisplayName(row));
            j.Key("player").Text(row.PlayerName).Key("score").Number(row.Score).Key("time").Number(row.Time);
            j.Key("id").Number(row.Id);
            // proof and the replay link appear only for rows that came with a replay, and the link
            // only while the replay is kept. Proven rows carry their level and the others their
            // reason.
            if (row.Proof != ProofState::None) j.Key("proof").Text(ProofName(row.Proof));
            if (row.Proof != ProofState::None && !row.ReplayDropped) j.Key("replay").Text(ReplayLink(row));
            if (row.Proof == ProofState::Proven) j.Key("level").Number(row.Level);
            else j.Key("reason").Text(Reason(row));
            j.EndObject();
        }
        Reply reply;
        reply.ContentType = "application/json";
        reply.Body = j.EndArray().EndObject().Str() + "\n";
        return reply;
    }

    // Query links written with &amp; since they go into href attributes. Each keeps the name
    // filter, adds proven=0 for the unproven list, the page above 1 and any paging key.
    const auto linkTo = [&](bool unproven, std::string_view per, int pg, const std::string& key) {
        std::string href = "?prg=" + std::string(scores::kProduct) + "&amp;show&amp;type=0&amp;period=" + std::string(per);
        if (!name.empty()) href += "&amp;name=" + UrlEncode(name);
        if (unproven) href += "&amp;proven=0";
        if (pg > 1) href += "&amp;page=" + std::to_string(pg);
        if (!key.empty()) href += "&amp;" + key;
        return href;
    };
    // Keeps the current proven or unproven choice.
    const auto link = [&](std::string_view per, int pg, const std::string& key = {}) {
        return linkTo(!provenOnly, per, pg, key);
    };
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Brinewatch world table</title>\n"
        "<style>body{font-family:sans-serif;background:#0b2740;color:#e8f1f8;margin:2em}"
        "a{color:#8fd0ff}nav a,nav b{margin-right:1em}nav b{color:#ffb84d}form{margin:1em 0}"
        "input{background:#e8f1f8;border:1px solid #2d5878;padding:.2em .4em}"
        "table{border-collapse:collapse;min-width:30em}td,th{padding:.3em 1em;border-bottom:1px solid #2d5878}"
        "th{text-align:left;color:#ffb84d}td.n{text-align:right}p.empty{color:#9fb6c8}"
        ".proven{color:#7ee07e;font-weight:bold}.unproven{color:#ff8a80}.pending{color:#9fb6c8}</style></head>\n"
        "<body><h1>Brinewatch world table</h1>\n";
    // The Play and Watch links appear only when game files are present.
    const bool playable = game_ && game_->Present();
    if (playable) html += "<p><a class=\"play\" href=\"" + std::string(WebFiles::kPagePath) + "\">Play</a> in this page</p>\n";
    html += "<nav>";
    // The current period is shown in bold and the others link to their first page.
    for (const Period& p : kPeriods) {
        if (&p == chosen) html += std::string("<b>") + p.Title + "</b>";
        else html += "<a href=\"" + link(p.Id, 1) + "\">" + p.Title + "</a>";
    }
    // The filter form keeps the period and the unproven choice as hidden fields and starts again
    // at page 1.
    html += "</nav>\n<form method=\"get\" action=\"/cgi/version.pl\">"
            "<input type=\"hidden\" name=\"prg\" value=\"" + HtmlEscape(std::string(scores::kProduct)) + "\">"
            "<input type=\"hidden\" name=\"show\" value=\"\"><input type=\"hidden\" name=\"type\" value=\"0\">"
            "<input type=\"hidden\" name=\"period\" value=\"" + std::string(chosen->Id) + "\">"
            "<label>Name <input type=\"search\" name=\"name\" maxlength=\"10\" value=\"" + HtmlEscape(name) +
            "\"></label> " + (provenOnly ? std::string() : "<input type=\"hidden\" name=\"proven\" value=\"0\">") +
            "<button type=\"submit\">Filter</button></form>\n<nav class=\"proof\">" +
            (provenOnly ? "<b>Proven scores</b><a href=\"" + linkTo(true, chosen->Id, 1, {}) + "\">Not proven</a>"
                        : "<a href=\"" + linkTo(false, chosen->Id, 1, {}) + "\">Proven scores</a><b>Not proven</b>") +
            "</nav>\n";
    if (found.empty()) {
        html += provenOnly ? "<p class=\"empty\">No proven scores here yet.</p>\n"
                           : "<p class=\"empty\">No other scores here.</p>\n";
    } else {
        html += std::string("<table>\n<tr><th>Place</th><th>Name</th><th>Score</th><th>Date</th><th>Replay</th>") +
                (provenOnly ? "" : "<th>Why not proven</th>") + "</tr>\n";
        int place = firstPlace;
        for (const ScoreRow& row : found) {
            // Names come from players, so they are escaped before going into the page.
            html += "<tr><td class=\"n\">" + std::to_string(++place) + "</td><td>" + HtmlEscape(DisplayName(row));
            if (!row.PlayerName.empty()) html += " (" + HtmlEscape(row.PlayerName) + ")";
            html += "</td><td class=\"n\">" + std::to_string(row.Score) + "</td><td>" + Date(row.Time) + "</td><td>";
            switch (row.Proof) {
                case ProofState::Proven:
                    html += "<span class=\"proven\" title=\"re-run to this score on level " + std::to_string(row.Level) +
                            "\">&#10003; proven</span>";
                    break;
                case ProofState::NotProven:
                    // The verdict text shows as a hover title, escaped for the attribute.
                    html += "<span class=\"unproven\" title=\"" + HtmlEscape(row.Verdict) + "\">not proven</span>";
                    break;
                case ProofState::Pending: html += "<span class=\"pending\">checking</span>"; break;
                case ProofState::NotChecked:
                    html += "<span class=\"pending\" title=\"" + HtmlEscape(row.Verdict) + "\">not checked</span>";
                    break;
                case ProofState::None: break;
            }
            // Download links only for rows that came with a replay still stored.
            if (row.Proof != ProofState::None && !row.ReplayDropped)
                html += " <a href=\"" + ReplayLink(row) + "\" download=\"brinewatch-" + std::to_string(row.Id) +
                        ".bwr\">download</a>";
            if (row.Proof != ProofState::None && !row.ReplayDropped && playable) html += " <a href=\"" + WatchLink(row) + "\">Watch</a>";
            html += "</td>";
            if (!provenOnly) html += "<td>" + HtmlEscape(Reason(row)) + "</td>";
            html += "</tr>\n";
        }
        html += "</table>\n";
    }
    html += "<nav>";
    // From page 2 on, the link carries before= with the first row's key when the page has rows.
    if (page > 1)
        html += "<a rel=\"prev\" href=\"" + link(chosen->Id, page - 1, prevKey.empty() ? "" : "before=" + prevKey) +
                "\">Previous page</a>";
    // Shown only when more rows follow; it carries after= with the last row's key.
    if (!nextKey.empty())
        html += "<a rel=\"next\" href=\"" + link(chosen->Id, page + 1, "after=" + nextKey) + "\">Next page</a>";
    html += "</nav>\n</body></html>\n";
    Reply reply;
    reply.ContentType = "text/html; charset=utf-8";
    reply.Body = std::move(html);
    return reply;
}

}  // namespace bw::server
