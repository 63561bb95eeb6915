#pragma once
// What the HTTP layer hands the service and what it sends back, free of any HTTP library.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bw::server {

// One request as the HTTP layer read and decoded it; the service never sees the connection.
struct Request {
    std::string Method = "GET";
    std::string Path;
    std::multimap<std::string, std::string> Params;  // query arguments, decoded; a bare key has ""
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    std::string RemoteAddr;  // the client: the peer, or what a trusted proxy says it is
    size_t TargetLength = 0;  // path and query as sent
    // The HTTP layer asked the service about the head before taking the body, and it agreed.
    bool Admitted = false;

    // The first header of that name (case-insensitive), or "".
    std::string Header(std::string_view name) const;
};

// A body sent piece by piece as the client takes it: a client that stops reading holds one
// piece, not the whole body.
struct StreamedBody {
    uint64_t Size = 0;
    // Up to max bytes from offset; nullopt when they cannot be read (the connection is cut).
    std::function<std::optional<std::string>(uint64_t offset, size_t max)> Read;
};

// The service's answer, which the HTTP layer sends as it is.
struct Reply {
    int Status = 200;
    std::string ContentType = "text/plain; charset=utf-8";
    std::string Body;
    std::string SetCookie;  // empty: none
    std::vector<std::pair<std::string, std::string>> Headers;  // any further header fields
    std::optional<StreamedBody> Stream;  // instead of Body
};

// One answered request, as the HTTP layer saw it.
struct Exchange {
    std::string_view Method, Path, RemoteAddr;
    int Status = 0;
    uint64_t Bytes = 0;  // of the reply's body
    double Seconds = 0;  // from the request line to the reply being queued
};

}  // namespace bw::server
