// Text through the font engine, kept apart so that shapes link without it.
#include "draw/DeviceContext.h"
#include "draw/ShadowText.h"

namespace bw {

void DeviceContext::TextOut(int32_t x, int32_t y, std::string_view text) {
    if (!Valid() || !fonts_) return;
    fonts_->DrawText(surface_, x, y, fontHeight_, fontWidth_, fontWeight_, text, textColour_);
}

Extent DeviceContext::GetTextExtent(std::string_view text) const {
    if (!fonts_) return {};
    return fonts_->TextExtent(fontHeight_, fontWidth_, fontWeight_, text);
}

}  // namespace bw
