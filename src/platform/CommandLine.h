#pragma once
// One command-line style for the game, the headless runner and the score server: GNU long
// options through getopt_long (--opt=value and --opt value), --help and --version always there,
// and a bad value refused with a message and exit code 2.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace bw {

// One option of a program: its names, what its value is called and how the value is taken.
struct CliOption {
    std::string name;   // long name, without the dashes
    char letter = 0;    // short form, 0 for none
    std::string value;  // what the value is called in the help; empty for a flag
    std::string help;
    // Takes the value (null for a flag); a failure's message refuses it.
    std::function<Result<void>(const char* value)> apply;
};

// What --help and --version say about the program.
struct CliProgram {
    std::string name;      // as the help shows it
    std::string operands;  // e.g. "[SCRIPT]"; empty when the program takes none
    std::string summary;   // one paragraph under the usage line
    std::string version;
};

// Parses argv. Returns nothing when the program should go on (operands, if wanted, are
// appended to *operands), or the exit code: 0 after --help or --version (printed to out), 2 after
// a bad option, value or operand (the message and a pointer to --help go to err).
std::optional<int> ParseCommandLine(int argc, char** argv, const CliProgram& program,
                                    const std::vector<CliOption>& options, std::vector<std::string>* operands,
                                    std::ostream& out, std::ostream& err);

// A whole decimal number within [min, max]; no sign games, no trailing text.
bool ParseInteger(const char* text, int64_t min, int64_t max, int64_t& out);

// Helpers for the usual kinds of option.
CliOption FlagOption(std::string name, std::string help, std::function<void()> set);
// One of several flags that choose one setting (--fullscreen or --windowed): once one has set
// it, another that says otherwise is refused; saying the same twice is no conflict.
template <typename T>
CliOption ChoiceFlag(std::string name, std::string help, T value, std::optional<T>& target, std::string& chosenBy) {
    CliOption o;
    o.name = std::move(name);
    o.help = std::move(help);
    o.apply = [value, &target, &chosenBy, n = o.name](const char*) -> Result<void> {
        if (target && *target != value) return Fail("--" + n + " and --" + chosenBy + " cannot both be given");
        target = value;
        chosenBy = n;
        return {};
    };
    return o;
}
CliOption TextOption(std::string name, std::string value, std::string help, std::string& target);
template <typename T>
CliOption NumberOption(std::string name, std::string value, std::string help, int64_t min, int64_t max, T& target) {
    CliOption o;
    o.name = std::move(name);
    o.value = std::move(value);
    o.help = std::move(help);
    o.apply = [min, max, &target, n = o.name](const char* text) -> Result<void> {
        int64_t v = 0;
        if (!ParseInteger(text, min, max, v))
            return Fail("--" + n + ": '" + text + "' is not a whole number from " + std::to_string(min) + " to " +
                        std::to_string(max));
        target = static_cast<T>(v);
        return {};
    };
    return o;
}

}  // namespace bw
