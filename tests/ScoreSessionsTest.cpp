#include "shell/ScoreSessions.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

namespace bw {
namespace {

struct NoHttp : IHttpClient {
    Result<std::string> Get(const std::string& url) override { return Fail(url + ": no network here"); }
};

// Sessions whose server answers when the test lets it, on a clock the test moves.
struct SessionsFixture : ::testing::Test {
    ScoreSessions sessions;
    int64_t now = 1'800'000'000;
    int asked = 0;
    std::optional<ScoreSession> answer = ScoreSession{"E1", 0x1234, 1'800'000'100};
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();

    void Configure() {
        sessions.Configure(
            std::make_unique<NoHttp>(),
            [this](IHttpClient&) {
                ++asked;
                open.wait();
                return answer;
            },
            [this] { return now; });
    }
};

// The player never waits for the server: a game that starts before the answer keeps the local
// seed; the next one takes the session, with its start on the server's clock.
TEST_F(SessionsFixture, AGameNeverWaitsAndTakesASessionOnlyOnce) {
    Configure();
    sessions.OnMenu();
    EXPECT_FALSE(sessions.TakeForGame()) << "the answer has not come";
    EXPECT_EQ(sessions.ForScore(), nullptr);
    gate.set_value();
    ASSERT_NE(sessions.Http(), nullptr);  // waits for the request
    now += 30;
    const std::optional<GameSession> game = sessions.TakeForGame();
    ASSERT_TRUE(game);
    EXPECT_EQ(game->Seed, 0x1234u);
    EXPECT_EQ(game->StartTime, 1'800'000'130) << "the server's time, plus what passed here since";
    ASSERT_NE(sessions.ForScore(), nullptr);
    EXPECT_EQ(sessions.ForScore()->Echo, "E1");
    EXPECT_FALSE(sessions.TakeForGame()) << "one session, one game";
    EXPECT_EQ(sessions.ForScore(), nullptr);
    EXPECT_EQ(asked, 1);
    sessions.OnMenu();
    sessions.Http();
    EXPECT_EQ(asked, 2) << "back on the menu, the next game's session is asked for";
}

TEST_F(SessionsFixture, NoSessionForAGameFromAnOlderServerAStaleAnswerOrNoServer) {
    EXPECT_FALSE(sessions.TakeForGame()) << "not configured: nothing is asked";
    EXPECT_EQ(sessions.Http(), nullptr);
    gate.set_value();
    Configure();
    struct Case {
        const char* what;
        std::optional<ScoreSession> answer;
        int64_t wait;
    } cases[] = {
        {"an older server draws no seed", ScoreSession{"E1", 0, 0}, 0},
        {"answered an hour ago", ScoreSession{"E1", 7, 1'800'000'000}, ScoreSessions::kFreshSeconds},
        {"out of reach", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        sessions.OnMenu();
        sessions.Http();
        now += c.wait;
        EXPECT_FALSE(sessions.TakeForGame()) << c.what;
        EXPECT_EQ(sessions.ForScore(), nullptr) << c.what;
    }
}

// The menu asks at every frame while it has no session; with the server out of reach or
// refusing, that was a request a frame (a stalled frame each, in the page).
TEST_F(SessionsFixture, AnAskThatBroughtNothingIsRepeatedOnlyAfterAWhile) {
    gate.set_value();
    answer.reset();
    Configure();
    for (int frame = 0; frame < 100; ++frame) {
        sessions.OnMenu();
        sessions.Http();
    }
    EXPECT_EQ(asked, 1);
    now += ScoreSessions::kRetrySeconds;
    answer = ScoreSession{"E2", 9, now};
    sessions.OnMenu();
    sessions.Http();
    EXPECT_EQ(asked, 2);
    const std::optional<GameSession> game = sessions.TakeForGame();
    ASSERT_TRUE(game) << "the answer that came is taken";
    EXPECT_EQ(game->Seed, 9u);
}

}  // namespace
}  // namespace bw
