/*
 * Implements the shared command-line parser. The option descriptions are turned into a getopt_long
 * table, each option getopt returns is routed back to its CliOption's apply, and the help text is
 * laid out in two wrapped columns. Options with no short letter get codes counting up from kFirst
 * by their index. The same formula finds the option again after getopt returns, so the table and
 * the matching must use one unchanged list. getopt's global state is reset on each call.
 */
#include "platform/CommandLine.h"

#include "platform/WrapText.h"

#include <getopt.h>

#include <charconv>
#include <cstring>
#include <ostream>

namespace bw {

// from_chars takes a leading '-' but no '+' or spaces, and p != end rejects trailing text: "12x"
// fails, "007" gives 7, and a value beyond int64 fails through ec.
bool ParseInteger(const char* text, int64_t min, int64_t max, int64_t& out) {
    if (!text || !*text) return false;
    const char* end = text + std::strlen(text);
    int64_t v = 0;
    const auto [p, ec] = std::from_chars(text, end, v);
    if (ec != std::errc() || p != end || v < min || v > max) return false;
    out = v;
    return true;
}

CliOption FlagOption(std::string name, std::string help, std::function<void()> set) {
    CliOption o;
    o.name = std::move(name);
    o.help = std::move(help);
    // The argument is ignored; ParseCommandLine passes null for options that have no value name.
    o.apply = [set = std::move(set)](const char*) -> Result<void> {
        set();
        return {};
    };
    return o;
}

CliOption TextOption(std::string name, std::string value, std::string help, std::string& target) {
    CliOption o;
    o.name = std::move(name);
    o.value = std::move(value);
    o.help = std::move(help);
    // target is captured by reference, so it must outlive the parse; if the option is repeated,
    // the last value wins.
    o.apply = [&target](const char* text) -> Result<void> {
        target = text;
        return {};
    };
    return o;
}

namespace {

// Help fits a terminal of 80 columns: descriptions wrap, indented under their column.
constexpr size_t kHelpColumns = 79, kOptionColumn = 28;

void PrintHelp(std::ostream& out, const CliProgram& program, const std::vector<CliOption>& options) {
    out << "Usage: " << program.name << " [OPTION]..." << (program.operands.empty() ? "" : " ")
        << program.operands << "\n";
    if (!program.summary.empty()) out << WrapText(program.summary, kHelpColumns) << "\n";
    out << "\nOptions:\n";
    const auto line = [&out](const std::string& left, const std::string& help) {
        out << "  " << left;
        // Text shorter than 26 characters is padded to column 28, so "    --scale=MODE" (16
        // characters) gets 10 spaces; longer text ends its line, and the help starts indented on
        // the next one.
        if (left.size() + 2 < kOptionColumn) out << std::string(kOptionColumn - 2 - left.size(), ' ');
        else out << "\n" << std::string(kOptionColumn, ' ');
        // Help wraps to 51 columns, and after every newline that WrapText adds, 28 spaces keep the
        // continuation under the help column.
        const std::string wrapped = WrapText(help, kHelpColumns - kOptionColumn);
        for (const char c : wrapped) {
            out << c;
            if (c == '\n') out << std::string(kOptionColumn, ' ');
        }
        out << "\n";
    };
    for (const CliOption& o : options) {
        // Options with no letter get four spaces, so their long names line up after "-x, ".
        std::string left = o.letter ? std::string("-") + o.letter + ", " : "    ";
        left += "--" + o.name;
        if (!o.value.empty()) left += "=" + o.value;
        line(left, o.help);
    }
    line("    --help", "show this help and exit");
    line("    --version", "show the version and exit");
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, const CliProgram& program,
                                    const std::vector<CliOption>& options, std::vector<std::string>* operands,
                                    std::ostream& out, std::ostream& err) {
    // These codes lie above any char value, so they cannot clash with a short letter or with the
    // '?' and ':' that getopt returns.
    constexpr int kHelp = 0x1000, kVersion = 0x1001, kFirst = 0x1100;
    std::vector<option> table;
    std::string shortOptions = ":";  // report a missing value as ':'
    for (size_t i = 0; i < options.size(); ++i) {
        const CliOption& o = options[i];
        const int has = o.value.empty() ? no_argument : required_argument;
        // A lettered option makes getopt return its letter for both --name and -x; any other
        // option returns kFirst plus its index.
        table.push_back({o.name.c_str(), has, nullptr, o.letter ? o.letter : kFirst + static_cast<int>(i)});
        if (o.letter) shortOptions += std::string(1, o.letter) + (o.value.empty() ? "" : ":");
    }
    table.push_back({"help", no_argument, nullptr, kHelp});
    table.push_back({"version", no_argument, nullptr, kVersion});
    table.push_back({nullptr, 0, nullptr, 0});

    const auto refuse = [&](const std::string& message) {
        err << program.name << ": " << message << "\nTry '" << program.name << " --help' for more.\n";
        return 2;
    };
    ::opterr = 0;
    ::optind = 0;  // a full restart of getopt, so a second parse in one process starts afresh
    for (;;) {
        ::optopt = 0;
        const int c = ::getopt_long(argc, argv, shortOptions.c_str(), table.data(), nullptr);
        if (c == -1) break;
        // The option getopt complained about: a short letter, or the last word it took.
        std::string given;
        // An optopt in 1..255 names a short option; otherwise the last argv word taken is shown,
        // such as "--bogus".
        if (::optopt > 0 && ::optopt < 0x100) given = std::string("-") + static_cast<char>(::optopt);
        else if (::optind > 0 && ::optind <= argc) given = argv[::optind - 1];
        if (c == kHelp) {
            PrintHelp(out, program, options);
            return 0;
        }
        if (c == kVersion) {
            out << program.name << " " << program.version << "\n";
            return 0;
        }
        if (c == '?') return refuse("unknown option '" + given + "'");
        // The leading ':' in shortOptions is what sets a missing value (':') apart from an unknown
        // option ('?').
        if (c == ':') return refuse("option '" + given + "' needs a value");
        const CliOption* chosen = nullptr;
        for (size_t i = 0; i < options.size() && !chosen; ++i)
            if (c == (options[i].letter ? options[i].letter : kFirst + static_cast<int>(i))) chosen = &options[i];
        if (!chosen) return refuse("unknown option '" + given + "'");
        // A flag's apply gets null even when optarg is set, and a failing apply's message becomes
        // the refusal, with exit code 2.
        if (const Result<void> taken = chosen->apply(chosen->value.empty() ? nullptr : ::optarg); !taken)
            return refuse(taken.error());
    }
    // The words left after the options are operands; when operands is null, the first of them
    // refuses the whole command line.
    for (int i = ::optind; i < argc; ++i) {
        if (!operands) return refuse(std::string("unexpected argument '") + argv[i] + "'");
        operands->push_back(argv[i]);
    }
    // nullopt tells the caller to go on running.
    return std::nullopt;
}

}  // namespace bw
