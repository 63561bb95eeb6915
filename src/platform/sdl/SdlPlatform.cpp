// SDL back end of the platform layer: building the bundle and taking SDL down again.
#include "platform/sdl/SdlPlatform.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bw {

SdlPlatform::~SdlPlatform() {
    audio.Close();
    display.Shutdown();
    SDL_Quit();
}

std::unique_ptr<SdlPlatform> CreateSdlPlatform(std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open the display: ") + SDL_GetError();
        return nullptr;
    }
    // Without a desktop SDL falls back to a driver whose window nobody can see; a player would
    // only find a silent process. Allowed when asked for by name (SDL_VIDEODRIVER).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") == 0 && !std::getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        error = "cannot open the display: no desktop session found (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    // Without pads the game is still played by keys and mouse.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "Brinewatch: no gamepads: %s\n", SDL_GetError());
    std::unique_ptr<SdlPlatform> p(new SdlPlatform());
    if (!p->display.Init(error)) return nullptr;  // the destructor takes SDL down again
    return p;
}

void ReportStartError(const std::string& message) {
    std::fprintf(stderr, "Brinewatch: cannot start: %s\n", message.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Brinewatch", ("Brinewatch cannot start: " + message).c_str(),
                             nullptr);  // fails quietly without a desktop; stderr has it
}

}  // namespace bw
