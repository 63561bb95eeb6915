/*
 * Implements the drawn controls and the UiEnv lookups they share. Slot numbers are checked against
 * the surface tables at each draw, and a missing picture is skipped. TextField takes keys and
 * UTF-8 text, reduces each character to one Latin-1 byte through NameByte, and keeps only what
 * fits the field's width in its font. Its Draw blinks the caret and rewrites Text with only the
 * first letter capital. ProgressBar turns a health value into a fill width inside a 123 by 17
 * frame.
 */
#include "draw/Controls.h"

#include "draw/DeviceContext.h"
#include "draw/PackSlots.h"
#include "draw/Shapes.h"
#include "draw/ShadowText.h"
#include "draw/Surface.h"
#include "platform/Clock.h"

namespace bw {

namespace {
// Append measures with the same font that Draw selects, so a name Append accepts fits when it is
// drawn.
constexpr int32_t kEditFontHeight = 32, kEditFontWidth = 20, kEditFontWeight = 700;

// Latin-1 capitals and small letters lie 0x20 apart: A-Z and a-z, then 0xC0-0xDE and 0xE0-0xFE
// except the signs at 0xD7 and 0xF7. The sharp s and y with diaeresis have no capital here.
char LowerLatin1(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7);
    return capital ? static_cast<char>(c + 0x20) : ch;
}

char UpperLatin1(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    const bool small = (c >= 'a' && c <= 'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7);
    return small ? static_cast<char>(c - 0x20) : ch;
}
}  // namespace

const Surface* UiEnv::UiImage(int slot) const {
    // An unset table or an out-of-range slot gives null, and every caller then draws nothing.
    if (!UiImages || slot < 0 || slot >= int(UiImages->size())) return nullptr;
    return (*UiImages)[slot].get();
}

const Surface* UiEnv::Sprite(int slot) const {
    if (!Sprites || slot < 0 || slot >= int(Sprites->size())) return nullptr;
    return (*Sprites)[slot].get();
}

bool UiEnv::PointerIn(const Rect& r) const {
    return PointInBox(r.Left, r.Top, r.Right, r.Bottom, PointerX(), PointerY());
}

void Button::Draw(Surface& surface) const {
    if (!Highlighted) return;
    if (const Surface* picture = env_.UiImage(Sprite)) surface.BltFast(Bounds.Left, Bounds.Top, *picture, nullptr, Blit::Opaque);
}

void ToggleButton::Draw(Surface& surface) const {
    if (Selected) {
        DeviceContext dc(surface);
        dc.SelectHollowBrush();
        dc.SelectSolidPen(kCtrlDarkBlue, 2);
        // The rectangle is one row tall, four rows under the off side, and runs from just left of
        // the on side to just past the off side. With the 2-pixel pen it shows as an underline.
        dc.Rectangle(BoundsOn.Left - 2, BoundsOff.Bottom + 4, BoundsOff.Right + 5, BoundsOff.Bottom + 5);
    }
    if (On) {
        if (const Surface* picture = env_.UiImage(SpriteOn)) surface.BltFast(BoundsOn.Left, BoundsOn.Top, *picture, nullptr, Blit::Keyed);
    } else {
        if (const Surface* picture = env_.UiImage(SpriteOff)) surface.BltFast(BoundsOff.Left, BoundsOff.Top, *picture, nullptr, Blit::Keyed);
    }
}

void TextField::SetText(const std::string& text) {
    // Cuts to kMaxNameLength bytes but, unlike Append, does not check the width.
    Text = text.substr(0, kMaxNameLength);
    CharCount = uint8_t(Text.size());
}

void TextField::KeyPress(char ch) {
    // '0' is the no-character value, so the digit 0 cannot be typed through KeyPress.
    if (ch == '0') return;
    if (ch == '~') Backspace();
    else Append(ch);
}

void TextField::Backspace() {
    if (CharCount == 0) return;
    Text.resize(CharCount - 1);
    CharCount--;
}

char NameByte(char32_t c) {
    // c > 0x20 leaves out the space and the controls, and the gap from 0x7F to 0xA0 leaves out
    // DEL, the C1 controls and the no-break space.
    const bool printable = (c > 0x20 && c < 0x7f) || (c > 0xa0 && c <= 0xff);
    if (!printable || c == '|' || c == 0xad) return 0;
    return static_cast<char>(static_cast<unsigned char>(c));
}

void TextField::TypeText(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, and
        // 11110xxx is 4. Continuation bytes and 0xF8 and above give 0.
        const size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        if (n == 0 || i + n > s.size()) {  // a stray byte: skip it alone
            ++i;
            continue;
        }
        // The lead keeps its payload bits. For n = 2, 0x7F >> 2 = 0x1F keeps the five x bits of
        // 110xxxxx.
        char32_t c = n == 1 ? lead : lead & (0x7f >> n);
        bool whole = true;
        for (size_t k = 1; k < n; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            whole = whole && (next & 0xc0) == 0x80;
            c = (c << 6) | (next & 0x3f);
        }
        // A bad continuation skips only the lead, so the bytes after it are read again as new
        // leads.
        if (!whole) {
            ++i;
            continue;
        }
        i += n;
        // An overlong form (such as 0xC1 0xA1 for 'a') is no character.
        constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kLeast[n]) continue;
        // Code points above 0xFF, surrogates included, have no name byte and are dropped here.
        if (const char b = NameByte(c)) Append(b);
    }
}

void TextField::Append(char ch) {
    if (CharCount >= kMaxNameLength || !env_.Fonts) return;
    std::string candidate = Text.substr(0, CharCount);
    candidate.push_back(ch);
    const int32_t width = env_.Fonts->TextExtent(kEditFontHeight, kEditFontWidth, kEditFontWeight, candidate).cx;
    // For a field from 284 to 562, a candidate measuring 270 pixels is kept, since 284 + 270 + 5 =
    // 559 < 562.
    if (Bounds.Left + width + 5 < Bounds.Right) {
        Text = std::move(candidate);
        CharCount++;
    }
}

void TextField::Draw(Surface& surface) {
    DeviceContext dc(surface, env_.Fonts);
    dc.SelectHollowBrush();
    dc.SelectSolidPen(kCtrlDarkBlue, 3);
    if (Selected) dc.Rectangle(Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom);

    if (env_.Clock) {
        TickNow = env_.Clock->Ticks();
        // The unsigned difference keeps the blink going across a wrap of the tick count. The caret
        // flips at most once a draw, after more than 300 ticks.
        if (uint32_t(TickNow - LastBlink) > 300) {
            CaretVisible = !CaretVisible;
            LastBlink = env_.Clock->Ticks();
        }
    }

    dc.SelectFont(kEditFontHeight, kEditFontWidth, kEditFontWeight);
    const int32_t w = env_.Fonts ? dc.GetTextExtent(Text).cx : 0;
    dc.SelectSolidPen(kCtrlOrange, 3);
    dc.MoveTo(Bounds.Left + w + 5, Bounds.Top + 5);
    if (CaretVisible && Selected && Editing) dc.LineTo(Bounds.Left + w + 5, Bounds.Bottom - 6);

    // Kept with only the first letter capital, accented Latin-1 letters too.
    for (char& c : Text) c = LowerLatin1(c);
    if (CharCount > 0 && !Text.empty()) Text[0] = UpperLatin1(Text[0]);

    if (!env_.Fonts) return;
    const std::string shown = Text.substr(0, CharCount);
    dc.SetTextColor(kCtrlBlack);
    // Black is drawn two pixels right and one down, then orange on top, to give the shadow.
    dc.TextOut(Bounds.Left + 4, Bounds.Top + 1, shown);
    dc.SetTextColor(kCtrlOrange);
    dc.TextOut(Bounds.Left + 2, Bounds.Top, shown);
}

int32_t ProgressBar::BarWidth(int32_t health) {
    const double q = (100.0 - double(health)) / 100.0;
    // For health 50, 123 × 0.5 = 61.5 rounds to the even 62, leaving a width of 61. Negative
    // health gives a negative width, which draws no bar.
    const int32_t w = 123 - int32_t(RoundHalfEven(123.0 * q));
    return w > 123 ? 123 : w;  // the fill picture is 123 wide; more health shows a full bar
}

void ProgressBar::Draw(Surface& surface) const {
    // Without a health callback the health counts as 0, so only the frame is drawn.
    const int32_t w = BarWidth(health_ ? health_() : 0);
    if (w > 0) {
        if (const Surface* fill = env_.Sprite(kSpriteHealthFill)) {
            // Only the left w columns of the fill picture are copied, at the same size, so the bar
            // is cut short rather than squeezed.
            const Rect dst{X, Y, X + w, Y + 17};
            const Rect src{0, 0, w, 17};
            surface.Blt(&dst, *fill, &src);
        }
    }
    FrameRoundRect(X, Y, 123, 17, kCtrlBlack, surface);
}

}  // namespace bw
