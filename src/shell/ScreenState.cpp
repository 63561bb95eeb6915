/*
 * Maps screen-state values to their names through a single table, and parses either a name in any
 * letter case or a plain decimal number back into a value.
 */
#include "shell/ScreenState.h"

#include <charconv>

namespace bw {

namespace {

struct NamedState {
    ScreenStates state;
    const char* name;
};

// Lookups scan this table in order, and the first entry with a matching value or name wins.
constexpr NamedState kNames[] = {
    {scrIntro, "Intro"},
    {scrMainMenu, "MainMenu"},
    {scrGame, "Game"},
    {scrOptions, "Options"},
    {scrHighScores, "HighScores"},
    {scrHelp1, "Help1"},
    {scrExitConfirm, "ExitConfirm"},
    {scrClearConfirm, "ClearConfirm"},
    {scrPause, "Pause"},
    {scrNameEntry, "NameEntry"},
    {scrSendQuestion, "SendQuestion"},
    {scrQuitConfirm, "QuitConfirm"},
    {scrRetryQuestion, "RetryQuestion"},
    {scrPleaseWait, "PleaseWait"},
    {scrHelp2, "Help2"},
    {scrHelp3, "Help3"},
    {scrHelp4, "Help4"},
    {scrHelp5, "Help5"},
    {scrHelp6, "Help6"},
    {scrReplays, "Replays"},
    {scrReplayWatch, "ReplayWatch"},
    {scrReplayDelete, "ReplayDelete"},
    {scrKeys, "Keys"},
    {scrIntroSlide, "IntroSlide"},
};

// Folds only ASCII letters; every other byte must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

const char* ScreenStateName(uint32_t state) {
    for (const NamedState& n : kNames)
        if (n.state == state) return n.name;
    // A value with no entry gives null, so a caller must check before printing it.
    return nullptr;
}

std::optional<uint32_t> ParseScreenState(std::string_view text) {
    for (const NamedState& n : kNames)
        if (SameIgnoringCase(text, n.name)) return n.state;
    // Text that names no state is read as an unsigned decimal that must fill the whole text: "12"
    // parses, but "12x", an empty text, "-1" or an overflowing number do not. A number is returned
    // even when no state has it.
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec == std::errc() && p == end && !text.empty()) return value;
    return std::nullopt;
}

}  // namespace bw
