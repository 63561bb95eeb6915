#pragma once
// A failure's words, kept apart until someone reads them: an English pattern that the
// catalogues translate, with "{}" for each part (a file name, the system's reason, or another
// ErrorText). message() is the English for standard error and logs; In() is what a player of
// another language sees.
//
//   return Fail(ErrorText::Tr("{}: cannot be read ({})", {path, std::strerror(errno)}));
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Translator.h"

namespace bw {

class ErrorText {
public:
    ErrorText() = default;
    // Words that are not translated: a file name, the system's reason (already in the locale's
    // language), or a message from outside.
    ErrorText(std::string plain) : pattern_(std::move(plain)) {}
    ErrorText(const char* plain) : pattern_(plain) {}

    // pattern is looked up in the catalogues by this English wording: po/*.po hold its
    // translations.
    static ErrorText Tr(const char* pattern, std::vector<ErrorText> parts) {
        ErrorText e(pattern);
        e.parts_ = std::move(parts);
        e.filled_ = e.catalogued_ = true;
        return e;
    }

    // Detail for standard error and logs only (a decoder's English reason): message() has it,
    // In() and OnScreen() leave it out, so a translated message shows no English inside it.
    static ErrorText LogOnly(std::string detail) {
        ErrorText e(std::move(detail));
        e.logOnly_ = true;
        return e;
    }

    // Several texts, one a line (every bad line of a file); the joining is not translated.
    static ErrorText Lines(std::vector<ErrorText> lines);

    // The English words.
    std::string message() const;
    // The words in the translator's language, as UTF-8 (what message boxes and terminals take).
    std::string In(const ITranslator& texts) const { return Translated(texts, true); }
    // The same as Windows-1252 bytes, for the game's own font to draw.
    std::string OnScreen(const ITranslator& texts) const { return Translated(texts, false); }
    bool empty() const { return pattern_.empty() && parts_.empty(); }

private:
    std::string Translated(const ITranslator& texts, bool utf8) const;
    std::string pattern_;
    std::vector<ErrorText> parts_;
    bool filled_ = false;      // pattern_ has holes for parts_
    bool catalogued_ = false;  // and is looked up in the catalogues
    bool logOnly_ = false;     // left out of what the player sees
};

// The English words, as message() gives them.
std::ostream& operator<<(std::ostream& out, const ErrorText& error);

// Windows-1252 bytes (what the translator gives) as UTF-8.
std::string Utf8FromWindows1252(std::string_view text);

}  // namespace bw
