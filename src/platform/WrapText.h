#pragma once
// Breaking a message into lines for a message box that does not wrap by itself.
#include <cstddef>
#include <string>

namespace bw {

// Lines of at most `columns` characters, broken at spaces where possible and inside a word
// (a long path) where not. Line breaks already in the text stay.
std::string WrapText(const std::string& text, size_t columns);

// Wide enough to read, narrow enough for a system message box of at most about 600 pixels.
constexpr size_t kMessageColumns = 64;

}  // namespace bw
