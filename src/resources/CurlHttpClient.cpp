// libcurl behind IHttpClient; the browser build takes src/resources/web/ instead.
#include "resources/WebScores.h"

// CURL as a struct of its own rather than void, so that its owner is typed.
#define CURL_STRICTER
#include <curl/curl.h>

#include <string>

namespace bw {

namespace {
constexpr size_t kMaxReplyBytes = 64 * 1024;

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() + n > kMaxReplyBytes) return 0;  // aborts the transfer: no reply is this long
    body->append(data, n);
    return n;
}

struct FreeHeaders {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, FreeHeaders>;

// A header that cannot be added is left out, as curl_slist_append leaves the list as it was.
void AddHeader(HeaderList& list, const char* header) {
    if (curl_slist* longer = curl_slist_append(list.get(), header)) {
        static_cast<void>(list.release());  // the same list, now one longer
        list.reset(longer);
    }
}
}  // namespace

CurlHttpClient::CurlHttpClient(long connectTimeoutMs, long totalTimeoutMs)
    : connectTimeoutMs_(connectTimeoutMs), totalTimeoutMs_(totalTimeoutMs) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    handle_.reset(curl_easy_init());
    CURL* h = handle_.get();
    if (!h) return;
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookie engine on, in memory only
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, totalTimeoutMs_);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
}

void CurlHttpClient::EasyCleanup::operator()(CURL* handle) const { curl_easy_cleanup(handle); }

CurlHttpClient::~CurlHttpClient() {
    handle_.reset();  // before the global cleanup
    curl_global_cleanup();
}

Result<std::string> CurlHttpClient::Get(const std::string& url) {
    CURL* h = handle_.get();
    if (!h) return Fail(url + ": libcurl could not start");
    std::string body;
    HeaderList headers;
    AddHeader(headers, "Accept: text/html, */*");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Redirects are not followed and 204 carries no reply: only a 200 is an answer.
    if (rc != CURLE_OK) return Fail(url + ": " + curl_easy_strerror(rc));
    if (status != 200) return Fail(url + ": HTTP status " + std::to_string(status));
    return body;
}

Result<std::string> CurlHttpClient::Post(const std::string& url, std::span<const uint8_t> body) {
    CURL* h = handle_.get();
    if (!h) return Fail(url + ": libcurl could not start");
    std::string reply;
    HeaderList headers;
    AddHeader(headers, "Content-Type: application/octet-stream");
    AddHeader(headers, "Expect:");  // no 100-continue round trip for a few kilobytes
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);  // the next request on this handle is a GET again
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK) return Fail(url + ": " + curl_easy_strerror(rc));
    if (status < 200 || status >= 300) return Fail(url + ": HTTP status " + std::to_string(status));
    return reply;
}

}  // namespace bw
