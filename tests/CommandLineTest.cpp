/*
 * Drives ParseCommandLine with built argv arrays and checks what it sets, prints and returns. No
 * code means the program goes on; a code means it stops, with 2 for refused input and 0 after
 * --help or --version. Parse builds a small option set, runs the parser with captured output and
 * error streams, and returns everything in one Parsed record. The choice-flag and help-layout
 * tests build their own options the same way.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/CommandLine.h"

namespace bw {
namespace {

// Collects one parse's outcome. frames starts at -1 so an untouched value is visible.
struct Parsed {
    std::optional<int> code;
    std::string out, err;
    std::string dir;
    int64_t frames = -1;
    bool quiet = false;
    std::vector<std::string> operands;
};

// A small program in the house style: a text option, a number option with a short-less name,
// a flag, a lettered option and operands.
Parsed Parse(std::vector<std::string> args, bool takesOperands = true) {
    Parsed p;
    std::string eval;
    // The eval option is built apart so its short letter can be set; the other options have no
    // letter.
    CliOption e = TextOption("eval", "TEXT", "inline text", eval);
    e.letter = 'e';
    const std::vector<CliOption> options = {
        TextOption("dir", "DIR", "a folder", p.dir),
        NumberOption("frames", "N", "a count", 0, 1000, p.frames),
        FlagOption("quiet", "less output", [&p] { p.quiet = true; }),
        e,
    };
    // argv[0] is the program name, as a real process receives it.
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    // The pointers point into the strings of args, so args must not grow or go away until the
    // parser is done. The array ends with a null pointer, like a real argv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    // Passing null for the operand list tells the parser the program takes none, so any operand is
    // refused.
    p.code = ParseCommandLine(static_cast<int>(args.size()), argv.data(), {"prog", "[FILE]", "Does things.", "1.2"},
                              options, takesOperands ? &p.operands : nullptr, out, err);
    p.out = out.str();
    p.err = err.str();
    // Putting the eval text into the operands with a prefix lets one comparison check both.
    if (!eval.empty()) p.operands.insert(p.operands.begin(), "eval:" + eval);
    return p;
}

TEST(CommandLine, BothValueSpellingsAndOperandsAnywhere) {
    // The same request is spelled with '=' and with a separate value, and has options both before
    // and after the operand. Both spellings must give the same result.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--dir=a b", "--frames=12", "--quiet", "script"},
             {"--dir", "a b", "script", "--frames", "12", "--quiet"},
         }) {
        const Parsed p = Parse(args);
        EXPECT_FALSE(p.code.has_value()) << p.err;
        EXPECT_EQ(p.dir, "a b");
        EXPECT_EQ(p.frames, 12);
        EXPECT_TRUE(p.quiet);
        EXPECT_EQ(p.operands, std::vector<std::string>{"script"});
    }
    EXPECT_EQ(Parse({"-e", "frame 1 quit"}).operands, std::vector<std::string>{"eval:frame 1 quit"});
    EXPECT_EQ(Parse({"-"}).operands, std::vector<std::string>{"-"}) << "'-' is standard input, an operand";
}

TEST(CommandLine, BadInputIsRefusedWithExitCode2AndSaysWhat) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--frames", "80x"}, "--frames: '80x' is not a whole number"},
        {{"--frames="}, "--frames: '' is not a whole number"},
        {{"--frames", "-1"}, "from 0 to 1000"},
        {{"--frames=1001"}, "from 0 to 1000"},
        {{"--frames", "99999999999999999999"}, "not a whole number"},
        {{"--frames", " 5"}, "not a whole number"},
        {{"--dir"}, "option '--dir' needs a value"},
        {{"-e"}, "option '-e' needs a value"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--quiet=yes"}, "--quiet=yes"},
    };
    // Each refusal must exit with 2, quote what was wrong and point at --help. The cases cover
    // trailing junk, an empty value, both range ends, a number too big for 64 bits, a leading
    // space, missing values, unknown long and short names, and a value given to a flag.
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_EQ(p.code, 2) << c.args[0];
        EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("Try 'prog --help'"), std::string::npos) << p.err;
    }
    EXPECT_EQ(Parse({"stray"}, false).code, 2) << "a program without operands refuses one";
}

TEST(CommandLine, FlagsOfOneChoiceRefuseEachOther) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> code;
        std::optional<bool> windowed;
    } cases[] = {
        {{"--fullscreen", "--windowed"}, 2, false},
        {{"--windowed", "--fullscreen"}, 2, true},
        {{"--windowed", "--windowed"}, std::nullopt, true},
        {{"--fullscreen"}, std::nullopt, false},
        {{}, std::nullopt, std::nullopt},
    };
    // Both flags share windowed and chosenBy. Repeating one flag is accepted, naming both is
    // refused with 2 whichever comes first, and with neither given windowed stays empty.
    for (const Case& c : cases) {
        std::optional<bool> windowed;
        std::string chosenBy;
        const std::vector<CliOption> options = {
            ChoiceFlag("fullscreen", "full screen", false, windowed, chosenBy),
            ChoiceFlag("windowed", "in a window", true, windowed, chosenBy),
        };
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "prog");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::ostringstream out, err;
        const std::optional<int> code =
            ParseCommandLine(static_cast<int>(args.size()), argv.data(), {"prog", "", "", "1"}, options, nullptr, out, err);
        EXPECT_EQ(code, c.code) << err.str();
        if (code) EXPECT_NE(err.str().find("cannot both be given"), std::string::npos) << err.str();
        else EXPECT_EQ(windowed, c.windowed);
    }
}

TEST(CommandLine, HelpAndVersionAnswerAndEndTheRun) {
    // --help wins over the unknown --bogus that follows it, so the exit is 0, not 2.
    const Parsed help = Parse({"--frames=3", "--help", "--bogus"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: prog [OPTION]... [FILE]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--frames=N"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("-e, --eval=TEXT"), std::string::npos) << help.out;
    const Parsed version = Parse({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "prog 1.2\n");
}

TEST(CommandLine, HelpFitsEightyColumns) {
    const std::string longHelp =
        "play a recorded game as fast as it goes instead of a script and print its result as one JSON line "
        "(exit code 0: reproduced, 3: damaged file, 4: not reproduced)";
    std::string value;
    const std::vector<CliOption> options = {TextOption("replay", "FILE", longHelp, value),
                                            TextOption("a-very-long-option-name", "DIRECTORY", "short", value)};
    const std::string summary = "Runs the game without a screen or sound card, on virtual time, from a script of "
                                "commands: 'frame N ACTION', 'tick N ACTION' or '+N ACTION'.\nA second line.";
    std::vector<std::string> args = {"prog", "--help"};
    std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
    std::ostringstream out, err;
    EXPECT_EQ(ParseCommandLine(2, argv.data(), {"prog", "", summary, "1.2"}, options, nullptr, out, err), 0);
    std::istringstream lines(out.str());
    std::string joined;
    // Every line must stay under 80 characters. With indentation stripped and lines joined by
    // spaces, each description must read unbroken.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LT(line.size(), 80u) << line;
        // Continuation lines stand under the descriptions' column.
        const size_t text = line.find_first_not_of(' ');
        // Lines with six leading spaces that are not option lines are wrapped continuations, and
        // they must start at column 28.
        if (line.starts_with("      ") && !line.starts_with("      --")) {
            EXPECT_EQ(text, 28u) << line;
        }
        // A blank line has no first non-space character, so taking the substring at its own size
        // adds nothing.
        joined += line.substr(text == std::string::npos ? line.size() : text) + " ";
    }
    // Nothing is lost to the wrapping.
    EXPECT_NE(joined.find("print its result as one JSON line (exit code 0: reproduced, 3: damaged file, 4: not reproduced)"),
              std::string::npos) << out.str();
    // The long name with its value runs past column 28. The joined check passes whether its
    // description follows on the same line or the next.
    EXPECT_NE(joined.find("--a-very-long-option-name=DIRECTORY short"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace bw
