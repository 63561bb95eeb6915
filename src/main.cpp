// Brinewatch: start, run, end.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "BuildConfig.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "platform/StartupTiming.h"
#include "platform/WriteFailure.h"
#include "platform/sdl/GettextTranslator.h"
#include "platform/sdl/SdlPlatform.h"
#include "resources/IconEmbedded.h"
#include "resources/SoundEmbedded.h"
#include "resources/SoundSystemImpl.h"
#include "shell/Program.h"
#include "shell/ReplayPlayer.h"

// The function-try-block covers everything from parsing the command line to the end of Run.
int main(int argc, char** argv) try {
    bw::IgnoreFileSizeSignal();
    bw::StartupTiming timing;
    bw::PathRequest request;
    // This stays empty unless --fullscreen (false) or --windowed (true) is given. It reaches the
    // form as WindowedThisRun and does not change the stored setting.
    std::optional<bool> windowed;
    std::string windowedBy;
    std::string replay;
    std::optional<bw::ScaleMode> scaling;
    bool realtime = true;
    const std::vector<bw::CliOption> options = {
        bw::ChoiceFlag("fullscreen", "full screen for this run (the stored setting stays)", false, windowed, windowedBy),
        bw::ChoiceFlag("windowed", "in a window for this run (the stored setting stays)", true, windowed, windowedBy),
        bw::CliOption{"scaling", 0, "MODE",
                      "sharp (whole multiples, the default) or smooth (fills the window); over brinewatch.ini",
                      [&scaling](const char* value) -> bw::Result<void> {
                          // An unknown name leaves scaling empty, which turns into an error that
                          // quotes the value given.
                          scaling = bw::ScaleModeFromName(value);
                          if (!scaling) return bw::Fail(std::string("--scaling: '") + value + "' is not sharp or smooth");
                          return {};
                      }},
        bw::TextOption("data-dir", "DIR", "read the game's data (Data/, sound/, fonts/) from DIR", request.dataDir),
        bw::TextOption("config-dir", "DIR", "keep Config.cfg and play.url in DIR instead of the player's data folder",
                       request.configDir),
        bw::TextOption("replay", "FILE",
                       "watch a recorded game (Space: faster, Escape: stop); the game records every game under "
                       "replays/ in the player's data folder",
                       replay),
        bw::FlagOption("no-realtime",
                       "keep the frame loop at an ordinary priority (by default it asks for a low real-time one, "
                       "dropped if it ever holds a CPU for 100 ms)",
                       [&realtime] { realtime = false; }),
        bw::FlagOption("timing", "print where the start-up goes on standard error",
                       [&timing] { timing.SetOutput(&std::cerr); }),
    };
    const bw::CliProgram program{
        "brinewatch", "",
        "A naval arcade shooter. Settings and the high-score table are kept in\n"
        "$XDG_DATA_HOME/brinewatch/Config.cfg (~/.local/share/brinewatch/ by default).",
        bw::kVersion};
    // A returned code means the command line was answered or rejected and the program ends with
    // that code. An empty result lets start-up go on.
    if (auto code = bw::ParseCommandLine(argc, argv, program, options, nullptr, std::cout, std::cerr)) return *code;

    const bw::Result<bw::GamePaths, bw::ErrorText> resolved = bw::ResolveGamePaths(request);
    if (!resolved) {
        // Without the data folder the catalogues are looked for where the data would be.
        bw::GettextTranslator texts(bw::CandidateLocaleFolders());
        texts.SetLanguage(bw::SystemLanguage());
        bw::ReportStartError(resolved.error(), texts);
        return 1;
    }
    const bw::GamePaths& paths = *resolved;
    timing.Mark("command line and folders");
    // The system's language until brinewatch.ini names another.
    bw::GettextTranslator texts(paths.LocaleFolders());
    texts.SetLanguage(bw::SystemLanguage());
    // The translator exists before the platform, so a failure to create the platform can be
    // reported translated.
    bw::Result<std::unique_ptr<bw::SdlPlatform>, bw::ErrorText> created = bw::CreateSdlPlatform(&timing);
    if (!created) {
        bw::ReportStartError(created.error(), texts);
        return 1;
    }
    // sdl owns the platform, display and audio for the rest of main.
    const std::unique_ptr<bw::SdlPlatform> sdl = std::move(created).value();
    // Real time only from the loop's first wait: start-up's long stretch of loading is no runaway.
    bw::KeepFrameLoopPrompt(*sdl, realtime, &timing);
    // texts was declared before sdl, so it is destroyed after it and this pointer stays valid for
    // the platform's life.
    sdl->platform.texts = &texts;
    sdl->display.SetIcon(bw::EmbeddedIcon(), bw::kEmbeddedIconSize);
    timing.Mark("icon");
    // Without a sound card the game runs silently; the sound system says why.
    bw::SoundSystemImpl sound(sdl->audio, [](int index) { return bw::EmbeddedWave(index); },
                              (paths.MusicFolder() / "").string());
    if (timing.Enabled() && sound.HasDevice()) {
        sound.LogMixedPlays(true);
        timing.Mark("sound device " + bw::SdlAudioDevice::DriverName() + ", " +
                    std::to_string(sdl->audio.BufferFrames()) + " frames a callback at " +
                    std::to_string(sdl->audio.Rate()) + " Hz");
    } else {
        timing.Mark("sound device");
    }
    // A replay run never builds Program: main returns the replay window's code directly.
    if (!replay.empty()) return bw::RunReplayWindow(sdl->platform, sound, replay, paths, std::cout, std::cerr);
    bw::Program game(sdl->platform, sound, paths);
    timing.Mark("font and settings file");
    // The per-run overrides are handed to the form before Run, so they are in place from the first
    // frame.
    game.Form().Timing = &timing;
    game.Form().WindowedThisRun = windowed;
    game.Form().ScalingThisRun = scaling;
    game.UseScoreServer();
    const int code = game.Run();
    // The audio statistics are read once the game has returned, so they cover the whole run.
    if (timing.Enabled() && sound.HasDevice()) {
        const bw::AudioCallbackStats a = sdl->audio.Stats();
        char line[200];
        std::snprintf(line, sizeof line,
                      "sound callbacks %llu, underruns %llu, longest gap %.2f ms, longest mix %.2f ms, audio thread %s",
                      static_cast<unsigned long long>(a.callbacks), static_cast<unsigned long long>(a.underruns),
                      a.worstGapMs, a.worstMixMs, bw::AudioThreadPriorityName(sdl->audio.ThreadPriority()));
        timing.Mark(line);
        std::string late = "underruns at monotonic";
        // Only the first min(underruns, 8) start times are set. With 3 underruns three times are
        // printed; with 12 only eight are.
        for (uint64_t i = 0; i < std::min<uint64_t>(a.underruns, a.underrunStarts.size()); ++i) {
            // Monotonic nanoseconds become seconds with six decimals, that is, microseconds.
            std::snprintf(line, sizeof line, " %.6f", double(a.underrunStarts[i]) / 1e9);
            late += line;
        }
        // The list line is written only when there was at least one underrun.
        if (a.underruns > 0) timing.Mark(late);
    }
    return code;
} catch (const std::exception& e) {
    // Nothing may end the program without a word.
    std::cerr << "Brinewatch: stopped by an unexpected error: " << e.what() << "\n";
    return 1;
} catch (...) {
    std::cerr << "Brinewatch: stopped by an unexpected error\n";
    return 1;
}
