#include "shell/ReplayPlayer.h"

#include <cstdio>
#include <ctime>
#include <ostream>
#include <sstream>
#include <utility>

#include "draw/ShadowText.h"
#include "game/ReplayInput.h"
#include "resources/ConfigFile.h"
#include "resources/JsonWriter.h"
#include "resources/SoundControl.h"
#include "resources/SoundSystem.h"
#include "resources/SurfaceStore.h"
#include "shell/AppContext.h"

namespace bw {

namespace {

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

namespace {

// The outcome's members, into the object the writer has open.
void PutReplayOutcome(JsonWriter& j, const std::string& file, const Replay& replay, const ReplayOutcome& o,
                      bool packMatches, bool hashed, double cpuSeconds) {
    const ReplayHeader& h = replay.header;
    j.Key("event").Text("replay").Key("file").Text(file).Key("matched").Bool(o.matched);
    j.Key("score").Number(o.score).Key("level").Number(int32_t{o.level}).Key("frames").Number(o.frames);
    j.Key("recorded").BeginObject();
    j.Key("score").Number(h.finalScore).Key("level").Number(int32_t{h.level}).Key("frames").Number(h.frameCount);
    j.Key("player").Latin1(h.playerName).Key("version").Text(h.gameVersion).Key("start").Number(h.startTime);
    j.EndObject();
    j.Key("diverged");
    if (o.divergence.empty()) j.Null();
    else j.BeginObject().Key("frame").Number(o.divergedAt).Key("what").Text(o.divergence).EndObject();
    j.Key("packMatches").Bool(packMatches);
    if (hashed) {
        char hash[24];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(o.frameHash));
        j.Key("frameHash").Text(hash);
    }
    j.Key("cpuSeconds").Number(cpuSeconds);
}

}  // namespace

std::string ReplayOutcomeJson(const std::string& file, const Replay& replay, const ReplayOutcome& o, bool packMatches,
                              bool hashed, double cpuSeconds) {
    JsonWriter j;
    j.BeginObject();
    PutReplayOutcome(j, file, replay, o, packMatches, hashed, cpuSeconds);
    return j.EndObject().Str();
}

std::string ReplayErrorJson(const std::string& file, const ReplayFault& error) {
    JsonWriter j;
    j.BeginObject().Key("event").Text("replay").Key("file").Text(file);
    j.Key("error").Text(ReplayErrorName(error.code)).Key("message").Text(error.message);
    return j.EndObject().Str();
}

int RunReplayHeadless(const std::string& path, const GamePaths& paths, bool hashFrames, std::ostream& out,
                      std::ostream& err) {
    const double cpuStart = CpuSeconds();
    Replay replay;
    const ReplayReadResult read = ReadReplayFile(path, replay);
    if (!read.ok()) {
        out << ReplayErrorJson(path, read.error()) << "\n";
        err << read.error().message << "\n";
        return kReplayUnreadable;
    }
    const HeadlessGameWorld world(paths);
    if (!world.LoadError().empty()) {
        err << world.LoadError() << "\n";
        return kReplayPackError;
    }
    const bool packMatches = HashFile(paths.PackFile().string()) == replay.header.packHash;
    const ReplayOutcome outcome = CheckReplay(world.Services(), replay, {.HashFrames = hashFrames});
    out << ReplayOutcomeJson(path, replay, outcome, packMatches, hashFrames, CpuSeconds() - cpuStart) << "\n";
    out.flush();
    return outcome.matched ? kReplayMatched : kReplayNotReproduced;
}

}  // namespace bw

namespace bw {

namespace {

// A gap longer than this between two recorded frames is a pause or a stall: not waited out.
constexpr uint32_t kLongestWaitMs = 250;
constexpr uint32_t kResultShownMs = 4000;

}  // namespace

int RunReplayWindow(Platform& platform, ISoundSystem& sound, const std::string& path, const GamePaths& paths,
                    std::ostream& out, std::ostream& err) {
    const double cpuStart = CpuSeconds();
    Replay replay;
    const ReplayReadResult read = ReadReplayFile(path, replay);
    if (!read.ok()) {
        out << ReplayErrorJson(path, read.error()) << "\n";
        err << "Brinewatch: " << read.error().message << "\n";
        platform.display.ShowError("Brinewatch", read.error().message);
        return kReplayUnreadable;
    }
    FontEngine fonts(paths.FontFile().string());
    AppContext ctx(platform, sound, fonts);
    ctx.Paths = paths;
    ConfigFile settings(paths.ConfigFile().string());
    if (settings.Exists()) {
        Settings options;
        HighScoreTable table;
        if (settings.Load(options, table) == ConfigFile::Found::File) ctx.GameOptions = options;
    }
    const std::string pack = paths.PackFile().string();
    const std::string packError = LoadSurfaces(ctx.Surfaces, pack);
    if (!packError.empty()) {
        err << "Brinewatch: " << packError << "\n";
        platform.display.ShowError("Brinewatch", packError);
        return kReplayPackError;
    }
    const bool packMatches = HashFile(pack) == replay.header.packHash;
    platform.display.SetMode(ctx.GameOptions.Windowed);
    SetSoundEnabled(ctx.Sound, ctx.GameOptions, ctx.GameOptions.Sound);
    if (ctx.GameOptions.Music) ctx.Sound.PlayMusic("1.xm");
    ctx.Sound.Play(sndFanfare);

    IClock& clock = platform.clock;
    ReplayOutcome outcome;
    bool stopped = false;
    {
        ReplayChecker checker(ctx.Services, replay);
        platform.display.ShowCursor(true);
        uint32_t speed = 1;
        uint32_t gameOrigin = checker.Input().NextFrameTick(), realOrigin = clock.Ticks();
        uint32_t lastFrameTick = gameOrigin;
        int32_t musicOrder = 0;
        std::vector<InputEvent> events;
        while (!stopped && !checker.Done()) {
            events.clear();
            PumpInput(platform, events);
            for (const InputEvent& e : events)
                if (e.type == InputEvent::Type::CloseRequest) stopped = true;
            KeyEvent keys[KeyboardDevice::kBufferSize];
            const size_t n = platform.keyboard.GetEvents(keys, KeyboardDevice::kBufferSize);
            for (size_t i = 0; i < n; ++i) {
                if (!keys[i].Down) continue;
                if (keys[i].Code == dik::ESCAPE) stopped = true;
                if (keys[i].Code == dik::SPACE) {
                    speed = speed >= 8 ? 1 : speed * 2;
                    gameOrigin = lastFrameTick;
                    realOrigin = clock.Ticks();
                }
            }
            if (stopped) break;
            const uint32_t next = checker.Input().NextFrameTick();
            if (next - lastFrameTick > kLongestWaitMs) {
                gameOrigin = next;
                realOrigin = clock.Ticks();
            }
            if (uint64_t(clock.Ticks() - realOrigin) * speed < uint64_t(next - gameOrigin)) {
                clock.WaitForNextTick();
                continue;
            }
            MusicCheck(ctx.Sound, musicOrder);
            checker.Step();
            lastFrameTick = next;
            platform.display.Present(std::as_const(ctx.BackBuffer).Pixels(), ctx.BackBuffer.PitchBytes());
        }
        outcome = checker.Outcome();
        // Stopped by the viewer: not having reached the end is no divergence.
        if (stopped && !checker.Input().Diverged()) outcome.divergence.clear();
    }
    // The menu tune under the verdict, as after a game played.
    if (outcome.ended && ctx.GameOptions.Music) ctx.Sound.PlayMusic("2.xm");
    JsonWriter json;
    json.BeginObject();
    PutReplayOutcome(json, path, replay, outcome, packMatches, false, CpuSeconds() - cpuStart);
    json.Key("stopped").Bool(stopped).EndObject();
    out << json.Str() << "\n";
    out.flush();

    if (!stopped) {
        // The verdict over the last frame, until a key, a close or a few seconds.
        std::string line = outcome.matched ? "Replay reproduced: score " + std::to_string(outcome.score) + ", level " +
                                                 std::to_string(outcome.level)
                                           : "Replay left its recording at frame " + std::to_string(outcome.divergedAt);
        DrawShadowText(fonts, 120, 300, 24, 12, line, ctx.BackBuffer, outcome.matched ? Rgb::Hex(0xF3F300) : Rgb::Hex(0xFF4040));
        if (!outcome.matched) DrawShadowText(fonts, 120, 330, 16, 8, outcome.divergence, ctx.BackBuffer, Rgb{255, 255, 255});
        platform.display.Present(std::as_const(ctx.BackBuffer).Pixels(), ctx.BackBuffer.PitchBytes());
        const uint32_t shown = clock.Ticks();
        std::vector<InputEvent> events;
        while (clock.Ticks() - shown < kResultShownMs) {
            events.clear();
            PumpInput(platform, events);
            KeyEvent keys[KeyboardDevice::kBufferSize];
            if (!events.empty() || platform.keyboard.GetEvents(keys, KeyboardDevice::kBufferSize) > 0) break;
            clock.WaitForNextTick();
        }
    }
    ctx.Sound.StopMusic();
    ReleaseSurfaces(ctx.Surfaces);
    return outcome.matched || stopped ? kReplayMatched : kReplayNotReproduced;
}

}  // namespace bw
