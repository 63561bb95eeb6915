// The one JSON writer: nesting and commas, and strings that come out valid whatever bytes they
// held (names in Latin-1, paths and messages that may not be UTF-8 at all).
#include "resources/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace bw {
namespace {

// Commas go between members only, never after a Begin or before an End; Raw is inserted as it
// stands, and the largest uint64 is written exactly.
TEST(JsonWriter, NestsObjectsAndArraysWithCommasOnlyBetweenMembers) {
    JsonWriter j;
    j.BeginObject().Key("a").Number(int64_t{-1}).Key("b").BeginArray();
    j.Number(uint64_t{18446744073709551615u}).Bool(true).Null().BeginObject().EndObject().BeginArray().EndArray();
    j.EndArray().Key("c").Raw("{\"x\":1}").Key("d").Text("").EndObject();
    EXPECT_EQ(j.Str(), R"({"a":-1,"b":[18446744073709551615,true,null,{},[]],"c":{"x":1},"d":""})");
}

// NaN and infinity have no JSON form, so each is written as null, while finite doubles keep a
// short form such as 1e-05.
TEST(JsonWriter, NumbersThatJsonCannotHoldBecomeNull) {
    JsonWriter j;
    j.BeginArray().Number(0.25).Number(1e-5).Number(std::nan("")).Number(std::numeric_limits<double>::infinity());
    EXPECT_EQ(j.EndArray().Str(), "[0.25,1e-05,null,null]");
}

TEST(JsonWriter, TextIsEscapedAndNeverCarriesBytesThatAreNotUtf8) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;  // without the quotes
    } cases[] = {
        {"plain", "Kapitan 7", "Kapitan 7"},
        {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
        {"control characters", std::string("\n\t\x01\x1f", 4) + std::string(1, '\0'), "\\u000a\\u0009\\u0001\\u001f\\u0000"},
        {"markup stays inert", "</script><b>&", "\\u003c/script\\u003e\\u003cb\\u003e\\u0026"},
        {"UTF-8 passes", "K\xC3\xB6nig \xE2\x82\xAC \xF0\x9F\x9A\xA2", "K\xC3\xB6nig \xE2\x82\xAC \xF0\x9F\x9A\xA2"},
        {"a Latin-1 byte is no UTF-8", "K\xF6nig", "K\xEF\xBF\xBDnig"},
        {"cut sequence at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"stray continuation", "\x80x", "\xEF\xBF\xBDx"},
    };
    // Each case must come out the same through JsonText and through the writer's Text. Invalid
    // input is replaced byte by byte: a cut two-byte tail gives two replacement characters, a
    // surrogate three, and a sequence past U+10FFFF four.
    for (const Case& c : cases) {
        EXPECT_EQ(JsonText(c.in), "\"" + c.out + "\"") << c.what;
        EXPECT_EQ(JsonWriter().Text(c.in).Str(), "\"" + c.out + "\"") << c.what;
    }
}

TEST(JsonWriter, Latin1NamesBecomeUtf8) {
    // Each Latin-1 byte is taken as the code point of the same value and written as UTF-8; 0x7f
    // passes unchanged, while 0x01, the quote and the markup character are escaped.
    EXPECT_EQ(JsonLatin1("K\xF6nig \xFF\xA0"), "\"K\xC3\xB6nig \xC3\xBF\xC2\xA0\"");
    EXPECT_EQ(JsonLatin1("\"<\x7f\x01"), "\"\\\"\\u003c\x7f\\u0001\"");
    JsonWriter j;
    j.BeginObject().Key("player").Latin1("\xC5sa").EndObject();
    EXPECT_EQ(j.Str(), "{\"player\":\"\xC3\x85sa\"}");
}

}  // namespace
}  // namespace bw
