/*
 * Tests three parts of text handling. FillIn puts values into "{}" holes. SystemLanguage picks a
 * language code from locale variables, which it reads through a callback. GettextTranslator loads
 * the build's compiled catalogues, starts in English, changes language only when a catalogue for
 * the code exists, and hands back the English text when a catalogue has no entry for it.
 */
#include "platform/Translator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/sdl/GettextTranslator.h"

namespace bw {
namespace {

TEST(Translator, FillInPutsTheValuesInTheirHoles) {
    // Values fill the holes left to right; extra values are dropped and a lone "{" stays as
    // written.
    struct Case { const char* pattern; std::initializer_list<std::string_view> values; const char* want; } cases[] = {
        {"Level {}", {"3"}, "Level 3"},
        {"{} moved from {} to {}", {"F", "Fire", "Pause"}, "F moved from Fire to Pause"},
        {"Niveau {}", {}, "Niveau "},            // a value missing: the hole stays empty
        {"no holes", {"x"}, "no holes"},
        {"{}{}", {"a", "b"}, "ab"},
        {"{", {"a"}, "{"},
    };
    // Streaming the pattern names the failing case, since the cases carry no names.
    for (const Case& c : cases) EXPECT_EQ(FillIn(c.pattern, c.values), c.want) << c.pattern;
}

TEST(Translator, SystemLanguageFollowsGettextsOrderOfVariables) {
    using Env = std::map<std::string, std::string>;
    struct Case { Env env; const char* want; } cases[] = {
        {{}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, "fr"},
        {{{"LC_ALL", "fr_CA"}, {"LC_MESSAGES", "de_DE"}}, "fr"},
        {{{"LANG", "de_AT.UTF-8@euro"}, {"LANGUAGE", "fr:de"}}, "fr"},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, "de"},
        // Under plain C gettext ignores LANGUAGE, and so does the game.
        {{{"LANG", "C"}, {"LANGUAGE", "de"}}, "en"},
        {{{"LANGUAGE", "de"}}, "en"},
        {{{"LANG", "POSIX"}}, "en"},
        {{{"LANG", ""}, {"LC_ALL", ""}}, "en"},
        {{{"LANG", "../x"}}, "en"},
    };
    for (const Case& c : cases) {
        // SystemLanguage reads variables only through this callback; a name missing from the map
        // yields nullptr, as getenv does for an unset variable, so unset and empty ("LANG" = "")
        // are both tried.
        const std::string got = SystemLanguage([&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            // The pointer stays valid because the case's map outlives the call.
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        std::string env;
        // The variables are joined only for the failure message.
        for (const auto& [k, v] : c.env) env += k + "=" + v + " ";
        EXPECT_EQ(got, c.want) << env;
    }
}

// The catalogues the build compiled: German and French texts as the font draws them
// (Windows-1252), English as written, and no language without its catalogue.
TEST(Translator, CataloguesOfTheBuildTranslateIntoWindows1252) {
    // No language has been set yet, so the translator reports "en" and returns texts unchanged.
    GettextTranslator texts({std::string(BRINEWATCH_GAME_DIR) + "/locale"});
    EXPECT_EQ(texts.Language(), "en");
    EXPECT_STREQ(texts.Translate("Exit game?"), "Exit game?");
    // German and French texts carry one byte per accented letter, and "Level {}" keeps its hole so
    // FillIn can run on the translated text.
    struct Case { const char* code; const char* english; const char* want; } cases[] = {
        {"de", "Exit game?", "Spiel beenden?"},
        {"de", "Volume", "Lautst\xE4rke"},
        {"de", "Level {}", "Level {}"},
        {"fr", "Exit game?", "Quitter ?"},
        {"fr", "Delete this replay?", "Effacer cette rediffusion ?"},
        {"fr", "not in any catalogue", "not in any catalogue"},
        {"en", "Exit game?", "Exit game?"},
    };
    for (const Case& c : cases) {
        // ASSERT ends the loop at a missing catalogue, because every later check would then run in
        // the wrong language.
        ASSERT_TRUE(texts.SetLanguage(c.code)) << c.code;
        EXPECT_EQ(texts.Language(), c.code);
        EXPECT_STREQ(texts.Translate(c.english), c.want) << c.code << ": " << c.english;
    }
    // A refused code leaves the language from the last case, English, in force.
    EXPECT_FALSE(texts.SetLanguage("xx"));
    EXPECT_EQ(texts.Language(), "en");
    EXPECT_STREQ(texts.Translate("Exit game?"), "Exit game?");
    // Gettext catalogues keep their header under the empty message, so the empty string must come
    // back empty.
    EXPECT_STREQ(texts.Translate(""), "") << "not the catalogue's header";
}

}  // namespace
}  // namespace bw
