// Arbitrary bytes as the score server's replies: the client builds its score request from
// whatever the version reply holds, and the request stays within the code alphabet.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/ScoreProtocol.h"
#include "resources/WebScores.h"

namespace {

class ReplayHttp final : public bw::IHttpClient {
public:
    explicit ReplayHttp(std::string reply) : reply_(std::move(reply)) {}
    bw::Result<std::string> Get(const std::string& url) override {
        urls.push_back(url);
        return reply_;
    }
    std::vector<std::string> urls;

private:
    std::string reply_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const std::string echo = bw::EchoValueFromReply(reply);
    if (echo.find('|') != std::string::npos || echo.size() > size) std::abort();

    ReplayHttp http(reply);
    const bw::ScoreSubmission submission{"Ann", 1234, "Player"};
    const bw::SendScoreResult result = bw::SendScore(http, "http://h", 'B', submission);
    // A reply with no echo value opens no session: the score is not sent on it.
    if (echo.empty()) {
        if (result != bw::SendScoreResult::NotReached || http.urls.size() != 1) std::abort();
        return 0;
    }
    if (result != bw::SendScoreResult::Sent) std::abort();
    if (http.urls.size() != 2) std::abort();
    const std::string prefix = "http://h" + std::string(bw::scores::kScorePath);
    if (http.urls[1].rfind(prefix, 0) != 0) std::abort();
    for (size_t i = prefix.size(); i < http.urls[1].size(); ++i)
        if (bw::scores::kCodeAlphabet.find(http.urls[1][i]) == std::string_view::npos) std::abort();
    return 0;
}
