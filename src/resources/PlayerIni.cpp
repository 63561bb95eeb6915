/*
 * Reads brinewatch.ini text into PlayerSettings, and writes the player's bindings and choices back
 * into that text. Parsing goes line by line, tracking the current section. It reports every faulty
 * line with the file name and line number, and returns settings only when there is no fault at
 * all. The [keys] and [pad] lines share ParseBindingLine through a BindingLine table each; BindKey
 * and BindPadButton decide per slot whether a binding is new, moved, already usual or refused. The
 * writers split the old text into lines and replace, add or drop only the lines they own. They
 * keep comments, carriage returns and a leading byte-order mark, and rejoin every line with "\n".
 * SavePlayerKeys and SavePlayerChoices read the existing file first and then replace it through
 * WriteFileAtomically.
 */
#include "resources/PlayerIni.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "resources/SafeFile.h"

namespace bw {

namespace {

// The same cap serves the text given to ParsePlayerIni and ReadRegularFile's limit; the message
// divides it by 1024, giving 64 KiB.
constexpr size_t kMaxFileBytes = 64 * 1024;
// A longer line is reported and skipped whole, before its comment is stripped.
constexpr size_t kMaxLineBytes = 1024;

// ActionOf returns pointers into this vector, and WithActionLines turns such a pointer back into
// an index by subtracting kActions.data(). Lines added to a section, and the names in the
// unknown-action message, follow this order.
const std::vector<KeyAction> kActions = {
    {"left", "Sail left", dik::LEFT},     {"right", "Sail right", dik::RIGHT},  {"up", "Gun up", dik::UP},
    {"down", "Gun down", dik::DOWN},      {"fire", "Fire", dik::RCONTROL},      {"weapon", "Next weapon", dik::SPACE},
    {"pause", "Pause", dik::P},           {"back", "Back", dik::ESCAPE},        {"choose", "Choose", dik::RETURN},
    {"yes", "Yes", dik::Y},               {"no", "No", dik::N},
};

// Keys the program reads before any binding: a key bound to an action would do both.
constexpr uint8_t kKeptKeys[] = {dik::F11};

std::string Lower(std::string_view s) {
    std::string out;
    // The cast to unsigned char keeps bytes of 0x80 and above valid for std::tolower.
    for (char c : s) out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// "0" to "100", with or without a "%" after it.
std::optional<int32_t> ParsePercent(std::string_view text) {
    // Callers pass an already trimmed value. "80 %" becomes "80", giving 80. "0100" is refused by
    // its length, and "101" by the range check.
    if (text.ends_with('%')) text = Trim(text.substr(0, text.size() - 1));
    if (text.empty() || text.size() > 3) return std::nullopt;
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > 100) return std::nullopt;
    return v;
}

// A catalogue's name: two or three letters, perhaps a region ("pt_BR"). It becomes part of a
// path, so nothing else gets through.
bool IsLanguageName(std::string_view text) {
    // For "pt_BR", base is "pt" and region is "BR". Without an underscore, npos makes base the
    // whole text. "pt_B_" fails because '_' is not a letter.
    const size_t underscore = text.find('_');
    const std::string_view base = text.substr(0, underscore);
    if (base.size() < 2 || base.size() > 3) return false;
    for (char c : base)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    if (underscore == std::string_view::npos) return true;
    const std::string_view region = text.substr(underscore + 1);
    if (region.size() != 2) return false;
    for (char c : region)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}

// The names of a binding line's value, split at commas and spaces.
std::vector<std::string> Words(std::string_view value) {
    std::string text(value);
    // Commas become spaces so "LCTRL,F", "LCTRL, F" and "LCTRL F" all give the same two words for
    // the whitespace-splitting stream.
    for (char& c : text)
        if (c == ',') c = ' ';
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string PadButtonNameList() {
    std::string list;
    for (size_t i = 0; i < kPadButtons; ++i) list += (i ? ", " : "") + std::string(PadButtonName(PadButton(i)));
    return list;
}

// The action a button stands for without a binding, in play or else in the menus.
uint8_t UsualPadAction(PadButton button, uint8_t forCode) {
    // When either usual code is the one asked for, it is returned so the caller sees AlreadyUsual.
    // Otherwise the play action wins over the menu action, and 0 means the button has neither.
    const uint8_t playing = UsualPadCode(button, true), menus = UsualPadCode(button, false);
    if (playing == forCode || menus == forCode) return forCode;
    return playing ? playing : menus;
}

}  // namespace

const std::vector<KeyAction>& KeyActions() { return kActions; }

uint8_t ActionCode(std::string_view action) {
    // Case does not matter ("Fire" finds "fire"); an unknown name gives 0, which ParseBindingLine
    // reports as an unknown action.
    const std::string lower = Lower(action);
    for (const KeyAction& a : kActions)
        if (lower == a.name) return a.code;
    return 0;
}

const KeyAction* ActionOf(uint8_t code) {
    // A linear search returning the first action with this code; the pointer lives as long as
    // kActions does.
    for (const KeyAction& a : kActions)
        if (a.code == code) return &a;
    return nullptr;
}

std::vector<uint8_t> UsualKeys(uint8_t code) {
    // A default-constructed KeyMap is the usual mapping. The action's own code comes first as a
    // key, then every other key the usual map gives that code; key 0 is never looked at.
    const KeyMap usual;
    std::vector<uint8_t> keys{code};
    for (int key = 1; key < 256; ++key)
        if (key != code && usual[uint8_t(key)] == code) keys.push_back(uint8_t(key));
    return keys;
}

std::vector<uint8_t> BoundKeys(const KeyMap& keys, uint8_t code) {
    // Only keys mapped to code that the usual map does not already map to it; these extras are all
    // the [keys] lines ever store.
    const KeyMap usual;
    std::vector<uint8_t> bound;
    for (int key = 1; key < 256; ++key)
        if (keys[uint8_t(key)] == code && usual[uint8_t(key)] != code) bound.push_back(uint8_t(key));
    return bound;
}

BindResult BindKey(KeyMap& keys, uint8_t key, uint8_t code) {
    const KeyMap usual;
    BindResult result;
    // Nothing changes for a key that already does this action without a binding.
    if (usual[key] == code) {
        result.kind = BindResult::Kind::AlreadyUsual;
        return result;
    }
    // A key that does something of its own keeps it: the action it is usual for, or the program's.
    const KeyAction* own = ActionOf(usual[key]);
    const bool kept = std::find(std::begin(kKeptKeys), std::end(kKeptKeys), key) != std::end(kKeptKeys);
    // A key kept only for the program (F11) is refused with from == nullptr; ParseBindingLine then
    // names keptForNone ("the display switch").
    if (own || kept) {
        result.kind = BindResult::Kind::Refused;
        result.from = own;
        return result;
    }
    // Moved is reported only when the key was rebound to a different action. Binding a key again
    // to the same action keeps Kind::Bound.
    if (keys[key] != usual[key] && keys[key] != code) {
        result.kind = BindResult::Kind::Moved;
        result.from = ActionOf(keys[key]);
    }
    keys.Bind(key, code);
    return result;
}

// A fresh KeyMap holds only the usual keys, so every binding made on top is gone.
void ClearBindings(KeyMap& keys) { keys = KeyMap(); }

std::vector<PadButton> UsualPadButtons(uint8_t code) {
    std::vector<PadButton> buttons;
    // A button counts when either its play or its menu action is code.
    for (size_t i = 0; i < kPadButtons; ++i)
        if (UsualPadCode(PadButton(i), true) == code || UsualPadCode(PadButton(i), false) == code)
            buttons.push_back(PadButton(i));
    return buttons;
}

std::vector<PadButton> BoundPadButtons(const PadMap& pad, uint8_t code) {
    std::vector<PadButton> buttons;
    // An entry of 0 in the pad map means no binding, so asking with code 0 lists every unbound
    // button.
    for (size_t i = 0; i < kPadButtons; ++i)
        if (pad[PadButton(i)] == code) buttons.push_back(PadButton(i));
    return buttons;
}

BindResult BindPadButton(PadMap& pad, PadButton button, uint8_t code) {
    BindResult result;
    // usual is code itself when the button already does it, or else the button's own play-or-menu
    // action, or 0.
    const uint8_t usual = UsualPadAction(button, code);
    if (usual == code) {
        result.kind = BindResult::Kind::AlreadyUsual;
        return result;
    }
    // A button that does something of its own keeps it, as a usual key does; the left shoulder
    // turns to the previous weapon, which no key does.
    if (usual != 0 || button == PadButton::LeftShoulder) {
        result.kind = BindResult::Kind::Refused;
        result.from = ActionOf(usual);
        return result;
    }
    // An empty slot (0) or the same action gives Kind::Bound; only a slot held by another action
    // reports Moved.
    if (pad[button] != 0 && pad[button] != code) {
        result.kind = BindResult::Kind::Moved;
        result.from = ActionOf(pad[button]);
    }
    pad.Bind(button, code);
    return result;
}

namespace {

// A fault of one line, as the catalogues word it.
using LineFault = std::function<void(ErrorText)>;

std::string ActionNameList() {
    std::string list;
    // Joined with ", " in kActions order, for the unknown-action message.
    for (const KeyAction& a : kActions) list += (list.empty() ? "" : ", ") + std::string(a.name);
    return list;
}

// How a [keys] or a [pad] line words its faults, and how it finds and binds what it names.
template <typename Map>
struct BindingLine {
    // Builds the message for a word that names no key or button.
    ErrorText (*unknown)(const std::string& word);
    const char* twice;        // "key {} is bound to both {} and {}"
    const char* kept;         // "key {} is kept for {} and cannot also be {}"
    const char* keptForNone;  // what a refused word is kept for when no action has it
    const char* none;         // "no key given for {}"
    // The slot a word names (a key code, a button's index), or nothing.
    std::optional<size_t> (*find)(const std::string& word);
    // Applies a binding to a map copy and says whether it was refused.
    BindResult (*bind)(Map& map, size_t slot, uint8_t code);
};

// `name = word, word ...`: each word bound to the action unless it names nothing, is bound to
// another action on an earlier line (boundTo, by slot) or is kept for something else. Every fault
// is reported, and map takes the words that bind.
template <typename Map>
void ParseBindingLine(const std::string& name, std::string_view value, const BindingLine<Map>& line, Map& map,
                      std::span<std::string> boundTo, const LineFault& fail) {
    // An unknown action drops the whole line with one fault; none of its words is looked at.
    const uint8_t code = ActionCode(name);
    if (code == 0) return fail(ErrorText::Tr("unknown action \"{}\" (there are {})", {name, ActionNameList()}));
    const std::vector<std::string> words = Words(value);
    // A line such as "fire =" with nothing after the "=" is a fault of its own.
    if (words.empty()) return fail(ErrorText::Tr(line.none, {name}));
    for (const std::string& word : words) {
        const std::optional<size_t> slot = line.find(word);
        if (!slot) {
            fail(line.unknown(word));
            continue;
        }
        // boundTo remembers, per slot, the action an earlier word took it for. The same action
        // naming the slot again is not a clash.
        std::string& was = boundTo[*slot];
        if (!was.empty() && was != name) {
            fail(ErrorText::Tr(line.twice, {word, was, name}));
            continue;
        }
        // The binding is tried on a copy, so a refused word leaves map exactly as before.
        Map trial = map;
        const BindResult bound = line.bind(trial, *slot, code);
        if (bound.kind == BindResult::Kind::Refused) {
            const ErrorText keptFor = bound.from ? ErrorText(bound.from->name) : ErrorText::Tr(line.keptForNone, {});
            fail(ErrorText::Tr(line.kept, {word, keptFor, name}));
            continue;
        }
        // Only a word that binds claims its slot, so a refused word does not make later lines
        // clash.
        was = name;
        map = trial;
    }
}

// A key's slot is its key code itself, so the 256-entry boundTo covers every code DikFromName can
// return; 0 means no such key.
const BindingLine<KeyMap> kKeysLine{
    [](const std::string& word) { return ErrorText::Tr("unknown key \"{}\"", {word}); },
    "key {} is bound to both {} and {}",
    "key {} is kept for {} and cannot also be {}",
    "the display switch",
    "no key given for {}",
    [](const std::string& word) -> std::optional<size_t> {
        const uint8_t key = DikFromName(word.c_str());
        return key ? std::optional<size_t>(key) : std::nullopt;
    },
    [](KeyMap& keys, size_t key, uint8_t code) { return BindKey(keys, uint8_t(key), code); },
};

// A button's slot is its index, fitting the kPadButtons entries of padBoundTo.
const BindingLine<PadMap> kPadLine{
    [](const std::string& word) {
        return ErrorText::Tr("unknown pad button \"{}\" (there are {})", {word, PadButtonNameList()});
    },
    "pad button {} is bound to both {} and {}",
    "pad button {} is kept for {} and cannot also be {}",
    "the previous weapon",
    "no pad button given for {}",
    [](const std::string& word) -> std::optional<size_t> {
        const std::optional<PadButton> button = PadButtonFromName(word);
        return button ? std::optional<size_t>(size_t(*button)) : std::nullopt;
    },
    [](PadMap& pad, size_t button, uint8_t code) { return BindPadButton(pad, PadButton(button), code); },
};

}  // namespace

Result<PlayerIniFile, ErrorText> ParsePlayerIni(std::string_view text, const std::string& fileName) {
    PlayerIniFile result;
    // found and text are set here but returned only with a good file; the text is what the writers
    // later rewrite.
    result.found = true;
    result.text = std::string(text);
    PlayerSettings settings;
    // Kept across the whole file, so a key given to "fire" on one line and to "left" many lines
    // later is still caught.
    std::array<std::string, 256> boundTo{};  // the action each key was given, for clashes
    std::array<std::string, kPadButtons> padBoundTo{};
    enum class Section { None, Keys, Pad, Display, Sound } section = Section::None;
    std::vector<ErrorText> errors;
    int lineNo = 0;
    // lineNo is captured by reference, so each fault carries the line being read when it was
    // reported.
    const LineFault fail = [&](ErrorText what) {
        errors.push_back(ErrorText::Tr("{}, line {}: {}", {fileName, std::to_string(lineNo), std::move(what)}));
    };
    // An oversized text is one error, without any line being read.
    if (text.size() > kMaxFileBytes)
        return Fail(ErrorText::Tr("{}: larger than {} KiB", {fileName, std::to_string(kMaxFileBytes / 1024)}));
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        // The last line may have no newline. A "\r" before the newline is removed by Trim, since
        // it counts as space.
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNo;
        if (line.size() > kMaxLineBytes) {
            fail(ErrorText::Tr("line longer than {} characters", {std::to_string(kMaxLineBytes)}));
            continue;
        }
        // Everything from the first # or ; is a comment, so no value can contain these characters.
        if (const size_t hash = line.find_first_of("#;"); hash != std::string_view::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        // The section is cleared first, so lines after a bad header are reported as outside any
        // section instead of landing in the previous one.
        if (line.front() == '[') {
            // Until a good section header, the lines below belong to no section.
            section = Section::None;
            if (line.back() != ']') {
                fail(ErrorText::Tr("a section name needs a closing ]", {}));
                continue;
            }
            // "[ Keys ]" and "[KEYS]" both become keys.
            const std::string name = Lower(Trim(line.substr(1, line.size() - 2)));
            if (name == "keys") section = Section::Keys;
            else if (name == "pad") section = Section::Pad;
            else if (name == "display") section = Section::Display;
            else if (name == "sound") section = Section::Sound;
            else fail(ErrorText::Tr("unknown section [{}] (there are [keys], [pad], [display] and [sound])", {name}));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            fail(ErrorText::Tr("expected name = value", {}));
            continue;
        }
        // Setting names are matched in lower case; the value keeps its case for the messages, and
        // each branch lowers it where it needs to.
        const std::string name = Lower(Trim(line.substr(0, eq)));
        const std::string value(Trim(line.substr(eq + 1)));
        switch (section) {
        case Section::None:
            fail(ErrorText::Tr("\"{}\" is outside [keys], [pad], [display] and [sound]", {name}));
            break;
        case Section::Sound: {
            if (name != "music" && name != "effects") {
                fail(ErrorText::Tr("unknown sound setting \"{}\" (there are music and effects)", {name}));
                break;
            }
            const std::optional<int32_t> percent = ParsePercent(value);
            if (!percent) {
                fail(ErrorText::Tr("{} is a volume from 0 to 100 (per cent), not \"{}\"", {name, value}));
                break;
            }
            (name == "music" ? settings.musicVolume : settings.effectsVolume) = *percent;
            break;
        }
        case Section::Display: {
            // Stored lower-cased, so "DE" is kept as "de".
            if (name == "language") {
                if (!IsLanguageName(value))
                    fail(ErrorText::Tr("language is a name such as en, de or fr, not \"{}\"", {value}));
                else settings.language = Lower(value);
                break;
            }
            if (name != "scaling") {
                fail(ErrorText::Tr("unknown display setting \"{}\" (there are scaling and language)", {name}));
                break;
            }
            const auto mode = ScaleModeFromName(value);
            if (!mode) fail(ErrorText::Tr("scaling is sharp or smooth, not \"{}\"", {value}));
            else settings.scaling = *mode;
            break;
        }
        case Section::Keys:
            // Key and pad lines fill settings.keys and settings.pad through the same routine; only
            // their BindingLine table and boundTo array differ.
            ParseBindingLine(name, value, kKeysLine, settings.keys, std::span(boundTo), fail);
            break;
        case Section::Pad:
            ParseBindingLine(name, value, kPadLine, settings.pad, std::span(padBoundTo), fail);
            break;
        }
    }
    // One fault anywhere discards every setting read. The caller gets all the messages as lines of
    // one error.
    if (!errors.empty()) return Fail(ErrorText::Lines(std::move(errors)));
    result.settings = settings;
    return result;
}

Result<PlayerIniFile, ErrorText> LoadPlayerIni(const std::string& path) {
    std::error_code ec;
    // A file that is surely absent gives the defaults with found false. If the check itself
    // failed, reading goes on and reports the real cause.
    if (!std::filesystem::exists(path, ec) && !ec) return PlayerIniFile{};  // optional: the defaults
    const Result<std::vector<uint8_t>, FileFault> read = ReadRegularFile(path, kMaxFileBytes);
    // Worded as ParsePlayerIni words its own size fault, so both paths give the same message.
    if (!read && read.error().kind == FileFault::Kind::TooLarge)
        return Fail(ErrorText::Tr("{}: larger than {} KiB", {path, std::to_string(kMaxFileBytes / 1024)}));
    if (!read) return Fail(read.error().text);
    const std::string text(read->begin(), read->end());
    return ParsePlayerIni(text, path);
}

namespace {

std::string KeysLine(const KeyAction& action, const std::vector<uint8_t>& keys) {
    // For example, fire with two bound keys gives "fire = " followed by the two DikName spellings
    // joined by ", ".
    std::string line = std::string(action.name) + " =";
    for (size_t i = 0; i < keys.size(); ++i) line += (i == 0 ? " " : ", ") + std::string(DikName(keys[i]));
    return line;
}

// The action a [keys] line sets, or nullptr for a comment, a blank or a line not understood.
const KeyAction* ActionOfLine(std::string_view line) {
    // A line whose name before "=" is not an action gives nullptr, so WithActionLines copies it
    // unchanged.
    if (const size_t hash = line.find_first_of("#;"); hash != std::string_view::npos) line = line.substr(0, hash);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return nullptr;
    const uint8_t code = ActionCode(Trim(line.substr(0, eq)));
    return code ? ActionOf(code) : nullptr;
}

}  // namespace

namespace {

// The file's text with the lines of [section] that set an action rewritten as lineFor says (an
// empty line: the action's line is dropped), and the actions missing added at the section's end;
// the section is added when missing and something is to be said.
template <typename LineFor>
std::string WithActionLines(std::string_view text, std::string_view section, LineFor lineFor) {
    std::string bom;
    // A leading byte-order mark is set aside and put back at the front, so section headers on the
    // first line still match.
    if (text.starts_with("\xEF\xBB\xBF")) {
        bom = text.substr(0, 3);
        text.remove_prefix(3);
    }
    std::vector<std::string> lines;
    // A final newline leaves no empty last line; since every line is rejoined with "\n", the
    // result always ends in one.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    // After an action's first line in the section, later lines for the same action are dropped.
    std::vector<bool> written(kActions.size(), false);
    std::vector<std::string> out;
    bool inSection = false, sawSection = false;
    // Blank lines do not move sectionEnd, so added actions land before the blank lines that trail
    // a section.
    size_t sectionEnd = 0;  // in out: after the section's last line that is not blank
    for (const std::string& raw : lines) {
        const bool cr = raw.ends_with('\r');
        const std::string_view body = Trim(std::string_view(raw).substr(0, raw.size() - (cr ? 1 : 0)));
        if (body.starts_with('[')) {
            // Any header ends the section unless it names it again; section is compared as given,
            // so callers pass it in lower case.
            inSection = body.ends_with(']') && Lower(Trim(body.substr(1, body.size() - 2))) == section;
            if (inSection) {
                sawSection = true;
                out.push_back(raw);
                sectionEnd = out.size();
                continue;
            }
        }
        // Outside the section, and for lines not naming an action, the raw line, carriage return
        // included, is copied as it was.
        const KeyAction* action = inSection ? ActionOfLine(body) : nullptr;
        if (!action) {
            out.push_back(raw);
            if (inSection && !body.empty()) sectionEnd = out.size();
            continue;
        }
        const size_t index = size_t(action - kActions.data());
        if (written[index]) continue;  // said already
        written[index] = true;
        std::string line = lineFor(*action);
        // The action already counts as written, so an action bound to nothing loses its line and
        // gets none added.
        if (line.empty()) continue;  // nothing bound to it now
        if (const size_t hash = body.find_first_of("#;"); hash != std::string_view::npos)
            line += "    " + std::string(body.substr(hash));
        // A line that ended in "\r" keeps it, so a CRLF file stays CRLF.
        out.push_back(line + (cr ? "\r" : ""));
        sectionEnd = out.size();
    }
    std::vector<std::string> added;
    // Actions with no line yet, in kActions order; only those with something bound produce a line.
    for (size_t i = 0; i < kActions.size(); ++i) {
        if (written[i]) continue;
        if (std::string line = lineFor(kActions[i]); !line.empty()) added.push_back(std::move(line));
    }
    if (!added.empty()) {
        if (!sawSection) {
            // A missing section is appended after one blank separator line, and the new lines go
            // right under its header.
            if (!out.empty() && !out.back().empty()) out.emplace_back();
            out.push_back("[" + std::string(section) + "]");
            sectionEnd = out.size();
        }
        out.insert(out.begin() + std::ptrdiff_t(sectionEnd), added.begin(), added.end());
    }
    std::string result = bom;
    for (const std::string& line : out) result += line + "\n";
    return result;
}

}  // namespace

std::string WithKeyBindings(std::string_view text, const KeyMap& keys) {
    return WithActionLines(text, "keys", [&keys](const KeyAction& action) {
        // BoundKeys leaves out usual keys, so only the extra keys are written and an action with
        // none loses its line.
        const std::vector<uint8_t> bound = BoundKeys(keys, action.code);
        return bound.empty() ? std::string() : KeysLine(action, bound);
    });
}

std::string WithPadBindings(std::string_view text, const PadMap& pad) {
    return WithActionLines(text, "pad", [&pad](const KeyAction& action) {
        const std::vector<PadButton> bound = BoundPadButtons(pad, action.code);
        // An empty string tells WithActionLines to drop the action's line.
        if (bound.empty()) return std::string();
        std::string line = std::string(action.name) + " =";
        for (size_t i = 0; i < bound.size(); ++i) line += (i == 0 ? " " : ", ") + std::string(PadButtonName(bound[i]));
        return line;
    });
}

Result<void, ErrorText> SavePlayerKeys(const std::string& path, const KeyMap& keys, const PadMap& pad) {
    std::string old;
    std::error_code ec;
    // When the file exists but cannot be read, nothing is written; the old file stays as it was.
    if (std::filesystem::exists(path, ec)) {
        const Result<std::vector<uint8_t>, FileFault> read = ReadRegularFile(path, kMaxFileBytes);
        if (!read) return Fail(ErrorText::Tr("{}, so the keys were not saved", {read.error().text}));
        old.assign(read->begin(), read->end());
    }
    // The pad pass works on the text the keys pass returned, so both sections end up in the one
    // written text.
    const std::string text = WithPadBindings(WithKeyBindings(old, keys), pad);
    const auto written = WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (!written) return Fail(ErrorText::Tr("The keys were not saved: {}", {written.error()}));
    return {};
}

std::string WithSetting(std::string_view text, std::string_view section, std::string_view name,
                        const std::string& value) {
    std::string bom;
    if (text.starts_with("\xEF\xBB\xBF")) {
        bom = text.substr(0, 3);
        text.remove_prefix(3);
    }
    std::vector<std::string> out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        out.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    // Written as "name = value" whatever spacing the old line had.
    const std::string line = std::string(name) + " = " + value;
    bool inSection = false, done = false;
    size_t sectionEnd = std::string::npos;  // after the section's last line that is not blank
    // The loop stops at the first matching line, so later lines with the same name stay as they
    // were.
    for (size_t i = 0; i < out.size() && !done; ++i) {
        std::string& raw = out[i];
        const bool cr = raw.ends_with('\r');
        const std::string_view body = Trim(std::string_view(raw).substr(0, raw.size() - (cr ? 1 : 0)));
        if (body.starts_with('[')) {
            inSection = body.ends_with(']') && Lower(Trim(body.substr(1, body.size() - 2))) == Lower(section);
            // sectionEnd stays npos until a matching header is seen; npos later means the section
            // must be added.
            if (inSection) sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        if (!body.empty()) sectionEnd = i + 1;
        std::string_view setting = body;
        const size_t hash = setting.find_first_of("#;");
        if (hash != std::string_view::npos) setting = setting.substr(0, hash);
        const size_t eq = setting.find('=');
        // Name and section are matched ignoring case; the part of the line after # or ; cannot
        // hold the name.
        if (eq == std::string_view::npos || Lower(Trim(setting.substr(0, eq))) != Lower(name)) continue;
        // The old comment follows four spaces and any "\r" is kept at the end.
        raw = line + (hash != std::string_view::npos ? "    " + std::string(body.substr(hash)) : "") + (cr ? "\r" : "");
        done = true;
    }
    if (!done) {
        if (sectionEnd == std::string::npos) {
            if (!out.empty() && !out.back().empty()) out.emplace_back();
            out.push_back("[" + std::string(section) + "]");
            sectionEnd = out.size();
        }
        // A new line goes after the section's last line that is not blank, before any trailing
        // blank lines.
        out.insert(out.begin() + std::ptrdiff_t(sectionEnd), line);
    }
    std::string result = bom;
    for (const std::string& l : out) result += l + "\n";
    return result;
}

namespace {

// The file's text without the `name = ...` lines of [section].
std::string WithoutSetting(std::string_view text, std::string_view section, std::string_view name) {
    // Matching lines are left out entirely; every other line is copied and given "\n".
    std::string result;
    bool inSection = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string_view body = Trim(raw);
        // A byte-order mark before a header on the first line is skipped only for matching; the
        // raw line, mark included, is what is copied.
        if (body.starts_with("\xEF\xBB\xBF")) body = Trim(body.substr(3));
        if (body.starts_with('[')) {
            inSection = body.ends_with(']') && Lower(Trim(body.substr(1, body.size() - 2))) == Lower(section);
        } else if (inSection) {
            // With no comment, find_first_of gives npos and the whole line is the setting.
            const std::string_view setting = body.substr(0, body.find_first_of("#;"));
            const size_t eq = setting.find('=');
            if (eq != std::string_view::npos && Lower(Trim(setting.substr(0, eq))) == Lower(name)) continue;
        }
        result += std::string(raw) + "\n";
    }
    return result;
}

}  // namespace

Result<void, ErrorText> SavePlayerChoices(const std::string& path, const PlayerChoices& choices) {
    std::string text;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        const Result<std::vector<uint8_t>, FileFault> read = ReadRegularFile(path, kMaxFileBytes);
        if (!read) return Fail(ErrorText::Tr("{}, so the options were not saved", {read.error().text}));
        text.assign(read->begin(), read->end());
    }
    // Volumes outside 0 to 100 are clamped before writing, so 150 is saved as "100".
    text = WithSetting(text, "sound", "music", std::to_string(std::clamp(choices.musicVolume, 0, 100)));
    text = WithSetting(text, "sound", "effects", std::to_string(std::clamp(choices.effectsVolume, 0, 100)));
    // An empty language means the system's, so the line is removed and parsing leaves
    // settings.language empty.
    text = choices.language.empty() ? WithoutSetting(text, "display", "language")
                                    : WithSetting(text, "display", "language", choices.language);
    const auto written = WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (!written) return Fail(ErrorText::Tr("The options were not saved: {}", {written.error()}));
    return {};
}

}  // namespace bw
