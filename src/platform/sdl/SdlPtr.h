#pragma once
// One owner for every kind of SDL object the back end keeps, each released by SDL's own
// function for it. SDL's types stay out of the headers that use it.
#include <memory>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct _SDL_GameController;

namespace bw {

struct SdlRelease {
    void operator()(SDL_Window* window) const;
    void operator()(SDL_Renderer* renderer) const;
    void operator()(SDL_Texture* texture) const;
    void operator()(SDL_Surface* surface) const;
    void operator()(_SDL_GameController* pad) const;
};

template <class T>
using SdlPtr = std::unique_ptr<T, SdlRelease>;

}  // namespace bw
