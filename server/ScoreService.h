#pragma once
// The score server's protocol, apart from sockets: version replies with echo tokens bound to a
// cookie, score submissions checked field by field, and the world table as a page and as JSON.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Http.h"
#include "platform/Result.h"
#include "ScoreStore.h"
#include "WebFiles.h"

namespace bw::server {

// The protocol's knobs: the game's message key, how long an echo token and its replay upload
// stay good, the per-address rate limits and the table's paging.
struct ServiceOptions {
    char Key = 'B';
    // A session lives from the version request to its score: the game now asks for it before
    // it is played, so it must outlast a long game.
    std::chrono::seconds TokenLifetime{2 * 3600};
    // How long after its score a replay may still come.
    std::chrono::seconds UploadLifetime{600};
    int SubmissionsPerMinute = 6;  // per client address
    int VersionsPerMinute = 30;    // per client address
    size_t MaxTargetLength = 2048;  // path and query
    int TableRows = 100;            // per page
    int MaxPage = 1000;
    // Pages past this one come by key (after=/before=, as the page links carry): a page by its
    // number skips every row before it, which a crafted link could make a store do at length.
    int PagesByNumber = 20;
    int UploadsPerMinute = 6;       // replays, per client address
    // Replays waiting for their re-run: from one address (that posted the scores), and in all;
    // an upload past either is refused before its body is read. 0 for no limit.
    int QueuedReplaysPerAddress = 3;
    int QueuedReplays = 500;
    // Table pages, JSON and replay downloads, per client address; counted in this process's
    // memory whatever the store, so that the count costs less than the read it guards.
    int ReadsPerMinute = 600;
};

// A score message taken apart: the name typed with the score, the player's name from the
// options and the echo token the session was handed.
struct ParsedScore {
    std::string Name, PlayerName, Echo;  // names as UTF-8
    int32_t Score = 0;
};

// Checks a decoded score message; the error says what is not well formed (for the refusal's
// body: no player reads it, the game only sees that the score was refused).
Result<ParsedScore> ParseScoreMessage(const std::string& message, char key);

std::string HtmlEscape(const std::string& text);

// A name as the game sends it (bytes of the Windows code page, at most 10, printable) as UTF-8;
// nullopt for what no game sends.
std::optional<std::string> NameToUtf8(std::string_view name);

// Answers every request of the score server. It keeps no state of its own between requests:
// sessions and counters are in the session store, so any number of HTTP threads may share it.
class ScoreService {
public:
    using Clock = std::function<TimePoint()>;
    using TokenSource = std::function<std::string()>;  // fresh unguessable token per call
    using SeedSource = std::function<uint64_t()>;      // a game's seed, unguessable, never 0

    ScoreService(ScoreStore& scores, SessionStore& sessions, ServiceOptions options, Clock clock = nullptr,
                 TokenSource tokens = nullptr, SeedSource seeds = nullptr);
    Reply Handle(const Request& request);
    // Every path Handle answers.
    static std::vector<std::string> Paths();
    // Looks at the head of a request that carries a body, before the body is read: a refusal
    // to send at once (the connection then closes), or nullopt to take the body. An upload is
    // refused here unless its rate, its session and its declared length allow it, so that
    // nobody can make the server hold a body it will not keep.
    std::optional<Reply> Admit(const Request& head);
    // Called after a replay has been stored, to wake whoever re-runs them.
    void OnReplayStored(std::function<void()> notify) { replayStored_ = std::move(notify); }
    // The browser build under /play, which must outlive the service; the table then links to it.
    void ServeGame(const WebFiles& game) { game_ = &game; }

private:
    struct Route;
    static std::span<const Route> Routes();
    Reply Game(const Request& r);
    Reply Version(const Request& r);
    Reply Submit(const Request& r);
    Reply Table(const Request& r, bool json);
    Reply BuildTable(const Request& r, bool json);
    Reply UploadReplay(const Request& r);
    std::optional<Reply> AdmitUpload(const Request& head);
    Reply DownloadReplay(const Request& r);
    Reply Health(const Request& r);
    bool ReadAllowed(const Request& r);

    ScoreStore& scores_;
    SessionStore& sessions_;
    ServiceOptions options_;
    Clock clock_;
    TokenSource tokens_;
    SeedSource seeds_;
    std::function<void()> replayStored_;
    const WebFiles* game_ = nullptr;
    MemorySessionStore readCounters_;

    // The first page of the table, as a page and as JSON, kept until a write changes it.
    struct KeptPage {
        bool Valid = false;
        uint64_t Generation = 0;
        TimePoint Built;
        Reply Page;
    };
    std::mutex keptMutex_;
    KeptPage kept_[2];  // [json]
};

// 128 random bits from the kernel, as hex.
std::string RandomToken();
// 64 random bits from the kernel, never 0 (which means "no seed").
uint64_t RandomSeed();

}  // namespace bw::server
