#pragma once
// Groups of drawn controls: which item is current, how the pointer and the keys move that choice,
// and whether activation was asked for (Clicked). A collection never acts on a choice itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draw/Controls.h"

namespace bw {

// A column of picture buttons of which exactly one is highlighted.
class ButtonGroup {
public:
    ButtonGroup(const UiEnv& env, int count, const Rect* rects, const uint8_t* sprites);
    void Draw(Surface& surface);
    void Select(int index);
    void SelectNext() { Select(Current + 1); }
    void SelectPrevious() { Select(Current - 1); }
    void UpdateClicked();

    std::vector<std::unique_ptr<Button>> Buttons;
    int8_t Current = 0;
    int8_t Previous = 0;
    int8_t Count = 0;
    bool Clicked = false;

private:
    const UiEnv& env_;
};

// The options screen: three toggles, the player-name field and a back button, walked as eight
// items (0/1 display, 2/3 music, 4/5 sound, 6 name field, 7 back).
class OptionButtonGroup {
public:
    // Seven rectangles and sprites: the three toggles' two sides in order, then the back button.
    OptionButtonGroup(const UiEnv& env, const Rect* rects, const uint8_t* sprites);
    void Draw(Surface& surface);
    // Picks the other side of the current toggle, sets Clicked and calls onChoice (HandleChoice).
    void PressCurrent(const std::function<void()>& handleChoice);
    void MoveDown();
    void MoveUp();
    void UpdateClicked();

    std::unique_ptr<ToggleButton> DisplayToggle, MusicToggle, SoundToggle;
    std::unique_ptr<Button> BackButton;
    std::unique_ptr<TextField> PlayerNameField;
    int8_t Previous = 0;
    int8_t Current = 7;
    bool Clicked = false;
    bool PointerMode = false;

    static constexpr Rect kNameFieldBounds{284, 420, 562, 455};

private:
    // 0-7 as Current counts, or -1 when the pointer is on none.
    int ItemUnderPointer() const;

    const UiEnv& env_;
};

// A two-word choice drawn as text ("Yes" / "No", "Ok" / "Cancel").
class TextButtonGroup {
public:
    TextButtonGroup(const UiEnv& env, const Rect& firstBounds, const Rect& secondBounds, std::string firstText,
                         std::string secondText);
    void Draw(Surface& surface);
    void Choose(bool first);
    void UpdateClicked();

    bool FirstChosen = true;
    std::string FirstText, SecondText;
    Rect FirstBounds, SecondBounds;
    bool Clicked = false;

private:
    const UiEnv& env_;
};

}  // namespace bw
