/*
 * Tests the drawing controls: a three-button column, the options form with its toggles, name field
 * and back button, a two-word choice, and single text fields, progress bars, toggles and buttons.
 * Each control reads the pointer, clock, pictures and click sound through a UiEnv that the fixture
 * points at its own fields. A test steers input by writing those fields, then calls Draw,
 * UpdateClicked or the Move and Select methods. Results are checked on the controls' public state
 * and on pixels read back from an 800 by 600 target.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "draw/Collections.h"
#include "draw/Controls.h"
#include "draw/Surface.h"

namespace bw {
namespace {

// Controls on their own: a pointer, a click counter, solid-colour pictures in a few slots.
struct ControlFixture : ::testing::Test {
    // The UiEnv holds pointers into this fixture, so tests move the pointer, set the hover flag
    // and advance the clock just by writing mouseX, mouseY, hover and clock. PlayClick only
    // counts, so clicks tallies every sound a control asks for.
    ControlFixture() {
        env.Fonts = &testing::SharedFonts();
        env.Clock = &clock;
        env.UiImages = &ui;
        env.Sprites = &sprites;
        env.MouseX = &mouseX;
        env.MouseY = &mouseY;
        env.MouseHover = &hover;
        env.PlayClick = [this] { ++clicks; };
        // Each listed slot gets a 10 by 10 picture of its own colour (slot times 0x100000), so a
        // pixel read back from the target tells which slot was drawn; the slots not listed stay
        // null.
        for (int slot : {1, 2, 3, 8, 9, 14, 17, 18}) {
            ui[slot] = std::make_unique<Surface>(10, 10);
            ui[slot]->BltColorFill(nullptr, 0x100000u * uint32_t(slot));
        }
        // Slot 33 holds a 123 by 17 green picture, and the progress bar test expects this green
        // inside the fill.
        sprites[33] = std::make_unique<Surface>(123, 17);
        sprites[33]->BltColorFill(nullptr, 0x00FF00);
    }
    // Setting hover as well makes the next Draw treat the pointer as having moved onto this point.
    void PointAt(int32_t x, int32_t y) {
        mouseX = x;
        mouseY = y;
        hover = true;
    }

    VirtualClock clock;
    std::array<std::unique_ptr<Surface>, 30> ui;
    std::array<std::unique_ptr<Surface>, 40> sprites;
    // Starts off the target, so no control is under the pointer until a test calls PointAt.
    int32_t mouseX = -100, mouseY = -100;
    bool hover = false;
    int clicks = 0;
    UiEnv env;
    Surface target{800, 600};
};

// ---------------------------------------------------------------- button collection

struct ButtonColumn : ControlFixture {
    // Three 100 by 30 buttons stacked 10 pixels apart, using picture slots 1, 2 and 3. The group
    // is built in the derived constructor, after the fixture has filled env.
    ButtonColumn() {
        const Rect r[3] = {{100, 100, 200, 130}, {100, 140, 200, 170}, {100, 180, 200, 210}};
        const uint8_t s[3] = {1, 2, 3};
        column = std::make_unique<ButtonGroup>(env, 3, r, s);
    }
    std::unique_ptr<ButtonGroup> column;
};

// Building the group already selects button 0, which plays the first click.
TEST_F(ButtonColumn, NewCollectionHighlightsTheFirstWithOneClick) {
    EXPECT_EQ(column->Current, 0);
    EXPECT_TRUE(column->Buttons[0]->Highlighted);
    EXPECT_EQ(clicks, 1);
}

// From button 0, SelectPrevious wraps to 2 and SelectNext wraps back to 0. With the construction
// click and the repeated Select(0), that makes 4 clicks.
TEST_F(ButtonColumn, SelectionWrapsBothWaysWithAClick) {
    column->SelectPrevious();
    EXPECT_EQ(column->Current, 2);
    EXPECT_TRUE(column->Buttons[2]->Highlighted);
    EXPECT_FALSE(column->Buttons[0]->Highlighted);
    column->SelectNext();
    EXPECT_EQ(column->Current, 0);
    column->Select(0);  // no change still clicks
    EXPECT_EQ(clicks, 4);
}

// Draw picks up the pointer only while hover is set, so the first Draw, with hover cleared, leaves
// button 0 current. The second Draw moves to button 1 under (150,155) with one click but draws
// nothing. The third draws slot 2's picture at button 1's corner and nothing at button 0.
TEST_F(ButtonColumn, PointerMovesTheHighlightOnlyFromTheNextFrameAndOnlyWhileHovering) {
    PointAt(150, 155);
    hover = false;
    column->Draw(target);
    EXPECT_EQ(column->Current, 0) << "without hover the pointer does not choose";
    hover = true;
    const int before = clicks;
    // Cleared to 0 so the check below can tell that the frame of the change drew nothing.
    target.BltColorFill(nullptr, 0);
    column->Draw(target);
    EXPECT_EQ(column->Current, 1);
    EXPECT_EQ(clicks, before + 1);
    EXPECT_EQ(target.At(100, 140), 0u) << "on the frame of the change nothing is drawn";
    column->Draw(target);
    EXPECT_EQ(target.At(100, 140), ui[2]->At(0, 0));
    EXPECT_EQ(target.At(100, 100), 0u) << "only the current button draws";
}

TEST_F(ButtonColumn, PressMakesTheButtonUnderThePointerCurrentWithStrictEdges) {
    // No frame is drawn between the moves and the presses: the press alone picks the button.
    struct Case {
        int32_t x, y;
        bool hit;
        int8_t current;  // a miss keeps the one before
    } cases[] = {{150, 155, true, 1},  {100, 115, false, 1}, {101, 115, true, 0}, {150, 135, false, 0},
                 {199, 209, true, 2},  {200, 115, false, 2}, {150, 115, true, 0}};
    // x 100 (a Left) and 200 (a Right) miss while 101 and 199 hit, and y 135 falls in the gap
    // between buttons 0 and 1. Each miss clears Clicked but keeps Current and the highlight where
    // the last hit left them.
    for (const Case& c : cases) {
        PointAt(c.x, c.y);
        column->UpdateClicked();
        EXPECT_EQ(column->Clicked, c.hit) << c.x << "," << c.y;
        EXPECT_EQ(column->Current, c.current) << c.x << "," << c.y;
        // Exactly one button is highlighted, the current one.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(column->Buttons[i]->Highlighted, i == c.current) << c.x << "," << c.y;
    }
}

// ---------------------------------------------------------------- options collection

struct OptionRows : ControlFixture {
    // Seven rectangles: two sides each for the three toggles, items 0 to 5, and one more that the
    // tests find under item 7. Item 6 is the name field, whose bounds are not among them.
    OptionRows() {
        const Rect r[7] = {{201, 227, 337, 245}, {352, 229, 562, 242}, {165, 299, 223, 313}, {239, 299, 294, 311},
                            {173, 369, 231, 382}, {248, 369, 303, 381}, {19, 558, 143, 582}};
        const uint8_t s[7] = {9, 17, 8, 18, 8, 18, 14};
        opt = std::make_unique<OptionButtonGroup>(env, r, s);
    }
    std::unique_ptr<OptionButtonGroup> opt;
};

// With display off, music on and sound off, a move into a toggle row lands on its first side when
// On and its second when Off. Down from 0 reaches the music row, which is on, so 2. Down from 2
// reaches the sound row, which is off, so 5. Up from 2 reaches display, off, so 1. Moves wrap
// between 7 and the display row, and 9, outside the items, stays put.
TEST_F(OptionRows, MoveUpAndDownLandOnTheCurrentSide) {
    opt->DisplayToggle->On = false;
    opt->MusicToggle->On = true;
    opt->SoundToggle->On = false;
    struct Case {
        int8_t from, down, up;
    } cases[] = {{0, 2, 7}, {1, 2, 7}, {2, 5, 1}, {3, 5, 1}, {4, 6, 2}, {5, 6, 2}, {6, 7, 5}, {7, 1, 6}, {9, 9, 9}};
    for (const Case& c : cases) {
        opt->Current = c.from;
        opt->PointerMode = true;
        opt->MoveDown();
        EXPECT_EQ(opt->Current, c.down) << int(c.from);
        // MoveDown also leaves pointer mode, so keys take over from the pointer.
        EXPECT_FALSE(opt->PointerMode);
        opt->Current = c.from;
        opt->MoveUp();
        EXPECT_EQ(opt->Current, c.up) << int(c.from);
    }
}

// Pressing item 3 selects the other side of the same toggle, 2, and sets Clicked. Item 7 has no
// other side and stays 7. Item 12 leaves Clicked false. The choice callback runs in all three
// presses, hence 3.
TEST_F(OptionRows, PressCurrentPicksTheOtherSideAndCallsTheChoice) {
    int choices = 0;
    opt->Current = 3;
    opt->PressCurrent([&] { ++choices; });
    EXPECT_EQ(opt->Current, 2);
    EXPECT_TRUE(opt->Clicked);
    opt->Current = 7;
    opt->PressCurrent([&] { ++choices; });
    EXPECT_EQ(opt->Current, 7);
    // Reset so the next check sees whether PressCurrent sets it again.
    opt->Clicked = false;
    opt->Current = 12;
    opt->PressCurrent([&] { ++choices; });
    EXPECT_FALSE(opt->Clicked) << "an item out of range sets nothing";
    EXPECT_EQ(choices, 3) << "but the choice is still called";
}

// Editing survives a Draw while the field is current. Once MoveDown makes the back button current,
// the next Draw ends editing, and moving back up does not restart it.
TEST_F(OptionRows, LeavingTheNameFieldEndsTyping) {
    opt->Current = 6;
    opt->PlayerNameField->Editing = true;
    opt->Draw(target);
    EXPECT_TRUE(opt->PlayerNameField->Editing);
    EXPECT_TRUE(opt->PlayerNameField->Selected);
    opt->MoveDown();
    opt->Draw(target);
    EXPECT_FALSE(opt->PlayerNameField->Editing);
    EXPECT_TRUE(opt->BackButton->Highlighted);
    opt->MoveUp();
    opt->Draw(target);
    EXPECT_FALSE(opt->PlayerNameField->Editing) << "keys reach it only after it is activated again";
}

// A Draw outside pointer mode leaves Current at 7 though the pointer is on item 1. In pointer mode
// the same Draw makes item 1 current with one click and selects the display toggle.
TEST_F(OptionRows, PointerChoosesOnlyInPointerModeLastHitWins) {
    PointAt(400, 235);  // display toggle, second side
    opt->Current = 7;
    opt->Draw(target);
    EXPECT_EQ(opt->Current, 7);
    opt->PointerMode = true;
    const int before = clicks;
    opt->Draw(target);
    EXPECT_EQ(opt->Current, 1);
    EXPECT_EQ(clicks, before + 1);
    EXPECT_TRUE(opt->DisplayToggle->Selected);
}

// The cases place a point inside each item, 0 to 7 in turn, then two points outside every item;
// those clear Clicked and keep item 7 current.
TEST_F(OptionRows, PressCoversEverySideAndMakesItCurrent) {
    struct Case {
        int32_t x, y;
        bool hit;
        int8_t current;  // a miss keeps the one before
    } cases[] = {{250, 235, true, 0}, {400, 235, true, 1}, {200, 305, true, 2}, {270, 305, true, 3},
                 {200, 375, true, 4}, {280, 375, true, 5}, {400, 437, true, 6}, {80, 570, true, 7},
                 {400, 300, false, 7}, {5, 5, false, 7}};
    for (const Case& c : cases) {
        PointAt(c.x, c.y);
        opt->UpdateClicked();
        EXPECT_EQ(opt->Clicked, c.hit) << c.x << "," << c.y;
        EXPECT_EQ(opt->Current, c.current) << c.x << "," << c.y;
    }
}

// ---------------------------------------------------------------- text choice

struct WordChoice : ControlFixture {
    // Built after ControlFixture's constructor has run, so it gets a filled env; "Yes" is the
    // first word, "No" the second.
    TextButtonGroup yesNo{env, {280, 340, 352, 380}, {460, 340, 510, 380}, "Yes", "No"};
};

// FirstChosen starts true. A Draw with hover set and the pointer on "No" chooses it with a click.
// After Choose(true) with hover cleared, the next Draw keeps "Yes" though the pointer still rests
// on "No", and Choose adds the second click.
TEST_F(WordChoice, AMovedPointerChoosesButARestingOneYieldsToTheKeys) {
    EXPECT_TRUE(yesNo.FirstChosen);
    PointAt(480, 360);
    hover = true;  // it moved onto "No"
    yesNo.Draw(target);
    EXPECT_FALSE(yesNo.FirstChosen);
    EXPECT_EQ(clicks, 1);
    hover = false;  // then a key: the form clears the hover flag
    yesNo.Choose(true);
    yesNo.Draw(target);
    EXPECT_TRUE(yesNo.FirstChosen) << "the pointer still rests on \"No\" but the key chose \"Yes\"";
    EXPECT_EQ(clicks, 2);
}

// Points on a word press it. (400,360) lies between the words and (5,5) is off both, and those
// misses keep the word chosen by the press before.
TEST_F(WordChoice, PressChoosesTheWordUnderThePointer) {
    struct Case {
        int32_t x, y;
        bool hit, first;
    } cases[] = {{480, 360, true, false}, {400, 360, false, false}, {300, 360, true, true}, {5, 5, false, true}};
    for (const Case& c : cases) {
        PointAt(c.x, c.y);
        yesNo.UpdateClicked();
        EXPECT_EQ(yesNo.Clicked, c.hit) << c.x << "," << c.y;
        EXPECT_EQ(yesNo.FirstChosen, c.first) << c.x << "," << c.y;
    }
}

TEST_F(WordChoice, ChosenWordIsOrange) {
    // Drawn before the font check, so the draw runs even where the checks are skipped.
    yesNo.Draw(target);
    // Scans the half-open rectangle for any pixel of exactly this colour.
    auto hasColour = [&](const Rect& r, uint32_t pixel) {
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (target.At(x, y) == pixel) return true;
        return false;
    };
    if (!testing::SharedFonts().HasFont()) GTEST_SKIP() << "no font on this machine";
    // The chosen word is orange and the other dark blue; nothing has changed the choice, so the
    // first is chosen.
    EXPECT_TRUE(hasColour(yesNo.FirstBounds, kCtrlOrange.Pixel()));
    EXPECT_TRUE(hasColour(yesNo.SecondBounds, kCtrlDarkBlue.Pixel()));
}

// ---------------------------------------------------------------- single controls

TEST_F(ControlFixture, EditKeyPressRules) {
    // '0' and '~' typed into an empty field add nothing. After SetText("ABC") a '~' removes the
    // last character, and CharCount follows Text.
    TextField edit(env);
    edit.Bounds = {236, 280, 564, 314};
    edit.KeyPress('0');
    edit.KeyPress('~');
    EXPECT_EQ(edit.Text, "");
    EXPECT_EQ(edit.CharCount, 0);
    for (char c : std::string("ABCDEFGHIJK")) edit.KeyPress(c);
    // How many of the eleven letters fit depends on the font's widths, so the limit of ten is
    // checked only when a font is loaded.
    if (testing::SharedFonts().HasFont()) {
        EXPECT_LE(edit.CharCount, 10);
    }
    edit.SetText("ABC");
    edit.KeyPress('~');
    EXPECT_EQ(edit.Text, "AB");
    EXPECT_EQ(edit.CharCount, 2);
}

// The wide field fits eleven I's, so the stop at ten comes from the count, not the width. For the
// narrow field, left + text width + 5 must stay below right. With Right = oneW + 6, one W gives
// oneW + 5, which is below it, and is kept. With Right = oneW + 5 the two are equal and the W is
// refused.
TEST_F(ControlFixture, EditRefusesTenCharactersAndTextNearTheRightEdge) {
    if (!testing::SharedFonts().HasFont()) GTEST_SKIP() << "no font on this machine";
    TextField wide(env);
    wide.Bounds = {0, 0, 2000, 40};
    for (int i = 0; i < 11; ++i) wide.KeyPress('I');
    EXPECT_EQ(wide.CharCount, 10);
    TextField narrow(env);
    const int32_t oneW = testing::SharedFonts().TextExtent(32, 20, 700, "W").cx;
    narrow.Bounds = {0, 0, oneW + 6, 40};  // left + width + 5 < right holds for one W only
    narrow.KeyPress('W');
    EXPECT_EQ(narrow.Text, "W");
    narrow.Bounds.Right = oneW + 5;
    narrow.SetText("");
    narrow.KeyPress('W');
    EXPECT_EQ(narrow.Text, "") << "reaching within 5 pixels of the right edge is refused";
}

// SetText keeps what was typed; the following Draw rewrites Text so that only the first character
// is a capital, Latin-1 letters included, and a character without case, such as the leading digit
// in the last case, stays as it is.
TEST_F(ControlFixture, EditShowsTypedCapitalsWithOnlyTheFirstCapital) {
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {{"MARINA", "Marina"}, {"JOS\xC9", "Jos\xE9"}, {"\xE9MILE", "\xC9mile"},
                 {"\xDF\xD7X", "\xDF\xD7x"}, {"\xFFO", "\xFFo"}, {"4ME", "4me"}};
    for (const Case& c : cases) {
        TextField edit(env);
        edit.Bounds = {236, 280, 564, 314};
        edit.SetText(c.typed);
        edit.Draw(target);
        EXPECT_EQ(edit.Text, c.kept) << c.typed;
    }
}

// Text arrives as UTF-8 from the keyboard layout; a name keeps one Latin-1 byte a character.
TEST_F(ControlFixture, EditTypedTextKeepsWhatANameCanHold) {
    if (!testing::SharedFonts().HasFont()) GTEST_SKIP() << "no font on this machine";
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"Zo\xC3\xAB", "Zo\xEB"},                       // e with diaeresis
        {"\xC3\x9F\xC3\xB8\xC3\xA7", "\xDF\xF8\xE7"},   // sharp s, o slash, c cedilla
        {"R2-D2", "R2-D2"},
        {"a b|c~0", "abc~0"},                              // no space, no separator; ~ and 0 are characters here
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xF3" "d"},           // Polish L and z with accents have no byte
        {"\xE6\x97\xA5x\xF0\x9F\x98\x80", "x"},          // CJK and emoji
        {"\xC2\xA0\xC2\xAD\xC2\x85", ""},               // no-break space, soft hyphen, a C1 control
        {"\xC1\xA1\xE0\x81\xA1q", "q"},                  // overlong forms of 'a'
        {"\xC3", ""},                                    // cut off
        {"\xC3q", "q"},                                  // lead byte without its follower
        {"\x80\xBFok", "ok"},                             // stray followers
        {"ABCDEFGHIJKL", "ABCDEFGHIJ"},                   // ten at most
    };
    // Each case uses a fresh field 2000 pixels wide, so TypeText alone decides what is kept. It
    // drops each character that has no single Latin-1 byte, is not allowed in a name or is
    // malformed, and stops at ten.
    for (const Case& c : cases) {
        TextField edit(env);
        edit.Bounds = {0, 0, 2000, 40};
        edit.TypeText(c.typed);
        EXPECT_EQ(edit.Text, c.kept) << c.typed;
        // CharCount stays equal to the byte length of Text, one byte per kept character.
        EXPECT_EQ(edit.CharCount, edit.Text.size());
    }
}

// LastBlink set 400 ms back makes the first Draw due a blink flip, which leaves CaretVisible on,
// yet no caret is painted while Editing is false. 100 ms later nothing flips and the caret shows.
// After 250 ms more, 350 ms since the flip, the caret turns off.
TEST_F(ControlFixture, EditCaretOnlyWhileEditingAndBlinksAfter300Ms) {
    TextField edit(env);
    edit.Bounds = {236, 280, 564, 314};
    edit.Selected = true;
    // Counts orange pixels in column 241, five right of the field's left edge, over rows 286 to
    // 307.
    auto caretPixels = [&] {
        int n = 0;
        for (int y = 286; y < 308; ++y)
            if (target.At(241, y) == kCtrlOrange.Pixel()) ++n;
        return n;
    };
    edit.LastBlink = clock.Ticks() - 400;
    edit.Draw(target);
    EXPECT_TRUE(edit.CaretVisible);
    EXPECT_EQ(caretPixels(), 0) << "not editing: no caret, even selected";
    edit.Editing = true;
    clock.AdvanceMicros(100'000);
    target.BltColorFill(nullptr, 0);
    edit.Draw(target);
    EXPECT_TRUE(edit.CaretVisible) << "no flip within 300 ms";
    EXPECT_GT(caretPixels(), 0);
    clock.AdvanceMicros(250'000);
    edit.Draw(target);
    EXPECT_FALSE(edit.CaretVisible);
}

// The expected widths scale with health up to 123 columns at 100 and stop at 123 above it (127
// gives 123). Below zero they are not held at zero (-10 gives -12).
TEST(ProgressBar, WidthForHealth) {
    struct Case {
        int32_t health, width;
    } cases[] = {{100, 123}, {90, 111}, {50, 61}, {1, 1}, {0, 0}, {-10, -12}, {127, 123}};
    for (const Case& c : cases) EXPECT_EQ(ProgressBar::BarWidth(c.health), c.width) << c.health;
}

// The fill starts at the bar's x, 442. At health 50 it is 61 columns wide, so columns 442 to 502
// are green and 503 is not. At health 0 there is no fill, but the top row of the frame is still
// painted 0 over the white.
TEST_F(ControlFixture, ProgressDrawsFillAndFrame) {
    int8_t health = 50;
    // The lambda is read at each Draw, so changing health between draws changes the bar.
    ProgressBar bar(env, 442, 35, [&] { return health; });
    bar.Draw(target);
    EXPECT_EQ(target.At(442 + 30, 35 + 8), 0x00FF00u);
    EXPECT_EQ(target.At(442 + 60, 35 + 8), 0x00FF00u);
    EXPECT_EQ(target.At(442 + 61, 35 + 8), 0u) << "61 columns at health 50";
    health = 0;
    target.BltColorFill(nullptr, 0xFFFFFF);
    bar.Draw(target);
    EXPECT_EQ(target.At(442 + 30, 35 + 8), 0xFFFFFFu) << "no fill at health 0";
    EXPECT_EQ(target.At(442 + 30, 35), 0u) << "the frame is still drawn";
}

// With On false only the second side (slot 17) is drawn; with On true only the first (slot 9).
// Selected adds a dark blue line at y 243, checked at x 300, between the two sides.
TEST_F(ControlFixture, ToggleDrawsOnlyTheCurrentSideAndUnderlinesWhenSelected) {
    ToggleButton t(env, {201, 227, 211, 237}, {352, 229, 362, 239}, 9, 17);
    t.Draw(target);
    EXPECT_EQ(target.At(352, 229), ui[17]->At(0, 0));
    EXPECT_EQ(target.At(201, 227), 0u);
    t.On = true;
    t.Selected = true;
    target.BltColorFill(nullptr, 0);
    t.Draw(target);
    EXPECT_EQ(target.At(201, 227), ui[9]->At(0, 0));
    EXPECT_EQ(target.At(352, 229), 0u);
    EXPECT_EQ(target.At(300, 243), kCtrlDarkBlue.Pixel()) << "underline under both sides";
}

// A Button paints its picture only while Highlighted.
TEST_F(ControlFixture, ButtonDrawsNothingUnlessHighlighted) {
    Button b(env, {10, 10, 20, 20}, 1);
    b.Draw(target);
    EXPECT_EQ(target.At(10, 10), 0u);
    b.Highlighted = true;
    b.Draw(target);
    EXPECT_EQ(target.At(10, 10), ui[1]->At(0, 0));
}

}  // namespace
}  // namespace bw
