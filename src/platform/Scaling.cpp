#include "platform/Scaling.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/Display.h"

namespace bw {

std::optional<ScaleMode> ScaleModeFromName(const std::string& name) {
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "sharp") return ScaleMode::Sharp;
    if (lower == "smooth") return ScaleMode::Smooth;
    return std::nullopt;
}

PictureRect FitPicture(int32_t outWidth, int32_t outHeight, ScaleMode mode) {
    PictureRect r;
    if (outWidth <= 0 || outHeight <= 0) return r;
    const int32_t whole = std::min(outWidth / kScreenWidth, outHeight / kScreenHeight);
    // Covered at least two thirds: w * h * 3 >= out * 2.
    const bool wholeFills = int64_t(kScreenWidth) * whole * kScreenHeight * whole * 3 >=
                            int64_t(outWidth) * outHeight * 2;
    r.sharpGaveWay = mode == ScaleMode::Sharp && whole >= 1 && !wholeFills;
    if (mode == ScaleMode::Sharp && whole >= 1 && wholeFills) {
        r.w = kScreenWidth * whole;
        r.h = kScreenHeight * whole;
        r.nearest = true;
    } else {
        // As large as fits with the picture's 4:3 kept.
        if (int64_t(outWidth) * kScreenHeight <= int64_t(outHeight) * kScreenWidth) {
            r.w = outWidth;
            r.h = std::max<int32_t>(1, int32_t(int64_t(outWidth) * kScreenHeight / kScreenWidth));
        } else {
            r.h = outHeight;
            r.w = std::max<int32_t>(1, int32_t(int64_t(outHeight) * kScreenWidth / kScreenHeight));
        }
        // A whole multiple gains nothing from blending.
        r.nearest = r.w % kScreenWidth == 0 && r.h % kScreenHeight == 0;
    }
    r.x = (outWidth - r.w) / 2;
    r.y = (outHeight - r.h) / 2;
    return r;
}

void OutputToPicture(const PictureRect& rect, int32_t px, int32_t py, int32_t& x, int32_t& y) {
    const int64_t w = std::max(rect.w, 1), h = std::max(rect.h, 1);
    // Floor division, so that the bar left of the picture maps to 0 and not to a rounded -0.
    auto scale = [](int64_t v, int64_t size, int64_t span) {
        const int64_t n = v * span;
        return n >= 0 ? n / size : -((-n + size - 1) / size);
    };
    x = int32_t(std::clamp<int64_t>(scale(int64_t(px) - rect.x, w, kScreenWidth), 0, kScreenWidth - 1));
    y = int32_t(std::clamp<int64_t>(scale(int64_t(py) - rect.y, h, kScreenHeight), 0, kScreenHeight - 1));
}

int32_t WindowScaleFor(float dotsPerInch, int32_t usableWidth, int32_t usableHeight) {
    int32_t scale = 1;
    if (std::isfinite(dotsPerInch) && dotsPerInch > 0) scale = std::max(1, int32_t(std::lround(dotsPerInch / 96.0f)));
    // The window with its frame must still fit on the screen.
    while (scale > 1 && (kScreenWidth * scale > usableWidth || kScreenHeight * scale > usableHeight)) --scale;
    return scale;
}

}  // namespace bw
