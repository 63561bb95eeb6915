#include "platform/Events.h"

#include "platform/Platform.h"

namespace bw {

bool ForShell(const InputEvent& event) {
    using T = InputEvent::Type;
    switch (event.type) {
    case T::KeyUp: case T::PadControl: case T::PadGone: case T::MouseMotion: case T::MouseUp: return false;
    case T::MouseDown: return event.Button <= 2;
    case T::MouseWheel: return event.WheelDelta != 0;
    default: return true;
    }
}

void PumpInput(Platform& platform, std::vector<InputEvent>& forShell) {
    platform.display.PumpEvents(platform.events);
    // Every event of the pump reaches the key state before the shell acts on any: a handler that
    // lets go of the keyboard (focus lost, the display switch) forgets the whole pump's keys.
    for (InputEvent& e : platform.events.TakeAll()) {
        platform.keyboard.Apply(e);
        platform.mouse.Apply(e);
        if (ForShell(e)) forShell.push_back(std::move(e));
    }
}

}  // namespace bw
