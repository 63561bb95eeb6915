#pragma once
// The program's texts in the player's language, looked up by their English wording.
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// A language the options offer: its catalogue's name and its own name for itself (Windows-1252,
// as the program draws text).
struct LanguageChoice {
    const char* code;
    const char* name;
};
// English first; each of the others has a catalogue, po/<code>.po.
const std::vector<LanguageChoice>& LanguageChoices();

// Looks texts up for the shell. Owned with the platform (or by a test); used from the main
// thread only.
class ITranslator {
public:
    virtual ~ITranslator() = default;
    // english in the language chosen, as Windows-1252 bytes (what the program draws); english
    // itself where there is no translation. The text lives as long as the translator.
    virtual const char* Translate(const char* english) const = 0;
    // Chooses a language by its code ("de"); false, and English, when it has no catalogue.
    virtual bool SetLanguage(const std::string& code) = 0;
    // The code of the language shown: "en" for English.
    virtual std::string Language() const = 0;
};

// Every text as written: the browser build, and runs that ask for nothing else.
class EnglishTranslator final : public ITranslator {
public:
    const char* Translate(const char* english) const override { return english; }
    bool SetLanguage(const std::string& code) override { return code == "en"; }
    std::string Language() const override { return "en"; }
};

// pattern with each "{}" replaced by the next of values, so that a translation may put the
// number where its language wants it: "Level {}" -> "Level 3".
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values);

// The language part of a locale name ("de" of "de_AT.UTF-8@euro"); empty for C and POSIX, whose
// texts are the program's own.
std::string LanguageOfLocale(std::string_view locale);

// The system's language as gettext finds it: the first of LANGUAGE's list, else LC_ALL,
// LC_MESSAGES, LANG; "en" when they name none. getenv is injected for tests.
using EnvLookup = std::function<const char*(const char*)>;
std::string SystemLanguage(const EnvLookup& getenv = [](const char* name) { return std::getenv(name); });

}  // namespace bw
