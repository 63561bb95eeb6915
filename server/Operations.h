#pragma once
// What an operator sees of a running score server: counters and latency histograms in
// Prometheus's text format at /metrics, and one access-log line per request.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Http.h"
#include "ScoreStore.h"

namespace bw::server {

// A latency histogram with fixed buckets, in seconds; lock-free, as every request thread adds to it.
class Histogram {
public:
    static constexpr std::array<double, 12> kBounds{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                    0.1,   0.25,   0.5,   1,    2.5,   10};
    void Observe(double seconds);
    // The _bucket, _sum and _count lines of name; labels without braces, may be empty.
    void Write(std::string& out, std::string_view name, std::string_view labels) const;
    uint64_t Count() const { return count_.load(std::memory_order_relaxed); }

private:
    std::array<std::atomic<uint64_t>, kBounds.size() + 1> buckets_{};  // the last one is +Inf
    std::atomic<uint64_t> count_{0};
    std::atomic<uint64_t> sumMicros_{0};
};

// How a replay's re-run ended, for the counters.
enum class CheckOutcome { Proven, NotProven, NotChecked, Fault, Count };
// The outcome of a verdict's state; nullopt (no verdict) is a fault of the checker.
CheckOutcome OutcomeOf(std::optional<ProofState> proof);

// The server's counters. Routes are the paths the service answers; any other path counts as
// "other", so that a scan of made-up paths cannot grow the output.
class Metrics {
public:
    explicit Metrics(std::vector<std::string> routes);
    void Count(const Exchange& e);
    void Checked(CheckOutcome outcome, double seconds);
    // The whole text; queueLength is left out when the store could not count it.
    std::string Text(std::optional<int64_t> queueLength, uint64_t storeErrors) const;

private:
    // The statuses this server sends; anything else is counted as "other".
    static constexpr std::array<int, 19> kStatuses{200, 202, 204, 206, 304, 400, 401, 403, 404, 405,
                                                   408, 411, 413, 414, 429, 431, 500, 501, 503};
    struct Route {
        std::string Path;
        std::array<std::atomic<uint64_t>, kStatuses.size() + 1> ByStatus{};
        Histogram Latency;
    };
    size_t RouteIndex(std::string_view path) const;

    std::vector<std::unique_ptr<Route>> routes_;  // the known ones, then "other"
    std::array<std::atomic<uint64_t>, size_t(CheckOutcome::Count)> checks_{};
    Histogram checkTime_;
};

// One line per request in logfmt (key=value, values quoted and escaped where needed), so that a
// path or an address cannot forge a line of its own. Time is UTC with milliseconds.
std::string AccessLogLine(const Exchange& e, int64_t unixMillis);

// Writes access-log lines to a file or standard output, one whole line at a time.
class AccessLog {
public:
    // "-" is standard output; anything else a file opened for appending. Throws
    // std::runtime_error naming the file when it cannot be opened.
    explicit AccessLog(const std::string& where);
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;
    void Write(const Exchange& e);

private:
    std::mutex mutex_;
    FILE* file_ = nullptr;
    bool own_ = false;
};

// The answer to GET /metrics: the counters, with the queue and the failures read from the store.
Reply MetricsReply(const Request& r, const Metrics& metrics, ScoreStore& store);

// Whether /metrics may be shown to this client: only to this machine, where the scraper runs
// or reaches it through a tunnel. Behind the proxy the client is the one the proxy names.
bool MayScrape(const Request& r);

}  // namespace bw::server
