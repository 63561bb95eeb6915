// SDL back end of the platform layer (window, present, events, audio device).
#include <SDL.h>
