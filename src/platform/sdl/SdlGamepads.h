#pragma once
// Game controllers through SDL's game controller API: opened as they are plugged in, closed as
// they go, their buttons and axes handed to the gamepad mapper. SDL's own mapping database
// names the buttons (more mappings: SDL_GAMECONTROLLERCONFIG or SDL_GAMECONTROLLERCONFIG_FILE).
#include <memory>
#include <vector>

#include "platform/Gamepad.h"
#include "platform/sdl/SdlPtr.h"

union SDL_Event;
namespace bw {

// The pads plugged in now, owned by the display, which hands it every SDL event it does not
// handle itself.
class SdlGamepads {
public:
    // Takes the pad's events; false for any other event. playing: see GamepadMapper.
    bool Handle(const SDL_Event& event, bool playing, EventQueue& queue);
    size_t Count() const { return pads_.size(); }
    void SetMap(const PadMap& map, bool quiet) { mapper_.SetMap(map, quiet); }
    // queue: where the release of whatever the pads held goes.
    void CloseAll(EventQueue* queue = nullptr);

private:
    // A pad is closed when it is unplugged or the set is closed.
    std::vector<SdlPtr<_SDL_GameController>> pads_;
    GamepadMapper mapper_;
};

}  // namespace bw
