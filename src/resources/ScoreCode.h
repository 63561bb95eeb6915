#pragma once
// The score message's encoding: bytes to a string of bits, bits to the code alphabet, and back.
#include <optional>
#include <string>
#include <string_view>

namespace bw {

// Eight "0"/"1" characters per byte, most significant bit first.
std::string BytesToBitString(std::string_view bytes);
// Five bits per character of the code alphabet; "0"s are put in front up to a multiple of five.
std::string BitStringToCode(std::string_view bits);
// The inverse of BitStringToCode(BytesToBitString(bytes)) for whole groups of five bytes; empty
// when a character is not in the alphabet or the length is not a multiple of eight.
std::optional<std::string> CodeToBytes(std::string_view code);

}  // namespace bw
