#pragma once
// SHA-256, for naming a replay by its bytes: the score message declares it and the server
// refuses an upload that differs or that another score already holds.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bw {

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::span<const uint8_t> bytes);
inline std::string Sha256Hex(std::string_view bytes) {
    return Sha256Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace bw
