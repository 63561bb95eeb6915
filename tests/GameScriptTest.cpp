// A whole game played by an autopilot through the keyboard device, from the first frame to the
// hand-back: sail-in, banner, aimed fire and kills, a won level, lost lives, "Game Over". Two runs
// from the same start must draw the same frames, however much of the play field each copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "GameFixture.h"
#include "game/ReplayCheck.h"

namespace bw {
namespace {

using testing::GameWorld;

struct Record {
    uint64_t hash = kFrameHashStart;
    int frames = 0;
    bool sailIn = false, banner = false, play = false, wonLevel = false, lostLife = false, gameOver = false;
    int32_t score = 0;
    uint16_t killsOnLevel1 = 0;
    std::optional<GameOutcome> outcome;
};

void Press(GameWorld& w, uint8_t key, bool down) { w.platform.keyboard.OnKey(key, down); }

// Level 1: turn the light gun to the first enemy on the water and fire. Later: sit under the
// nearest enemy with the trigger released until the fleet has sunk the ship three times.
void Autopilot(GameWorld& w) {
    Game& g = w.game();
    for (uint8_t k : {dik::LEFT, dik::RIGHT, dik::UP, dik::DOWN, dik::RCONTROL}) Press(w, k, false);
    if (g.State != gsPlay) return;
    const EnemyUnit* target = nullptr;
    for (const auto& u : g.Fleet.Ships)
        if (u && u->Kind < 9 && u->X > 0 && (!target || u->Y > target->Y)) target = u.get();
    if (!target) return;
    const Rect box = target->GetRect();
    const double tx = (box.Left + box.Right) / 2.0, ty = (box.Top + box.Bottom) / 2.0;
    if (g.Level == 1) {
        Turret& t = *g.Ship.Turrets[0];
        const double want = std::atan2(-(tx - t.BaseX(0)), ty - t.BaseY());
        const double goal = want < 0 ? want + 2 * M_PI : want;
        if (goal > t.Angle + 0.02) Press(w, dik::UP, true);
        if (goal < t.Angle - 0.02) Press(w, dik::DOWN, true);
        if (std::abs(goal - t.Angle) < 0.06) Press(w, dik::RCONTROL, true);
        if (g.Ship.X + 84 < tx - 200) Press(w, dik::RIGHT, true);
        if (g.Ship.X + 84 > tx + 200) Press(w, dik::LEFT, true);
    } else {
        if (g.Ship.X + 84 < tx - 3) Press(w, dik::RIGHT, true);
        if (g.Ship.X + 84 > tx + 3) Press(w, dik::LEFT, true);
    }
}

// Steps one game; true while it goes on.
bool Step(GameWorld& w, Record& r) {
    if (r.frames >= 60000 || r.outcome) return false;
    Autopilot(w);
    w.clock.WaitForNextTick();
    const uint8_t lives = w.game().Lives, level = w.game().Level;
    w.game().StepAndDraw(w.screen());
    Game& g = w.game();
    r.sailIn |= g.State == gsSailIn;
    r.banner |= g.State == gsBanner;
    r.play |= g.State == gsPlay;
    r.wonLevel |= g.Level > level;
    r.lostLife |= g.Lives < lives;
    r.gameOver |= g.State == gsGameOver;
    if (g.Level == 1) r.killsOnLevel1 = g.Kills;
    r.hash = HashFrame(r.hash, std::as_const(w.screen()).Pixels());
    r.outcome = g.TakeOutcome();
    ++r.frames;
    return true;
}

// Two games from the same start, side by side, must draw the same frames: the first puts back
// only what was drawn over the play field (its screen notes its writes), the second copies the
// whole field every frame.
TEST(GameScript, WholeGameIsRepeatable) {
    GameWorld one, two;
    one.screen().TrackWrites(true);
    Record a, b;
    for (GameWorld* w : {&one, &two}) w->clock.SetMicros(200'000'000);
    bool same = true;
    for (;;) {
        const bool more = Step(one, a);
        if (Step(two, b) != more || !more) break;
        if (!same) continue;
        const Surface& x = one.screen();
        const Surface& y = two.screen();
        same = std::equal(x.Pixels(), x.Pixels() + size_t(x.Width()) * size_t(x.Height()), y.Pixels());
        EXPECT_TRUE(same) << "frame " << a.frames << ", level " << int(one.game().Level) << ", state "
                          << int(one.game().State);
    }
    EXPECT_TRUE(a.sailIn && a.banner && a.play);
    EXPECT_TRUE(a.wonLevel) << "kills on level 1: " << a.killsOnLevel1;
    EXPECT_TRUE(a.lostLife);
    EXPECT_TRUE(a.gameOver);
    ASSERT_TRUE(a.outcome) << "no hand-back after " << a.frames << " frames";
    EXPECT_EQ(a.outcome->Score, a.score = one.game().Score);
    b.score = two.game().Score;
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.score, b.score);
}

}  // namespace
}  // namespace bw
