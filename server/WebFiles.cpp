/*
 * Loads the game's page and its script, wasm and data files from one directory, and serves them
 * from memory over GET and HEAD. Load names each part by a 64-bit FNV-1a hash of its bytes and
 * rewrites the page to use those names, so the parts can be cached as immutable while the page is
 * revalidated on every use. A failed load keeps only its message, which Serve returns with a 404.
 * Bodies are held through shared pointers, so a streamed reply keeps its bytes alive after the
 * WebFiles is replaced.
 */
#include "WebFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>

#include "resources/SafeFile.h"

namespace bw::server {

namespace {

// A year's caching is sound only because a part's path changes whenever its bytes do.
constexpr const char* kImmutable = "public, max-age=31536000, immutable";
// The page runs its own scripts and the game's wasm, and talks to this server only.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'; connect-src 'self'; "
    "img-src 'self' data:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The same bytes always give the same hash, so a path and its tag stay valid across restarts.
uint64_t Fnv64(std::string_view bytes) {
    uint64_t h = 1469598103934665603ull;
    for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// Sixteen zero-padded lower-case hex digits (255 gives "00000000000000ff"); the seventeenth char
// holds the terminator.
std::string Hex64(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

Reply Plain(int status, std::string text) {
    Reply r;
    r.Status = status;
    r.Body = std::move(text) + "\n";
    return r;
}

// The read is capped at WebFiles::kMaxFileBytes, and its fault becomes the failure's message.
Result<std::string> ReadWhole(const std::filesystem::path& path) {
    const Result<std::vector<uint8_t>, FileFault> read = ReadRegularFile(path.string(), WebFiles::kMaxFileBytes);
    if (!read) return Fail(read.error().message());
    return std::string(read->begin(), read->end());
}

// NAME.gz beside the file when make web wrote it for these bytes: a copy older than the file is
// left from an earlier build.
std::string Precompressed(const std::filesystem::path& file) {
    std::filesystem::path gz = file;
    gz += ".gz";
    std::error_code ec1, ec2;
    const auto gzTime = std::filesystem::last_write_time(gz, ec1);
    const auto fileTime = std::filesystem::last_write_time(file, ec2);
    // An error reading either time, or a stale copy, returns empty so the caller compresses in
    // memory.
    if (ec1 || ec2 || gzTime < fileTime) return {};
    Result<std::string> bytes = ReadWhole(gz);
    // Eighteen bytes is a gzip header plus trailer, and 1f 8b is the gzip magic; anything else is
    // ignored.
    if (!bytes || bytes->size() < 18 || (*bytes)[0] != '\x1f' || (*bytes)[1] != '\x8b') return {};
    return std::move(bytes).value();
}

// Replaces the one occurrence of what in text; false when it is not there exactly once.
bool ReplaceOnce(std::string& text, std::string_view what, std::string_view with) {
    const size_t at = text.find(what);
    // The second search starts one past the first hit, so overlapping occurrences also count as
    // two.
    if (at == std::string::npos || text.find(what, at + 1) != std::string::npos) return false;
    text.replace(at, what.size(), with);
    return true;
}

// If-None-Match: "*" or a list of tags, weak ones ("W/...") compared by their opaque part.
bool TagListed(std::string_view header, std::string_view etag) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(',', pos);
        if (end == std::string_view::npos) end = header.size();
        std::string_view tag = header.substr(pos, end - pos);
        pos = end + 1;
        while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
        while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
        // Only the header side drops "W/": the tag still compares with its quotes, so W/"h"
        // matches "h".
        if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
        if (tag == "*" || tag == etag) return true;
    }
    return false;
}

}  // namespace

std::string Gzip(std::string_view bytes) {
    z_stream z{};
    // 16 + 15: a gzip header around the deflate stream; zlib writes no name and no time.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound plus headroom lets one deflate call with Z_FINISH complete; otherwise the
    // result is empty and the file is served uncompressed.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // total_out is read before deflateEnd releases the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

bool AcceptsGzip(std::string_view header) {
    size_t pos = 0;
    // Using <= lets the item after a trailing comma be read; an empty header yields one empty item
    // and false.
    while (pos <= header.size()) {
        size_t end = header.find(',', pos);
        if (end == std::string_view::npos) end = header.size();
        std::string_view item = header.substr(pos, end - pos);
        pos = end + 1;
        const size_t semi = item.find(';');
        std::string_view coding = item.substr(0, semi);
        const auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
            return s;
        };
        coding = trim(coding);
        std::string lower(coding);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // The first item naming gzip, x-gzip or * decides, so "gzip;q=0, *" refuses without
        // reading the "*".
        if (lower != "gzip" && lower != "x-gzip" && lower != "*") continue;
        if (semi == std::string_view::npos) return true;
        // "q=0", "q=0.0", "q=0.000" refuse; any other weight takes it.
        std::string_view q = trim(item.substr(semi + 1));
        // A parameter other than q, such as "gzip;level=1", counts as acceptance.
        if (q.size() < 2 || (q[0] != 'q' && q[0] != 'Q') || q[1] != '=') return true;
        q.remove_prefix(2);
        // "q=0.5" holds a '5' and accepts; "q=0.000" holds only zeros and dots and refuses.
        return q.find_first_not_of("0.") != std::string_view::npos;
    }
    return false;
}

WebFiles::WebFiles(std::string missing) : missing_(std::move(missing)) {}

// Any unreadable part, or a page without exactly one script element or one </head>, yields a
// WebFiles that holds only that message.
WebFiles WebFiles::Load(const std::filesystem::path& dir) {
    struct Part {
        std::string_view name, ext, type;
    };
    static constexpr Part kParts[] = {
        {kScript, "js", "text/javascript; charset=utf-8"},
        {kWasm, "wasm", "application/wasm"},
        {kData, "data", "application/octet-stream"},
    };
    WebFiles web;
    const Result<std::string> read = ReadWhole(dir / kPage);
    if (!read) return WebFiles(read.error());
    std::string page = *read;
    std::vector<WebFile> files;
    std::string map;  // the page's table from build names to served paths
    std::string preloads;
    for (const Part& part : kParts) {
        WebFile f;
        const std::filesystem::path path = dir / part.name;
        Result<std::string> readBody = ReadWhole(path);
        if (!readBody) return WebFiles(readBody.error());
        const std::string body = std::move(readBody).value();
        // The stem is the text before the first dot, so a part named x.y.js is served as
        // kPagePath/x.<hash>.js.
        const std::string stem(part.name.substr(0, part.name.find('.')));
        const std::string hash = Hex64(Fnv64(body));
        f.Path = std::string(kPagePath) + "/" + stem + "." + hash + "." + std::string(part.ext);
        f.ContentType = part.type;
        f.Etag = "\"" + hash + "\"";
        // A fresh build's .gz copy is preferred; if neither it nor Gzip yields bytes, the part is
        // served uncompressed.
        std::string gzipped = Precompressed(path);
        if (gzipped.empty()) gzipped = Gzip(body);
        f.Body = std::make_shared<const std::string>(std::move(body));
        if (!gzipped.empty()) f.Gzipped = std::make_shared<const std::string>(std::move(gzipped));
        // The script's src is rewritten in place; the wasm and data instead go into the bwFiles
        // map and preload links, because the loader looks them up.
        if (part.name == kScript) {
            if (!ReplaceOnce(page, "src=\"" + std::string(kScript) + "\"", "src=\"" + f.Path + "\""))
                return WebFiles((dir / kPage).string() + ": no one script element for " + std::string(kScript));
        } else {
            map += std::string(map.empty() ? "" : ",") + "\"" + std::string(part.name) + "\":\"" + f.Path + "\"";
            // Fetched by the loader only once its script has run: asked for with the page instead.
            preloads += "<link rel=\"preload\" href=\"" + f.Path + "\" as=\"fetch\" crossorigin>\n";
        }
        files.push_back(std::move(f));
    }
    // The loader asks the page's locateFile for the wasm and the data: it answers with these.
    if (!ReplaceOnce(page, "</head>", preloads + "<script>window.bwFiles={" + map + "};</script>\n</head>"))
        return WebFiles((dir / kPage).string() + ": no one </head>");
    WebFile html;
    html.Path = std::string(kPagePath);
    html.ContentType = "text/html; charset=utf-8";
    // The page's tag hashes the rewritten page, so any new part path also gives the page a new
    // tag.
    html.Etag = "\"" + Hex64(Fnv64(page)) + "\"";
    // The page is always compressed in memory, since a .gz beside it would hold the unrewritten
    // text.
    if (std::string gzipped = Gzip(page); !gzipped.empty())
        html.Gzipped = std::make_shared<const std::string>(std::move(gzipped));
    html.Body = std::make_shared<const std::string>(std::move(page));
    // Served with no-cache, so a reload fetches the page and sees the newest hashed paths.
    html.Immutable = false;
    web.files_.push_back(std::move(html));
    for (WebFile& f : files) web.files_.push_back(std::move(f));
    // Clearing the message marks the load as succeeded.
    web.missing_.clear();
    return web;
}

// Only kPagePath itself or a path under it followed by '/'; kPagePath with more letters appended
// is not owned.
bool WebFiles::Owns(std::string_view path) {
    return path == kPagePath || (path.size() > kPagePath.size() && path.substr(0, kPagePath.size()) == kPagePath &&
                                 path[kPagePath.size()] == '/');
}

Reply WebFiles::Serve(const Request& r) const {
    if (r.Method != "GET" && r.Method != "HEAD") {
        Reply refused = Plain(405, "method not allowed here");
        refused.Headers.emplace_back("Allow", "GET, HEAD");
        return refused;
    }
    if (!Present()) return Plain(404, "the game is not served here: " + missing_);
    const auto found =
        std::find_if(files_.begin(), files_.end(), [&r](const WebFile& f) { return f.Path == r.Path; });
    if (found == files_.end()) return Plain(404, "no such file of the game (an older build's, perhaps: reload /play)");
    const WebFile& f = *found;
    // Gzip is sent only when a compressed copy exists and the client accepts it.
    const bool gzip = f.Gzipped && AcceptsGzip(r.Header("Accept-Encoding"));
    Reply reply;
    reply.ContentType = f.ContentType;
    // Each encoding is its own representation, with a tag of its own.
    const std::string etag = gzip ? f.Etag.substr(0, f.Etag.size() - 1) + "-gz\"" : f.Etag;
    reply.Headers.emplace_back("ETag", etag);
    // Vary is sent even with the plain body, since a compressed copy exists and the choice depends
    // on Accept-Encoding.
    if (f.Gzipped) reply.Headers.emplace_back("Vary", "Accept-Encoding");
    reply.Headers.emplace_back("Cache-Control", f.Immutable ? kImmutable : "no-cache");
    if (!f.Immutable) reply.Headers.emplace_back("Content-Security-Policy", kPagePolicy);
    // The check follows the headers so a 304 still carries ETag, Vary, Cache-Control and the
    // policy, and compares against the chosen encoding's tag.
    if (TagListed(r.Header("If-None-Match"), etag)) {
        reply.Status = 304;
        return reply;
    }
    if (gzip) reply.Headers.emplace_back("Content-Encoding", "gzip");
    std::shared_ptr<const std::string> bytes = gzip ? f.Gzipped : f.Body;
    // The lambda captures the shared pointer, so the bytes live as long as the stream; it returns
    // up to max bytes from offset, and nothing past the end.
    reply.Stream = StreamedBody{bytes->size(), [bytes](uint64_t offset, size_t max) -> std::optional<std::string> {
                                    if (offset >= bytes->size()) return std::nullopt;
                                    return bytes->substr(offset, max);
                                }};
    return reply;
}

}  // namespace bw::server
