#pragma once
// One JSON object (or array) written as text: what the headless runner, the replay player and
// the score server print. Whatever bytes a string holds, the result is valid JSON: quotes,
// backslashes and control characters are escaped, '<', '>' and '&' too (so the text stays inert
// pasted into a page), and bytes that are not UTF-8 never reach the output.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of the open object.
    JsonWriter& Key(std::string_view name);

    // Text in UTF-8; a byte that starts no valid sequence comes out as U+FFFD.
    JsonWriter& Text(std::string_view utf8);
    // Text in Latin-1, as the game's names are: each byte one character.
    JsonWriter& Latin1(std::string_view latin1);
    JsonWriter& Number(int64_t value);
    JsonWriter& Number(uint64_t value);
    JsonWriter& Number(int32_t value) { return Number(int64_t{value}); }
    JsonWriter& Number(uint32_t value) { return Number(uint64_t{value}); }
    // Six significant digits; null when the value is not finite.
    JsonWriter& Number(double value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // A value that is already JSON (another writer's output), copied as it is.
    JsonWriter& Raw(std::string_view json);

    // The text so far; whole once every object and array begun has ended.
    const std::string& Str() const { return out_; }

private:
    void Separate();

    std::string out_;
    std::vector<bool> first_;  // per open object or array: nothing written in it yet
    bool afterKey_ = false;
};

// value as one JSON string literal, quotes included.
std::string JsonText(std::string_view utf8);
std::string JsonLatin1(std::string_view latin1);

}  // namespace bw
