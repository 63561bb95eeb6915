/*
 * Puts the score service behind a cpp-httplib server. The constructor sets the library's limits
 * and routes every GET path to one handler. That handler copies what the service reads (path,
 * query pairs, cookie, remote address, target length) into a Request, calls ScoreService::Handle,
 * and writes the Reply back with no-store and nosniff headers. Bind chooses the port, Start serves
 * on a thread of its own and Run serves on the caller's. Stop, which the destructor also calls,
 * stops the listener and joins that thread.
 */
#include "ScoreServer.h"

#include <httplib.h>

#include <chrono>

namespace bw::server {

ScoreServer::ScoreServer(ScoreService& service) : service_(service), http_(std::make_unique<httplib::Server>()) {
    // The library refuses any request body over 1024 bytes before the handler sees it.
    http_->set_payload_max_length(1024);
    http_->set_tcp_nodelay(true);  // replies are small: do not let them wait for delayed ACKs
    http_->set_read_timeout(5, 0);
    http_->set_write_timeout(5, 0);
    http_->set_keep_alive_max_count(20);
    http_->set_keep_alive_timeout(5);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        Request r;
        r.Path = req.path;
        // Every query pair is copied across, so the service's own counts decide about a key given
        // more than once.
        r.Params = {req.params.begin(), req.params.end()};
        r.Cookie = req.get_header_value("Cookie");
        r.RemoteAddr = req.remote_addr;
        // The length of the whole raw target, query included, which Handle compares with
        // MaxTargetLength to answer 414.
        r.TargetLength = req.target.size();
        Reply reply = service_.Handle(r);
        res.status = reply.Status;
        // Only a reply that sets a session carries a Set-Cookie header; the others send none.
        if (!reply.SetCookie.empty()) res.set_header("Set-Cookie", reply.SetCookie);
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(reply.Body, reply.ContentType);
    };
    http_->Get(R"(/.*)", handler);
}

ScoreServer::~ScoreServer() { Stop(); }

bool ScoreServer::Bind(const std::string& host, int port) {
    // The library picks a free port and returns it, and a result of zero or below means the bind
    // failed, so Port() then reads as not bound.
    if (port == 0) {
        port_ = http_->bind_to_any_port(host);
        return port_ > 0;
    }
    if (!http_->bind_to_port(host, port)) return false;
    port_ = port;
    return true;
}

bool ScoreServer::Start(const std::string& host, int port) {
    if (!Bind(host, port)) return false;
    // listen_after_bind blocks until stop(), so it must run on this thread for Start to return.
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // stop() only acts on a running server, so do not hand out one that is not running yet.
    while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Blocks the caller until Stop ends the listener. False when the bind fails or listening fails.
bool ScoreServer::Run(const std::string& host, int port) { return Bind(host, port) && http_->listen_after_bind(); }

void ScoreServer::Stop() {
    if (http_) http_->stop();
    // Only Start makes a thread, so after Run there is nothing to join.
    if (thread_.joinable()) thread_.join();
}

}  // namespace bw::server
