/*
 * Checks how GamepadMapper turns pad buttons and axes into held key codes, wheel notches and pad
 * events posted to an EventQueue. After each call the fixture drains the queue into its own
 * KeyboardDevice and MouseDevice and keeps the events the shell would see, so each check reads the
 * state right after one input. The playing flag chooses between the play and menu meanings, and
 * SetMap installs bindings and, through its second argument, a quiet mode in which only presses
 * are reported.
 */
#include "platform/Gamepad.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace bw {
namespace {

struct PadFixture : ::testing::Test {
    bool Down(uint8_t code) {
        std::array<uint8_t, 256> state{};
        keyboard.GetState(state);
        // 0x80 is the value GetState writes for a held key; anything else counts as up.
        return state[code] == 0x80;
    }
    // The codes held right now, among those a pad can hold.
    std::vector<uint8_t> Held() {
        std::vector<uint8_t> held;
        // Only these nine codes are sampled.
        for (uint8_t c : {dik::RCONTROL, dik::RETURN, dik::ESCAPE, dik::P, dik::SPACE, dik::UP, dik::DOWN, dik::LEFT,
                          dik::RIGHT})
            if (Down(c)) held.push_back(c);
        return held;
    }
    // What the mapper posted, taken as PumpInput takes it.
    void Drain() {
        for (const InputEvent& e : queue.TakeAll()) {
            // Each event goes to both devices, and the shell's list keeps only what ForShell
            // accepts, in the order PumpInput uses.
            keyboard.Apply(e);
            mouse.Apply(e);
            if (ForShell(e)) events.push_back(e);
        }
    }
    void Button(PadButton b, bool down, bool playing) {
        pad.OnButton(b, down, playing, queue);
        Drain();
    }
    void Axis(PadAxis a, int32_t value, bool playing) {
        pad.OnAxis(a, value, playing, queue);
        Drain();
    }
    void Disconnect() {
        pad.Disconnect(queue);
        Drain();
    }
    size_t Wheels() const {
        // Counts the wheel events in the shell list since it was last cleared.
        return size_t(std::count_if(events.begin(), events.end(),
                                    [](const InputEvent& e) { return e.type == InputEvent::Type::MouseWheel; }));
    }

    GamepadMapper pad;
    EventQueue queue;
    KeyboardDevice keyboard;
    MouseDevice mouse;
    std::vector<InputEvent> events;
};

TEST_F(PadFixture, ButtonsHoldTheKeysOfPlayAndOfMenus) {
    using V = std::vector<uint8_t>;
    // Each case lists the codes held while the button is down, first in play and then in menus; X
    // and Guide hold nothing without a binding.
    struct Case { PadButton button; V playing, menus; } cases[] = {
        {PadButton::A, {dik::RCONTROL}, {dik::RETURN}},
        {PadButton::B, {}, {dik::ESCAPE}},
        {PadButton::Back, {dik::ESCAPE}, {dik::ESCAPE}},
        {PadButton::Start, {dik::P}, {dik::P}},
        {PadButton::RightShoulder, {dik::SPACE}, {}},
        {PadButton::DpadUp, {dik::UP}, {dik::UP}},
        {PadButton::DpadDown, {dik::DOWN}, {dik::DOWN}},
        {PadButton::DpadLeft, {dik::LEFT}, {dik::LEFT}},
        {PadButton::DpadRight, {dik::RIGHT}, {dik::RIGHT}},
        {PadButton::X, {}, {}},
        {PadButton::Guide, {}, {}},
    };
    for (const Case& c : cases) {
        for (bool playing : {true, false}) {
            Button(c.button, true, playing);
            EXPECT_EQ(Held(), playing ? c.playing : c.menus) << int(c.button) << (playing ? " playing" : " menus");
            Button(c.button, false, playing);
            // Releasing in the same mode must leave none of the sampled codes held, so no case
            // leaks into the next.
            EXPECT_TRUE(Held().empty()) << int(c.button);
        }
    }
}

TEST_F(PadFixture, AReleasedAfterTheGameEndedLetsGoOfTheFireKey) {
    Button(PadButton::A, true, true);
    // The release comes with playing false, yet it lets go of the RCONTROL that the press held
    // instead of taking the menu meaning, and RETURN is never pressed.
    Button(PadButton::A, false, false);  // the dialog came up while A was held
    EXPECT_TRUE(Held().empty());
    EXPECT_FALSE(Down(dik::RETURN));
}

TEST_F(PadFixture, LeftShoulderIsAWheelNotchDownInPlayOnly) {
    Button(PadButton::LeftShoulder, true, false);
    EXPECT_EQ(Wheels(), 0u);
    // A press and release in play give one wheel event in all, and the mouse reads that notch as a
    // Z of −120.
    Button(PadButton::LeftShoulder, true, true);
    Button(PadButton::LeftShoulder, false, true);
    ASSERT_EQ(Wheels(), 1u);
    EXPECT_EQ(mouse.GetState().Z, -120);
}

// The Keys page binds a button by its own press, whatever the press holds.
TEST_F(PadFixture, EveryPressIsPostedAsItIsAheadOfWhatItHolds) {
    for (PadButton b : {PadButton::A, PadButton::X, PadButton::LeftShoulder, PadButton::DpadRight}) {
        events.clear();
        // Called without Drain, so the raw posted events are inspected: the first is PadButtonDown
        // carrying the button's enum value.
        pad.OnButton(b, true, true, queue);
        const std::vector<InputEvent> posted = queue.TakeAll();
        ASSERT_FALSE(posted.empty());
        EXPECT_EQ(posted[0].type, InputEvent::Type::PadButtonDown);
        EXPECT_EQ(posted[0].Button, int32_t(b));
        EXPECT_TRUE(ForShell(posted[0]));
        pad.OnButton(b, false, true, queue);
        for (const InputEvent& e : queue.TakeAll()) EXPECT_NE(e.type, InputEvent::Type::PadButtonDown) << "a release";
    }
}

TEST_F(PadFixture, BoundButtonsHoldTheirActionInPlayAndInMenus) {
    PadMap map;
    map.Bind(PadButton::X, dik::SPACE);
    map.Bind(PadButton::Y, dik::P);
    // False leaves the pad heard, so the bindings act at once, while A keeps its play and menu
    // codes.
    pad.SetMap(map, false);
    for (bool playing : {true, false}) {
        Button(PadButton::X, true, playing);
        EXPECT_EQ(Held(), std::vector<uint8_t>{dik::SPACE}) << playing;
        Button(PadButton::X, false, playing);
        Button(PadButton::A, true, playing);
        EXPECT_EQ(Held(), std::vector<uint8_t>{playing ? dik::RCONTROL : dik::RETURN}) << "the usual ones stay";
        Button(PadButton::A, false, playing);
        EXPECT_TRUE(Held().empty());
    }
}

// While a binding waits, the pad holds nothing and turns no wheel; its presses still come.
TEST_F(PadFixture, AQuietPadOnlyReportsItsPresses) {
    PadMap map;
    map.Bind(PadButton::X, dik::SPACE);
    // True makes the pad quiet while a binding waits.
    pad.SetMap(map, true);
    for (PadButton b : {PadButton::A, PadButton::B, PadButton::X, PadButton::LeftShoulder, PadButton::DpadUp}) {
        events.clear();
        Button(b, true, true);
        EXPECT_TRUE(Held().empty()) << PadButtonName(b);
        EXPECT_EQ(Wheels(), 0u);
        // The one shell event per press is its PadButtonDown, X included, though X is bound.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].Button, int32_t(b));
        Button(b, false, true);
    }
    Axis(PadAxis::LeftX, -30000, true);
    Axis(PadAxis::RightTrigger, 32767, true);
    EXPECT_TRUE(Held().empty());
    pad.SetMap(map, false);
    // The stick is brought back to 0 before the push; the push then holds RIGHT again.
    Axis(PadAxis::LeftX, 0, true);
    Axis(PadAxis::LeftX, 30000, true);
    EXPECT_EQ(Held(), std::vector<uint8_t>{dik::RIGHT}) << "heard again once the wait is over";
}

TEST(PadButtonNames, ReadBackAndIgnoreCase) {
    // Every button's name reads back as the same button.
    for (size_t i = 0; i < kPadButtons; ++i) EXPECT_EQ(PadButtonFromName(PadButtonName(PadButton(i))), PadButton(i));
    EXPECT_EQ(PadButtonFromName("LeftShoulder"), PadButton::LeftShoulder);
    EXPECT_EQ(PadButtonFromName("DPUP"), PadButton::DpadUp);
    // Near misses fail: an empty name, a trailing space, extra letters and single letters.
    for (const char* bad : {"", "z", "dpup ", "leftshoulderx", "l"})
        EXPECT_EQ(PadButtonFromName(bad), std::nullopt) << bad;
}

TEST_F(PadFixture, SticksAndTriggerWithHysteresis) {
    using V = std::vector<uint8_t>;
    // A press needs more than 15000 from centre and 20000 is enough; once held, 13000 still holds,
    // so release needs a lower mark. Negative LeftY holds UP, and the right stick's X holds
    // nothing.
    struct Step { PadAxis axis; int32_t value; V held; } steps[] = {
        {PadAxis::LeftX, -15000, {}},                // inside the dead zone
        {PadAxis::LeftX, -20000, {dik::LEFT}},
        {PadAxis::LeftX, -13000, {dik::LEFT}},       // between the marks: still pushed
        {PadAxis::LeftX, 30000, {dik::RIGHT}},       // straight across
        {PadAxis::LeftX, 0, {}},
        {PadAxis::LeftY, -32768, {dik::UP}},         // stick up turns the turret up
        {PadAxis::LeftY, 32767, {dik::DOWN}},
        {PadAxis::LeftY, 100, {}},
        {PadAxis::RightTrigger, 32767, {dik::RCONTROL}},
        {PadAxis::RightTrigger, 0, {}},
        {PadAxis::RightX, 32767, {}},
    };
    for (const Step& s : steps) {
        Axis(s.axis, s.value, true);
        EXPECT_EQ(Held(), s.held) << "axis " << int(s.axis) << " at " << s.value;
    }
    // In menus the full trigger holds nothing.
    Axis(PadAxis::RightTrigger, 32767, false);
    EXPECT_TRUE(Held().empty()) << "the trigger only fires";
}
TEST_F(PadFixture, DisconnectLetsGoOfEverythingButNotOfTheKeyboard) {
    // LEFT is held by the keyboard and also by the stick at −30000.
    keyboard.OnKeyboardKey(dik::LEFT, true);
    Button(PadButton::A, true, true);
    Axis(PadAxis::LeftX, -30000, true);
    Axis(PadAxis::LeftY, 30000, true);
    Disconnect();
    // Only the keyboard's LEFT remains; A's RCONTROL and the stick's LEFT and DOWN are let go.
    EXPECT_EQ(Held(), std::vector<uint8_t>{dik::LEFT});
    // The stick reports the same 30000 as before the disconnect, yet DOWN is held again, so the
    // disconnect also reset what the mapper knew of the axis.
    Axis(PadAxis::LeftY, 30000, true);
    EXPECT_TRUE(Down(dik::DOWN)) << "a pad plugged in again starts from rest";
}

}  // namespace
}  // namespace bw
