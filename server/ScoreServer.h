#pragma once
// The score service on a cpp-httplib server.
#include <memory>
#include <string>
#include <thread>

#include "ScoreService.h"

namespace httplib {
class Server;
}

namespace bw::server {

class ScoreServer {
public:
    explicit ScoreServer(ScoreService& service);
    ~ScoreServer();
    // Binds (port 0: any free port) and serves on a thread of its own. False when it cannot bind.
    bool Start(const std::string& host, int port);
    // Serves on the calling thread until Stop.
    bool Run(const std::string& host, int port);
    void Stop();
    int Port() const { return port_; }

private:
    bool Bind(const std::string& host, int port);
    ScoreService& service_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace bw::server
