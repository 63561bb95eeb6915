/*
 * Plays a recorded replay again through the game's ReplayChecker and reports the outcome as one
 * JSON line. It runs either headless, as fast as possible, or in a window at the recorded pace.
 * PutReplayOutcome writes the shared members, so the headless report and the viewer's final report
 * carry the same fields. ReplayViewer loads the replay, the settings and the sprite pack in its
 * constructor. Each Pass then reads keys, steps the frames that are due by the clock and the
 * speed, and draws the frame with a progress bar. On the end or a stop it writes the report and
 * shows the verdict until a key or a timeout.
 */
#include "shell/ReplayPlayer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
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

// Only the difference of two readings is meaningful, since either clock counts from an arbitrary
// origin.
double CpuSeconds() {
    timespec ts{};
    // A browser has no process clock (it reads zero): there the page's one thread runs the
    // replay alone, and time passed is its cost.
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0 || (ts.tv_sec == 0 && ts.tv_nsec == 0))
        clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

namespace {

// The outcome's members, into the object the writer has open.
void PutReplayOutcome(JsonWriter& j, const std::string& file, const Replay& replay, const ReplayOutcome& o,
                      bool packMatches, bool hashed, double cpuSeconds) {
    const ReplayHeader& h = replay.header;
    // The replayed run's values come first and the recorded header's sit under "recorded", so a
    // reader can compare the two.
    j.Key("event").Text("replay").Key("file").Text(file).Key("matched").Bool(o.matched);
    j.Key("score").Number(o.score).Key("level").Number(int32_t{o.level}).Key("frames").Number(o.frames);
    j.Key("recorded").BeginObject();
    j.Key("score").Number(h.finalScore).Key("level").Number(int32_t{h.level}).Key("frames").Number(h.frameCount);
    j.Key("player").Latin1(h.playerName).Key("version").Text(h.gameVersion).Key("start").Number(h.startTime);
    j.EndObject();
    j.Key("diverged");
    // "diverged" is null when the run produced no divergence text, otherwise an object with the
    // frame and the description.
    if (o.divergence.empty()) j.Null();
    else j.BeginObject().Key("frame").Number(o.divergedAt).Key("what").Text(o.divergence).EndObject();
    j.Key("packMatches").Bool(packMatches);
    if (hashed) {
        char hash[24];
        // The hash is printed as 16 zero-padded hex digits, which the 24-byte buffer holds with
        // its terminator.
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(o.frameHash));
        j.Key("frameHash").Text(hash);
    }
    j.Key("cpuSeconds").Number(cpuSeconds);
}

}  // namespace

// Opens and closes the outer object around the shared members.
std::string ReplayOutcomeJson(const std::string& file, const Replay& replay, const ReplayOutcome& o, bool packMatches,
                              bool hashed, double cpuSeconds) {
    JsonWriter j;
    j.BeginObject();
    PutReplayOutcome(j, file, replay, o, packMatches, hashed, cpuSeconds);
    return j.EndObject().Str();
}

// Reports a read failure by its error name and message, with no outcome fields.
std::string ReplayErrorJson(const std::string& file, const ReplayFault& error) {
    JsonWriter j;
    j.BeginObject().Key("event").Text("replay").Key("file").Text(file);
    j.Key("error").Text(ReplayErrorName(error.code)).Key("message").Text(error.message());
    return j.EndObject().Str();
}

// The CPU time is measured from before the read, so the reported cost includes reading the file
// and loading the world.
int RunReplayHeadless(const std::string& path, const GamePaths& paths, bool hashFrames, std::ostream& out,
                      std::ostream& err) {
    const double cpuStart = CpuSeconds();
    Replay replay;
    const ReplayReadResult read = ReadReplayFile(path, replay);
    // For an unreadable file the JSON goes to out and the plain message to err, and no world is
    // built.
    if (!read.ok()) {
        out << ReplayErrorJson(path, read.error()) << "\n";
        err << read.error().message() << "\n";
        return kReplayUnreadable;
    }
    const HeadlessGameWorld world(paths);
    if (!world.LoadError().empty()) {
        err << world.LoadError() << "\n";
        return kReplayPackError;
    }
    // A pack mismatch is only reported; the replay is still checked against the current pack.
    const bool packMatches = HashFile(paths.PackFile().string()) == replay.header.packHash;
    const ReplayOutcome outcome = CheckReplay(world.Services(), replay, {.HashFrames = hashFrames});
    out << ReplayOutcomeJson(path, replay, outcome, packMatches, hashFrames, CpuSeconds() - cpuStart) << "\n";
    out.flush();
    // A reproduced replay exits 0 and a non-reproduced one exits nonzero, so a calling shell sees
    // success only for a match.
    return outcome.matched ? kReplayMatched : kReplayNotReproduced;
}

}  // namespace bw

namespace bw {

namespace {

// A gap longer than this between two recorded frames is a pause or a stall: not waited out.
constexpr uint32_t kLongestWaitMs = 250;
// How long the verdict stays up by itself, measured in ShowResult against the clock's tick
// difference.
constexpr uint32_t kResultShownMs = 4000;
// Frames played in one pass at most: at 16x a slow pass would otherwise never catch up.
constexpr int kMostFramesAPass = 64;
// The progress bar along the bottom edge of the picture.
constexpr Rect kProgressBar{0, 596, 800, 600};
constexpr Rgb kProgressDone = Rgb::Hex(0xF3F300);
constexpr Rgb kProgressLeft = Rgb::Hex(0x303030);
// The speed goes on the bare metal under the HUD's "LEVEL": the weapons' ammunition, the sea and
// everything on it stay in view.
constexpr int32_t kSpeedLabelX = 14, kSpeedLabelY = 45;

}  // namespace

// Everything the viewer needs once the file is read. It is built fully in the constructor and
// moved into state_ only when all loading succeeded, so a null state_ means the start failed.
struct ReplayViewer::State {
    State(Platform& platform, ISoundSystem& sound, const GamePaths& paths)
        : fonts(paths.FontFile().string()), ctx(platform, sound, fonts) {}
    double cpuStart = CpuSeconds();
    Replay replay;
    FontEngine fonts;
    AppContext ctx;
    bool packMatches = false;
    std::unique_ptr<ReplayChecker> checker;
    Surface screen{800, 600};  // the game's frame with the bar over it: the game's own stays as drawn
    // gameOrigin and realOrigin pair a recorded tick with the real tick at which playback resumed
    // from it; pacing compares real time elapsed times the speed against recorded time elapsed
    // since them.
    uint32_t gameOrigin = 0, realOrigin = 0, lastFrameTick = 0;
    int32_t musicOrder = 0;
    ReplayOutcome outcome;
    bool stopped = false;
    uint32_t resultShown = 0;
};

// Each failure sets the exit code and returns with phase_ still Over, so the first Pass returns
// false and nothing is played.
ReplayViewer::ReplayViewer(Platform& platform, ISoundSystem& sound, const std::string& path, const GamePaths& paths,
                           std::ostream& out, std::ostream& err)
    : platform_(platform), out_(out), err_(err), path_(path) {
    auto state = std::make_unique<State>(platform, sound, paths);
    const ReplayReadResult read = ReadReplayFile(path, state->replay);
    if (!read.ok()) {
        out << ReplayErrorJson(path, read.error()) << "\n";
        err << "Brinewatch: " << read.error().message() << "\n";
        platform.display.ShowError("Brinewatch", read.error().text.In(state->ctx.Texts));
        exitCode_ = kReplayUnreadable;
        return;
    }
    AppContext& ctx = state->ctx;
    ctx.Paths = paths;
    ConfigFile settings(paths.ConfigFile().string());
    if (settings.Exists()) {
        Settings options;
        HighScoreTable table;
        // Settings are taken only when the file was really loaded; the high-score table read
        // alongside them is discarded.
        if (settings.Load(options, table)== ConfigFile::Found::File) ctx.GameOptions = options;
    }
    const std::string pack = paths.PackFile().string();
    const Result<void, ErrorText> packLoaded = LoadSurfaces(ctx.Surfaces, pack);
    if (!packLoaded) {
        err << "Brinewatch: " << packLoaded.error() << "\n";
        platform.display.ShowError("Brinewatch", packLoaded.error().In(ctx.Texts));
        exitCode_ = kReplayPackError;
        return;
    }
    // The pack hash is compared after the surfaces have loaded, and the result is only reported in
    // the final JSON.
    state->packMatches = HashFile(pack) == state->replay.header.packHash;
    platform.display.SetMode(ctx.GameOptions.Windowed);
    SetSoundEnabled(ctx.Sound, ctx.GameOptions, ctx.GameOptions.Sound);
    if (ctx.GameOptions.Music) ctx.Sound.PlayMusic("1.xm");
    ctx.Sound.Play(sndFanfare);
    state->checker = std::make_unique<ReplayChecker>(ctx.Services, state->replay);
    platform.display.ShowCursor(true);
    // Both origins start at the first recorded frame's tick and the current real tick, so the
    // first frame is due at once.
    state->gameOrigin = state->lastFrameTick = state->checker->Input().NextFrameTick();
    state->realOrigin = platform.clock.Ticks();
    state_ = std::move(state);
    phase_ = Phase::Playing;
}

// A failed start has no state and nothing to release; otherwise the checker is dropped first, then
// the music stops and the surfaces are released.
ReplayViewer::~ReplayViewer() {
    if (!state_) return;
    state_->checker.reset();
    state_->ctx.Sound.StopMusic();
    ReleaseSurfaces(state_->ctx.Surfaces);
}

bool ReplayViewer::Pass() {
    switch (phase_) {
        case Phase::Playing: Play(); break;
        case Phase::Result:
            if (!ShowResult()) phase_ = Phase::Over;
            break;
        case Phase::Over: break;
    }
    return phase_ != Phase::Over;
}

void ReplayViewer::Play() {
    State& s = *state_;
    ReplayChecker& checker = *s.checker;
    IClock& clock = platform_.clock;
    std::vector<InputEvent> events;
    PumpInput(platform_, events);
    for (const InputEvent& e : events)
        if (e.type == InputEvent::Type::CloseRequest) s.stopped = true;
    KeyEvent keys[KeyboardDevice::kBufferSize];
    const size_t n = platform_.keyboard.GetEvents(keys, KeyboardDevice::kBufferSize);
    for (size_t i = 0; i < n; ++i) {
        if (!keys[i].Down) continue;
        if (keys[i].Code == dik::ESCAPE) s.stopped = true;
        if (keys[i].Code == dik::SPACE) {
            // A change of speed re-anchors both origins at the last played frame and now, so the
            // new speed counts only from here. From 16x the index wraps back to 1x.
            speedIndex_ = (speedIndex_ + 1) % std::size(kReplaySpeeds);
            s.gameOrigin = s.lastFrameTick;
            s.realOrigin = clock.Ticks();
        }
    }
    bool drawn = false;
    // At most kMostFramesAPass frames are stepped in one pass, and the loop stops at the first
    // frame that is not yet due.
    for (int played = 0; !s.stopped && !checker.Done() && played < kMostFramesAPass; ++played) {
        const uint32_t next = checker.Input().NextFrameTick();
        // Unsigned tick differences stay correct across a wrap of the 32-bit counter. A gap over
        // 250 ms re-anchors both origins at this frame and now, so the frame plays at once instead
        // of being waited for.
        if (next - s.lastFrameTick > kLongestWaitMs) {
            s.gameOrigin = next;
            s.realOrigin = clock.Ticks();
        }
        // A frame is due once real time elapsed, times the speed, reaches recorded time elapsed;
        // the 64-bit products cannot overflow. E.g. at 4x, a frame 100 ms after gameOrigin is due
        // 25 ms after realOrigin.
        if (uint64_t(clock.Ticks() - s.realOrigin) * Speed() < uint64_t(next - s.gameOrigin)) break;
        MusicCheck(s.ctx.Sound, s.musicOrder);
        checker.Step();
        s.lastFrameTick = next;
        drawn = true;
    }
    // The picture is presented only when at least one frame was stepped in this pass.
    if (drawn) ShowFrame();
    if (s.stopped || checker.Done()) Finish();
}

void ReplayViewer::ShowFrame() {
    State& s = *state_;
    const Surface& frame = std::as_const(s.ctx.BackBuffer);
    s.screen.BltFast(0, 0, frame, nullptr, Blit::Opaque);
    // total is at least 1, so the division below never divides by zero, and done is capped at
    // total so the bar never overruns. E.g. 400 of 1600 frames fills a quarter of the bar's width.
    const uint32_t total = std::max<uint32_t>(s.replay.header.frameCount, 1);
    const uint32_t done = std::min(s.checker->Input().Frames(), total);
    Rect played = kProgressBar, left = kProgressBar;
    played.Right = left.Left = kProgressBar.Left + int32_t(uint64_t(kProgressBar.Width()) * done / total);
    if (!played.Empty()) s.screen.BltColorFill(&played, kProgressDone.Pixel());
    if (!left.Empty()) s.screen.BltColorFill(&left, kProgressLeft.Pixel());
    // The speed label is drawn only above 1x.
    if (Speed() > 1)
        DrawShadowText(s.fonts, kSpeedLabelX, kSpeedLabelY, 14, 8, std::to_string(Speed()) + "x", s.screen,
                       kProgressDone);
    platform_.display.Present(std::as_const(s.screen).Pixels(), s.screen.PitchBytes());
}

void ReplayViewer::Finish() {
    State& s = *state_;
    s.outcome = s.checker->Outcome();
    // Stopped by the viewer: not having reached the end is no divergence.
    if (s.stopped && !s.checker->Input().Diverged()) s.outcome.divergence.clear();
    // The menu tune under the verdict, as after a game played.
    if (s.outcome.ended && s.ctx.GameOptions.Music) s.ctx.Sound.PlayMusic("2.xm");
    JsonWriter json;
    json.BeginObject();
    // hashed is passed as false, so the window's report never carries frameHash.
    PutReplayOutcome(json, path_, s.replay, s.outcome, s.packMatches, false, CpuSeconds() - s.cpuStart);
    json.Key("stopped").Bool(s.stopped).EndObject();
    out_ << json.Str() << "\n";
    out_.flush();
    // A stop by the viewer counts as matched for the exit code, as does a reproduced run.
    exitCode_ = s.outcome.matched || s.stopped ? kReplayMatched : kReplayNotReproduced;
    if (s.stopped) {
        // A stopped viewer ends at once, with no verdict screen.
        phase_ = Phase::Over;
        return;
    }
    // The verdict over the last frame, the bar full.
    ShowFrame();
    const ReplayOutcome& o = s.outcome;
    const std::string line = o.matched ? "Replay reproduced: score " + std::to_string(o.score) + ", level " +
                                             std::to_string(o.level)
                                       : "Replay left its recording at frame " + std::to_string(o.divergedAt);
    // Below the middle, where the game's own "Game Over" stands.
    DrawShadowText(s.fonts, 120, 400, 24, 12, line, s.screen, o.matched ? Rgb::Hex(0xF3F300) : Rgb::Hex(0xFF4040));
    if (!o.matched) DrawShadowText(s.fonts, 120, 430, 16, 8, o.divergence, s.screen, Rgb{255, 255, 255});
    platform_.display.Present(std::as_const(s.screen).Pixels(), s.screen.PitchBytes());
    // The tick at which the verdict went up starts ShowResult's timeout.
    s.resultShown = platform_.clock.Ticks();
    phase_ = Phase::Result;
}

bool ReplayViewer::ShowResult() {
    // Until a key, a close or a few seconds.
    std::vector<InputEvent> events;
    PumpInput(platform_, events);
    KeyEvent keys[KeyboardDevice::kBufferSize];
    // Any pumped event, or any key event including a release, ends the verdict at once.
    if (!events.empty() || platform_.keyboard.GetEvents(keys, KeyboardDevice::kBufferSize) > 0) return false;
    return platform_.clock.Ticks() - state_->resultShown < kResultShownMs;
}

int RunReplayWindow(Platform& platform, ISoundSystem& sound, const std::string& path, const GamePaths& paths,
                    std::ostream& out, std::ostream& err) {
    ReplayViewer viewer(platform, sound, path, paths, out, err);
    while (viewer.Pass()) platform.clock.WaitForNextTick();
    return viewer.ExitCode();
}

}  // namespace bw
