#pragma once
// Saving a surface as a PNG picture, for tools and for looking at what a test drew.
#include <string>

namespace bw {

class Surface;

// Writes the surface as an 8-bit RGB PNG, or RGBA with the pixels' top byte as alpha when
// keepAlpha is set (icons). On failure returns false, sets error to what went wrong with the
// file's name, and leaves no partial file behind.
bool WritePng(const std::string& path, const Surface& surface, std::string& error, bool keepAlpha = false);

}  // namespace bw
