/*
 * Keeps the current item of three control groups and moves it by pointer, keys and presses,
 * playing the click through UiEnv when the choice changes. Each Draw first lets a hovering pointer
 * pick the item, wraps an index that ran past either end, draws, and compares with the value from
 * before the pick to decide on the click. UpdateClicked is the press path: it moves the choice to
 * the item under the pointer and sets Clicked. The caller acts on the choice.
 */
#include "draw/Collections.h"

#include "draw/ShadowText.h"
#include "draw/Surface.h"

namespace bw {

// ---- ButtonGroup ----

ButtonGroup::ButtonGroup(const UiEnv& env, int count, const Rect* rects, const uint8_t* sprites)
    : Count(int8_t(count)), env_(env) {
    // rects and sprites are read at indexes 0 to count - 1, one button each.
    for (int i = 0; i < count; ++i) Buttons.push_back(std::make_unique<Button>(env, rects[i], sprites[i]));
    Current = 0;
    // Highlights the first button and plays one click at construction. With no buttons it does
    // nothing.
    Select(0);
}

void ButtonGroup::Draw(Surface& surface) {
    if (Count <= 0) return;
    // Previous holds the choice from before the pointer looks, so only a change made in this frame
    // moves the highlight and clicks.
    Previous = Current;
    if (env_.Hover()) {
        // When the pointer is inside several buttons, the last one in order wins.
        for (int i = 0; i < Count; ++i)
            if (env_.PointerIn(Buttons[i]->Bounds)) Current = int8_t(i);
    }
    // A Current pushed past an end by SelectNext or SelectPrevious wraps: above Count - 1 it goes
    // to 0, below 0 it goes to the last button.
    if (Current > Count - 1) Current = 0;
    if (Current < 0) Current = int8_t(Count - 1);
    // The button is drawn before its Highlighted flag is updated. A button the pointer just
    // reached draws nothing this frame and shows its picture from the next frame on.
    Buttons[Current]->Draw(surface);
    if (Previous != Current) {
        env_.Click();
        if (Previous >= 0 && Previous < Count) Buttons[Previous]->Highlighted = false;
        Buttons[Current]->Highlighted = true;
    }
}

void ButtonGroup::Select(int index) {
    if (Count <= 0) return;
    // SelectNext from the last button goes to 0, and SelectPrevious from 0 goes to Count - 1. The
    // click plays even when index equals Current.
    if (index > Count - 1) index = 0;
    if (index < 0) index = Count - 1;
    if (Current >= 0 && Current < Count) Buttons[Current]->Highlighted = false;
    Buttons[index]->Highlighted = true;
    Current = int8_t(index);
    env_.Click();
}

// A press acts on the button under the pointer, even when no frame was drawn since the pointer
// came there (the highlight follows the pointer only when a frame is drawn).
void ButtonGroup::UpdateClicked() {
    Clicked = false;
    // When the pointer is on no button, Clicked stays false and Current is left unchanged.
    for (int i = 0; i < Count; ++i) {
        if (!env_.PointerIn(Buttons[i]->Bounds)) continue;
        Clicked = true;
        if (Current >= 0 && Current < Count) Buttons[Current]->Highlighted = false;
        Buttons[i]->Highlighted = true;
        Current = int8_t(i);
    }
}

// ---- OptionButtonGroup ----

OptionButtonGroup::OptionButtonGroup(const UiEnv& env, const Rect* r, const uint8_t* s) : env_(env) {
    // The pairs go display on/off, music on/off, sound on/off, then index 6 is the back button.
    DisplayToggle = std::make_unique<ToggleButton>(env, r[0], r[1], s[0], s[1]);
    MusicToggle = std::make_unique<ToggleButton>(env, r[2], r[3], s[2], s[3]);
    SoundToggle = std::make_unique<ToggleButton>(env, r[4], r[5], s[4], s[5]);
    BackButton = std::make_unique<Button>(env, r[6], s[6]);
    PlayerNameField = std::make_unique<TextField>(env);
    PlayerNameField->Bounds = kNameFieldBounds;
    Current = 7;
}

void OptionButtonGroup::Draw(Surface& surface) {
    // The wrap happens before Previous is set. Only a pointer pick within this frame counts as a
    // change for the click, and MoveDown and MoveUp click on their own.
    if (Current > 7) Current = 0;
    if (Current < 0) Current = 7;
    Previous = Current;
    // MoveDown and MoveUp clear PointerMode. While it is false, the pointer does not move Current
    // here.
    if (PointerMode) {
        const int item = ItemUnderPointer();
        if (item >= 0) Current = int8_t(item);
    }
    // Every mark is cleared, then exactly one is set from Current. Both sides of a toggle mark the
    // same toggle.
    DisplayToggle->Selected = MusicToggle->Selected = SoundToggle->Selected = false;
    PlayerNameField->Selected = false;
    BackButton->Highlighted = false;
    switch (Current) {
        case 0: case 1: DisplayToggle->Selected = true; break;
        case 2: case 3: MusicToggle->Selected = true; break;
        case 4: case 5: SoundToggle->Selected = true; break;
        case 6: PlayerNameField->Selected = true; break;
        default: BackButton->Highlighted = true; break;
    }
    if (Current != 6) PlayerNameField->Editing = false;  // leaving the field ends typing

    DisplayToggle->Draw(surface);
    MusicToggle->Draw(surface);
    SoundToggle->Draw(surface);
    BackButton->Draw(surface);
    PlayerNameField->Draw(surface);
    if (Previous != Current) env_.Click();
}

void OptionButtonGroup::PressCurrent(const std::function<void()>& handleChoice) {
    if (Current >= 0 && Current <= 7) {
        // Items 0 to 5 come in pairs with the on side even, so XOR 1 swaps the side: 2 becomes 3,
        // 5 becomes 4. The toggle's On flag is not changed here.
        if (Current <= 5) Current = int8_t(Current ^ 1);  // the other side of the toggle
        Clicked = true;
    }
    // handleChoice runs even when Current was out of range and Clicked was left as it was.
    if (handleChoice) handleChoice();
}

void OptionButtonGroup::MoveDown() {
    PointerMode = false;
    switch (Current) {
        // Moving onto a toggle lands on the side that matches its On state. Music on gives 2,
        // music off gives 3.
        case 0: case 1: Current = MusicToggle->On ? 2 : 3; break;
        case 2: case 3: Current = SoundToggle->On ? 4 : 5; break;
        case 4: case 5: Current = 6; break;
        case 6: Current = 7; break;
        case 7: Current = DisplayToggle->On ? 0 : 1; break;
        default: break;
    }
    env_.Click();
}

void OptionButtonGroup::MoveUp() {
    PointerMode = false;
    switch (Current) {
        // Up from the display toggle wraps round to the back button.
        case 0: case 1: Current = 7; break;
        case 2: case 3: Current = DisplayToggle->On ? 0 : 1; break;
        case 4: case 5: Current = MusicToggle->On ? 2 : 3; break;
        case 6: Current = SoundToggle->On ? 4 : 5; break;
        case 7: Current = 6; break;
        default: break;
    }
    env_.Click();
}

int OptionButtonGroup::ItemUnderPointer() const {
    int item = -1;
    const ToggleButton* toggles[3] = {DisplayToggle.get(), MusicToggle.get(), SoundToggle.get()};
    for (int i = 0; i < 3; ++i) {
        // Later tests override earlier ones. With overlapping rectangles the back button wins,
        // then the name field, then the last toggle side tested.
        if (env_.PointerIn(toggles[i]->BoundsOn)) item = 2 * i;
        if (env_.PointerIn(toggles[i]->BoundsOff)) item = 2 * i + 1;
    }
    if (env_.PointerIn(PlayerNameField->Bounds)) item = 6;
    if (env_.PointerIn(BackButton->Bounds)) item = 7;
    return item;
}

void OptionButtonGroup::UpdateClicked() {
    const int item = ItemUnderPointer();
    Clicked = item >= 0;
    if (Clicked) Current = int8_t(item);
}

// ---- TextButtonGroup ----

TextButtonGroup::TextButtonGroup(const UiEnv& env, const Rect& firstBounds, const Rect& secondBounds,
                                           std::string firstText, std::string secondText)
    : FirstText(std::move(firstText)), SecondText(std::move(secondText)), FirstBounds(firstBounds),
      SecondBounds(secondBounds), env_(env) {}

void TextButtonGroup::Draw(Surface& surface) {
    const bool before = FirstChosen;
    // Only a pointer that moved (or clicked) since the last key chooses; one resting on a word
    // must not undo the keys.
    if (env_.Hover()) {
        if (env_.PointerIn(FirstBounds)) FirstChosen = true;
        if (env_.PointerIn(SecondBounds)) FirstChosen = false;
    }
    if (env_.Fonts) {
        DrawShadowText(*env_.Fonts, FirstBounds.Left, FirstBounds.Top, 46, 20, env_.Tr(FirstText.c_str()), surface,
                       FirstChosen ? kCtrlOrange : kCtrlDarkBlue);
        DrawShadowText(*env_.Fonts, SecondBounds.Left, SecondBounds.Top, 46, 20, env_.Tr(SecondText.c_str()), surface,
                       FirstChosen ? kCtrlDarkBlue : kCtrlOrange);
    }
    // The click plays only when the pointer changed the choice. Choose plays its own click
    // unconditionally.
    if (before != FirstChosen) env_.Click();
}

void TextButtonGroup::Choose(bool first) {
    env_.Click();
    FirstChosen = first;
}

void TextButtonGroup::UpdateClicked() {
    if (env_.PointerIn(FirstBounds)) FirstChosen = true;
    if (env_.PointerIn(SecondBounds)) FirstChosen = false;
    // A pointer on neither word leaves FirstChosen alone and reports Clicked false.
    Clicked = env_.PointerIn(FirstBounds) || env_.PointerIn(SecondBounds);
}

}  // namespace bw
