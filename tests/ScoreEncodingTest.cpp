/*
 * Checks how a score report is built and carried. The report is a pipe-separated message padded to
 * a multiple of five bytes, turned into bits and then into letters from a 32-character alphabet,
 * and decoded back the same way. SendScore is driven against a scripted HTTP client: a version
 * request yields the session echo, the score request carries the encoded message, and a replay is
 * posted only after an accepted score. Known SHA-256 digests and the parsing of version replies
 * into sessions are checked too.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "resources/ScoreCode.h"
#include "resources/ScoreProtocol.h"
#include "resources/ReplayFile.h"
#include "resources/Sha256.h"
#include "resources/WebScores.h"

namespace bw {
namespace {

TEST(ScoreEncoding, BitStringOfBytes) {
    // Each byte becomes eight bits, most significant first: 'A' is 0x41, so 01000001.
    EXPECT_EQ(BytesToBitString("A"), "01000001");
    EXPECT_EQ(BytesToBitString(std::string("\x00\xFF", 2)), "0000000011111111");
    EXPECT_EQ(BytesToBitString(""), "");
}

TEST(ScoreEncoding, BitStringToCodePadsInFrontAndGroupsByFive) {
    const auto& a = scores::kCodeAlphabet;
    // Zeros are added in front until the length is a multiple of five, and each five-bit group
    // indexes the alphabet. "100000" becomes "0000100000", so the groups are 00001 and 00000:
    // letters 1 and 0.
    struct Case { const char* bits; std::string code; } cases[] = {
        {"00000", std::string(1, a[0])},
        {"11111", std::string(1, a[31])},
        {"1", std::string(1, a[1])},                              // "00001"
        {"100000", std::string{a[1], a[0]}},                      // "0000100000"
        {"0000100010", std::string{a[1], a[2]}},
    };
    for (const auto& c : cases) EXPECT_EQ(BitStringToCode(c.bits), c.code) << c.bits;
}

TEST(ScoreEncoding, AlphabetHas32DistinctLettersAndDigits) {
    std::set<char> seen;
    for (char c : scores::kCodeAlphabet) {
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << c;
        seen.insert(c);
    }
    // Five-bit groups index exactly 32 values, so the alphabet must have 32 distinct entries.
    EXPECT_EQ(seen.size(), 32u);
    EXPECT_EQ(scores::kCodeAlphabet.size(), 32u);
}

TEST(ScoreEncoding, EchoValueIsFifthField) {
    // The echo is the text between the fourth and fifth '|'. Without a fifth separator it is
    // empty, as with "a|b|c|d|e". Empty leading fields still count, so "||||x|" yields "x".
    struct Case { const char* reply; const char* echo; } cases[] = {
        {"a|b|c|d|TOKEN|f", "TOKEN"},     // six fields
        {"a|b|c|d|TOKEN|f|g|h", "TOKEN"}, // more fields change nothing
        {"a|b|c|d|e", ""},                // five fields: four separators
        {"no separators", ""},
        {"", ""},
        {"||||x|", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(EchoValueFromReply(c.reply), c.echo) << c.reply;
}

TEST(ScoreEncoding, MessageExampleIsPaddedToFortyFiveAndEncodesTo72) {
    // The fields take 43 bytes, and z= is filled with two '0' to reach 45. 45 bytes are 360 bits,
    // which is 72 five-bit letters with no front padding, so decoding gives the message back
    // exactly.
    const std::string m = BuildScoreMessage("Bob", 1200, 'B', "", "");
    EXPECT_EQ(m, "type=0|name=Bob|score=1200|key=B|p=|add=|z=00");
    EXPECT_EQ(m.size(), 45u);  // 43 before the two "0"
    const std::string code = BitStringToCode(BytesToBitString(m));
    EXPECT_EQ(code.size(), 72u);
    for (char c : code) EXPECT_NE(scores::kCodeAlphabet.find(c), std::string_view::npos) << c;
    EXPECT_EQ(CodeToBytes(code), m) << "the server decodes what the client encodes";
}

TEST(ScoreEncoding, NoPaddingWhenAlreadyAMultipleOfFive) {
    // "Bobby" adds two bytes, so the message already has 45 bytes and z= stays empty.
    const std::string m = BuildScoreMessage("Bobby", 1200, 'B', "", "");
    EXPECT_EQ(m.size(), 45u);
    EXPECT_EQ(m.back(), '=');
    EXPECT_EQ(BuildScoreMessage("Al", -5, 'B', "tok", "Zed").size() % 5, 0u);
}

TEST(ScoreEncoding, CodeToBytesRejectsForeignCharactersAndBadLengths) {
    // Three letters carry 15 bits, not a whole number of bytes; empty decodes to an empty string
    // rather than failing.
    EXPECT_FALSE(CodeToBytes("abcdefgh"));  // lower case is not in the alphabet
    EXPECT_FALSE(CodeToBytes("K7M"));
    EXPECT_EQ(CodeToBytes(""), std::string());
}

// A scripted HTTP client: records the URLs and answers from a list.
struct FakeHttp : IHttpClient {
    std::vector<std::string> urls;
    std::vector<std::pair<bool, std::string>> answers;
    std::vector<uint8_t> posted;
    Result<std::string> Get(const std::string& url) override {
        urls.push_back(url);
        auto a = answers.empty() ? std::make_pair(false, std::string()) : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        if (!a.first) return Fail(url + ": refused");
        return a.second;
    }
    // Post keeps the body for inspection and then answers like Get.
    Result<std::string> Post(const std::string& url, std::span<const uint8_t> body) override {
        posted.assign(body.begin(), body.end());
        return Get(url);
    }
};

TEST(SendScore, ResultAndRequests) {
    {
        // With no answers, the version request fails, so no score request follows.
        FakeHttp http;  // version request fails: nothing is sent
        EXPECT_EQ(SendScore(http, "http://h", 'B', {"Bob", 1200, ""}), SendScoreResult::NotReached);
        ASSERT_EQ(http.urls.size(), 1u);
        EXPECT_EQ(http.urls[0], "http://h/cgi/version.pl?version&prg=Brinewatch");
    }
    {
        FakeHttp http;  // score request refused
        // The version reply's fifth field, T1, becomes p= in the score message. The third
        // SendScore value, Ann, becomes add=.
        http.answers = {{true, "x|x|x|x|T1|"}, {false, ""}};
        EXPECT_EQ(SendScore(http, "http://h", 'B', {"Bob", 1200, "Ann"}), SendScoreResult::Refused);
        ASSERT_EQ(http.urls.size(), 2u);
        const std::string prefix = "http://h/cgi/version.pl?hs&prg=Brinewatch&inf=";
        ASSERT_EQ(http.urls[1].substr(0, prefix.size()), prefix);
        EXPECT_EQ(CodeToBytes(http.urls[1].substr(prefix.size())),
                  "type=0|name=Bob|score=1200|key=B|p=T1|add=Ann|z=00");
    }
    {
        FakeHttp http;
        // Without a replay argument, an accepted score ends after two requests.
        http.answers = {{true, "x|x|x|x|T1|"}, {true, "OK\n"}};
        EXPECT_EQ(SendScore(http, "http://h", 'B', {"Bob", 1200, "Ann"}), SendScoreResult::Sent);
        EXPECT_EQ(http.urls.size(), 2u) << "no replay, no upload";
    }
}

TEST(SendScore, ReplayFollowsOnlyAScoreThatWentInAndNeverChangesTheResult) {
    const std::vector<uint8_t> replay = {'B', 'W', 'R', 'P', 1, 2, 3};
    // One byte over the cap, so it is never posted, yet the score still counts as Sent.
    const std::vector<uint8_t> oversized(kMaxReplayFileBytes + 1, 'x');
    struct Case {
        const char* what;
        std::vector<std::pair<bool, std::string>> answers;
        const std::vector<uint8_t>* file;
        SendScoreResult next;
        bool uploaded;
    } cases[] = {
        {"accepted", {{true, "x|x|x|x|T1|"}, {true, "OK\n"}, {true, "queued\n"}}, &replay, SendScoreResult::Sent, true},
        {"an older server answers 404", {{true, "x|x|x|x|T1|"}, {true, "OK\n"}, {false, ""}}, &replay,
         SendScoreResult::Sent, true},
        {"score refused", {{true, "x|x|x|x|T1|"}, {false, ""}}, &replay, SendScoreResult::Refused, false},
        {"over the cap", {{true, "x|x|x|x|T1|"}, {true, "OK\n"}}, &oversized, SendScoreResult::Sent, false},
    };
    // An upload that fails (the 404 case) still returns Sent. A refused score stops before any
    // upload.
    for (const Case& c : cases) {
        FakeHttp http;
        http.answers = c.answers;
        EXPECT_EQ(SendScore(http, "http://h", 'B', {"Bob", 1200, "Ann"}, *c.file), c.next) << c.what;
        ASSERT_EQ(http.urls.size(), c.uploaded ? 3u : 2u) << c.what;
        if (!c.uploaded) continue;
        EXPECT_EQ(http.urls[2], "http://h/cgi/replay") << c.what;
        EXPECT_EQ(http.posted, replay) << c.what;
    }
}

// Standard SHA-256 test vectors: empty, one block, two blocks, and a million bytes across many
// blocks.
TEST(Sha256, KnownDigests) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the last block, so the padding takes another
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Sha256Hex(c.input), c.digest) << c.input.size() << " bytes";
}

TEST(SendScore, VersionRepliesGiveTheSessionAndItsSeedToNewGamesOnly) {
    // After the echo, the seed must be exactly 16 hex digits and the time a non-negative number.
    // Any malformed or missing part zeroes both but keeps the session. An empty echo, or an empty
    // reply, gives no session.
    const struct {
        const char* reply;
        bool session;
        uint64_t seed;
        int64_t time;
    } cases[] = {
        {"Brinewatch|1.0|0|ok|T1|", true, 0, 0},  // an older server
        {"Brinewatch|1.0|0|ok|T1|0123456789abcdef|1797000000|", true, 0x0123456789abcdefu, 1797000000},
        {"Brinewatch|1.0|0|ok|T1|fedcba9876543210|1797000000|", true, 0xfedcba9876543210u, 1797000000},
        {"Brinewatch|1.0|0|ok|T1|0123|1797000000|", true, 0, 0},
        {"Brinewatch|1.0|0|ok|T1|0123456789abcdeg|1797000000|", true, 0, 0},
        {"Brinewatch|1.0|0|ok|T1|0123456789abcdef|", true, 0, 0},
        {"Brinewatch|1.0|0|ok|T1|0123456789abcdef|-5|", true, 0, 0},
        {"Brinewatch|1.0|0|ok||0123456789abcdef|1797000000|", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const std::optional<ScoreSession> s = SessionFromReply(c.reply);
        ASSERT_EQ(s.has_value(), c.session) << c.reply;
        if (!s) continue;
        EXPECT_EQ(s->Echo, "T1") << c.reply;
        EXPECT_EQ(s->Seed, c.seed) << c.reply;
        EXPECT_EQ(s->ServerTime, c.time) << c.reply;
    }
}

// A game played in a session sends its score with that session's echo and names its replay;
// when the server no longer takes the session (it expired), a fresh one carries the score.
TEST(SendScore, TheGamesSessionCarriesItsScoreAndAFreshOneStandsInWhenItIsRefused) {
    const std::vector<uint8_t> replay = {'B', 'W', 'R', 'P', 1, 2, 3};
    const ScoreSession session{"S1", 7, 1797000000};
    // When a replay is named, the score URL ends with &rh= and the replay's SHA-256 hex.
    const std::string hash = "&rh=" + Sha256Hex(replay);
    const std::string prefix = "http://h/cgi/version.pl?hs&prg=Brinewatch&inf=";
    // Takes the code between the prefix and the next '&', decodes it, and returns the value
    // between "|p=" and the following '|'. A code that does not decode yields an empty message.
    const auto echoOf = [&](const std::string& url) {
        const std::string code = url.substr(prefix.size(), url.find('&', prefix.size()) - prefix.size());
        const std::string message = CodeToBytes(code).value_or("");
        const size_t p = message.find("|p=") + 3;
        return message.substr(p, message.find('|', p) - p);
    };
    {
        FakeHttp http;
        // A session is supplied, so the first request is the score itself with echo S1, then the
        // replay post.
        http.answers = {{true, "OK\n"}, {true, "queued\n"}};
        EXPECT_EQ(SendScore(http, "http://h", 'B', {"Bob", 1200, "Ann"}, replay, &session), SendScoreResult::Sent);
        ASSERT_EQ(http.urls.size(), 2u) << "no version request";
        EXPECT_EQ(echoOf(http.urls[0]), "S1");
        EXPECT_TRUE(http.urls[0].ends_with(hash)) << http.urls[0];
        EXPECT_EQ(http.urls[1], "http://h/cgi/replay");
    }
    {
        FakeHttp http;
        // The first score request is refused. A version request fetches T2, the score is re-sent
        // with it, and the replay follows: four requests.
        http.answers = {{false, ""}, {true, "x|x|x|x|T2|"}, {true, "OK\n"}, {true, "queued\n"}};
        EXPECT_EQ(SendScore(http, "http://h", 'B', {"Bob", 1200, "Ann"}, replay, &session), SendScoreResult::Sent);
        ASSERT_EQ(http.urls.size(), 4u);
        EXPECT_EQ(http.urls[1], "http://h/cgi/version.pl?version&prg=Brinewatch");
        EXPECT_EQ(echoOf(http.urls[2]), "T2");
    }
    {
        FakeHttp http;  // refused, and the server is gone by the time a fresh session is asked for
        // Both the score and the fresh version request fail, so the result is NotReached rather
        // than Refused.
        http.answers = {{false, ""}, {false, ""}};
        EXPECT_EQ(SendScore(http, "http://h", 'B', {"Bob", 1200, "Ann"}, replay, &session), SendScoreResult::NotReached);
    }
}

}  // namespace
}  // namespace bw
