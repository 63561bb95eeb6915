/*
 * Renders ErrorText trees as text. message() and Translated() walk the parts recursively, render
 * each child first, then fill the parent's pattern with Fill. Translated also looks catalogued
 * patterns up in the translator, converts them to UTF-8 when asked, and renders log-only texts as
 * empty. Utf8FromWindows1252 does that conversion one byte at a time.
 */
#include "platform/ErrorText.h"

#include <cstdint>
#include <ostream>

namespace bw {

namespace {

// pattern with each "{}" replaced by the next part.
std::string Fill(const std::string& pattern, const std::vector<std::string>& parts) {
    // A hole with no part left becomes empty, and extra parts are dropped: "{}: {}" with the one
    // part "a" gives "a: ".
    std::string out;
    size_t next = 0;
    for (size_t at = 0; at < pattern.size();) {
        const size_t hole = pattern.find("{}", at);
        out.append(pattern, at, hole == std::string::npos ? std::string::npos : hole - at);
        if (hole == std::string::npos) break;
        if (next < parts.size()) out += parts[next++];
        at = hole + 2;
    }
    return out;
}

}  // namespace

ErrorText ErrorText::Lines(std::vector<ErrorText> lines) {
    ErrorText e;
    // Two lines give the pattern "{}\n{}"; no lines give an empty pattern and an empty result.
    for (size_t i = 0; i < lines.size(); ++i) e.pattern_ += i ? "\n{}" : "{}";
    e.parts_ = std::move(lines);
    e.filled_ = true;
    return e;
}

std::string ErrorText::message() const {
    // Plain text is returned as it stands, with any "{}" in it left untouched.
    if (!filled_) return pattern_;
    std::vector<std::string> parts;
    parts.reserve(parts_.size());
    for (const ErrorText& p : parts_) parts.push_back(p.message());
    return Fill(pattern_, parts);
}

std::string ErrorText::Translated(const ITranslator& texts, bool utf8) const {
    // Inside a filled parent, a log-only part fills its hole with nothing.
    if (logOnly_) return {};
    if (!filled_) return pattern_;
    std::vector<std::string> parts;
    parts.reserve(parts_.size());
    for (const ErrorText& p : parts_) parts.push_back(p.Translated(texts, utf8));
    const char* pattern = catalogued_ ? texts.Translate(pattern_.c_str()) : pattern_.c_str();
    // Only the pattern is converted here, since each part was converted in its own recursive call,
    // so no byte is converted twice.
    return Fill(utf8 ? Utf8FromWindows1252(pattern) : std::string(pattern), parts);
}

std::ostream& operator<<(std::ostream& out, const ErrorText& error) { return out << error.message(); }

std::string Utf8FromWindows1252(std::string_view text) {
    // 0x80-0x9F: the characters Windows-1252 puts where Latin-1 has control codes (0 where unused).
    static constexpr uint16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<uint8_t>(c);
        uint32_t u = b;
        // Bytes 0x80-0x9F go through the table, where an unused slot becomes U+FFFD; bytes
        // 0xA0-0xFF keep their own value as the code point.
        if (b >= 0x80 && b < 0xA0) u = k80[b - 0x80] ? k80[b - 0x80] : 0xFFFD;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            // For example, 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // The table's entries are uint16_t, so three bytes are always enough.
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

}  // namespace bw
