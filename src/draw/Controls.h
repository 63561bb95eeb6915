#pragma once
// The drawn controls: menu button, toggle button, one-line edit and progress bar. They own no
// pictures: sprite numbers index the surface tables that UiEnv points to, looked up at every draw.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "draw/Types.h"
#include "platform/Translator.h"

namespace bw {

class Surface;
class FontEngine;
class IClock;

constexpr Rgb kCtrlDarkBlue = Rgb::Hex(0x003399);
constexpr Rgb kCtrlOrange = Rgb::Hex(0xFF9900);
constexpr Rgb kCtrlBlack{0, 0, 0};

// What the controls read from the program around them. The shell fills it once; the pointers
// stay valid for the life of the controls.
struct UiEnv {
    FontEngine* Fonts = nullptr;
    IClock* Clock = nullptr;
    const std::array<std::unique_ptr<Surface>, 30>* UiImages = nullptr;
    const std::array<std::unique_ptr<Surface>, 40>* Sprites = nullptr;
    const int32_t* MouseX = nullptr;
    const int32_t* MouseY = nullptr;
    const bool* MouseHover = nullptr;
    std::function<void()> PlayClick;  // the "CheckMenu" wave, without waiting
    const ITranslator* Texts = nullptr;  // the words of text buttons; none: English

    const Surface* UiImage(int slot) const;
    const Surface* Sprite(int slot) const;
    int32_t PointerX() const { return MouseX ? *MouseX : 0; }
    int32_t PointerY() const { return MouseY ? *MouseY : 0; }
    bool Hover() const { return MouseHover && *MouseHover; }
    // Strictly inside the rectangle.
    bool PointerIn(const Rect& r) const;
    void Click() const {
        if (PlayClick) PlayClick();
    }
    const char* Tr(const char* english) const { return Texts ? Texts->Translate(english) : english; }
};

// A picture button of the menus. The menu's background already shows it plain, so it draws
// only its highlighted picture over it; a collection owns it and moves the highlight.
class Button {
public:
    Button(const UiEnv& env, const Rect& bounds, uint8_t sprite) : Bounds(bounds), Sprite(sprite), env_(env) {}
    void Draw(Surface& surface) const;

    Rect Bounds;
    bool Highlighted = false;
    uint8_t Sprite;

private:
    const UiEnv& env_;
};

// A two-sided choice of the options screen (on and off, each its own picture, only the current
// side drawn); Selected underlines both sides. The options collection owns it.
class ToggleButton {
public:
    ToggleButton(const UiEnv& env, const Rect& boundsOn, const Rect& boundsOff, uint8_t spriteOn,
                    uint8_t spriteOff)
        : BoundsOn(boundsOn), BoundsOff(boundsOff), SpriteOn(spriteOn), SpriteOff(spriteOff), env_(env) {}
    void Draw(Surface& surface) const;

    Rect BoundsOn, BoundsOff;
    bool Selected = false;
    bool On = false;
    uint8_t SpriteOn, SpriteOff;

private:
    const UiEnv& env_;
};

constexpr size_t kMaxNameLength = 10;

// The one-line name field, with a blinking caret while Editing. Text holds at most
// kMaxNameLength one-byte characters, and only as many as fit its Bounds in the field's font.
class TextField {
public:
    explicit TextField(const UiEnv& env) : env_(env) {}
    // ch as ScanCodeToChar gives it: a capital letter, '~' for Backspace, '0' for no character.
    void KeyPress(char ch);
    void Backspace();
    // Characters as the keyboard layout typed them (UTF-8). A name keeps one byte a character
    // (Config.cfg and the score server read it so); what has no such byte is dropped.
    void TypeText(std::string_view utf8);
    void Draw(Surface& surface);
    // Sets Text and CharCount together, cut to what the field can hold.
    void SetText(const std::string& text);

    bool Selected = false;
    bool Editing = false;
    std::string Text;
    uint8_t CharCount = 0;
    Rect Bounds;
    uint32_t TickNow = 0, LastBlink = 0;
    bool CaretVisible = false;

private:
    void Append(char ch);

    const UiEnv& env_;
};

// The byte a name keeps for a typed character, or 0 when a name cannot hold it: the printable
// Latin-1 characters less the space (Space answers the dialog), '|' (the score message's
// separator), the no-break space and the soft hyphen (both invisible).
char NameByte(char32_t codePoint);

// The running game's health bar. The game owns it; it asks for the health at every draw rather
// than keeping a copy that could go stale.
class ProgressBar {
public:
    // health: the running game's Health, read at every draw.
    ProgressBar(const UiEnv& env, uint16_t x, uint16_t y, std::function<int8_t()> health)
        : X(x), Y(y), env_(env), health_(std::move(health)) {}
    void Draw(Surface& surface) const;
    // The width of the filled part for a health value; 0 or less draws no bar.
    static int32_t BarWidth(int32_t health);

    uint16_t X, Y;

private:
    const UiEnv& env_;
    std::function<int8_t()> health_;
};

}  // namespace bw
