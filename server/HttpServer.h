#pragma once
// The HTTP front of the score server: libmicrohttpd on epoll threads, with the limits that keep
// one client from starving the rest (connection caps, a deadline for each whole request, a
// memory cap per connection, caps on the header section and the body).
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Http.h"

namespace bw::server {

// What HttpServer lets one client take. main sets these from the command line; the defaults
// suit one small server facing the internet.
struct HttpLimits {
    unsigned Threads = 4;
    unsigned MaxConnections = 1000;
    unsigned MaxConnectionsPerAddress = 32;  // 0: none (behind a proxy every peer is the proxy)
    // From the first byte of a request to the last byte of its reply; an idle kept-alive
    // connection gets the same time for its next request.
    std::chrono::milliseconds RequestTimeout{10'000};
    // A streamed reply (the game's files, a replay) may outlast RequestTimeout by a second for
    // every this many bytes the client has taken: a slow link gets the whole game at this rate,
    // a client that stops reading is still cut. 0: the deadline is fixed.
    size_t MinSendBytesPerSecond = 16 * 1024;
    size_t MemoryPerConnection = 32 * 1024;
    size_t MaxHeaderBytes = 8 * 1024;  // request line and header fields
    size_t MaxHeaders = 100;
    size_t MaxBodyBytes = 1024;
    // The one path that takes a larger body, and its cap.
    std::string UploadPath = "/cgi/replay";
    size_t MaxUploadBytes = size_t(1) << 20;
    // Request bodies held at once by all connections together; past it a body is refused
    // (503) before it is read.
    size_t MaxBodyBytesInAll = size_t(64) << 20;
    // A peer at this address is our reverse proxy: its X-Real-IP names the client.
    std::string TrustedProxy;
};

// Serves one handler from Start until Stop or destruction. The handler runs on the pool's
// threads, several requests at once, so whatever it touches must take that.
class HttpServer {
public:
    using Handler = std::function<Reply(const Request&)>;
    // Shown the head of a request that carries a body before any of it is read; a reply
    // refuses the request (and closes the connection), nullopt takes the body.
    using Admitter = std::function<std::optional<Reply>(const Request&)>;

    explicit HttpServer(Handler handler, HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens (port 0: any free port) and serves on threads of its own. Throws
    // std::runtime_error saying why when it cannot, for example when the port is taken.
    void Start(const std::string& host, int port);
    // Told of every answer as it is queued, on the thread that made it; before Start.
    using Observer = std::function<void(const Exchange&)>;
    void ObserveWith(Observer observe);
    // Before Start.
    void AdmitWith(Admitter admit);
    // Stops taking connections, tells each client answered from now on to close, and waits up
    // to bound for the requests in flight to be answered; false when some were still running.
    // Stop then closes whatever is left.
    bool Drain(std::chrono::milliseconds bound);
    void Stop();
    int Port() const { return port_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

// The peer address a per-address limit counts: IPv4 as is, IPv6 by its /64, since one
// subscriber usually holds a whole /64.
std::string AddressKey(const std::string& address);

}  // namespace bw::server
