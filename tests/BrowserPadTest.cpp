#include "platform/BrowserPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bw {
namespace {

// A pad of the standard layout read pass by pass, as the page reads it.
struct BrowserPadFixture : ::testing::Test {
    bool Down(uint8_t code) {
        std::array<uint8_t, 256> state{};
        keyboard.GetState(state);
        return state[code] == 0x80;
    }
    // One pass: what the pad posted, taken as PumpInput takes it.
    void Read(bool playing = false) {
        pad.Update(now, playing, queue);
        for (const InputEvent& e : queue.TakeAll()) {
            keyboard.Apply(e);
            mouse.Apply(e);
            if (ForShell(e)) events.push_back(e);
        }
    }

    BrowserPad pad;
    BrowserPadReading now{.connected = true};
    EventQueue queue;
    KeyboardDevice keyboard;
    MouseDevice mouse;
    std::vector<InputEvent> events;
};

TEST_F(BrowserPadFixture, StandardButtonsAreThePadsButtons) {
    const struct Case {
        size_t index;
        bool playing;
        uint8_t code;
    } cases[] = {
        {0, false, dik::RETURN},  {0, true, dik::RCONTROL}, {1, false, dik::ESCAPE}, {5, true, dik::SPACE},
        {8, false, dik::ESCAPE},  {9, true, dik::P},        {12, false, dik::UP},    {13, false, dik::DOWN},
        {14, true, dik::LEFT},    {15, true, dik::RIGHT},
    };
    KeyEvent buffered[KeyboardDevice::kBufferSize];
    for (const Case& c : cases) {
        now.pressed[c.index] = true;
        Read(c.playing);
        // Held across readings: one press, not one a pass.
        Read(c.playing);
        EXPECT_TRUE(Down(c.code)) << "button " << c.index;
        ASSERT_EQ(keyboard.GetEvents(buffered, KeyboardDevice::kBufferSize), 1u) << "button " << c.index;
        EXPECT_EQ(buffered[0].Code, c.code);
        EXPECT_TRUE(buffered[0].Down);
        now.pressed[c.index] = false;
        Read(c.playing);
        EXPECT_FALSE(Down(c.code)) << "button " << c.index << " let go";
        EXPECT_EQ(keyboard.GetEvents(buffered, KeyboardDevice::kBufferSize), 1u) << "button " << c.index;
    }
}

TEST_F(BrowserPadFixture, SticksAndTheRightTriggerAreAxes) {
    now.axes[0] = 1.0;  // left stick right
    now.axes[1] = -0.9; // and up
    Read(true);
    EXPECT_TRUE(Down(dik::RIGHT));
    EXPECT_TRUE(Down(dik::UP));
    // Near the middle the stick is let go; a trigger pulled past half fires while playing.
    now.axes[0] = 0.1;
    now.axes[1] = 0.0;
    now.value[7] = 0.8;
    Read(true);
    EXPECT_FALSE(Down(dik::RIGHT));
    EXPECT_FALSE(Down(dik::UP));
    EXPECT_TRUE(Down(dik::RCONTROL));
    // A broken reading counts as rest, not as a push.
    now.value[7] = std::numeric_limits<double>::quiet_NaN();
    now.axes[0] = std::numeric_limits<double>::quiet_NaN();
    Read(true);
    EXPECT_FALSE(Down(dik::RCONTROL));
    EXPECT_FALSE(Down(dik::RIGHT));
}

TEST_F(BrowserPadFixture, TheLeftShoulderTurnsTheWheelWhilePlaying) {
    now.pressed[4] = true;
    Read(true);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::Type::PadButtonDown);  // as it is: the Keys page's
    EXPECT_EQ(events[0].Button, int32_t(PadButton::LeftShoulder));
    EXPECT_EQ(events[1].type, InputEvent::Type::MouseWheel);
}

TEST_F(BrowserPadFixture, APadThatGoesAwayLetsGoOfEverything) {
    now.pressed[0] = true;
    now.axes[0] = -1.0;
    Read(true);
    ASSERT_TRUE(Down(dik::RCONTROL));
    ASSERT_TRUE(Down(dik::LEFT));
    Read(true);
    now = BrowserPadReading{};
    Read(true);
    EXPECT_FALSE(Down(dik::RCONTROL));
    EXPECT_FALSE(Down(dik::LEFT));
    // Back again with the same controls held: pressed anew.
    now.connected = true;
    now.pressed[0] = true;
    Read(true);
    EXPECT_TRUE(Down(dik::RCONTROL));
}

}  // namespace
}  // namespace bw
