/*
 * Turns bytes into a string of "0"/"1" characters, that bit string into characters of the code
 * alphabet at five bits each, and a code back into bytes. BitTable is built once, on first use,
 * and every later call of BytesToBitString shares it.
 */
#include "resources/ScoreCode.h"

#include <array>

#include "resources/ScoreProtocol.h"

namespace bw {

namespace {
// Every 8-bit pattern stored at the byte value it spells.
const std::array<std::array<char, 8>, 256>& BitTable() {
    static const auto table = [] {
        std::array<std::array<char, 8>, 256> t{};
        for (int v = 0; v < 256; ++v)
            for (int k = 0; k < 8; ++k) t[v][k] = (v >> (7 - k)) & 1 ? '1' : '0';
        return t;
    }();
    return table;
}
}  // namespace

std::string BytesToBitString(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 8);
    for (unsigned char b : bytes) out.append(BitTable()[b].data(), 8);
    return out;
}

std::string BitStringToCode(std::string_view bits) {
    // Leading zeros up to a multiple of five: 16 bits get (5 - 1) % 5 = 4 zeros and become 4
    // characters, while 15 bits get (5 - 0) % 5 = 0.
    std::string padded((5 - bits.size() % 5) % 5, '0');
    padded.append(bits);
    std::string out;
    out.reserve(padded.size() / 5);
    for (size_t i = 0; i < padded.size(); i += 5) {
        int v = 0;
        for (int k = 0; k < 5; ++k)
            if (padded[i + k] != '0') v |= 16 >> k;
        out.push_back(scores::kCodeAlphabet[v]);
    }
    return out;
}

std::optional<std::string> CodeToBytes(std::string_view code) {
    // Eight characters carry 40 bits, exactly five bytes, so a valid length leaves no bits over at
    // the end.
    if (code.size() % 8 != 0) return std::nullopt;
    std::string out;
    out.reserve(code.size() * 5 / 8);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : code) {
        const size_t v = scores::kCodeAlphabet.find(c);
        if (v == std::string_view::npos) return std::nullopt;
        acc = (acc << 5) | uint32_t(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            // Bits above the pending ones may be shifted out of acc; only the low 8 + bits are
            // ever read.
            out.push_back(char((acc >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace bw
