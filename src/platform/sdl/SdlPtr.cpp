/*
 * Each overload passes its pointer to SDL's own destroy, free or close function, so an SdlPtr of
 * any of the five types releases itself.
 */
#include "platform/sdl/SdlPtr.h"

#include <SDL.h>

namespace bw {

void SdlRelease::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
void SdlRelease::operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
void SdlRelease::operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
void SdlRelease::operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
void SdlRelease::operator()(_SDL_GameController* pad) const { SDL_GameControllerClose(pad); }

}  // namespace bw
