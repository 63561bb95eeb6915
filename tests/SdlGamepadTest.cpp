// The real SDL back end with a virtual pad: plugging in, buttons and sticks reaching the keyboard
// device through the window's event pump, and unplugging. Runs on SDL's dummy video driver
// unless SDL_VIDEODRIVER names another.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sdl/SdlPlatform.h"

namespace bw {
namespace {

class SdlPad : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        // The dummy driver never gives its window the focus, and SDL drops pad events that
        // arrive while no window of ours has it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        auto created = CreateSdlPlatform();
        ASSERT_TRUE(created.ok()) << created.error();
        sdl = std::move(created).value();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Brinewatch test pad";
        index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        Pump();
        ASSERT_EQ(sdl->display.GamepadCount(), 1u) << "the pad is opened as it is plugged in";
        joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        ASSERT_NE(joystick, nullptr);
    }
    void Pump() {
        events.clear();
        PumpInput(sdl->platform, events);
    }
    bool Down(uint8_t code) {
        std::array<uint8_t, 256> state{};
        sdl->platform.keyboard.GetState(state);
        return state[code] == 0x80;
    }
    void Press(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        Pump();
    }

    std::unique_ptr<SdlPlatform> sdl;
    int index = -1;
    SDL_Joystick* joystick = nullptr;
    std::vector<InputEvent> events;
};

TEST_F(SdlPad, ButtonsAndSticksReachTheKeysAndUnpluggingLetsGo) {
    sdl->display.ShowCursor(false);  // playing
    Press(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(Down(dik::RCONTROL)) << "A fires while playing";
    Press(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_FALSE(Down(dik::RCONTROL));

    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    Pump();
    EXPECT_TRUE(Down(dik::LEFT)) << "the stick steers";
    Press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::Type::PadButtonDown) << "the press as it is, for binding";
    EXPECT_EQ(events[0].Button, int32_t(PadButton::LeftShoulder));
    EXPECT_EQ(events[1].type, InputEvent::Type::MouseWheel) << "the left shoulder is the previous weapon";

    sdl->display.ShowCursor(true);  // a menu
    Press(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(Down(dik::RETURN)) << "A chooses in menus";
    Press(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_TRUE(Down(dik::ESCAPE)) << "B goes back";

    // The player's binding, and none at all while the Keys page waits for a button.
    PadMap map;
    map.Bind(PadButton::X, dik::SPACE);
    sdl->display.SetPadMap(map, false);
    Press(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_TRUE(Down(dik::SPACE));
    Press(SDL_CONTROLLER_BUTTON_X, false);
    sdl->display.SetPadMap(map, true);
    Press(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_FALSE(Down(dik::SPACE));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Button, int32_t(PadButton::X));

    EXPECT_TRUE(sdl->display.PadPresent());
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    Pump();
    EXPECT_EQ(sdl->display.GamepadCount(), 0u);
    EXPECT_FALSE(sdl->display.PadPresent());
    for (uint8_t code : {dik::RETURN, dik::ESCAPE, dik::LEFT}) EXPECT_FALSE(Down(code)) << int(code);
}

}  // namespace
}  // namespace bw
