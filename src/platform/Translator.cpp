/*
 * Holds the fixed language list, the "{}" fill-in, and the reading of the user's language from
 * locale variables in gettext's order. Any name it cannot use becomes an empty string, so callers
 * fall back to "en".
 */
#include "platform/Translator.h"

#include <cctype>

namespace bw {

const std::vector<LanguageChoice>& LanguageChoices() {
    static const std::vector<LanguageChoice> kChoices = {
        {"en", "English"}, {"de", "Deutsch"}, {"fr", "Fran\xE7" "ais"}};
    return kChoices;
}

std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    auto next = values.begin();
    for (size_t at = 0; at < pattern.size();) {
        const size_t hole = pattern.find("{}", at);
        out += pattern.substr(at, hole == std::string_view::npos ? std::string_view::npos : hole - at);
        if (hole == std::string_view::npos) break;
        // Holes left over once the values run out become nothing, and spare values are ignored:
        // FillIn("{} of {}", {"3"}) gives "3 of ".
        if (next != values.end()) out += *next++;
        at = hole + 2;
    }
    return out;
}

std::string LanguageOfLocale(std::string_view locale) {
    const size_t end = locale.find_first_of("_.@");
    const std::string_view language = locale.substr(0, end);
    if (language.empty() || language == "C" || language == "POSIX") return {};
    std::string out;
    for (char c : language) {
        // A digit or hyphen rejects the whole name rather than cutting it short.
        if (!std::isalpha(static_cast<unsigned char>(c))) return {};
        out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string SystemLanguage(const EnvLookup& getenv) {
    // gettext reads LANGUAGE only when the locale itself is not plain C (C.UTF-8 will do).
    std::string fromLocale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (value && *value) {
            fromLocale = value;
            break;
        }
    }
    const char* list = getenv("LANGUAGE");
    // LANGUAGE counts only under a real locale, and only its first entry: "fr:de" gives "fr". An
    // unusable first entry falls back to the locale.
    if (list && *list && !fromLocale.empty() && fromLocale != "C" && fromLocale != "POSIX") {
        const std::string_view all(list);
        const std::string first = LanguageOfLocale(all.substr(0, all.find(':')));
        if (!first.empty()) return first;
    }
    const std::string language = LanguageOfLocale(fromLocale);
    return language.empty() ? "en" : language;
}

}  // namespace bw
