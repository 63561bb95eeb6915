// Brinewatch: start, run, end.
#include <cstdio>
#include <string>

#include "platform/sdl/SdlPlatform.h"
#include "resources/SoundEmbedded.h"
#include "resources/SoundSystemImpl.h"
#include "shell/Program.h"

int main() {
    std::string error;
    std::unique_ptr<bw::SdlPlatform> sdl = bw::CreateSdlPlatform(error);
    if (!sdl) {
        std::fprintf(stderr, "Brinewatch: cannot start: %s\n", error.c_str());
        return 1;
    }
    // Without a sound card the game runs silently; the sound system says why.
    bw::SoundSystemImpl sound(sdl->audio, [](int index) { return bw::EmbeddedWave(index); });
    bw::Program program(sdl->platform, sound);
    return program.Run();
}
