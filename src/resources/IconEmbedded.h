#pragma once
// The window icon the game carries inside its executable: the same picture as the installed
// desktop icons, painted by the picture generator at build time into a source linked into the
// game only.
#include <cstdint>
#include <span>

namespace bw {

inline constexpr int kEmbeddedIconSize = 64;
// kEmbeddedIconSize squared pixels, rows top to bottom, 0xAARRGGBB.
std::span<const uint32_t> EmbeddedIcon();

}  // namespace bw
