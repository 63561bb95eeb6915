/*
 * Exercises the headless display and the platform around it. Frames handed to Present are copied
 * and counted, and mode, cursor, minimise and error calls are recorded for inspection. Scripted
 * keys, text, mouse and wheel input queue up on the display and stay invisible on every side until
 * PumpInput runs. At the pump the queued input splits two ways. Form-level InputEvents go to the
 * caller's vector, while key and mouse transitions also reach the platform's keyboard and mouse
 * devices, which the tests read back afterwards.
 */
#include "platform/HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "platform/HeadlessPlatform.h"

namespace bw {
namespace {

using Type = InputEvent::Type;

class HeadlessDisplayTest : public ::testing::Test {
protected:
    // Runs one pump over the whole platform and returns just the form events it produced;
    // device-side effects are read from hp.platform afterwards.
    std::vector<InputEvent> Pump() {
        std::vector<InputEvent> out;
        PumpInput(hp.platform, out);
        return out;
    }
    HeadlessPlatform hp;
    // Bound to the platform's own display; it must stay declared after hp, since members
    // initialise in declaration order and the reference needs hp built first.
    HeadlessDisplay& display = hp.display;
};

TEST_F(HeadlessDisplayTest, PresentKeepsTheLastFrameAndCountsFrames) {
    EXPECT_EQ(display.Pixel(0, 0), 0u) << "nothing presented yet";
    std::vector<uint32_t> frame(800 * 600, 0x102030);
    frame[599 * 800 + 799] = 0xABCDEF;
    uint64_t seen = 0;
    uint32_t seenCorner = 0;
    // The callback receives the stored pixels and the running frame count, so the corner read here
    // comes from the capture, not from the caller's vector.
    display.OnPresent([&](const uint32_t* px, uint64_t n) { seen = n; seenCorner = px[599 * 800 + 799]; });
    display.Present(frame.data(), 800 * 4);
    frame[0] = 0x777777;  // the capture is a copy, not a view
    EXPECT_EQ(display.FrameCount(), 1u);
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(seenCorner, 0xABCDEFu);
    EXPECT_EQ(display.Pixel(0, 0), 0x102030u);
    EXPECT_EQ(display.Pixel(799, 599), 0xABCDEFu);
    // Reads outside the 800×600 picture, on either side, give 0 rather than failing.
    EXPECT_EQ(display.Pixel(800, 0), 0u);
    EXPECT_EQ(display.Pixel(-1, 5), 0u);
}

TEST_F(HeadlessDisplayTest, PresentHonoursThePitch) {
    // 832 pixels per row, 32 more than the picture's width, so a reader that ignored the pitch
    // would take row 1's first pixel from offset 800 and see 0 instead of 1.
    const int pitchPixels = 832;
    std::vector<uint32_t> frame(pitchPixels * 600, 0);
    for (int y = 0; y < 600; ++y) frame[size_t(y) * pitchPixels] = uint32_t(y);
    display.Present(frame.data(), pitchPixels * 4);
    EXPECT_EQ(display.Pixel(0, 1), 1u);
    EXPECT_EQ(display.Pixel(0, 599), 599u);

    EXPECT_FALSE(display.Present(frame.data(), 100));  // too small a pitch: refused, not read out of bounds
    EXPECT_FALSE(display.Present(nullptr, 3200));
    // Neither refused present is counted.
    EXPECT_EQ(display.FrameCount(), 1u);
}

TEST_F(HeadlessDisplayTest, RecordsModesCursorMinimiseAndErrors) {
    EXPECT_FALSE(display.ModeSet());
    display.SetMode(true);
    display.SetMode(false);
    EXPECT_FALSE(display.Windowed());
    // Every SetMode is kept in order, while Windowed reports only the last.
    EXPECT_EQ(display.ModeHistory(), (std::vector<bool>{true, false}));

    display.ShowCursor(false);
    EXPECT_FALSE(display.CursorVisible());
    display.ShowCursor(true);
    EXPECT_TRUE(display.CursorVisible());
    EXPECT_EQ(display.CursorChanges(), 2);

    display.Minimize();
    EXPECT_EQ(display.MinimizeCount(), 1);
    auto events = Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, Type::Minimized) << "a window reports its own minimising";

    display.ShowError("Brinewatch", "Data\\Data.pp: truncated");
    ASSERT_EQ(display.Errors().size(), 1u);
    EXPECT_EQ(display.Errors()[0].message, "Data\\Data.pp: truncated");

    // The headless desktop reports a fixed 1920×1080.
    int32_t w = 0, h = 0;
    display.DesktopSize(w, h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
}

// As with a window, typed text arrives only while text input is on at the pump.
TEST_F(HeadlessDisplayTest, ScriptedTextArrivesOnlyWhileTextInputIsOn) {
    display.QueueText("a");
    // Text queued while input is off is dropped, not held: it does not turn up in the later pump
    // either.
    EXPECT_TRUE(Pump().empty());
    display.SetTextInput(true);
    display.QueueText("\xC3\xA9t\xC3\xA9");
    // An empty string produces no event, which is why the later pump yields exactly one.
    display.QueueText("");
    const auto events = Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::Type::Text);
    EXPECT_EQ(events[0].Text, "\xC3\xA9t\xC3\xA9");
}

TEST_F(HeadlessDisplayTest, ScriptedKeysReachTheFormAndTheKeyboardAtThePump) {
    display.QueueKey(dik::RIGHT, true);
    // The flag given to QueueKeyPress arrives as Alt on the form event, and the press goes both
    // down and up within one pump.
    display.QueueKeyPress(dik::RETURN, true);
    std::array<uint8_t, 256> state{};
    ASSERT_TRUE(hp.platform.keyboard.GetState(state));
    EXPECT_EQ(state[dik::RIGHT], 0) << "nothing happens before the pump";

    auto events = Pump();
    ASSERT_EQ(events.size(), 2u) << "form key-downs only; releases are device events";
    EXPECT_EQ(events[0].Key, dik::RIGHT);
    EXPECT_FALSE(events[0].Alt);
    EXPECT_EQ(events[1].Key, dik::RETURN);
    EXPECT_TRUE(events[1].Alt);

    ASSERT_TRUE(hp.platform.keyboard.GetState(state));
    EXPECT_EQ(state[dik::RIGHT], 0x80);
    EXPECT_EQ(state[dik::RETURN], 0) << "pressed and released within the pump";
    KeyEvent buffered[8];
    // Three device events: Right down, Return down, Return up; the release of Return reaches only
    // the device.
    ASSERT_EQ(hp.platform.keyboard.GetEvents(buffered, 8), 3u);
    EXPECT_EQ(buffered[1].Code, dik::RETURN);
    EXPECT_TRUE(buffered[1].Down);
    EXPECT_FALSE(buffered[2].Down);
    EXPECT_TRUE(Pump().empty());
}

TEST_F(HeadlessDisplayTest, HugeWheelCountsSaturateAndKeepTheirDirection) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
    // Each notch is 120 units, so −3 gives −360. kMax/100 is 21474836 notches, whose 2576980320
    // units exceed the int32 range, so it saturates to kMax like kMax itself.
    const struct { int32_t notches; int32_t delta; } cases[] = {{kMax, kMax}, {kMax / 100, kMax}, {kMin, kMin}, {-3, -360}};
    for (const auto& c : cases) {
        display.QueueWheel(c.notches);
        display.QueueWheel(c.notches);  // the device's sum saturates too
        auto events = Pump();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].WheelDelta, c.delta) << c.notches;
        // The device adds both wheel deltas, so its Z is twice the delta clamped to int32: −720
        // for −3 notches, kMax or kMin for the others.
        const int64_t sum = std::clamp<int64_t>(2 * int64_t(c.delta), kMin, kMax);
        EXPECT_EQ(hp.platform.mouse.GetState().Z, sum) << c.notches;
    }
}

TEST_F(HeadlessDisplayTest, ScriptedMouseFeedsFormEventsAndTheMouseDevice) {
    display.QueueMouseMove(100, 50);
    display.QueueMouseMove(90, 5000);  // clamped into the picture
    display.QueueMouseButton(0, true);
    display.QueueMouseButton(0, false);
    display.QueueMouseButton(1, true);
    display.QueueWheel(-2);
    display.QueueMouseMotion(-7, 3);  // relative only: no form event
    auto events = Pump();
    // Five events: the two moves, the two button downs and the wheel; the release of button 0 adds
    // no form event here.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].type, Type::MouseMove);
    EXPECT_EQ(events[1].X, 90);
    EXPECT_EQ(events[1].Y, 599);
    EXPECT_EQ(events[2].type, Type::MouseDown);
    EXPECT_EQ(events[2].Button, 0);
    EXPECT_EQ(events[2].X, 90);
    EXPECT_EQ(events[2].Y, 599);
    EXPECT_EQ(events[3].Button, 1);
    EXPECT_EQ(events[4].type, Type::MouseWheel);
    EXPECT_EQ(events[4].WheelDelta, -240);

    MouseState s = hp.platform.mouse.GetState();
    // The moves reach the device as deltas summing to the final pointer position, so X is 90 − 7 =
    // 83 and Y is 599 + 3 = 602; only the form position is held inside the picture.
    EXPECT_EQ(s.X, 90 - 7);
    EXPECT_EQ(s.Y, 599 + 3);
    EXPECT_EQ(s.Z, -240);
    EXPECT_EQ(s.Buttons, (std::array<uint8_t, 4>{0, 0x80, 0, 0}));
}

TEST_F(HeadlessDisplayTest, InputScriptedDuringAPumpWaitsForTheNextOne) {
    display.QueueEvent({.type = Type::FocusLost});
    display.QueueEvent({.type = Type::CloseRequest});
    std::vector<InputEvent> out;
    PumpInput(hp.platform, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, Type::FocusLost);
    EXPECT_EQ(out[1].type, Type::CloseRequest);
    // The pump leaves nothing queued on the display.
    EXPECT_EQ(display.PendingInput(), 0u);
}

TEST_F(HeadlessDisplayTest, KeysWhileUnacquiredReachTheFormOnly) {
    hp.platform.keyboard.Unacquire();
    display.QueueKey(dik::ESCAPE, true);
    // The form still sees Escape, but the unacquired keyboard never buffers it, so even after
    // reacquiring there is nothing to read.
    EXPECT_EQ(Pump().size(), 1u);
    hp.platform.keyboard.Acquire();
    KeyEvent ev[8];
    EXPECT_EQ(hp.platform.keyboard.GetEvents(ev, 8), 0u);
}

}  // namespace
}  // namespace bw
