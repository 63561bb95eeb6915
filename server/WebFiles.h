#pragma once
// The browser build of the game, served under /play from memory: read once from its folder at
// start, each file but the page under a name with its content hash, so that browsers keep it for
// good and a new build is fetched anew. Only the build's own file names are ever looked up; no
// part of a request's path reaches the file system.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Http.h"

namespace bw::server {

// One file as sent: the path it answers, its bytes as they are and gzipped. The bytes are
// shared with the replies that stream them, so that no request copies megabytes.
struct WebFile {
    std::string Path;  // "/play/brinewatch.0123456789abcdef.wasm"
    std::string ContentType;
    std::shared_ptr<const std::string> Body;
    std::shared_ptr<const std::string> Gzipped;  // null: sent as it is
    std::string Etag;
    bool Immutable = true;
};

class WebFiles {
public:
    // The page's path; the files sit under it.
    static constexpr std::string_view kPagePath = "/play";
    // The build's outputs, by the names `make web` gives them.
    static constexpr std::string_view kPage = "brinewatch.html";
    static constexpr std::string_view kScript = "brinewatch.js";
    static constexpr std::string_view kWasm = "brinewatch.wasm";
    static constexpr std::string_view kData = "brinewatch.data";
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;

    // None: every path under /play answers 404 saying why.
    explicit WebFiles(std::string missing = "this server has no browser build of the game");

    // Reads the build in dir. Each file's NAME.gz (gzip -9 of make web) is taken when it is there
    // and not older than the file; else the file is compressed here. A file that is missing or
    // unreadable leaves no game served, with the reason in Missing().
    static WebFiles Load(const std::filesystem::path& dir);

    bool Present() const { return !files_.empty(); }
    const std::string& Missing() const { return missing_; }
    // True for /play and every path under it.
    static bool Owns(std::string_view path);
    Reply Serve(const Request& r) const;
    const std::vector<WebFile>& Files() const { return files_; }

private:
    std::vector<WebFile> files_;  // the page first
    std::string missing_;
};

// True when the Accept-Encoding header value takes gzip (a zero q-value refuses it).
bool AcceptsGzip(std::string_view acceptEncoding);

// bytes as a gzip member, at the best compression; empty when zlib fails.
std::string Gzip(std::string_view bytes);

}  // namespace bw::server
