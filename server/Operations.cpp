/*
 * Builds the operator's view: Prometheus text from atomic counters and histograms that request
 * threads update without locks, and logfmt access lines written under a mutex. Metrics sorts and
 * deduplicates its routes and appends "other" last, so a lookup scans the known routes and any
 * unknown path lands in the last slot. MetricsReply takes the queue length and the failure count
 * from the store and passes them to Text, serving only GET or HEAD to loopback clients.
 */
#include "Operations.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace bw::server {

namespace {

// Output longer than the 256-byte buffer is cut to 255 bytes; a formatting error (negative n)
// appends nothing.
void Append(std::string& out, const char* format, auto... values) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, format, values...);
    if (n > 0) out.append(line, std::min<size_t>(size_t(n), sizeof line - 1));
}

// A logfmt value: bare when it is plain, else quoted with every byte outside printable ASCII,
// the quote and the backslash written as \xHH.
std::string LogValue(std::string_view text) {
    // The bare form also excludes '=' and the empty string, so an empty value is written as "".
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c > ' ' && c < 0x7f && c != '"' && c != '\\' && c != '=';
    });
    if (plain) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Inside quotes, space and '=' stay as they are; a newline becomes \x0a, so a value can
        // never break the line.
        if (b >= ' ' && b < 0x7f && c != '"' && c != '\\') {
            out += c;
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", b);
            out += esc;
        }
    }
    return out + "\"";
}

// Listed in CheckOutcome's order; the assert fails the build when the counts differ.
constexpr const char* kOutcomeNames[] = {"proven", "not_proven", "not_checked", "fault"};
static_assert(std::size(kOutcomeNames) == size_t(CheckOutcome::Count));

}  // namespace

void Histogram::Observe(double seconds) {
    // lower_bound picks the first bound not below seconds, so 0.005 counts in the le="0.005"
    // bucket and anything above 10 in the +Inf slot at index 12.
    const size_t i = size_t(std::lower_bound(kBounds.begin(), kBounds.end(), seconds) - kBounds.begin());
    buckets_[i].fetch_add(1, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    // The sum is kept in whole microseconds, with negative times counted as 0.
    sumMicros_.fetch_add(uint64_t(std::max(0.0, seconds) * 1e6), std::memory_order_relaxed);
}

void Histogram::Write(std::string& out, std::string_view name, std::string_view labels) const {
    const std::string sep = labels.empty() ? "" : ",";
    const std::string name_(name), labels_(labels);
    // Prometheus buckets are cumulative, so each line adds the counts of all lower buckets.
    uint64_t cumulative = 0;
    for (size_t i = 0; i <= kBounds.size(); ++i) {
        cumulative += buckets_[i].load(std::memory_order_relaxed);
        char le[32];
        if (i < kBounds.size()) std::snprintf(le, sizeof le, "%g", kBounds[i]);
        else std::snprintf(le, sizeof le, "+Inf");
        Append(out, "%s_bucket{%s%sle=\"%s\"} %" PRIu64 "\n", name_.c_str(), labels_.c_str(), sep.c_str(), le,
               cumulative);
    }
    const std::string braces = labels.empty() ? "" : "{" + labels_ + "}";
    Append(out, "%s_sum%s %.6f\n", name_.c_str(), braces.c_str(), double(sumMicros_.load()) / 1e6);
    Append(out, "%s_count%s %" PRIu64 "\n", name_.c_str(), braces.c_str(), count_.load());
}

Metrics::Metrics(std::vector<std::string> routes) {
    std::sort(routes.begin(), routes.end());
    routes.erase(std::unique(routes.begin(), routes.end()), routes.end());
    routes.push_back("other");
    for (std::string& path : routes) {
        // Route holds atomics, which cannot be moved, so each Route lives behind a pointer that
        // the vector can move.
        routes_.push_back(std::make_unique<Route>());
        routes_.back()->Path = std::move(path);
    }
}

size_t Metrics::RouteIndex(std::string_view path) const {
    // The scan leaves out the last slot, which every unmatched path gets.
    for (size_t i = 0; i + 1 < routes_.size(); ++i)
        if (routes_[i]->Path == path) return i;
    return routes_.size() - 1;
}

void Metrics::Count(const Exchange& e) {
    Route& route = *routes_[RouteIndex(e.Path)];
    // A status not listed yields end, which is index kStatuses.size(), the extra "other" slot.
    const auto* s = std::find(kStatuses.begin(), kStatuses.end(), e.Status);
    route.ByStatus[size_t(s - kStatuses.begin())].fetch_add(1, std::memory_order_relaxed);
    route.Latency.Observe(e.Seconds);
}

void Metrics::Checked(CheckOutcome outcome, double seconds) {
    checks_[size_t(outcome)].fetch_add(1, std::memory_order_relaxed);
    checkTime_.Observe(seconds);
}

std::string Metrics::Text(std::optional<int64_t> queueLength, uint64_t storeErrors) const {
    std::string out;
    out += "# HELP brinewatch_http_requests_total Requests answered, by route and status.\n"
           "# TYPE brinewatch_http_requests_total counter\n";
    for (const auto& route : routes_) {
        for (size_t i = 0; i <= kStatuses.size(); ++i) {
            const uint64_t n = route->ByStatus[i].load(std::memory_order_relaxed);
            // Zero counts are skipped, so only route and status pairs that occurred appear.
            if (n == 0) continue;
            const std::string status = i < kStatuses.size() ? std::to_string(kStatuses[i]) : "other";
            Append(out, "brinewatch_http_requests_total{route=\"%s\",status=\"%s\"} %" PRIu64 "\n",
                   route->Path.c_str(), status.c_str(), n);
        }
    }
    out += "# HELP brinewatch_http_request_duration_seconds Time from the request line to the reply.\n"
           "# TYPE brinewatch_http_request_duration_seconds histogram\n";
    for (const auto& route : routes_)
        if (route->Latency.Count() > 0)
            route->Latency.Write(out, "brinewatch_http_request_duration_seconds", "route=\"" + route->Path + "\"");
    if (queueLength) {
        out += "# HELP brinewatch_replay_queue_length Replays waiting for their re-run, in the whole store.\n"
               "# TYPE brinewatch_replay_queue_length gauge\n";
        Append(out, "brinewatch_replay_queue_length %" PRId64 "\n", *queueLength);
    }
    out += "# HELP brinewatch_replay_checks_total Replays this process re-ran, by outcome.\n"
           "# TYPE brinewatch_replay_checks_total counter\n";
    // Every outcome is written, zeros included.
    for (size_t i = 0; i < checks_.size(); ++i)
        Append(out, "brinewatch_replay_checks_total{outcome=\"%s\"} %" PRIu64 "\n", kOutcomeNames[i],
               checks_[i].load(std::memory_order_relaxed));
    out += "# HELP brinewatch_replay_check_seconds Wall time of a replay's re-run.\n"
           "# TYPE brinewatch_replay_check_seconds histogram\n";
    checkTime_.Write(out, "brinewatch_replay_check_seconds", "");
    out += "# HELP brinewatch_store_errors_total Store calls that failed since the start.\n"
           "# TYPE brinewatch_store_errors_total counter\n";
    Append(out, "brinewatch_store_errors_total %" PRIu64 "\n", storeErrors);
    return out;
}

std::string AccessLogLine(const Exchange& e, int64_t unixMillis) {
    // The milliseconds are split into whole seconds for gmtime_r and a remainder for the fraction;
    // 1500 gives 00:00:01.500.
    const time_t seconds = time_t(unixMillis / 1000);
    tm utc{};
    gmtime_r(&seconds, &utc);
    char when[64];
    std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(unixMillis % 1000));
    char tail[96];
    std::snprintf(tail, sizeof tail, " status=%d bytes=%" PRIu64 " ms=%.2f\n", e.Status, e.Bytes, e.Seconds * 1000);
    // Only the three free-text fields pass through LogValue; status, bytes and ms are numbers and
    // need no quoting.
    return std::string("time=") + when + " addr=" + LogValue(e.RemoteAddr) + " method=" + LogValue(e.Method) +
           " path=" + LogValue(e.Path) + tail;
}

AccessLog::AccessLog(const std::string& where) {
    // Standard output is not owned, so the destructor only flushes it.
    if (where == "-") {
        file_ = stdout;
        return;
    }
    // "a" appends to the file; glibc's 'e' opens it close-on-exec.
    file_ = std::fopen(where.c_str(), "ae");
    if (!file_) throw std::runtime_error("cannot open the access log " + where + ": " + std::strerror(errno));
    own_ = true;
}

AccessLog::~AccessLog() {
    if (own_) std::fclose(file_);
    else std::fflush(file_);
}

void AccessLog::Write(const Exchange& e) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string line = AccessLogLine(e, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    // The line is built before locking, so the lock covers only the write.
    std::lock_guard lock(mutex_);
    // A full disk loses log lines, never a request.
    std::fwrite(line.data(), 1, line.size(), file_);
    // Flushing after every line puts it in the file at once.
    std::fflush(file_);
}

CheckOutcome OutcomeOf(std::optional<ProofState> proof) {
    if (!proof) return CheckOutcome::Fault;
    switch (*proof) {
        case ProofState::Proven: return CheckOutcome::Proven;
        case ProofState::NotProven: return CheckOutcome::NotProven;
        case ProofState::NotChecked: return CheckOutcome::NotChecked;
        // Any other state counts as a fault.
        default: return CheckOutcome::Fault;
    }
}

Reply MetricsReply(const Request& r, const Metrics& metrics, ScoreStore& store) {
    Reply reply;
    if (r.Method != "GET" && r.Method != "HEAD") {
        reply.Status = 405;
        reply.Body = "method not allowed here\n";
    } else if (!MayScrape(r)) {
        reply.Status = 403;
        reply.Body = "the metrics are shown to this machine only\n";
    } else {
        // When the store cannot count, the gauge is left out instead of the whole reply failing.
        const auto pending = store.PendingReplays();
        reply.ContentType = "text/plain; version=0.0.4; charset=utf-8";
        reply.Body = metrics.Text(pending.ok() ? std::optional<int64_t>(pending.value()) : std::nullopt,
                                  store.Failures());
    }
    return reply;
}

bool MayScrape(const Request& r) {
    // Any 127.x.x.x address counts as this machine; for IPv6 only the exact text "::1" does.
    return r.RemoteAddr == "127.0.0.1" || r.RemoteAddr == "::1" || r.RemoteAddr.rfind("127.", 0) == 0;
}

}  // namespace bw::server
