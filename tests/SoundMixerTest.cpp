#include "resources/SoundMixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "SoundTestSupport.h"
#include "resources/SoundSystemImpl.h"

namespace bw {
namespace {

using namespace soundtest;

constexpr int32_t kRate = 48000;

class SoundMixerTest : public ::testing::Test {
protected:
    TestWaves waves;
    std::unique_ptr<SoundSystemImpl> sound = SoundSystemImpl::Headless(kRate, waves.Source(), "/nonexistent/");

    // RMS of both channels of item 6 (8000 Hz, no copy limit) played alone at a level.
    Levels PlayedLevels(int32_t volume, int32_t pan) {
        sound->SetVolume(sndExplosion, volume);
        sound->SetPan(sndExplosion, pan);
        sound->Play(sndExplosion);
        RenderRms(*sound, 256);  // skip the first block
        Levels l = RenderRms(*sound, 4800);
        RenderRms(*sound, kRate);  // let it end
        return l;
    }
};

TEST_F(SoundMixerTest, PanAttenuatesOnlyTheFarChannel) {
    const Levels ref = PlayedLevels(0, 0);
    ASSERT_GT(ref.left, 1000);
    EXPECT_NEAR(ref.left, ref.right, 1.0);
    struct Case { int32_t pan; double left, right; } cases[] = {
        {-10000, 1, 0}, {10000, 0, 1}, {-2000, 1, 0.1}, {2000, 0.1, 1}, {-600, 1, 0.5012}, {-4000, 1, 0.01},
    };
    for (auto c : cases) {
        Levels l = PlayedLevels(0, c.pan);
        EXPECT_NEAR(l.left / ref.left, c.left, 0.005) << "pan " << c.pan;
        EXPECT_NEAR(l.right / ref.right, c.right, 0.005) << "pan " << c.pan;
    }
}

TEST_F(SoundMixerTest, VolumeIsHundredthsOfDecibelAndSilentAtMinimum) {
    const Levels ref = PlayedLevels(0, 0);
    struct Case { int32_t volume; double gain; } cases[] = {
        {-600, 0.5012}, {-2000, 0.1}, {-800, 0.3981}, {-200, 0.7943}, {-9999, 1e-5}, {-10000, 0}, {-20000, 0}, {500, 1},
    };
    for (auto c : cases) {
        Levels l = PlayedLevels(c.volume, 0);
        EXPECT_NEAR(l.left / ref.left, c.gain, 0.005) << "volume " << c.volume;
    }
    sound->SetVolume(sndExplosion, -10000);
    sound->Play(sndExplosion);
    EXPECT_TRUE(RenderSilent(*sound, 4800)) << "-10000 must be exactly silent";
    EXPECT_EQ(sound->Volume(sndExplosion), -10000);
}

// The player's effects volume scales every effect by the square of its fraction, down to silence,
// whatever the item's own level; the music volume leaves the effects alone.
TEST_F(SoundMixerTest, EffectsVolumeScalesEveryEffect) {
    const Levels ref = PlayedLevels(-600, 0);
    struct Case { int32_t effects; double gain; } cases[] = {{50, 0.25}, {10, 0.01}, {0, 0}, {100, 1}};
    for (auto c : cases) {
        sound->SetGroupVolumes(0, c.effects);
        const Levels l = PlayedLevels(-600, 0);
        EXPECT_NEAR(l.left / ref.left, c.gain, 0.005) << "effects at " << c.effects << " %";
    }
    sound->SetGroupVolumes(0, 0);
    sound->Play(sndExplosion);
    EXPECT_TRUE(RenderSilent(*sound, 4800)) << "0 % must be exactly silent";
}

TEST_F(SoundMixerTest, CopyLimitRestartsTheOldestCopy) {
    SoundMixer& m = sound->Mixer();
    // Shot (8000 Hz, at most two copies): 480 output frames are 80 source samples.
    sound->Play(sndLightGun);
    RenderRms(*sound, 480);
    sound->Play(sndLightGun);
    RenderRms(*sound, 480);
    EXPECT_EQ(m.CopyPositions(sndLightGun), (std::vector<int64_t>{160, 80}));
    sound->Play(sndLightGun);
    RenderRms(*sound, 480);
    EXPECT_EQ(m.CopyPositions(sndLightGun), (std::vector<int64_t>{160, 80})) << "the first copy restarts, the second goes on";

    // Win (one copy) restarts itself.
    sound->Play(sndFanfare);
    RenderRms(*sound, 4800);
    sound->Play(sndFanfare);
    RenderRms(*sound, 480);
    EXPECT_EQ(m.CopyPositions(sndFanfare), (std::vector<int64_t>{110}));

    // No limit: every request adds a copy.
    for (int i = 0; i < 5; ++i) sound->Play(sndMenuClick);
    RenderRms(*sound, 48);
    EXPECT_EQ(m.CopyPositions(sndMenuClick).size(), 5u);

    // A copy ends at the end of its wave (one second).
    RenderRms(*sound, kRate);
    EXPECT_TRUE(m.CopyPositions(sndLightGun).empty());
    EXPECT_TRUE(m.CopyPositions(sndMenuClick).empty());
}

// What the latency log reads: each play in the block that starts it, and only there.
TEST_F(SoundMixerTest, RenderReportsThePlaysItStartsOnce) {
    SoundMixer& m = sound->Mixer();
    std::vector<int16_t> block(2 * 256);
    EXPECT_EQ(m.Render(block.data(), 256), 0u);
    sound->Play(sndLightGun);
    sound->Play(sndExplosion);
    sound->Play(sndExplosion);
    EXPECT_EQ(m.Render(block.data(), 256), (1u << sndLightGun) | (1u << sndExplosion));
    EXPECT_EQ(m.Render(block.data(), 256), 0u);
}

// A burst larger than a block ever asks for: every play that finds a slot starts, in the block
// after it; only one beyond the ring's room is dropped, and counted.
TEST_F(SoundMixerTest, PlaysThatFitTheRingAreNeverLost) {
    SoundMixer& m = sound->Mixer();
    std::vector<int16_t> block(2 * 64);
    for (size_t i = 0; i < SoundMixer::kCommandSlots; ++i) m.Play(sndMenuClick);
    EXPECT_EQ(m.DroppedPlays(), 0u);
    m.Play(sndExplosion);
    EXPECT_EQ(m.DroppedPlays(), 1u);
    EXPECT_EQ(m.Render(block.data(), 64), 1u << sndMenuClick);
    EXPECT_EQ(m.CopyPositions(sndMenuClick).size(), size_t(SoundMixer::kUnlimitedCopies));
    m.Play(sndExplosion);
    EXPECT_EQ(m.Render(block.data(), 64), 1u << sndExplosion) << "room again after the block";
    EXPECT_EQ(m.DroppedPlays(), 1u);
}

// A level that found the ring full is not lost: it goes with the next request.
TEST_F(SoundMixerTest, LevelWaitingForRoomArrivesWithTheNextRequest) {
    SoundMixer& m = sound->Mixer();
    m.SetWave(sndMenuClick, WaveData{8000, {}});  // the filler plays sound nothing
    sound->Play(sndRotor);
    ASSERT_GT(RenderRms(*sound, 2400).right, 1000);
    for (size_t i = 0; i < SoundMixer::kCommandSlots; ++i) m.Play(sndMenuClick);
    sound->SetPan(sndRotor, -10000);  // no room: kept
    RenderRms(*sound, 512);
    EXPECT_GT(RenderRms(*sound, 2400).right, 1000) << "the level cannot have arrived yet";
    sound->Play(sndMenuClick);  // any request sends what waits first
    RenderRms(*sound, 512);
    EXPECT_EQ(RenderRms(*sound, 2400).right, 0);
    EXPECT_EQ(m.DroppedPlays(), 0u);
}

TEST_F(SoundMixerTest, RestartFadesTheOldSoundInsteadOfCuttingIt) {
    // Win restarts itself; the restart falls on a peak of this 90 Hz sine.
    sound->Mixer().SetWave(sndFanfare, WaveData{11025, SineSamples(11025, 90, 0.5, 11025)});
    sound->Play(sndFanfare);
    std::vector<int16_t> buf(2 * 2400);
    sound->Render(buf.data(), 1200);
    sound->Play(sndFanfare);
    sound->Render(buf.data() + 2 * 1200, 1200);
    int maxStep = 0;
    for (int i = 1; i < 2400; ++i) maxStep = std::max(maxStep, std::abs(buf[2 * i] - buf[2 * i - 2]));
    EXPECT_LT(maxStep, 1000);
    EXPECT_EQ(sound->Mixer().CopyPositions(sndFanfare).size(), 1u);
}

TEST_F(SoundMixerTest, PlayingCopyFollowsLevelChanges) {
    sound->Play(sndRotor);
    Levels before = RenderRms(*sound, 2400);
    ASSERT_GT(before.right, 1000);
    sound->SetPan(sndRotor, -10000);
    RenderRms(*sound, 256);  // the change ramps in over one block
    Levels after = RenderRms(*sound, 2400);
    EXPECT_NEAR(after.left, before.left, before.left * 0.01);
    EXPECT_EQ(after.right, 0);
}

TEST_F(SoundMixerTest, EachCopyKeepsTheLevelOfItsOwnPlay) {
    // A copy hard left, then a new play hard right and quieter: the first copy must stay where
    // it was, alone in the left channel, and at its own volume.
    for (int item : {sndExplosion, sndLightGun, sndBomb, sndHit}) {
        SCOPED_TRACE(SoundMixer::Items()[size_t(item)].name);
        sound->SetVolume(item, 0);
        sound->SetPan(item, -10000);
        sound->Play(item);
        const Levels first = RenderRms(*sound, 2400);
        ASSERT_GT(first.left, 1000);
        ASSERT_EQ(first.right, 0);
        sound->SetVolume(item, -600);
        sound->SetPan(item, 10000);
        sound->Play(item);
        RenderRms(*sound, 256);
        const Levels both = RenderRms(*sound, 2400);
        EXPECT_NEAR(both.left, first.left, first.left * 0.01) << "the first copy moved";
        EXPECT_NEAR(both.right, first.left * 0.5012, first.left * 0.01) << "the second copy's own level";
        RenderRms(*sound, kRate);  // let both end
    }
    // Switching the sound off silences the copies still sounding.
    sound->SetVolume(sndExplosion, 0);
    sound->Play(sndExplosion);
    RenderRms(*sound, 2400);
    sound->SetVolume(sndExplosion, -10000);
    RenderRms(*sound, 256);
    EXPECT_TRUE(RenderSilent(*sound, 2400));
}

TEST_F(SoundMixerTest, ResamplesSmoothly) {
    // A 1 kHz sine at each source rate must come out as the same sine at the device rate.
    for (int32_t srcRate : {8000, 11025}) {
        WaveData w{srcRate, SineSamples(srcRate, 1000, 0.5, srcRate)};
        sound->Mixer().SetWave(sndHit, w);
        sound->SetVolume(sndHit, 0);
        sound->Play(sndHit);
        std::vector<int16_t> buf(size_t(kRate) / 10 * 2);
        sound->Render(buf.data(), kRate / 10);
        double err = 0, sig = 0;
        for (int32_t i = 100; i < kRate / 10; ++i) {
            // The item's gain and the mixer's effects level scale the sine alike: fit it.
            double ideal = std::sin(2 * std::numbers::pi * 1000.0 * i / kRate);
            sig += ideal * buf[2 * i];
            err += ideal * ideal;
        }
        double scale = sig / err;
        double res = 0;
        for (int32_t i = 100; i < kRate / 10; ++i) {
            double d = buf[2 * i] - scale * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate);
            res += d * d;
        }
        double relErr = std::sqrt(res / (kRate / 10 - 100)) / (scale / std::sqrt(2.0));
        EXPECT_LT(relErr, 0.03) << srcRate << " Hz";
        EXPECT_GT(scale, 10000) << srcRate << " Hz";
        RenderRms(*sound, kRate);
    }
}

TEST_F(SoundMixerTest, LoudMixIsLimitedNotWrapped) {
    WaveData w{8000, SineSamples(8000, 250, 1.0, 8000)};
    sound->Mixer().SetWave(sndMenuClick, w);
    for (int i = 0; i < 12; ++i) sound->Play(sndMenuClick);
    std::vector<int16_t> buf(size_t(kRate) / 10 * 2);
    sound->Render(buf.data(), kRate / 10);
    int wrong = 0, peak = 0;
    for (int32_t i = 0; i < kRate / 10; ++i) {
        double ideal = std::sin(2 * std::numbers::pi * 250.0 * i / kRate);
        if (std::fabs(ideal) > 0.2 && (ideal > 0) != (buf[2 * i] > 0)) ++wrong;
        peak = std::max(peak, std::abs(int(buf[2 * i])));
    }
    EXPECT_EQ(wrong, 0) << "an overflowing sum must not flip sign";
    EXPECT_LE(peak, 31000);
    EXPECT_GT(peak, 25000);
}

TEST(SoundSystemTest, WithoutDeviceRunsSilentlyAndSaysWhyOnce) {
    NullAudioDevice device;
    TestWaves waves;
    ::testing::internal::CaptureStderr();
    {
        SoundSystemImpl s(device, waves.Source(), "/nonexistent/");
        EXPECT_FALSE(s.HasDevice());
        for (int i = 0; i < 1000; ++i) s.Play(i % kSoundCount);
        s.SetVolume(sndFanfare, -300);
        EXPECT_EQ(s.Volume(sndFanfare), -300);
        s.PlayMusic("2.xm");
        EXPECT_EQ(s.MusicOrder(), -1);
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no audio device"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

// Pulls 512-frame blocks on its own thread, as a sound card would.
class ThreadedDevice final : public IAudioDevice {
public:
    explicit ThreadedDevice(int32_t rate) : rate_(rate) {}
    ~ThreadedDevice() override { Close(); }
    Result<void> Open(int32_t, Callback callback) override {
        running_ = true;
        thread_ = std::thread([this, cb = std::move(callback)] {
            std::vector<int16_t> buf(512 * 2);
            while (running_) {
                cb(buf.data(), 512);
                for (int16_t v : buf) peak_ = std::max<int>(peak_, std::abs(int(v)));
                ++blocks_;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        return {};
    }
    int32_t Rate() const override { return rate_; }
    void Close() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        closed_ = true;
    }
    std::atomic<int> peak_{0}, blocks_{0};
    std::atomic<bool> closed_{false};

private:
    int32_t rate_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

TEST(SoundSystemTest, DeviceThreadMixesWhileTheFrameLoopCalls) {
    TestWaves waves;
    ThreadedDevice device(44100);
    {
        SoundSystemImpl s(device, waves.Source(), "/nonexistent/");
        ASSERT_TRUE(s.HasDevice());
        EXPECT_EQ(s.Rate(), 44100);
        for (int i = 0; i < 3000; ++i) {
            s.Play(i % kSoundCount);
            s.SetVolume(i % kSoundCount, -(i % 3000));
            s.SetPan(i % kSoundCount, (i % 200) * 100 - 10000);
            if (i % 500 == 0) s.PlayMusic("missing.xm");
            if (i % 700 == 0) s.StopMusic();
        }
        for (int i = 0; i < kSoundCount; ++i) s.SetVolume(i, 0);
        s.Play(sndFanfare);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (device.peak_ < 1000 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(device.peak_, 1000);
    }
    EXPECT_TRUE(device.closed_) << "the device stops before the mixer goes";
}

TEST(SoundSystemTest, BrokenWaveIsReportedAndLeftSilent) {
    TestWaves waves;
    waves.riff[sndBonus].resize(30);
    ::testing::internal::CaptureStderr();
    auto s = SoundSystemImpl::Headless(kRate, waves.Source(), "/nonexistent/");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Bonus"), std::string::npos) << err;
    s->Play(sndBonus);
    EXPECT_TRUE(RenderSilent(*s, 4800));
    s->Play(sndFanfare);
    EXPECT_FALSE(RenderSilent(*s, 4800));
}

TEST(SoundSystemTest, MissingModuleIsSilenceWithoutError) {
    TestWaves waves;
    auto s = SoundSystemImpl::Headless(kRate, waves.Source(), "/nonexistent/");
    ::testing::internal::CaptureStderr();
    s->PlayMusic("2.xm");
    EXPECT_EQ(s->MusicOrder(), -1);
    EXPECT_EQ(s->CurrentMusic(), "");
    EXPECT_TRUE(RenderSilent(*s, 4800));
    s->StopMusic();
    s->PlayMusic("2.xm");
    EXPECT_TRUE(RenderSilent(*s, 4800));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The music volume scales the music by the square of its fraction; 0 % is silence.
TEST(SoundSystemTest, MusicVolumeScalesTheMusic) {
    TestWaves waves;
    auto levelAt = [&waves](int32_t percent) {
        auto s = SoundSystemImpl::Headless(kRate, waves.Source(), std::string(BRINEWATCH_GAME_DIR) + "/sound/");
        s->SetGroupVolumes(percent, 100);
        s->PlayMusic("2.xm");
        return RenderRms(*s, kRate * 4);
    };
    const Levels full = levelAt(100);
    ASSERT_GT(full.left, 100) << "the game's music plays";
    EXPECT_NEAR(levelAt(50).left / full.left, 0.25, 0.01);
    EXPECT_NEAR(levelAt(20).left / full.left, 0.04, 0.005);
    EXPECT_EQ(levelAt(0).left, 0.0);
}

}  // namespace
}  // namespace bw
