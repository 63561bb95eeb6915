#pragma once
// Replays for the tests: games recorded through a real shell on the headless platform, and
// recordings re-encoded with changed frames or header.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "ShellTestSupport.h"
#include "game/GameRecorder.h"
#include "resources/ReplayFile.h"
#include "resources/WebScores.h"
#include "resources/SurfaceStore.h"
#include "game/ReplayCheck.h"

namespace bw::testing {

inline std::vector<ReplayFrame> ReadAll(const std::vector<uint8_t>& stream) {
    ReplayStreamReader reader(stream);
    std::vector<ReplayFrame> frames;
    ReplayFrame f;
    while (!reader.AtEnd()) {
        EXPECT_TRUE(reader.Next(f)) << reader.error();
        if (!reader.error().empty()) break;
        frames.push_back(f);
    }
    return frames;
}

// What a game recorded through the shell left: the replay file, the hash of every frame the game
// drew, and where it ended; the replay tests play the file back against these.
struct Recorded {
    std::vector<uint8_t> file;
    uint64_t frameHash = kFrameHashStart;
    int32_t score = 0;
    uint8_t level = 0;
    uint32_t frames = 0;
};

// Drives one pass of input; pass counts passes since the game started, frame the game's frames.
using InputScript = std::function<void(HeadlessDisplay& display, uint32_t pass, uint32_t frame)>;

// Starts a game from the main menu of a real shell, feeds the script until the game has played
// quitAfter frames, then quits it through the dialog and runs to the hand-back. Every frame the
// game draws is hashed as it was presented.
// warp, when given, may move the clock before each pass, as a tool that drives the game might.
using ClockWarp = std::function<void(VirtualClock& clock, uint32_t frame)>;

// A client that is never asked anything: the session comes from the opener.
struct NoHttp : IHttpClient {
    Result<std::string> Get(const std::string& url) override { return Fail(url + ": no network here"); }
};

// session, when given, is what the score server answers the shell's request for one, and the
// game is played in it: the seed is the server's, the start on the server's clock.
inline Recorded RecordThroughShell(const std::string& name, const InputScript& script, uint32_t quitAfter,
                                   bool realPack = false, const ClockWarp& warp = {},
                                   std::optional<ScoreSession> session = std::nullopt) {
    ShellWorld w(name);
    if (realPack) {
        w.ctx.Paths.dataDir = BRINEWATCH_GAME_DIR;
        EXPECT_TRUE(LoadSurfaces(w.ctx.Surfaces, w.ctx.Paths.PackFile().string()).ok());
    } else {
        FillTestSurfaces(w.ctx.Surfaces);
    }
    w.form->Replays.WallClock = [] { return int64_t(1'797'000'000); };
    w.Start();
    if (session) {
        w.form->Sessions.Configure(
            std::make_unique<NoHttp>(), [session](IHttpClient&) { return session; },
            [t = session->ServerTime] { return t; });
        w.form->Sessions.OnMenu();
        w.form->Sessions.Http();  // waits for the answer, so the game surely takes it
    }
    w.ctx.ScreenState = scrMainMenu;
    w.hp.display.QueueKeyPress(dik::RETURN);
    Recorded out;
    bool quitting = false;
    for (uint32_t pass = 0; pass < 40000 && w.form->Replays.LastReplay().empty(); ++pass) {
        Game* game = w.ctx.CurrentGame.get();
        auto* recorder = game ? dynamic_cast<GameRecorder*>(&game->Input()) : nullptr;
        const uint32_t frames = recorder ? recorder->Frames() : 0;
        if (recorder && frames < quitAfter) script(w.hp.display, pass, frames);
        if (recorder && warp) warp(w.hp.clock, frames);
        if (recorder && frames >= quitAfter && !quitting && w.ctx.ScreenState == scrGame && game->State == gsPlay) {
            w.hp.display.QueueKeyPress(dik::ESCAPE);
            quitting = true;
        }
        if (quitting && w.ctx.ScreenState == scrQuitConfirm) w.hp.display.QueueKeyPress(dik::Y);
        w.form->RunPass();
        if (recorder && recorder->Frames() > frames)
            out.frameHash = HashFrame(out.frameHash, w.hp.display.LastFrame().data());
    }
    EXPECT_FALSE(w.form->Replays.LastReplay().empty()) << "the game never handed back";
    out.file = w.form->Replays.LastReplay();
    if (Game* game = w.ctx.CurrentGame.get()) {
        out.score = game->Score;
        out.level = game->Level;
        if (auto* recorder = dynamic_cast<GameRecorder*>(&game->Input())) out.frames = recorder->Frames();
    }
    const int64_t start = session ? session->ServerTime : 1'797'000'000;
    EXPECT_TRUE(std::filesystem::exists(w.dir / "replays" / ReplayFileName(start, out.score, false)) ||
                std::filesystem::exists(w.dir / "replays" / ReplayFileName(start, out.score, true)));
    return out;
}

// Fires, steers, turns the gun, switches weapons by key and wheel, pauses and resumes.
inline void ScriptedPlay(HeadlessDisplay& d, uint32_t pass, uint32_t) {
    switch (pass % 400) {
        case 150: d.QueueKey(dik::RIGHT, true); break;
        case 180: d.QueueKey(dik::RIGHT, false); d.QueueKey(dik::RCONTROL, true); break;
        case 200: d.QueueKey(dik::UP, true); break;
        case 230: d.QueueKey(dik::UP, false); d.QueueKey(dik::RCONTROL, false); break;
        case 240: d.QueueKeyPress(dik::SPACE); break;
        case 250: d.QueueWheel(1); break;
        case 260: d.QueueKeyPress(dik::P); break;
        case 300: d.QueueKeyPress(dik::P); break;
        case 320: d.QueueMouseMotion(-30, 12); d.QueueMouseButton(0, true); break;
        case 340: d.QueueMouseButton(0, false); d.QueueWheel(-1); break;
        case 360: d.QueueKey(dik::LEFT, true); break;
        case 390: d.QueueKey(dik::LEFT, false); break;
        default: break;
    }
}

// The recorded file with its frames or header changed, re-encoded into a valid file.
inline std::vector<uint8_t> Altered(const std::vector<uint8_t>& file, const std::function<void(ReplayHeader&)>& header,
                             const std::function<void(std::vector<ReplayFrame>&)>& frames) {
    Replay r;
    EXPECT_TRUE(DecodeReplay(file, "recorded", r).ok());
    std::vector<ReplayFrame> all = ReadAll(r.stream);
    if (frames) frames(all);
    if (header) header(r.header);
    ReplayStreamWriter w;
    for (const ReplayFrame& f : all) w.Add(f);
    return EncodeReplay(r.header, w.Bytes());
}

}  // namespace bw::testing
