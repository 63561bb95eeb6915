#pragma once
// The translator of the native build: the catalogues msgfmt compiled, read through libintl.
#include <string>
#include <vector>

#include "platform/Translator.h"

namespace bw {

// libintl keeps its bindings for the whole process: one of these at a time. A language other
// than English sets LANGUAGE and the messages' locale, which the system's own messages
// (strerror) follow too; English, or the end of the translator, puts both back as they were.
class GettextTranslator final : public ITranslator {
public:
    // localeDirs: folders holding <code>/LC_MESSAGES/brinewatch.mo, searched in order.
    explicit GettextTranslator(std::vector<std::string> localeDirs);
    ~GettextTranslator() override;
    GettextTranslator(const GettextTranslator&) = delete;
    GettextTranslator& operator=(const GettextTranslator&) = delete;
    const char* Translate(const char* english) const override;
    bool SetLanguage(const std::string& code) override;
    std::string Language() const override { return language_; }

private:
    void RestoreEnvironment();

    std::vector<std::string> localeDirs_;
    std::string language_ = "en";
    bool changed_ = false;
    bool hadLanguage_ = false;
    std::string language0_, locale0_;  // LANGUAGE and LC_MESSAGES as found
};

}  // namespace bw
