/*
 * Checks the translation from USB HID keyboard usages to the game's key codes, key names in both
 * directions, and the keyboard and mouse devices the platform feeds. The keyboard device keeps a
 * per-code state read with GetState and a small event buffer read with GetEvents. A code can be
 * held by several holders at once (keyboard keys, bindings, pad sources), and only the first press
 * and last release produce events. Unacquire clears state and buffer and makes reads fail until
 * Acquire. The mouse device sums motion and wheel between reads, while buttons persist.
 */
#include "platform/Input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace bw {
namespace {

// USB HID keyboard usages, which SDL's scancodes are.
constexpr int kUsageA = 4, kUsage1 = 30, kUsage0 = 39;

// The codes the game relies on by name, including keypad keys that must stay distinct from Return
// and Up.
TEST(KeyTranslation, EveryKeyTheGameNamesHasItsCode) {
    struct Case { int usage; uint8_t code; const char* what; } cases[] = {
        {41, 0x01, "Escape"}, {42, 14, "Backspace"}, {28, 21, "Y"}, {19, 25, "P"}, {40, 28, "Return"},
        {17, 49, "N"}, {44, 57, "Space"}, {82, 200, "Up"}, {80, 203, "Left"}, {79, 205, "Right"},
        {81, 208, "Down"}, {228, 0x9D, "right Ctrl (fire)"}, {226, 0x38, "left Alt"},
        {88, 0x9C, "keypad Enter is not Return"}, {96, 0x48, "keypad 8 is not Up"},
    };
    for (const auto& c : cases) EXPECT_EQ(HidUsageToDik(c.usage), c.code) << c.what;
}

TEST(KeyTranslation, LettersAndDigits) {
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < 26; ++i) {
        const char name[2] = {letters[i], 0};
        // Letters go by usage order A to Z, and each must agree with the code its name gives.
        EXPECT_EQ(HidUsageToDik(kUsageA + i), DikFromName(name)) << name;
        EXPECT_NE(HidUsageToDik(kUsageA + i), 0) << name;
    }
    // Digits 1 to 9 sit on usages 30 to 38 and codes 2 to 10, with 0 following 9 on both sides.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(HidUsageToDik(kUsage1 + i), 2 + i) << "digit " << i + 1;
    EXPECT_EQ(HidUsageToDik(kUsage0), 11);
    // Spot checks of the letter layout, which is by position on the keyboard.
    EXPECT_EQ(HidUsageToDik(kUsageA + ('Q' - 'A')), 0x10);
    EXPECT_EQ(HidUsageToDik(kUsageA + ('A' - 'A')), 0x1E);
    EXPECT_EQ(HidUsageToDik(kUsageA + ('M' - 'A')), 0x32);
}

TEST(KeyTranslation, TheWholeCharacterRangeIsReachable) {
    std::set<int> reachable;
    for (int usage = 0; usage < 256; ++usage) reachable.insert(HidUsageToDik(usage));
    // Every code from 14 to 50 has at least one usage between 0 and 255 that yields it.
    for (int code = 14; code <= 50; ++code) EXPECT_TRUE(reachable.count(code)) << "code " << code;
}

TEST(KeyTranslation, OutsideTheTableIsNoKey) {
    // Negative, unassigned and past-the-table usages all give 0, the no-key code.
    for (int usage : {-1, 0, 1, 3, 200, 232, 255, 256, 100000}) EXPECT_EQ(HidUsageToDik(usage), 0) << usage;
}

TEST(KeyNames, RoundTripAndAliases) {
    // Each code from 1 to 255 has a non-null name, and every non-empty name must parse back to the
    // same code.
    for (int code = 1; code < 256; ++code) {
        const char* name = DikName(uint8_t(code));
        ASSERT_NE(name, nullptr);
        if (*name) {
            EXPECT_EQ(DikFromName(name), code) << name;
        }
    }
    // Names parse without regard to case and accept aliases such as ENTER, esc and BACKSPACE; a
    // longer or shorter spelling, an empty string or null gives 0.
    struct Case { const char* name; uint8_t code; } cases[] = {
        {"ESCAPE", dik::ESCAPE}, {"return", dik::RETURN}, {"Space", dik::SPACE}, {"UP", dik::UP},
        {"BACK", dik::BACK}, {"F1", dik::F1}, {"F12", dik::F12}, {"0", dik::K0}, {"9", dik::K9},
        {"ENTER", dik::RETURN}, {"esc", dik::ESCAPE}, {"BACKSPACE", dik::BACK}, {"RCTRL", dik::RCONTROL},
        {"", 0}, {"NOSUCHKEY", 0}, {"ESCAPEX", 0}, {"ESCAP", 0}, {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DikFromName(c.name), c.code) << (c.name ? c.name : "(null)");
    EXPECT_STREQ(DikName(dik::LEFT), "LEFT");
    EXPECT_STREQ(DikName(0), "");
    EXPECT_STREQ(DikName(0xFF), "");
}

class KeyboardDeviceTest : public ::testing::Test {
protected:
    // Asks for up to 16 events, more than the buffer's eight, so one call empties it.
    std::vector<KeyEvent> Drain() {
        KeyEvent events[16];
        const size_t n = keyboard.GetEvents(events, 16);
        return {events, events + n};
    }
    KeyboardDevice keyboard;
};

TEST_F(KeyboardDeviceTest, StateFollowsTransitions) {
    std::array<uint8_t, 256> state{};
    keyboard.OnKey(dik::LEFT, true);
    ASSERT_TRUE(keyboard.GetState(state));
    EXPECT_EQ(state[dik::LEFT], 0x80);
    EXPECT_EQ(state[dik::RIGHT], 0x00);
    keyboard.OnKey(dik::LEFT, false);
    ASSERT_TRUE(keyboard.GetState(state));
    EXPECT_EQ(state[dik::LEFT], 0x00);
}

TEST_F(KeyboardDeviceTest, BufferKeepsTheFirstEightAndDropsLaterOnes) {
    // Ten presses, Q through Q+9, into a buffer that keeps eight.
    for (uint8_t code = dik::Q; code < dik::Q + 10; ++code) keyboard.OnKey(code, true);
    std::array<uint8_t, 256> state{};
    ASSERT_TRUE(keyboard.GetState(state));
    EXPECT_EQ(state[dik::Q + 9], 0x80) << "the state sees every key even when the buffer is full";

    KeyEvent events[16];
    ASSERT_EQ(keyboard.GetEvents(events, 3), 3u);
    EXPECT_EQ(events[0].Code, dik::Q);
    EXPECT_EQ(events[2].Code, dik::Q + 2);
    // The five left after reading three: Q+3 through Q+7.
    ASSERT_EQ(keyboard.GetEvents(events, 16), 5u);
    EXPECT_EQ(events[4].Code, dik::Q + 7) << "the ninth and tenth event were dropped";
    EXPECT_EQ(keyboard.GetEvents(events, 16), 0u);

    keyboard.OnKey(dik::A, true);
    auto after = Drain();
    ASSERT_EQ(after.size(), 1u) << "room again once read";
    EXPECT_TRUE(after[0].Down);
}

TEST_F(KeyboardDeviceTest, RepeatIsNoEventButAnUnmatchedReleaseIs) {
    keyboard.OnKey(dik::SPACE, true);
    // A second down while held is a repeat and adds nothing, yet a release of a key never pressed
    // still records an event.
    keyboard.OnKey(dik::SPACE, true);
    keyboard.OnKey(dik::SPACE, false);
    keyboard.OnKey(dik::N, false);
    auto events = Drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].Down);
    EXPECT_FALSE(events[1].Down);
    EXPECT_EQ(events[2].Code, dik::N);
    EXPECT_FALSE(events[2].Down);
}

TEST_F(KeyboardDeviceTest, UnacquireForgetsEverythingAndReadsFail) {
    keyboard.OnKey(dik::RIGHT, true);
    keyboard.OnKey(dik::P, true);
    keyboard.Unacquire();
    EXPECT_FALSE(keyboard.Acquired());

    std::array<uint8_t, 256> state;
    state.fill(0x11);
    EXPECT_FALSE(keyboard.GetState(state));
    EXPECT_EQ(state[0], 0x11) << "a failed read leaves the caller's buffer alone";
    keyboard.OnKey(dik::Y, true);  // not acquired: never seen
    EXPECT_TRUE(Drain().empty());

    keyboard.Acquire();
    ASSERT_TRUE(keyboard.GetState(state));
    // Acquire starts from an all-released state.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(state[i], 0) << i;
    EXPECT_TRUE(Drain().empty()) << "events from before the unacquire are gone";
    keyboard.OnKey(dik::RIGHT, true);
    EXPECT_EQ(Drain().size(), 1u) << "a key down before the unacquire is a new press after it";
}

TEST_F(KeyboardDeviceTest, LeftCtrlFiresAndACodeStaysDownWhileAnyHolderHoldsIt) {
    std::array<uint8_t, 256> state{};
    // Left Ctrl is taken as the fire code RCONTROL and leaves its own code unset.
    keyboard.OnKeyboardKey(dik::LCONTROL, true);
    ASSERT_TRUE(keyboard.GetState(state));
    EXPECT_EQ(state[dik::RCONTROL], 0x80) << "Left Ctrl holds the fire key";
    EXPECT_EQ(state[dik::LCONTROL], 0x00);

    keyboard.OnKeyboardKey(dik::RCONTROL, true);
    // RCONTROL now has three holders: Left Ctrl, Right Ctrl and pad source 3.
    keyboard.OnPadSource(3, dik::RCONTROL, true);
    keyboard.OnKeyboardKey(dik::LCONTROL, false);
    keyboard.OnKeyboardKey(dik::RCONTROL, false);
    ASSERT_TRUE(keyboard.GetState(state));
    EXPECT_EQ(state[dik::RCONTROL], 0x80) << "the pad still holds it";
    keyboard.ReleasePad();
    ASSERT_TRUE(keyboard.GetState(state));
    EXPECT_EQ(state[dik::RCONTROL], 0x00);

    const auto events = Drain();
    ASSERT_EQ(events.size(), 2u) << "one press and one release of the game's code";
    EXPECT_EQ(events[0].Code, dik::RCONTROL);
    EXPECT_TRUE(events[0].Down);
    EXPECT_FALSE(events[1].Down);
}

TEST_F(KeyboardDeviceTest, BoundKeysAddToTheirOwnAndReleaseWhatTheyPressed) {
    KeyMap map;
    // W is bound to Up, so pressing W holds Up and leaves W's own code unset.
    map.Bind(dik::W, dik::UP);
    keyboard.SetKeyMap(map);
    std::array<uint8_t, 256> state{};
    keyboard.OnKeyboardKey(dik::W, true);
    keyboard.OnKeyboardKey(dik::W, true);  // auto-repeat
    keyboard.OnKeyboardKey(dik::UP, true);
    // W remembers the code it pressed, so its release lets go of Up even under the new, empty map.
    keyboard.SetKeyMap(KeyMap{});           // a new map while held: W still lets go of Up
    keyboard.OnKeyboardKey(dik::W, false);
    ASSERT_TRUE(keyboard.GetState(state));
    EXPECT_EQ(state[dik::UP], 0x80) << "the arrow still holds it";
    EXPECT_EQ(state[dik::W], 0x00);
    keyboard.OnKeyboardKey(dik::UP, false);
    ASSERT_TRUE(keyboard.GetState(state));
    EXPECT_EQ(state[dik::UP], 0x00);

    keyboard.OnPadSource(0, dik::LEFT, true);
    keyboard.OnPadSource(0, dik::RIGHT, true);  // a stick swung across: one source, one code
    ASSERT_TRUE(keyboard.GetState(state));
    // A source holds one code at a time: pressing Right from source 0 replaces and releases its
    // Left.
    EXPECT_EQ(state[dik::LEFT], 0x00);
    EXPECT_EQ(state[dik::RIGHT], 0x80);
}

TEST_F(KeyboardDeviceTest, HoldersSurviveAnUnacquireAndANewHolderPressesAgain) {
    keyboard.OnKeyboardKey(dik::RCONTROL, true);
    keyboard.Unacquire();
    keyboard.Acquire();
    // After Unacquire and Acquire the state reads all zero, but Right Ctrl's hold is still
    // recorded; Left Ctrl, as a new holder, presses RCONTROL again.
    keyboard.OnKeyboardKey(dik::LCONTROL, true);
    std::array<uint8_t, 256> state{};
    ASSERT_TRUE(keyboard.GetState(state));
    EXPECT_EQ(state[dik::RCONTROL], 0x80) << "the state was forgotten; the second key presses anew";
    // Releasing Left Ctrl leaves Right Ctrl's surviving hold, so the code stays down.
    keyboard.OnKeyboardKey(dik::LCONTROL, false);
    ASSERT_TRUE(keyboard.GetState(state));
    EXPECT_EQ(state[dik::RCONTROL], 0x80) << "Right Ctrl is still held";
}

TEST(MouseDevice, MotionAccumulatesAndResetsOnReadButtonsStay) {
    MouseDevice mouse;
    // Motion and wheel sum between reads: X = 3 + 4 = 7, Y = −2 + 1 = −1.
    mouse.OnMotion(3, -2);
    mouse.OnMotion(4, 1);
    mouse.OnWheel(120);
    mouse.OnButton(0, true);
    mouse.OnButton(3, true);
    mouse.OnButton(4, true);   // no fifth button
    // A negative button index is ignored as well, leaving only buttons 0 and 3 down.
    mouse.OnButton(-1, true);
    MouseState s = mouse.GetState();
    EXPECT_EQ(s.X, 7);
    EXPECT_EQ(s.Y, -1);
    EXPECT_EQ(s.Z, 120);
    EXPECT_EQ(s.Buttons, (std::array<uint8_t, 4>{0x80, 0, 0, 0x80}));

    // GetState zeroes motion and wheel but keeps the buttons.
    s = mouse.GetState();
    EXPECT_EQ(s.X, 0);
    EXPECT_EQ(s.Y, 0);
    EXPECT_EQ(s.Z, 0);
    EXPECT_EQ(s.Buttons[0], 0x80) << "a held button stays down between reads";
    mouse.OnButton(0, false);
    EXPECT_EQ(mouse.GetState().Buttons[0], 0);
}

TEST(MouseDevice, HugeMotionSaturates) {
    MouseDevice mouse;
    // Two INT32_MAX steps would overflow, so the sums saturate at the int32 limits.
    mouse.OnMotion(INT32_MAX, INT32_MIN);
    mouse.OnMotion(INT32_MAX, INT32_MIN);
    MouseState s = mouse.GetState();
    EXPECT_EQ(s.X, INT32_MAX);
    EXPECT_EQ(s.Y, INT32_MIN);
}

}  // namespace
}  // namespace bw
