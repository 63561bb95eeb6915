#include "draw/Controls.h"

#include "draw/DeviceContext.h"
#include "draw/PackSlots.h"
#include "resources/OtherFunc.h"
#include "draw/ShadowText.h"
#include "draw/Surface.h"
#include "platform/Clock.h"

namespace bw {

namespace {
constexpr int32_t kEditFontHeight = 32, kEditFontWidth = 20, kEditFontWeight = 700;
}

const Surface* UiEnv::UiImage(int slot) const {
    if (!UiImages || slot < 0 || slot >= int(UiImages->size())) return nullptr;
    return (*UiImages)[slot].get();
}

const Surface* UiEnv::Sprite(int slot) const {
    if (!Sprites || slot < 0 || slot >= int(Sprites->size())) return nullptr;
    return (*Sprites)[slot].get();
}

bool UiEnv::PointerIn(const TRect& r) const {
    return PointInBox(r.Left, r.Top, r.Right, r.Bottom, PointerX(), PointerY());
}

void TDDButton::Draw(Surface& surface) const {
    if (!Highlighted) return;
    if (const Surface* picture = env_.UiImage(Sprite)) surface.BltFast(Bounds.Left, Bounds.Top, *picture, nullptr, DDBLTFAST_WAIT);
}

void TDDToggleButton::Draw(Surface& surface) const {
    if (Selected) {
        DeviceContext dc(surface);
        dc.SelectHollowBrush();
        dc.SelectSolidPen(kCtrlDarkBlue, 2);
        dc.Rectangle(BoundsOn.Left - 2, BoundsOff.Bottom + 4, BoundsOff.Right + 5, BoundsOff.Bottom + 5);
    }
    const uint32_t flags = DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT;
    if (On) {
        if (const Surface* picture = env_.UiImage(SpriteOn)) surface.BltFast(BoundsOn.Left, BoundsOn.Top, *picture, nullptr, flags);
    } else {
        if (const Surface* picture = env_.UiImage(SpriteOff)) surface.BltFast(BoundsOff.Left, BoundsOff.Top, *picture, nullptr, flags);
    }
}

void TDDEdit::SetText(const std::string& text) {
    Text = text.substr(0, kMaxNameLength);
    CharCount = uint8_t(Text.size());
}

void TDDEdit::KeyPress(char ch) {
    if (ch == '0') return;
    if (ch == '~') {
        if (CharCount > 0) {
            Text.resize(CharCount - 1);
            CharCount--;
        }
        return;
    }
    if (CharCount >= kMaxNameLength || !env_.Fonts) return;
    std::string candidate = Text.substr(0, CharCount);
    candidate.push_back(ch);
    const int32_t width = env_.Fonts->TextExtent(kEditFontHeight, kEditFontWidth, kEditFontWeight, candidate).cx;
    if (Bounds.Left + width + 5 < Bounds.Right) {
        Text = std::move(candidate);
        CharCount++;
    }
}

void TDDEdit::Draw(Surface& surface) {
    DeviceContext dc(surface, env_.Fonts);
    dc.SelectHollowBrush();
    dc.SelectSolidPen(kCtrlDarkBlue, 3);
    if (Selected) dc.Rectangle(Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom);

    if (env_.Clock) {
        TickNow = env_.Clock->Ticks();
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

    // Stored as typed in capitals, kept with only the first letter capital.
    for (char& c : Text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (CharCount > 0 && !Text.empty() && Text[0] >= 'a' && Text[0] <= 'z') Text[0] = char(Text[0] - 'a' + 'A');

    if (!env_.Fonts) return;
    const std::string shown = Text.substr(0, CharCount);
    dc.SetTextColor(kCtrlBlack);
    dc.TextOut(Bounds.Left + 4, Bounds.Top + 1, shown);
    dc.SetTextColor(kCtrlOrange);
    dc.TextOut(Bounds.Left + 2, Bounds.Top, shown);
}

int32_t TDDProgress::BarWidth(int32_t health) {
    const double q = (100.0 - double(health)) / 100.0;
    const int32_t w = 123 - int32_t(RoundHalfEven(123.0 * q));
    return w > 123 ? 123 : w;  // the fill picture is 123 wide; more health shows a full bar
}

void TDDProgress::Draw(Surface& surface) const {
    const int32_t w = BarWidth(health_ ? health_() : 0);
    if (w > 0) {
        if (const Surface* fill = env_.Sprite(kSpriteHealthFill)) {
            const TRect dst{X, Y, X + w, Y + 17};
            const TRect src{0, 0, w, 17};
            surface.Blt(&dst, *fill, &src);
        }
    }
    FrameRoundRect(X, Y, 123, 17, kCtrlBlack, surface);
}

}  // namespace bw
