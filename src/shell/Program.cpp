#include "shell/Program.h"

#include <sys/stat.h>

#include "resources/SurfaceStore.h"

namespace bw {

Program::Program(Platform& platform, ISoundSystem& sound) : ctx_(platform, sound, fonts_), form_(ctx_) {
    form_.LoadSurfaces = [this] { return bw::LoadSurfaces(ctx_.Surfaces); };
}

Program::~Program() { Finish(); }

void Program::Start() { form_.FormCreate(); }

void Program::Finish() {
    if (finished_) return;
    finished_ = true;
    struct stat st{};
    if (!form_.PackFailed() && ::stat("play.url", &st) == 0 && S_ISREG(st.st_mode))
        ctx_.platform.links.Open("play.url");
    form_.FormDestroy();
    ReleaseSurfaces(ctx_.Surfaces);
}

int Program::Run() {
    Start();
    form_.Run();
    Finish();
    return form_.PackFailed() ? 1 : 0;
}

}  // namespace bw
