// Arbitrary requests to the score service, below the HTTP library: the first line is the path,
// the second the query's key=value pairs joined by '&', the third the Cookie header; the whole
// input is also sent as a score message, encoded as the game would.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ScoreService.h"
#include "ScoreStore.h"
#include "resources/ScoreCode.h"

namespace {

using namespace bw::server;

std::string_view NextLine(std::string_view& rest) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

void CheckReply(const Reply& reply) {
    switch (reply.Status) {
        case 200: case 400: case 403: case 404: case 405: case 414: case 429: case 500: case 503: break;
        default: std::abort();
    }
    if (reply.Status != 200 && !reply.SetCookie.empty()) std::abort();
}

struct World {
    SqliteScoreStore scores{":memory:"};
    MemorySessionStore sessions;
    int64_t minutes = 0;
    // Each request a minute after the last, so the rate limits never shut the fuzzer out.
    ScoreService service{scores, sessions, ServiceOptions{},
                         [this] { return TimePoint{} + std::chrono::minutes(++minutes); },
                         [] { return std::string("t0k3n"); }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    const std::string input(reinterpret_cast<const char*>(data), size);

    if (const auto parsed = ParseScoreMessage(input, 'B')) {
        if (input.size() % 5 != 0) std::abort();
    } else if (parsed.error().empty()) {
        std::abort();
    }

    std::string_view rest = input;
    Request request;
    request.Path = std::string(NextLine(rest));
    std::string_view query = NextLine(rest);
    request.TargetLength = request.Path.size() + 1 + query.size();
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const size_t eq = pair.find('=');
        request.Params.emplace(std::string(pair.substr(0, eq)),
                               eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1)));
    }
    request.Headers.emplace_back("Cookie", std::string(NextLine(rest)));
    request.RemoteAddr = "192.0.2.1";
    CheckReply(world.service.Handle(request));

    // The same bytes as a score message after a version request, as the game sends one.
    Request version;
    version.Path = "/cgi/version.pl";
    version.Params = {{"version", ""}, {"prg", "Brinewatch"}};
    version.RemoteAddr = "192.0.2.2";
    const Reply session = world.service.Handle(version);
    CheckReply(session);
    Request submit = version;
    submit.Params = {{"hs", ""}, {"prg", "Brinewatch"}, {"inf", bw::BitStringToCode(bw::BytesToBitString(input))}};
    submit.Headers.emplace_back("Cookie", session.SetCookie.substr(0, session.SetCookie.find(';')));
    CheckReply(world.service.Handle(submit));
    return 0;
}
