#include "shell/Program.h"

#include <sys/stat.h>

#include <ctime>

#include "resources/ScoreProtocol.h"
#include "resources/SurfaceStore.h"

namespace bw {

Program::Program(Platform& platform, ISoundSystem& sound, GamePaths paths)
    : fonts_(paths.FontFile().string()), ctx_(platform, sound, fonts_), form_(ctx_, paths.ConfigFile().string()) {
    ctx_.Paths = std::move(paths);
    form_.LoadSurfaces = [this] {
        // Without its font every text would be blank: as fatal as a broken pack, and said the same way.
        if (!fonts_.HasFont()) return Result<void, ErrorText>(Fail(fonts_.Error()));
        return bw::LoadSurfaces(ctx_.Surfaces, ctx_.Paths.PackFile().string());
    };
}

Program::~Program() { Finish(); }

void Program::UseScoreServer() {
    form_.Sessions.Configure(
        std::make_unique<CurlHttpClient>(),
        [](IHttpClient& http) { return OpenScoreSession(http, scores::ScoreServerBaseUrl()); },
        [] { return static_cast<int64_t>(std::time(nullptr)); });
}

void Program::Start() { form_.Create(); }

void Program::Finish() {
    if (finished_) return;
    finished_ = true;
    struct stat st{};
    const std::string playUrl = ctx_.Paths.PlayUrl().string();
    // Ended by a signal: the player is leaving the session, not the game; no browser then.
    if (!form_.PackFailed() && !form_.Terminated() && ::stat(playUrl.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ctx_.platform.links.Open(playUrl);
    form_.Destroy();
    ReleaseSurfaces(ctx_.Surfaces);
}

int Program::Run() {
    Start();
    form_.Run();
    Finish();
    return form_.PackFailed() ? 1 : 0;
}

}  // namespace bw
