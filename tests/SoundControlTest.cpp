/*
 * Tests the sound control helpers against a RecordingSoundSystem, which logs each call and keeps
 * each item's pan and volume: positional play, level following, the sound switch and the music
 * check. One test uses the headless mixer instead, to hear that switching off really silences the
 * mix.
 */
#include "resources/SoundControl.h"

#include <gtest/gtest.h>

#include "SoundTestSupport.h"

namespace bw {
namespace {

using namespace soundtest;

TEST(PlaySoundAtTest, PanAndVolumeFollowThePlace) {
    // The table fits pan = 10 × (x − 400), clamped to ±10000, and volume = y − 800, capped at 0.
    // For example, (123, 457) gives −2770 and −343, and (1500, 900) clamps to 10000 and 0.
    struct Case { int32_t x, y, pan, volume; } cases[] = {
        {400, 300, 0, -500},   {0, 0, -4000, -800},       {800, 600, 4000, -200},
        {123, 457, -2770, -343}, {-700, 300, -10000, -500}, {1500, 900, 10000, 0},
    };
    for (auto c : cases) {
        RecordingSoundSystem sound;
        Settings options;
        PlaySoundAt(sound, options, c.x, c.y, sndExplosion);
        ASSERT_EQ(sound.calls.size(), 1u);
        EXPECT_EQ(sound.calls[0].kind, RecordingSoundSystem::Call::Play);
        EXPECT_EQ(sound.calls[0].index, sndExplosion);
        EXPECT_EQ(sound.calls[0].pan, c.pan) << c.x << "," << c.y;
        EXPECT_EQ(sound.calls[0].volume, c.volume) << c.x << "," << c.y;
    }
}

TEST(PlaySoundAtTest, FollowSetsLevelsWithoutPlaying) {
    RecordingSoundSystem sound;
    // By the same rule, (150, 100) gives pan 10 × (150 − 400) = −2500 and volume 100 − 800 = −700,
    // set without a Play call.
    FollowSoundAt(sound, 150, 100, sndRotor);
    EXPECT_TRUE(sound.calls.empty());
    EXPECT_EQ(sound.Pan(sndRotor), -2500);
    EXPECT_EQ(sound.Volume(sndRotor), -700);
}

TEST(SetSoundEnabledTest, SwitchSetsEveryItemsVolume) {
    RecordingSoundSystem sound;
    Settings options;
    PlaySoundAt(sound, options, 100, 100, sndLightGun);
    SetSoundEnabled(sound, options, false);
    EXPECT_FALSE(options.Sound);
    for (int i = 0; i < kSoundCount; ++i) EXPECT_EQ(sound.Volume(i), -10000) << i;

    PlaySoundAt(sound, options, 100, 100, sndLightGun);
    // The count stays at the one play from before the switch, so a positional play records nothing
    // while sound is off.
    EXPECT_EQ(sound.calls.size(), 1u) << "no positional sound while sound is off";

    SetSoundEnabled(sound, options, true);
    EXPECT_TRUE(options.Sound);
    for (int i = 0; i < kSoundCount; ++i) EXPECT_EQ(sound.Volume(i), 0) << i;
}

TEST(SetSoundEnabledTest, SoundOffSilencesTheMix) {
    TestWaves waves;
    auto sound = SoundSystemImpl::Headless(48000, waves.Source(), "/nonexistent/");
    Settings options;
    SetSoundEnabled(*sound, options, false);
    for (int index : {sndMenuClick, sndFanfare, sndGameLost, sndHit, sndBonus}) sound->Play(index);
    PlaySoundAt(*sound, options, 400, 300, sndLightGun);
    EXPECT_TRUE(RenderSilent(*sound, 4800));
    EXPECT_TRUE(sound->Mixer().CopyPositions(sndLightGun).empty());
    EXPECT_EQ(sound->Mixer().CopyPositions(sndFanfare).size(), 1u) << "played, but silent";

    SetSoundEnabled(*sound, options, true);
    // Skips the first block, over which the restored level ramps in.
    RenderRms(*sound, 256);
    EXPECT_GT(RenderRms(*sound, 4800).left, 1000) << "the playing copies are heard again";
}

TEST(MusicCheckTest, KeepsTheLastOrderSeen) {
    RecordingSoundSystem sound;
    int32_t last = 0;
    MusicCheck(sound, last);
    EXPECT_EQ(last, 0) << "nothing playing";
    sound.PlayMusic("2.xm");
    last = 7;
    MusicCheck(sound, last);
    EXPECT_EQ(last, 0);
    // The single call is the PlayMusic above.
    EXPECT_EQ(sound.calls.size(), 1u) << "the check loads nothing";
}

}  // namespace
}  // namespace bw
