// Brinewatch in a browser tab: the same program on the web back end, the main form driven one
// pass an animation frame. With --watch FILE it shows a replay as the native --replay window
// does; with --check-replay FILE it plays one as fast as it goes and prints the result with the
// hash of its frames, as the native runner does.
#include <emscripten/emscripten.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "platform/Paths.h"
#include "platform/StartupTiming.h"
#include "platform/web/WebBridge.h"
#include "platform/web/WebPlatform.h"
#include "resources/SoundEmbedded.h"
#include "resources/SoundSystemImpl.h"
#include "shell/Program.h"
#include "shell/ReplayPlayer.h"

namespace {

// The page preloads the game's data into the first and mounts the browser's storage on the second.
constexpr const char* kDataDir = "/game";
constexpr const char* kSaveDir = "/save";

// Everything one game in the page needs, kept in place on the heap: the main loop owns it.
struct WebSession {
    WebSession(const bw::GamePaths& paths, bool timed)
        : timing(timed ? &std::cerr : nullptr),
          sound(web.audio, [](int index) { return bw::EmbeddedWave(index); }, (paths.MusicFolder() / "").string()),
          program(web.platform, sound, paths) {
        timing.Mark("platform, sound and font");
        program.Form().Timing = &timing;
    }
    bw::StartupTiming timing;  // /play?timing: where start-up goes, on the console
    bw::WebPlatform web;
    bw::SoundSystemImpl sound;
    bw::Program program;
};

// A replay watched in the page: the native replay window's viewer, a pass an animation frame.
struct WatchSession {
    WatchSession(const bw::GamePaths& paths, const std::string& file)
        : sound(web.audio, [](int index) { return bw::EmbeddedWave(index); }, (paths.MusicFolder() / "").string()),
          viewer(web.platform, sound, file, paths, std::cout, std::cerr) {}
    bw::WebPlatform web;
    bw::SoundSystemImpl sound;
    bw::ReplayViewer viewer;
};

void Report(const std::string& message) {
    std::cerr << "Brinewatch: " << message << "\n";
    bw_web_show_error("Brinewatch", message.c_str());
}

// Only inside a catch block: reports the exception being handled.
void ReportUnexpected() {
    try {
        throw;
    } catch (const std::exception& e) {
        Report(std::string("stopped by an unexpected error: ") + e.what());
    } catch (...) {
        Report("stopped by an unexpected error");
    }
}

// One animation frame of a session the main loop owns: `pass` says whether it goes on. Once it
// does not, or throws, the loop stops, the session goes and the page is told.
template <typename Session, typename PassFn>
void RunPass(void* arg, PassFn pass) {
    auto* session = static_cast<Session*>(arg);
    try {
        if (pass(*session)) return;
    } catch (...) {
        ReportUnexpected();
    }
    emscripten_cancel_main_loop();
    delete session;
    bw_web_closed();
}

void GamePass(void* arg) {
    RunPass<WebSession>(arg, [](WebSession& session) {
        bw::MainWindow& form = session.program.Form();
        if (!form.Closed()) form.RunPass();
        if (!form.Closed()) return true;
        session.program.Finish();
        return false;
    });
}

// The verdict stays on the canvas.
void WatchPass(void* arg) {
    RunPass<WatchSession>(arg, [](WatchSession& session) { return session.viewer.Pass(); });
}

}  // namespace

int main(int argc, char** argv) try {
    bw::PathRequest request{kDataDir, kSaveDir};
    const bw::Result<bw::GamePaths, bw::ErrorText> resolved = bw::ResolveGamePaths(request);
    if (!resolved) {
        Report(resolved.error().message());
        return 1;
    }
    const bw::GamePaths& paths = *resolved;
    if (argc == 3 && std::strcmp(argv[1], "--check-replay") == 0)
        return bw::RunReplayHeadless(argv[2], paths, true, std::cout, std::cerr);
    if (argc == 3 && std::strcmp(argv[1], "--watch") == 0) {
        auto watch = std::make_unique<WatchSession>(paths, argv[2]);
        emscripten_set_main_loop_arg(WatchPass, watch.release(), 0, false);
        return 0;
    }

    const bool timed = argc == 2 && std::strcmp(argv[1], "--timing") == 0;
    auto session = std::make_unique<WebSession>(paths, timed);
    // As the native game: each game is played in a session of the server that served the page,
    // with its seed, so that its score can be proven.
    session->program.UseScoreServer();
    session->program.Start();
    // From here on the browser calls GamePass before each repaint; main returns and the page lives on.
    emscripten_set_main_loop_arg(GamePass, session.release(), 0, false);
    return 0;
} catch (...) {
    ReportUnexpected();
    return 1;
}
