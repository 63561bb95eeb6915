#include "resources/PlayerIni.h"

#include <cctype>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <vector>

#include "resources/SafeFile.h"

namespace bw {

namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxLineBytes = 1024;

struct ActionName {
    const char* name;
    uint8_t code;
};
constexpr ActionName kActions[] = {
    {"left", dik::LEFT},   {"right", dik::RIGHT},   {"up", dik::UP},     {"down", dik::DOWN},
    {"fire", dik::RCONTROL}, {"weapon", dik::SPACE}, {"pause", dik::P},   {"back", dik::ESCAPE},
    {"choose", dik::RETURN}, {"yes", dik::Y},         {"no", dik::N},
};

std::string Lower(std::string_view s) {
    std::string out;
    for (char c : s) out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

uint8_t ActionCode(std::string_view action) {
    const std::string lower = Lower(action);
    for (const ActionName& a : kActions)
        if (lower == a.name) return a.code;
    return 0;
}

PlayerIniResult ParsePlayerIni(std::string_view text, const std::string& fileName) {
    PlayerIniResult result;
    result.found = true;
    PlayerSettings settings;
    std::array<std::string, 256> boundTo{};  // the action each key was given, for clashes
    enum class Section { None, Keys, Display } section = Section::None;
    auto fail = [&](int line, const std::string& what) {
        result.error = fileName + ", line " + std::to_string(line) + ": " + what;
        return result;  // with the default settings
    };
    if (text.size() > kMaxFileBytes) {
        result.error = fileName + ": larger than " + std::to_string(kMaxFileBytes / 1024) + " KiB";
        return result;
    }
    int lineNo = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNo;
        if (line.size() > kMaxLineBytes) return fail(lineNo, "line longer than 1024 characters");
        if (const size_t hash = line.find_first_of("#;"); hash != std::string_view::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail(lineNo, "a section name needs a closing ]");
            const std::string name = Lower(Trim(line.substr(1, line.size() - 2)));
            if (name == "keys") section = Section::Keys;
            else if (name == "display") section = Section::Display;
            else return fail(lineNo, "unknown section [" + name + "] (there are [keys] and [display])");
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail(lineNo, "expected name = value");
        const std::string name = Lower(Trim(line.substr(0, eq)));
        const std::string_view value = Trim(line.substr(eq + 1));
        switch (section) {
        case Section::None:
            return fail(lineNo, "\"" + name + "\" is outside [keys] and [display]");
        case Section::Display: {
            if (name != "scaling") return fail(lineNo, "unknown display setting \"" + name + "\" (there is scaling)");
            const auto mode = ScaleModeFromName(std::string(value));
            if (!mode) return fail(lineNo, "scaling is sharp or smooth, not \"" + std::string(value) + "\"");
            settings.scaling = *mode;
            break;
        }
        case Section::Keys: {
            const uint8_t code = ActionCode(name);
            if (code == 0)
                return fail(lineNo, "unknown action \"" + name +
                                        "\" (there are left, right, up, down, fire, weapon, pause, back, choose, yes, no)");
            std::string keys(value);
            for (char& c : keys)
                if (c == ',') c = ' ';
            std::istringstream words(keys);
            std::string word;
            bool any = false;
            while (words >> word) {
                const uint8_t key = DikFromName(word.c_str());
                if (key == 0) return fail(lineNo, "unknown key \"" + word + "\"");
                if (!boundTo[key].empty() && boundTo[key] != name)
                    return fail(lineNo, "key " + word + " is bound to both " + boundTo[key] + " and " + name);
                boundTo[key] = name;
                settings.keys.Bind(key, code);
                any = true;
            }
            if (!any) return fail(lineNo, "no key given for " + name);
            break;
        }
        }
    }
    result.settings = settings;
    return result;
}

PlayerIniResult LoadPlayerIni(const std::string& path) {
    PlayerIniResult result;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return result;  // optional: the defaults
    result.found = true;
    std::vector<uint8_t> bytes;
    const FileRead read = ReadRegularFile(path, kMaxFileBytes, bytes);
    if (read.status == FileRead::Status::TooLarge) {
        result.error = path + ": larger than " + std::to_string(kMaxFileBytes / 1024) + " KiB";
        return result;
    }
    if (!read.ok()) {
        result.error = read.error;
        return result;
    }
    const std::string text(bytes.begin(), bytes.end());
    return ParsePlayerIni(text, path);
}

}  // namespace bw
