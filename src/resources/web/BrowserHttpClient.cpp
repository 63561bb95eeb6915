// The browser build's IHttpClient behind the same class the game names: the page's own request,
// so the session cookie and the time-outs are the browser's. There is no libcurl in the page.
#include <string>

#include "platform/web/WebBridge.h"
#include "resources/WebScores.h"

namespace bw {

namespace {
constexpr int32_t kMaxReplyBytes = 64 * 1024;

int32_t Request(const char* method, const std::string& url, std::span<const uint8_t> body, std::string& reply) {
    reply.assign(size_t(kMaxReplyBytes), '\0');
    int32_t length = 0;
    const int32_t status = bw_web_http(method, url.c_str(), body.data(), int32_t(body.size()), reply.data(),
                                       kMaxReplyBytes, &length);
    reply.resize(size_t(length));
    return status;
}
}  // namespace

CurlHttpClient::CurlHttpClient(long connectTimeoutMs, long totalTimeoutMs)
    : connectTimeoutMs_(connectTimeoutMs), totalTimeoutMs_(totalTimeoutMs) {
    static_cast<void>(connectTimeoutMs_);  // a synchronous request in the page takes no time-outs
    static_cast<void>(totalTimeoutMs_);
}

void CurlHttpClient::EasyCleanup::operator()(Curl_easy*) const {}

CurlHttpClient::~CurlHttpClient() = default;

Result<std::string> CurlHttpClient::Get(const std::string& url) {
    std::string body;
    const int32_t status = Request("GET", url, {}, body);
    if (status != 200) return Fail(url + ": HTTP status " + std::to_string(status));
    return body;
}

Result<std::string> CurlHttpClient::Post(const std::string& url, std::span<const uint8_t> body) {
    std::string reply;
    const int32_t status = Request("POST", url, body, reply);
    if (status < 200 || status >= 300) return Fail(url + ": HTTP status " + std::to_string(status));
    return reply;
}

}  // namespace bw
