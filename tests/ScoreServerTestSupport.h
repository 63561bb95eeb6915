#pragma once
// Helpers for the score server suites: a raw HTTP client that can misbehave on purpose, and a
// running server over chosen stores.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ScoreStore.h"

namespace bw::server::testing {

// The stores every service test runs against.
inline const std::vector<std::string> kStoreKinds = {"sqlite", "postgres"};

// Fresh, empty stores of that kind; empty Stores when the kind cannot run here (PostgreSQL not
// installed). A PostgreSQL that is installed but fails to start throws.
Stores OpenTestStores(const std::string& kind);
std::string SkipReason(const std::string& kind);
bool PostgresInstalled();
// A new empty database in this process's throwaway cluster, as a connection URL.
std::string NewPostgresDatabase();

// A TCP connection to the loopback, closed when it goes.
class RawClient {
public:
    explicit RawClient(int port, const char* from = nullptr) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from) {  // the whole of 127/8 is loopback, so tests can play several clients
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    RawClient(RawClient&& o) noexcept : fd_(o.fd_), connected_(o.connected_) { o.fd_ = -1; }

    bool Connected() const { return connected_; }
    int Fd() const { return fd_; }
    bool Send(const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Sends in pieces, stopping early once the server has answered (it may refuse halfway).
    void SendUntilAnswered(const std::string& data, size_t piece = 64 * 1024) {
        for (size_t at = 0; at < data.size(); at += piece) {
            if (Readable(0)) return;
            if (!Send(data.substr(at, piece))) return;
        }
    }
    bool Readable(int timeoutMs) const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, timeoutMs) > 0;
    }
    // Everything until the server closes or the time runs out.
    std::string ReadAll(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + timeout;
        char buf[16384];
        while (std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (!Readable(static_cast<int>(left.count()) + 1)) break;
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // One reply on a kept-alive connection: the head and a body of Content-Length bytes.
    std::string ReadReply(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + timeout;
        char buf[16384];
        while (std::chrono::steady_clock::now() < end) {
            const size_t head = out.find("\r\n\r\n");
            if (head != std::string::npos) {
                const size_t cl = out.find("Content-Length: ");
                const size_t length = cl == std::string::npos ? 0 : std::stoul(out.substr(cl + 16));
                if (out.size() >= head + 4 + length) break;
            }
            if (!Readable(50)) continue;
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // True once the server has closed its side (end of stream or reset).
    bool ClosedByServer(int timeoutMs) {
        if (!Readable(timeoutMs)) return false;
        char c;
        return recv(fd_, &c, 1, MSG_DONTWAIT) <= 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

inline int StatusOf(const std::string& reply) {
    return reply.size() > 12 && reply.rfind("HTTP/1.", 0) == 0 ? std::stoi(reply.substr(9, 3)) : 0;
}

inline std::string BodyOf(const std::string& reply) {
    const size_t head = reply.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : reply.substr(head + 4);
}

// Descriptors for a few hundred connections and their server ends in one process.
inline void RaiseFileLimit() {
    rlimit l{};
    getrlimit(RLIMIT_NOFILE, &l);
    l.rlim_cur = l.rlim_max;
    setrlimit(RLIMIT_NOFILE, &l);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryIsQuarantined = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kFreedMemoryIsQuarantined = true;
#else
constexpr bool kFreedMemoryIsQuarantined = false;
#endif
#else
constexpr bool kFreedMemoryIsQuarantined = false;
#endif

inline size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace bw::server::testing
