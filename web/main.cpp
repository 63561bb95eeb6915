// Brinewatch in a browser tab: the same program on the web back end, the main form driven one
// pass an animation frame. With --check-replay FILE it plays a replay as fast as it goes instead
// and prints the result with the hash of its frames, as the native runner does.
#include <emscripten/emscripten.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "platform/Paths.h"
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
    explicit WebSession(const bw::GamePaths& paths)
        : sound(web.audio, [](int index) { return bw::EmbeddedWave(index); }, (paths.MusicFolder() / "").string()),
          program(web.platform, sound, paths) {}
    bw::WebPlatform web;
    bw::SoundSystemImpl sound;
    bw::Program program;
};

void Report(const std::string& message) {
    std::cerr << "Brinewatch: " << message << "\n";
    bw_web_show_error("Brinewatch", message.c_str());
}

void Pass(void* arg) {
    auto* session = static_cast<WebSession*>(arg);
    try {
        bw::MainWindow& form = session->program.Form();
        if (!form.Closed()) form.RunPass();
        if (!form.Closed()) return;
        session->program.Finish();
    } catch (const std::exception& e) {
        Report(std::string("stopped by an unexpected error: ") + e.what());
    } catch (...) {
        Report("stopped by an unexpected error");
    }
    emscripten_cancel_main_loop();
    delete session;
    bw_web_closed();
}

}  // namespace

int main(int argc, char** argv) try {
    bw::PathRequest request{kDataDir, kSaveDir};
    bw::GamePaths paths;
    std::string error;
    if (!bw::ResolveGamePaths(request, paths, error)) {
        Report(error);
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--check-replay") == 0)
        return bw::RunReplayHeadless(argv[2], paths, true, std::cout, std::cerr);

    auto session = std::make_unique<WebSession>(paths);
    session->program.Start();
    // From here on the browser calls Pass before each repaint; main returns and the page lives on.
    emscripten_set_main_loop_arg(Pass, session.release(), 0, false);
    return 0;
} catch (const std::exception& e) {
    Report(std::string("stopped by an unexpected error: ") + e.what());
    return 1;
} catch (...) {
    Report("stopped by an unexpected error");
    return 1;
}
