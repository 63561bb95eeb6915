/*
 * Turns strings and values into JSON text. JsonText decodes UTF-8 one sequence at a time with
 * DecodeAt and writes each code point back out through PutCodePoint, which sends ASCII through
 * PutEscaped. JsonLatin1 takes each byte as its own code point. JsonWriter appends to out_, and
 * every value method calls Separate first, which uses a stack of per-container flags and afterKey_
 * to decide whether a comma goes before the value.
 */
#include "resources/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace bw {

namespace {

void PutEscaped(std::string& out, unsigned char b) {
    switch (b) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        default: break;
    }
    if (b < 0x20 || b == '<' || b == '>' || b == '&') {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", unsigned{b});
        out += buf;
        return;
    }
    out += static_cast<char>(b);
}

// Callers pass only values up to 0x10FFFF: decoded code points, Latin-1 bytes or U+FFFD. For
// U+00E9 the two-byte branch gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void PutCodePoint(std::string& out, uint32_t c) {
    if (c < 0x80) {
        PutEscaped(out, static_cast<unsigned char>(c));
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr uint32_t kReplacement = 0xFFFD;

// The code point of the UTF-8 sequence at s[i], and its length; length 0 when the bytes there
// are no well-formed sequence (overlong forms, surrogates and values past U+10FFFF included).
uint32_t DecodeAt(std::string_view s, size_t i, size_t& length) {
    length = 0;
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t c = 0, least = 0;
    if (b0 < 0x80) {
        length = 1;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        n = 2, c = b0 & 0x1Fu, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0Fu, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    // The whole sequence must fit in what is left of s; the subtraction cannot wrap because the
    // caller keeps i below s.size().
    if (s.size() - i < n) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3Fu);
    }
    // least rejects overlong forms: C0 80 decodes to 0, below 0x80, so it is refused.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    length = n;
    return c;
}

}  // namespace

std::string JsonText(std::string_view utf8) {
    std::string out = "\"";
    out.reserve(utf8.size() + 2);
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 0;
        const uint32_t c = DecodeAt(utf8, i, length);
        // Only the one bad byte is replaced and skipped, so a valid sequence right after a stray
        // byte is still decoded.
        if (length == 0) {
            PutCodePoint(out, kReplacement);
            ++i;
        } else {
            PutCodePoint(out, c);
            i += length;
        }
    }
    return out += '"';
}

std::string JsonLatin1(std::string_view latin1) {
    std::string out = "\"";
    out.reserve(latin1.size() + 2);
    for (char c : latin1) PutCodePoint(out, static_cast<unsigned char>(c));
    return out += '"';
}

// A value right after a key takes no comma; nothing at top level does either; inside a container,
// every item but the first is preceded by one. For example, BeginObject, Key("a"), Number(1),
// Key("b") gives {"a":1,"b":
void JsonWriter::Separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (first_.empty()) return;
    if (!first_.back()) out_ += ',';
    first_.back() = false;
}

JsonWriter& JsonWriter::BeginObject() {
    Separate();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    out_ += '}';
    if (!first_.empty()) first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    Separate();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    out_ += ']';
    if (!first_.empty()) first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    Separate();
    out_ += JsonText(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::Text(std::string_view utf8) {
    Separate();
    out_ += JsonText(utf8);
    return *this;
}

JsonWriter& JsonWriter::Latin1(std::string_view latin1) {
    Separate();
    out_ += JsonLatin1(latin1);
    return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
    Separate();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Number(uint64_t value) {
    Separate();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Number(double value) {
    // NaN and infinities have no JSON form. This returns before Separate because Null separates on
    // its own.
    if (!std::isfinite(value)) return Null();
    Separate();
    char buf[32];
    // %g gives six significant digits, so 1234567.0 comes out as 1.23457e+06, which is still valid
    // JSON.
    std::snprintf(buf, sizeof buf, "%g", value);
    out_ += buf;
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    Separate();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    Separate();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
    Separate();
    out_ += json;
    return *this;
}

}  // namespace bw
