#pragma once
// Saving a surface as a PNG picture, for tools and for looking at what a test drew.
#include <string>

#include "platform/Result.h"

namespace bw {

class Surface;

// Writes the surface as an 8-bit RGB PNG, or RGBA with the pixels' top byte as alpha when
// keepAlpha is set (icons). A failure names the file and leaves no partial file behind.
Result<void> WritePng(const std::string& path, const Surface& surface, bool keepAlpha = false);

}  // namespace bw
