#include "platform/sdl/GettextTranslator.h"

#include <libintl.h>
#include <locale.h>

#include <cstdlib>
#include <filesystem>

extern "C" int _nl_msg_cat_cntr;  // glibc: bumped, cached translations are looked up again

namespace bw {

namespace {
constexpr const char* kDomain = "brinewatch";
}

GettextTranslator::GettextTranslator(std::vector<std::string> localeDirs) : localeDirs_(std::move(localeDirs)) {
    const char* language = std::getenv("LANGUAGE");
    hadLanguage_ = language != nullptr;
    if (language) language0_ = language;
    const char* locale = ::setlocale(LC_MESSAGES, nullptr);
    locale0_ = locale ? locale : "C";
}

GettextTranslator::~GettextTranslator() { RestoreEnvironment(); }

void GettextTranslator::RestoreEnvironment() {
    if (!changed_) return;
    changed_ = false;
    if (hadLanguage_) ::setenv("LANGUAGE", language0_.c_str(), 1);
    else ::unsetenv("LANGUAGE");
    ::setlocale(LC_MESSAGES, locale0_.c_str());
    ++_nl_msg_cat_cntr;
}

const char* GettextTranslator::Translate(const char* english) const {
    // English needs no catalogue, and an empty text would fetch the catalogue's header.
    if (language_ == "en" || !english || !*english) return english;
    return ::dgettext(kDomain, english);
}

bool GettextTranslator::SetLanguage(const std::string& code) {
    language_ = "en";
    RestoreEnvironment();
    if (code == "en" || code.empty()) return code == "en";
    std::error_code ec;
    for (const std::string& dir : localeDirs_) {
        if (!std::filesystem::is_regular_file(std::filesystem::path(dir) / code / "LC_MESSAGES" / "brinewatch.mo", ec))
            continue;
        // Only the messages' locale changes: numbers keep being written with a point. gettext
        // ignores LANGUAGE under plain C, and C.UTF-8 is there on every current glibc.
        const char* current = ::setlocale(LC_MESSAGES, nullptr);
        if (!current || std::string(current) == "C" || std::string(current) == "POSIX") {
            if (!::setlocale(LC_MESSAGES, "C.UTF-8")) ::setlocale(LC_MESSAGES, "");
        }
        ::bindtextdomain(kDomain, dir.c_str());
        // What the font draws: Windows-1252, whatever the desktop's encoding.
        ::bind_textdomain_codeset(kDomain, "CP1252");
        ::setenv("LANGUAGE", code.c_str(), 1);
        ++_nl_msg_cat_cntr;
        changed_ = true;
        language_ = code;
        return true;
    }
    return false;
}

}  // namespace bw
