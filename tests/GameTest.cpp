/*
 * Drives a Game through GameWorld on virtual time and checks its state machine frame by frame: the
 * fields of a fresh game, the Clearing, SailIn, Banner and Play order with its timings, the weapon
 * fallback, winning and losing, the hand-back of the outcome, health clamping and the JSON dump.
 * Most tests call ToPlay to reach Play, set fields directly and step one Frame, so each check sees
 * the effect of exactly one StepAndDraw. Pixel checks rely on the fixture filling each sprite and
 * UI image with its own colour.
 */
#include "game/Game.h"

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace bw {
namespace {

using testing::GameWorld;
using testing::SpriteColour;
using testing::UiColour;

TEST(GameStart, FieldsAfterCreate) {
    GameWorld w;
    Game& g = w.game();
    EXPECT_EQ(g.State, gsClearing);
    EXPECT_EQ(g.Level, 1);
    EXPECT_EQ(g.Lives, 3);
    EXPECT_EQ(g.Health, 100);
    EXPECT_EQ(g.Weapon, 0);
    EXPECT_EQ(g.Ammo, (std::array<uint16_t, 5>{}));
    EXPECT_EQ(g.Ship.Y, 510);
    // StateStart is stamped with the clock's tick at construction, and the timed states below
    // measure from the moment their state begins.
    EXPECT_EQ(g.StateStart, w.clock.Ticks());
}

TEST(GameStart, FirstFrameGeneratesAndSailsInFiveAFrame) {
    GameWorld w;
    Game& g = w.game();
    g.Ship.X = 200;
    w.Frame();
    EXPECT_EQ(g.State, gsSailIn);
    // Whatever X was set before, the first frame puts the ship at 0 before the sail-in moves it.
    EXPECT_EQ(g.Ship.X, 0);
    EXPECT_EQ(g.MaxEnemySlot, 1);
    EXPECT_TRUE(g.Map.Pieces[1].Present || g.Map.Pieces[3].Present);
    EXPECT_TRUE(g.Fleet.Active);
    int frames = 0;
    while (g.State == gsSailIn) {
        const int16_t before = g.Ship.X;
        w.Frame();
        ++frames;
        ASSERT_EQ(g.Ship.X, before + 5);
    }
    // 63 frames at 5 pixels each carry the ship from 0 to 315, where the sail-in ends and the
    // banner begins.
    EXPECT_EQ(frames, 63);
    EXPECT_EQ(g.Ship.X, 315);
    EXPECT_EQ(g.State, gsBanner);
    // The banner stays 2000 ms; at exactly 2000 it is still up.
    w.AdvanceMs(2000);
    ASSERT_EQ(w.clock.Ticks() - g.StateStart, 2000u);
    // StepAndDraw is called directly instead of Frame, so no tick is added and the elapsed time
    // stays at exactly 2000.
    g.StepAndDraw(w.screen());
    EXPECT_EQ(g.State, gsBanner);
    // Frame adds one tick, taking the elapsed time past 2000 and ending the banner.
    w.Frame();
    EXPECT_EQ(g.State, gsPlay);
    EXPECT_EQ(g.Ship.X, 315) << "no controls before play";
}

// The cases expect five times the level minus the kills already made: level 2 with 3 kills shows
// 10 − 3 = 7, level 6 with 4 kills shows 30 − 4 = 26; levels 3, 6 and 9 add the harbour line and
// the shorter wording.
TEST(GameBanner, TextsByLevel) {
    struct Case {
        uint8_t level;
        uint16_t kills;
        std::vector<std::string> texts;
    } cases[] = {
        {1, 0, {"Level 1", "Enemies to kill: 5"}},
        {2, 3, {"Level 2", "Enemies to kill: 7"}},
        {3, 0, {"Level 3", "STORM OF HARBOUR", "Need kill: 15"}},
        {6, 4, {"Level 6", "STORM OF HARBOUR", "Need kill: 26"}},
        {9, 0, {"Level 9", "STORM OF HARBOUR", "Need kill: 45"}},
        {10, 0, {"Level 10", "Enemies to kill: 50"}},
    };
    GameWorld w;
    for (const auto& c : cases) {
        w.game().Level = c.level;
        w.game().Kills = c.kills;
        std::vector<std::string> texts;
        for (const auto& line : w.game().BannerLines()) texts.push_back(line.Text);
        EXPECT_EQ(texts, c.texts) << int(c.level);
    }
    w.game().Level = 3;
    const auto lines = w.game().BannerLines();
    EXPECT_EQ(lines[1].X, 240);
    EXPECT_EQ(lines[2].Y, 364);
}

TEST(GamePlay, EmptyWeaponFallsBackToTheLightGunWhichAlwaysShows99) {
    GameWorld w;
    w.ToPlay();
    Game& g = w.game();
    // An empty selected weapon is swapped out within the next frame, and the light gun's count
    // reads 99.
    g.Weapon = wpHeavy;
    g.Ammo[wpHeavy] = 0;
    w.Frame();
    EXPECT_EQ(g.Weapon, 0);
    EXPECT_EQ(g.Ammo[wpLight], 99);
    // Firing the light gun spends a shot but the count is back at 99 by the end of the frame.
    w.platform.keyboard.OnKey(dik::RCONTROL, true);
    w.AdvanceMs(200);
    w.Frame();
    EXPECT_EQ(g.Ship.Turrets[0]->ProjectileCount(), 1);
    EXPECT_EQ(g.Ammo[wpLight], 99);
    // The last heavy shell: weapon 3 stays selected in the frame it fires, the next frame drops it.
    g.Weapon = wpHeavy;
    g.Ammo[wpHeavy] = 1;
    // With one heavy shell left and 800 ms passed, this frame fires it and leaves 0, yet the
    // switch back to the light gun waits for the following frame.
    w.AdvanceMs(800);
    w.Frame();
    EXPECT_EQ(g.Ammo[wpHeavy], 0);
    EXPECT_EQ(g.Weapon, 3);
    w.Frame();
    EXPECT_EQ(g.Weapon, 0);
}

TEST(GamePlay, WinningALevelMovesToClearingWithTheNextLevel) {
    GameWorld w;
    w.ToPlay();
    Game& g = w.game();
    // Five kills meet level 1's target, so one frame moves to level 2 with kills reset and the
    // score kept.
    g.Kills = 5;
    g.Score = 77;
    w.Frame();
    EXPECT_EQ(g.Level, 2);
    EXPECT_EQ(g.Kills, 0);
    EXPECT_EQ(g.State, gsClearing);
    EXPECT_EQ(g.Score, 77);
    w.Frame();  // no effects: the next level is laid out at once
    EXPECT_EQ(g.State, gsSailIn);
    EXPECT_EQ(g.MaxEnemySlot, 2);
}

TEST(GamePlay, LifeIconsOnePerLife) {
    struct Case {
        uint8_t lives;
        int icons;
    } cases[] = {{3, 3}, {2, 2}, {1, 1}};
    for (const auto& c : cases) {
        GameWorld w;
        w.ToPlay();
        w.game().Lives = c.lives;
        w.Frame();
        for (int k = 0; k < 4; ++k) {
            // Life icons sit 23 pixels apart from x 342 at y 21; the probe looks 5 pixels inside
            // each, so icon 2 is read at (393, 26). Sprite 35's colour there means an icon was
            // drawn; the fourth position never holds one.
            const uint32_t px = w.screen().At(342 + 23 * k + 5, 21 + 5);
            EXPECT_EQ(px == SpriteColour(35), k < c.icons) << int(c.lives) << " lives, icon " << k;
        }
    }
}

TEST(GamePlay, LosingTheLastLifeShowsNoIconThenGameOver) {
    GameWorld w;
    w.ToPlay();
    Game& g = w.game();
    g.Lives = 1;
    g.Health = -10;
    w.sound.calls.clear();
    w.Frame();
    EXPECT_EQ(g.Lives, 0);
    EXPECT_EQ(g.State, gsGameOver);
    // Where the first icon would be, the pixel shows UI image 23's colour instead.
    EXPECT_EQ(w.screen().At(342 + 5, 21 + 5), UiColour(23)) << "no life icon";
    ASSERT_FALSE(w.sound.calls.empty());
    EXPECT_EQ(w.sound.calls.back().kind, RecordingSoundSystem::Call::Play);
    EXPECT_EQ(w.sound.calls.back().index, sndGameLost);
    bool stopped = false;
    // Some sound was stopped during the frame, and the last call plays the game-lost sound.
    for (const auto& c : w.sound.calls) stopped |= c.kind == RecordingSoundSystem::Call::Stop;
    EXPECT_TRUE(stopped);
}

TEST(GameOver, HandsBackItsScoreOnceAfterFourSeconds) {
    GameWorld w;
    Game& g = w.game();
    g.Score = 1234;
    g.State = gsGameOver;
    // Rounds the virtual clock down to a multiple of 15625 µs before StateStart is taken; the
    // ASSERT below checks that the 4000 ms advance then reads as exactly 4000 ticks.
    w.clock.SetMicros(w.clock.Micros() / 15625 * 15625);
    g.StateStart = w.clock.Ticks();
    w.AdvanceMs(4000);
    ASSERT_EQ(w.clock.Ticks() - g.StateStart, 4000u);
    // At exactly 4000 ms nothing is handed back; the Frame after it adds one tick and releases the
    // outcome.
    g.StepAndDraw(w.screen());
    EXPECT_FALSE(g.TakeOutcome()) << "not before 4000 ms have passed";
    w.Frame();
    const std::optional<GameOutcome> outcome = g.TakeOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->Score, 1234);
    // TakeOutcome empties what it returns, so a second call yields nothing.
    EXPECT_FALSE(g.TakeOutcome()) << "handed back once";
    w.Frame();
    EXPECT_FALSE(g.TakeOutcome()) << "the next frame does not hand back again";
    EXPECT_EQ(w.sound.CurrentMusic(), "") << "the music is the shell's";
}

TEST(GameLifeLost, ThreeExplosionsThenReplayWithKillsKept) {
    GameWorld w;
    w.ToPlay();
    Game& g = w.game();
    g.Kills = 2;
    g.Score = 40;
    g.Ammo[wpMedium] = 7;
    g.Ship.X = 300;
    // A sparks effect added beforehand; after the loss only the three explosions are found and
    // slot 3 is empty.
    g.AddEffect(ekSparks, 10, 100);
    g.Health = -10;  // several hits in one frame
    w.Frame();
    EXPECT_EQ(g.Lives, 2);
    EXPECT_EQ(g.Health, 100);
    EXPECT_EQ(g.State, gsClearing);
    ASSERT_TRUE(g.Effects[0] && g.Effects[1] && g.Effects[2]);
    EXPECT_FALSE(g.Effects[3]);
    EXPECT_EQ(g.Effects[0]->X, 300);
    // The explosions start at the ship's X plus 0, 54 and 120: 300, 354 and 420.
    EXPECT_EQ(g.Effects[1]->X, 354);
    EXPECT_EQ(g.Effects[2]->X, 420);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.Effects[i]->Kind, 4);
    // The fleet's effect step of the same frame advanced all three once; from now on Clearing
    // plays one explosion at a time and the others wait.
    const uint8_t waiting = g.Effects[1]->Frame;
    EXPECT_EQ(g.Effects[2]->Frame, waiting);
    w.AdvanceMs(40);
    w.Frame();
    EXPECT_GT(g.Effects[0]->Frame, waiting);
    // While the first explosion runs the second stays on its frame, and likewise the third while
    // the second runs; the loop is bounded at 200 frames.
    for (int i = 0; i < 200 && g.State == gsClearing; ++i) {
        if (g.Effects[0]) { EXPECT_EQ(g.Effects[1]->Frame, waiting); }
        if (g.Effects[1]) { EXPECT_EQ(g.Effects[2]->Frame, waiting); }
        w.Frame();
    }
    EXPECT_EQ(g.State, gsSailIn);
    EXPECT_EQ(g.Kills, 2);
    EXPECT_EQ(g.Score, 40);
    EXPECT_EQ(g.Ammo[wpMedium], 7);
    EXPECT_EQ(g.Level, 1);
    // The level is replayed with its kills kept: 5 needed minus 2 made leaves 3.
    EXPECT_EQ(g.BannerLines()[1].Text, "Enemies to kill: 3");
}

TEST(GameHealth, ManyHitsInOneFrameStopAtMinus128) {
    GameWorld w;
    Game& g = w.game();
    g.Health = 5;
    // Twelve hits of 15 from 5 would reach −175; Damage stops at −128.
    for (int i = 0; i < 12; ++i) g.Damage(15);  // 180 damage: would wrap an 8-bit value to +71
    EXPECT_EQ(g.Health, -128);
    g.Health = 100;
    w.ToPlay();
    g.Health = -128;
    w.Frame();
    EXPECT_EQ(g.Lives, 2) << "a hull beaten far below zero still sinks";
}

TEST(GameJson, CarriesTheMainFields) {
    GameWorld w;
    w.game().Score = 1234;
    const std::string json = GameToJson(w.game());
    // A fresh game is in gsClearing, which the dump writes as a number.
    EXPECT_NE(json.find("\"state\":-2"), std::string::npos);
    EXPECT_NE(json.find("\"score\":1234"), std::string::npos);
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.back(), '}');
}

}  // namespace
}  // namespace bw
