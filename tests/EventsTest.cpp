#include "platform/Events.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/HeadlessPlatform.h"

namespace bw {

bool operator==(const KeyEvent& a, const KeyEvent& b) { return a.Code == b.Code && a.Down == b.Down; }

namespace {

using Type = InputEvent::Type;

// A platform whose display posts what each test puts in, as a pump would.
struct QueueFixture : ::testing::Test {
    std::vector<InputEvent> Pump() {
        std::vector<InputEvent> forShell;
        PumpInput(hp.platform, forShell);
        return forShell;
    }
    std::array<uint8_t, 256> State() {
        std::array<uint8_t, 256> state{};
        EXPECT_TRUE(hp.platform.keyboard.GetState(state));
        return state;
    }
    std::vector<KeyEvent> Buffered() {
        KeyEvent events[KeyboardDevice::kBufferSize];
        const size_t n = hp.platform.keyboard.GetEvents(events, KeyboardDevice::kBufferSize);
        return {events, events + n};
    }
    HeadlessPlatform hp;
};

// The shell sees the pump's events in the order they came, and only those it acts on; the key
// state and the keys screens read follow the same events.
TEST_F(QueueFixture, OneOrderForTheShellTheKeyStateAndTheBufferedKeys) {
    HeadlessDisplay& d = hp.display;
    d.QueueKey(dik::A, true);
    d.QueueMouseMove(10, 20);
    d.QueueKey(dik::A, true);  // auto-repeat: the shell's, not a transition
    d.QueueText("a");
    d.QueueKey(dik::A, false);
    d.QueueMouseButton(3, true);  // a side button clicks nothing
    d.QueueWheel(0);
    d.QueueKey(dik::B, true);
    d.QueueEvent({.type = Type::FocusLost});
    d.SetTextInput(true);
    const std::vector<InputEvent> seen = Pump();
    std::vector<Type> types;
    for (const InputEvent& e : seen) types.push_back(e.type);
    EXPECT_EQ(types, (std::vector<Type>{Type::KeyDown, Type::MouseMove, Type::KeyDown, Type::Text, Type::KeyDown,
                                        Type::FocusLost}));
    EXPECT_TRUE(seen[2].Repeat);
    EXPECT_EQ(seen[4].Key, dik::B);

    const std::array<uint8_t, 256> state = State();
    EXPECT_EQ(state[dik::A], 0);
    EXPECT_EQ(state[dik::B], 0x80);
    EXPECT_EQ(Buffered(), (std::vector<KeyEvent>{{dik::A, true}, {dik::A, false}, {dik::B, true}}));
    EXPECT_EQ(hp.platform.mouse.GetState().Buttons[3], 0x80);
}

// The keys screens read wait at most kBufferSize at a time; the key state sees every transition.
TEST_F(QueueFixture, BufferedKeysStopAtTheBoundTheKeyStateDoesNot) {
    for (uint8_t code = dik::Q; code < dik::Q + 10; ++code) hp.display.QueueKey(code, true);
    hp.display.QueueKey(dik::Q, false);
    EXPECT_EQ(Pump().size(), 10u) << "the shell gets every press";
    const std::array<uint8_t, 256> state = State();
    EXPECT_EQ(state[dik::Q], 0) << "the release past the bound still lets go";
    for (uint8_t code = dik::Q + 1; code < dik::Q + 10; ++code) EXPECT_EQ(state[code], 0x80) << int(code);
    const std::vector<KeyEvent> buffered = Buffered();
    ASSERT_EQ(buffered.size(), KeyboardDevice::kBufferSize);
    for (size_t i = 0; i < buffered.size(); ++i) EXPECT_EQ(buffered[i], (KeyEvent{uint8_t(dik::Q + i), true}));
    EXPECT_TRUE(Buffered().empty());
}

// A key and a pad control holding one game code: it stays down until both let go, and the
// key map turns a bound key into its action.
TEST_F(QueueFixture, KeysAndPadControlsHoldGameCodesTogether) {
    KeyMap map;
    map.Bind(dik::A, dik::LEFT);
    hp.platform.keyboard.SetKeyMap(map);
    struct Step {
        InputEvent event;
        uint8_t left, rcontrol;  // the state of LEFT and RCONTROL after it
    } steps[] = {
        {{.type = Type::KeyDown, .Key = dik::A}, 0x80, 0},
        {{.type = Type::PadControl, .Key = dik::LEFT, .Source = 11}, 0x80, 0},
        {{.type = Type::KeyUp, .Key = dik::A}, 0x80, 0},
        {{.type = Type::PadControl, .Key = dik::RCONTROL, .Source = 0}, 0x80, 0x80},
        {{.type = Type::KeyDown, .Key = dik::LCONTROL}, 0x80, 0x80},
        {{.type = Type::PadGone}, 0, 0x80},
        {{.type = Type::KeyUp, .Key = dik::LCONTROL}, 0, 0},
    };
    for (const Step& s : steps) {
        hp.display.QueueEvent(s.event);
        Pump();
        const std::array<uint8_t, 256> state = State();
        EXPECT_EQ(state[dik::LEFT], s.left) << int(s.event.type);
        EXPECT_EQ(state[dik::RCONTROL], s.rcontrol) << int(s.event.type);
    }
    EXPECT_EQ(Buffered(), (std::vector<KeyEvent>{{dik::LEFT, true}, {dik::RCONTROL, true}, {dik::LEFT, false},
                                                 {dik::RCONTROL, false}}));
}

// Losing the focus lets go of the keyboard: the keys of the whole pump, before and after the
// event, are forgotten, and nothing is read until it is taken again.
TEST_F(QueueFixture, FocusLostForgetsTheWholePump) {
    hp.display.QueueKey(dik::LEFT, true);
    hp.display.QueueEvent({.type = Type::FocusLost});
    hp.display.QueueKey(dik::RIGHT, true);
    for (const InputEvent& e : Pump())
        if (e.type == Type::FocusLost) hp.platform.keyboard.Unacquire();  // as the shell does
    std::array<uint8_t, 256> state{};
    EXPECT_FALSE(hp.platform.keyboard.GetState(state));
    hp.platform.keyboard.Acquire();
    state = State();
    EXPECT_EQ(state[dik::LEFT], 0);
    EXPECT_EQ(state[dik::RIGHT], 0);
    EXPECT_TRUE(Buffered().empty());
}

}  // namespace
}  // namespace bw
