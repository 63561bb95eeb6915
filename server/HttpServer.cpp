/*
 * Runs the score service's HTTP front end on the libmicrohttpd daemon. Start binds its own
 * listening socket, then starts a thread pool and a sweeper thread. Each request passes through
 * OnUri, then OnRequest (header caps, admission, body budget, handler, reply) and ends in
 * OnCompleted. Connection records sit in a mutex-guarded set and carry each request's start time
 * and the bytes streamed so far, so the sweep can cut connections that run past their deadline.
 * Bodies draw on one shared atomic byte budget, and an active count lets Drain wait for requests
 * in flight before Stop joins the sweeper and stops the daemon.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/UniqueFd.h"

namespace bw::server {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Monotonic, so request ages do not jump when the wall clock is changed.
int64_t NowNs() { return SteadyClock::now().time_since_epoch().count(); }

// Compares ASCII letters case-insensitively, as header names need; every other byte must match
// exactly, and the lengths must match first.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// An IPv4-mapped IPv6 peer comes out in dotted IPv4 form, so a client is spelled the same on
// either kind of socket; a null address or another family gives an empty string.
std::string AddressText(const sockaddr* sa) {
    char text[INET6_ADDRSTRLEN] = "";
    if (!sa) return {};
    if (sa->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
    } else if (sa->sa_family == AF_INET6) {
        const auto* a6 = reinterpret_cast<const sockaddr_in6*>(sa);
        if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr)) {
            inet_ntop(AF_INET, &a6->sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
        }
    }
    return text;
}

// A literal address in canonical form, or "" when it is not one.
std::string CanonicalAddress(const std::string& text) {
    in_addr a4{};
    in6_addr a6{};
    char out[INET6_ADDRSTRLEN] = "";
    // Converting to binary and back gives equal addresses equal text, so differently abbreviated
    // IPv6 forms compare equal afterwards; IPv4 is tried first.
    if (inet_pton(AF_INET, text.c_str(), &a4) == 1) return inet_ntop(AF_INET, &a4, out, sizeof out);
    if (inet_pton(AF_INET6, text.c_str(), &a6) == 1) return inet_ntop(AF_INET6, &a6, out, sizeof out);
    return {};
}

// Binds without SO_REUSEPORT, so a second server on a taken port fails here instead of
// silently sharing the players with the first.
UniqueFd Listen(const std::string& host, int port, int& boundPort) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With an empty host, AI_PASSIVE binds the wildcard address; AI_NUMERICSERV keeps the port
    // from being looked up by name.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const std::string where = host + ":" + service;
    if (const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw std::runtime_error("cannot resolve " + where + ": " + gai_strerror(rc));
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(found, freeaddrinfo);
    // Only the first lookup result is used, and the socket is close-on-exec and non-blocking from
    // the start.
    UniqueFd fd(socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol));
    if (fd.Get() < 0) throw std::runtime_error("cannot open a socket for " + where + ": " + std::strerror(errno));
    const int on = 1;
    // Only lets a restarted server bind past connections in TIME_WAIT; two listeners still clash.
    setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd.Get(), found->ai_addr, found->ai_addrlen) != 0) {
        if (errno == EADDRINUSE)
            throw std::runtime_error("address " + where + " is already in use (is another score server running?)");
        throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(errno));
    }
    // The backlog is 511. A requested port of 0 is allowed, and getsockname then puts the port the
    // system chose into boundPort.
    if (listen(fd.Get(), 511) != 0) throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(errno));
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&bound), &len);
    boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

// One record per connection, made in OnConnection and hung on the library's socket context; the
// sweeper reads it from its own thread, hence the atomic fields.
struct Connection {
    int Fd = -1;
    std::atomic<int64_t> RequestStartNs{0};  // first byte of the current request, or end of the last reply
    std::atomic<uint64_t> SentBytes{0};      // of the current streamed reply, handed to the socket so far
    bool Cut = false;                        // shut down by the deadline sweep
};

// A streamed reply and the connection it goes to, which outlives every read of it.
struct StreamState {
    // A copy of the reply's stream, because the Reply it came from is gone once the response is
    // queued.
    StreamedBody Body;
    Connection* Conn = nullptr;
};

// Lives from OnUri (or, failing that, the first OnRequest call) until OnCompleted deletes it; its
// destructor gives back reserved body bytes and the active count however the request ends.
struct RequestState {
    size_t TargetLength = 0;
    size_t MaxBody = 0;
    // Set on the first OnRequest call, when only the head is known.
    bool Checked = false;
    bool BodyTooLarge = false;
    Request Req;
    // Bytes of the shared body budget this request holds, given back when it ends.
    std::atomic<size_t>* Budget = nullptr;
    // Reset to zero when OnRequest returns the bytes early, so the destructor does not return them
    // twice.
    size_t Reserved = 0;
    int64_t StartNs = NowNs();
    // The requests in flight, which a draining server waits for.
    std::atomic<int>* Active = nullptr;

    RequestState() = default;
    RequestState(const RequestState&) = delete;
    RequestState& operator=(const RequestState&) = delete;
    ~RequestState() {
        if (Budget) Budget->fetch_sub(Reserved);
        if (Active) Active->fetch_sub(1);
    }
};

// Takes bytes from the shared budget; false, taking nothing, when they do not fit.
bool Reserve(std::atomic<size_t>& budget, size_t bytes, size_t cap) {
    // Lock-free: the loop retries whenever another thread changed the total. Writing the test as
    // used > cap - bytes avoids overflowing the sum; for example, cap 100, used 70 and bytes 40
    // fails because 70 > 60.
    size_t used = budget.load();
    do {
        if (bytes > cap || used > cap - bytes) return false;
    } while (!budget.compare_exchange_weak(used, used + bytes));
    return true;
}

// Block size given to the library for streamed replies.
constexpr size_t kStreamBlock = 32 * 1024;

ssize_t ReadStream(void* cls, uint64_t pos, char* buf, size_t max) {
    auto* state = static_cast<StreamState*>(cls);
    const StreamedBody& body = state->Body;
    if (pos >= body.Size) return MHD_CONTENT_READER_END_OF_STREAM;
    // Never asks past Size, so the last piece may be shorter than max.
    std::optional<std::string> piece = body.Read(pos, std::min<uint64_t>(max, body.Size - pos));
    // An empty or oversized piece ends the reply with an error, as a failed read does.
    if (!piece || piece->empty() || piece->size() > max) return MHD_CONTENT_READER_END_WITH_ERROR;
    std::memcpy(buf, piece->data(), piece->size());
    // Asked for more: the client has taken what came before, so its deadline moves on.
    if (state->Conn) state->Conn->SentBytes = pos + piece->size();
    return static_cast<ssize_t>(piece->size());
}

// Called by the library when the response is destroyed; it frees the state made in QueueResponse.
void FreeStream(void* cls) { delete static_cast<StreamState*>(cls); }

// The time a reply of sent bytes so far has earned beyond the request's deadline.
int64_t EarnedNs(uint64_t sent, size_t bytesPerSecond) {
    // A zero rate earns no extra time.
    if (bytesPerSecond == 0) return 0;
    // Split into whole seconds and a remainder so that sent times 1e9 is never formed: 100000
    // bytes at 40000 B/s earn 2 s plus 20000*1e9/40000 ns, which is 2.5 s.
    return int64_t(sent / bytesPerSecond) * 1'000'000'000 +
           int64_t(sent % bytesPerSecond * 1'000'000'000 / bytesPerSecond);
}

struct DestroyResponse {
    void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};

}  // namespace

// Gives the key an address is counted under. IPv4 and unparsable text stay as they are; IPv6 has
// its low 64 bits zeroed and /64 appended, so all addresses of one IPv6 subnet share a key.
std::string AddressKey(const std::string& address) {
    in6_addr a6{};
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &a6) != 1) return address;
    std::memset(&a6.s6_addr[8], 0, 8);
    char out[INET6_ADDRSTRLEN] = "";
    return std::string(inet_ntop(AF_INET6, &a6, out, sizeof out)) + "/64";
}

std::string Request::Header(std::string_view name) const {
    for (const auto& [k, v] : Headers)
        if (SameText(k, name)) return v;
    return {};
}

// Everything the daemon callbacks reach through their cls pointer; it sits on the heap behind
// impl_, so its address stays fixed while the daemon runs.
struct HttpServer::Impl {
    Handler handler;
    Admitter admit;
    Observer observe;
    // Counted up in OnUri and down by RequestState's destructor; Drain waits for it to reach zero.
    std::atomic<int> active{0};
    std::atomic<bool> draining{false};
    int listenFd = -1;
    // Body bytes reserved by all requests in flight, capped at MaxBodyBytesInAll.
    std::atomic<size_t> bodyBytes{0};
    HttpLimits limits;
    // Canonical form, so it compares equal with AddressText's output for the same address.
    std::string trustedProxy;
    struct StopDaemon {
        void operator()(MHD_Daemon* running) const { MHD_stop_daemon(running); }
    };
    std::unique_ptr<MHD_Daemon, StopDaemon> daemon;

    // Guards connections. OnConnection removes a record under this mutex before deleting it, so
    // Sweep never shuts down a deleted record's descriptor.
    std::mutex connectionsMutex;
    std::unordered_set<Connection*> connections;

    std::mutex sweepMutex;
    std::condition_variable sweepWake;
    bool stopping = false;
    std::thread sweeper;

    // Cuts every connection whose request has run past its deadline. shutdown() makes the
    // connection's next read see the end, and the library then closes it on its own thread; the
    // descriptor stays valid meanwhile, because the close notice needs the same mutex.
    void Sweep() {
        const int64_t limitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(limits.RequestTimeout).count();
        // Sweeps four times per timeout, between 10 ms and 1 s apart: a 2 s timeout sweeps every
        // 500 ms, and a 20 ms timeout every 10 ms.
        const auto tick = std::clamp(limits.RequestTimeout / 4, std::chrono::milliseconds(10),
                                     std::chrono::milliseconds(1000));
        std::unique_lock lock(sweepMutex);
        // wait_for returns true only once stopping is set, which ends the loop; a timeout or
        // spurious wake runs one sweep.
        while (!sweepWake.wait_for(lock, tick, [this] { return stopping; })) {
            const int64_t now = NowNs();
            std::lock_guard guard(connectionsMutex);
            for (Connection* c : connections) {
                // Allowed time is the timeout plus what the bytes already streamed earned. With a
                // 10 s timeout, 1 MB sent and a floor of 100 kB/s, the connection has 20 s from
                // the request's start.
                if (!c->Cut && now - c->RequestStartNs.load() >
                                   limitNs + EarnedNs(c->SentBytes.load(), limits.MinSendBytesPerSecond)) {
                    shutdown(c->Fd, SHUT_RDWR);
                    // Marked so that a connection still closing is not shut down again by later
                    // sweeps.
                    c->Cut = true;
                }
            }
        }
    }

    // STARTED creates the record, and any other code is treated as the close. Both run on library
    // threads, so the set changes only under its mutex.
    static void OnConnection(void* cls, MHD_Connection* mc, void** socketContext,
                             MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* c = new Connection;
            const MHD_ConnectionInfo* info = MHD_get_connection_info(mc, MHD_CONNECTION_INFO_CONNECTION_FD);
            c->Fd = info ? info->connect_fd : -1;
            c->RequestStartNs = NowNs();
            *socketContext = c;
            std::lock_guard guard(self->connectionsMutex);
            self->connections.insert(c);
        } else {
            auto* c = static_cast<Connection*>(*socketContext);
            if (!c) return;
            {
                std::lock_guard guard(self->connectionsMutex);
                self->connections.erase(c);
            }
            delete c;
            *socketContext = nullptr;
        }
    }

    // Runs before the headers are parsed and sees the raw target, whose length is kept for the
    // header-size cap; the returned state becomes the request context that OnRequest receives.
    static void* OnUri(void* cls, const char* uri, MHD_Connection*) {
        auto* self = static_cast<Impl*>(cls);
        auto* state = new RequestState;
        state->TargetLength = uri ? std::strlen(uri) : 0;
        self->active.fetch_add(1);
        state->Active = &self->active;
        return state;
    }

    // Runs however the request ended, and deleting the state returns its budget and active count.
    // The connection's clock then restarts, so an idle keep-alive connection is timed from the end
    // of this reply.
    static void OnCompleted(void*, MHD_Connection* mc, void** requestContext, MHD_RequestTerminationCode) {
        delete static_cast<RequestState*>(*requestContext);
        *requestContext = nullptr;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(mc, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        if (info && info->socket_context) {
            auto* c = static_cast<Connection*>(info->socket_context);
            c->SentBytes = 0;
            c->RequestStartNs = NowNs();
        }
    }

    // Sends reply as the answer to the request of st, and tells the observer.
    MHD_Result Queue(MHD_Connection* mc, RequestState& st, const char* url, const Reply& reply, bool close,
                     bool html) {
        // Exchange holds views into st.Req and url, which are valid only during the observer call.
        if (observe) {
            Exchange e;
            e.Method = st.Req.Method;
            e.Path = st.Req.Path.empty() && url ? std::string_view(url) : std::string_view(st.Req.Path);
            e.RemoteAddr = st.Req.RemoteAddr;
            e.Status = reply.Status;
            // For a streamed reply this is the declared size, not what was actually sent.
            e.Bytes = reply.Stream ? reply.Stream->Size : reply.Body.size();
            e.Seconds = double(NowNs() - st.StartNs) / 1e9;
            // An exception from the observer is logged and swallowed, so the reply still goes out.
            try {
                observe(e);
            } catch (const std::exception& ex) {
                std::fprintf(stderr, "brinewatch-score-server: %s\n", ex.what());
            }
        }
        // A draining server lets each client go once it is answered.
        return QueueResponse(mc, reply, close || draining.load(), html);
    }

    static Connection* ConnectionOf(MHD_Connection* mc) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(mc, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Connection*>(info->socket_context) : nullptr;
    }

    // The buffer variant copies Body, so reply may go away once this returns.
    static MHD_Result QueueResponse(MHD_Connection* mc, const Reply& reply, bool close, bool html) {
        // The unique_ptr drops this function's reference on every return, including when queueing
        // fails.
        const std::unique_ptr<MHD_Response, DestroyResponse> owned(
            reply.Stream ? MHD_create_response_from_callback(reply.Stream->Size, kStreamBlock, &ReadStream,
                                                             new StreamState{*reply.Stream, ConnectionOf(mc)},
                                                             &FreeStream)
                         : MHD_create_response_from_buffer(reply.Body.size(), const_cast<char*>(reply.Body.data()),
                                                           MHD_RESPMEM_MUST_COPY));
        MHD_Response* const response = owned.get();
        if (!response) return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.ContentType.c_str());
        // Defaults are added only where the service set none of its own: no-store caching, and for
        // HTML a restrictive Content-Security-Policy.
        const bool ownCaching = std::any_of(reply.Headers.begin(), reply.Headers.end(),
                                            [](const auto& h) { return SameText(h.first, "Cache-Control"); });
        if (!ownCaching) MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
        const bool ownPolicy = std::any_of(reply.Headers.begin(), reply.Headers.end(), [](const auto& h) {
            return SameText(h.first, "Content-Security-Policy");
        });
        if (html && !ownPolicy)  // the pages are self-contained: nothing may load from anywhere
            MHD_add_response_header(response, "Content-Security-Policy",
                                    "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                                    "base-uri 'none'; frame-ancestors 'none'");
        if (!reply.SetCookie.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, reply.SetCookie.c_str());
        // Service headers come after the defaults; a name that repeats a default, apart from the
        // two checked above, is sent twice rather than replaced.
        for (const auto& [name, value] : reply.Headers) MHD_add_response_header(response, name.c_str(), value.c_str());
        if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        return MHD_queue_response(mc, static_cast<unsigned>(reply.Status), response);  // it keeps a reference
    }

    // Every refusal asks to close the connection, and a 503 asks the client to retry after one
    // second.
    MHD_Result Refuse(MHD_Connection* mc, RequestState& st, const char* url, int status, const char* why) {
        Reply reply;
        reply.Status = status;
        reply.Body = std::string(why) + "\n";
        if (status == 503) reply.Headers.emplace_back("Retry-After", "1");
        return Queue(mc, st, url, reply, true, false);
    }

    // Fills the request from what the library parsed; false when the header section is over a cap.
    bool Collect(MHD_Connection* mc, RequestState& st, const char* url, const char* method, const char* version) {
        // Counts every header field and its bytes but stores only the first MaxHeaders, so a flood
        // of fields holds no more than the cap before the request is refused.
        struct Sink {
            RequestState* state;
            size_t bytes = 0;
            size_t count = 0;
            size_t maxCount;
        } sink{&st, 0, 0, limits.MaxHeaders};
        MHD_get_connection_values(
            mc, MHD_HEADER_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
                auto* s = static_cast<Sink*>(cls);
                const std::string_view k = key ? key : "", v = value ? value : "";
                // For example, Host with value x counts 4 + 1 + 4 = 9 bytes.
                s->bytes += k.size() + v.size() + 4;  // ": " and CRLF
                if (++s->count <= s->maxCount) s->state->Req.Headers.emplace_back(k, v);
                return MHD_YES;
            },
            &sink);
        Request& r = st.Req;
        r.Method = method;
        r.Path = url;
        r.TargetLength = st.TargetLength;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(mc, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        r.RemoteAddr = AddressText(info ? info->client_addr : nullptr);
        // X-Real-IP is used only from the configured proxy and only if it parses as a literal
        // address; otherwise the peer's address stands.
        if (!trustedProxy.empty() && r.RemoteAddr == trustedProxy) {
            const std::string forwarded = CanonicalAddress(r.Header("X-Real-IP"));
            if (!forwarded.empty()) r.RemoteAddr = forwarded;
        }
        // Covers the request line: method, target, version, two spaces and CRLF. GET /a HTTP/1.1
        // counts 3 + 2 + 8 + 4 = 17 bytes.
        const size_t lineBytes = std::strlen(method) + st.TargetLength + std::strlen(version) + 4;
        if (sink.count > limits.MaxHeaders || sink.bytes + lineBytes > limits.MaxHeaderBytes) return false;

        // Query arguments are read only once the head has passed the caps.
        MHD_get_connection_values(
            mc, MHD_GET_ARGUMENT_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
                static_cast<Request*>(cls)->Params.emplace(key ? key : "", value ? value : "");
                return MHD_YES;
            },
            &r);
        return true;
    }

    // Called first with the head, then once per body chunk, then once with no upload data; all
    // three steps share st.
    static MHD_Result OnRequest(void* cls, MHD_Connection* mc, const char* url, const char* method,
                                const char* version, const char* upload, size_t* uploadSize, void** requestContext) {
        auto* self = static_cast<Impl*>(cls);
        // A context made here, when OnUri made none, is not counted in active.
        if (!*requestContext) *requestContext = new RequestState;
        auto& st = *static_cast<RequestState*>(*requestContext);
        if (!st.Checked) {
            st.Checked = true;
            if (!self->Collect(mc, st, url, method, version))
                return self->Refuse(mc, st, url, 431, "request header fields too large");
            // The upload path has its own body cap.
            st.MaxBody = st.Req.Path == self->limits.UploadPath ? self->limits.MaxUploadBytes : self->limits.MaxBodyBytes;
            const std::string length = st.Req.Header("Content-Length");
            if (!length.empty()) {
                size_t n = 0;
                // Content-Length must be digits only and must fit a size_t; a sign, a space,
                // trailing text or overflow gets a 400.
                const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
                if (ec != std::errc() || end != length.data() + length.size())
                    return self->Refuse(mc, st, url, 400, "bad Content-Length");
                if (n > st.MaxBody) return self->Refuse(mc, st, url, 413, "request body too large");
            }
            // A chunked body declares no size: from_chars on an empty length leaves declared at
            // MaxBody, so the full cap is reserved.
            if (!length.empty() || !st.Req.Header("Transfer-Encoding").empty()) {
                size_t declared = st.MaxBody;
                std::from_chars(length.data(), length.data() + length.size(), declared);
                // A Content-Length of 0 needs neither admission nor budget.
                if (declared > 0) {
                    // Nothing of a body is read before the service agrees to it and it fits.
                    if (self->admit) {
                        std::optional<Reply> refused;
                        try {
                            refused = self->admit(st.Req);
                        } catch (const std::exception& e) {
                            std::fprintf(stderr, "brinewatch-score-server: %s %s: %s\n", method, url, e.what());
                            return self->Refuse(mc, st, url, 500, "internal error");
                        }
                        // A refused request is answered and its connection closed without reading
                        // the body.
                        if (refused) return self->Queue(mc, st, url, *refused, true, false);
                        st.Req.Admitted = true;
                    }
                    // Past the shared cap the client is told to retry, and nothing of the body is
                    // read.
                    if (!Reserve(self->bodyBytes, declared, self->limits.MaxBodyBytesInAll))
                        return self->Refuse(mc, st, url, 503, "too busy, try again in a moment");
                    st.Budget = &self->bodyBytes;
                    st.Reserved = declared;
                }
            }
            return MHD_YES;  // called again with the body, if any, then once more at the end
        }
        // An oversized body is still consumed chunk by chunk but no longer kept; the 413 goes out
        // once the body has ended.
        if (*uploadSize != 0) {
            if (st.Req.Body.size() + *uploadSize > st.MaxBody) st.BodyTooLarge = true;
            else st.Req.Body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        if (st.BodyTooLarge) return self->Refuse(mc, st, url, 413, "request body too large");
        Reply reply;
        try {
            reply = self->handler(st.Req);
        } catch (const std::exception& e) {
            // Stores answer with results; an exception here is a fault of this program.
            std::fprintf(stderr, "brinewatch-score-server: %s %s: %s\n", method, url, e.what());
            reply = Reply{};
            reply.Status = 500;
            reply.Body = "internal error\n";
        }
        // The body is done with: its bytes go back to the budget before the reply goes out.
        std::string().swap(st.Req.Body);
        // exchange zeroes Reserved, so the destructor gives nothing back a second time.
        if (st.Budget) st.Budget->fetch_sub(std::exchange(st.Reserved, 0));
        // Content types starting with text/html get the page headers in QueueResponse.
        const bool html = reply.ContentType.rfind("text/html", 0) == 0;
        return self->Queue(mc, st, url, reply, false, html);
    }
};

// Resolves the trusted proxy once; a host name or malformed text throws here rather than never
// matching a peer.
HttpServer::HttpServer(Handler handler, HttpLimits limits) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->limits = std::move(limits);
    if (!impl_->limits.TrustedProxy.empty()) {
        impl_->trustedProxy = CanonicalAddress(impl_->limits.TrustedProxy);
        if (impl_->trustedProxy.empty())
            throw std::runtime_error("trusted proxy '" + impl_->limits.TrustedProxy + "' is not an IP address");
    }
}

// Does nothing when the server was never started.
HttpServer::~HttpServer() { Stop(); }

// Read by daemon threads without a lock.
void HttpServer::AdmitWith(Admitter admit) { impl_->admit = std::move(admit); }

void HttpServer::ObserveWith(Observer observe) { impl_->observe = std::move(observe); }

// Returns false if requests are still active after bound. The daemon keeps running either way
// until Stop.
bool HttpServer::Drain(std::chrono::milliseconds bound) {
    if (!impl_->daemon) return true;
    impl_->draining = true;
    // New connections are refused at once rather than left waiting in the backlog; the socket
    // itself stays open until the daemon stops, as its threads may still look at it.
    if (MHD_quiesce_daemon(impl_->daemon.get()) != MHD_INVALID_SOCKET) shutdown(impl_->listenFd, SHUT_RDWR);
    const auto until = SteadyClock::now() + bound;
    // Polled every 10 ms.
    while (impl_->active.load() > 0) {
        if (SteadyClock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void HttpServer::Start(const std::string& host, int port) {
    if (impl_->daemon) throw std::runtime_error("the server is already running");
    // Binding first gives a clear error for a taken port, and port_ receives the real port when 0
    // was asked for.
    UniqueFd fd = Listen(host, port, port_);
    const HttpLimits& l = impl_->limits;
    // The library's timeout is one second past the request timeout and at least one second, so the
    // sweep acts first: 2500 ms truncates to 2 s and becomes 3 s.
    const auto timeoutSeconds = static_cast<unsigned>(
        std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(l.RequestTimeout).count() + 1));
    // ITC lets Drain stop the listening without stopping the threads.
    impl_->daemon.reset(MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC, 0, nullptr, nullptr, &Impl::OnRequest, impl_.get(),
        MHD_OPTION_LISTEN_SOCKET, fd.Get(),
        MHD_OPTION_THREAD_POOL_SIZE, std::max(1u, l.Threads),
        MHD_OPTION_CONNECTION_LIMIT, l.MaxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, l.MaxConnectionsPerAddress,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, l.MemoryPerConnection,
        MHD_OPTION_CONNECTION_TIMEOUT, timeoutSeconds,  // idle backstop; the sweep enforces the deadline
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, impl_.get(),
        MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnUri, impl_.get(),
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, impl_.get(),
        MHD_OPTION_END));
    if (!impl_->daemon) throw std::runtime_error("cannot start the HTTP server on " + host + ":" + std::to_string(port_));
    impl_->listenFd = fd.Release();  // the daemon closes it when it stops
    impl_->stopping = false;
    impl_->draining = false;
    // Started last, once the daemon runs; it captures the raw Impl, and Stop joins it before the
    // daemon is reset.
    impl_->sweeper = std::thread([impl = impl_.get()] { impl->Sweep(); });
}

// The sweeper is woken and joined before the daemon stops, so it never walks connections of a
// stopped daemon.
void HttpServer::Stop() {
    if (!impl_->daemon) return;
    {
        std::lock_guard lock(impl_->sweepMutex);
        // Set under the mutex, so the sweeper cannot miss the wake between checking stopping and
        // starting to wait.
        impl_->stopping = true;
    }
    impl_->sweepWake.notify_all();
    if (impl_->sweeper.joinable()) impl_->sweeper.join();
    impl_->daemon.reset();
}

}  // namespace bw::server
