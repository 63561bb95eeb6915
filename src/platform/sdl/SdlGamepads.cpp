/*
 * Routes SDL's controller events. Handle opens a pad when one is added, skipping any whose
 * joystick instance id is already held. It drops a pad when it is removed and lets the mapper
 * release its keys. It passes buttons and axes the mapper knows, with the playing flag, and
 * returns false for every other event. CloseAll closes all pads at once.
 */
#include "platform/sdl/SdlGamepads.h"

#include <SDL.h>

#include <algorithm>

namespace bw {

// The mapper's order is SDL's; a new SDL that renumbered them would fail here.
static_assert(int(PadButton::DpadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT &&
              int(PadButton::LeftShoulder) == SDL_CONTROLLER_BUTTON_LEFTSHOULDER &&
              int(PadButton::Count) == SDL_CONTROLLER_BUTTON_MISC1);
static_assert(int(PadAxis::RightTrigger) == SDL_CONTROLLER_AXIS_TRIGGERRIGHT &&
              int(PadAxis::Count) == SDL_CONTROLLER_AXIS_MAX);

bool SdlGamepads::Handle(const SDL_Event& ev, bool playing, EventQueue& queue) {
    switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // For an added device, which is a device index. A pad that fails to open is dropped, but
        // the event still counts as handled.
        SDL_GameController* pad = SDL_GameControllerOpen(ev.cdevice.which);
        if (!pad) return true;
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        const bool known = std::any_of(pads_.begin(), pads_.end(), [id](const auto& p) {
            return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p.get())) == id;
        });
        if (known) SDL_GameControllerClose(pad);  // opening again only added a reference
        else pads_.emplace_back(pad);
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        const auto gone = std::remove_if(pads_.begin(), pads_.end(), [&ev](const auto& p) {
            // A removal event carries the joystick instance id, so pads are matched by that id,
            // not by the index used when opening.
            return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p.get())) == ev.cdevice.which;
        });
        if (gone != pads_.end()) {
            pads_.erase(gone, pads_.end());
            mapper_.Disconnect(queue);  // a pad pulled out mid-press must not hold the key
        }
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        // Codes from MISC1 up, which is where Count sits per the static_assert, are dropped here,
        // yet the event is still consumed.
        if (ev.cbutton.button < uint8_t(PadButton::Count))
            mapper_.OnButton(PadButton(ev.cbutton.button), ev.type == SDL_CONTROLLERBUTTONDOWN, playing, queue);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        if (ev.caxis.axis < uint8_t(PadAxis::Count))
            mapper_.OnAxis(PadAxis(ev.caxis.axis), ev.caxis.value, playing, queue);
        return true;
    default:
        return false;
    }
}

void SdlGamepads::CloseAll(EventQueue* queue) {
    pads_.clear();
    if (queue) mapper_.Disconnect(*queue);
}

}  // namespace bw
