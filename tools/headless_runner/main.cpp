// brinewatch-headless: the real program without a screen, driven by a script (see
// src/shell/HeadlessRun.h for the script language).
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <exception>
#include <iostream>
#include <sstream>

#include "BuildConfig.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "platform/StartupTiming.h"
#include "platform/WriteFailure.h"
#include "shell/HeadlessRun.h"
#include "shell/ReplayPlayer.h"

// The function-try-block catches any exception thrown while parsing, resolving paths or running,
// so the program always prints a message and exits with 1.
int main(int argc, char** argv) try {
    namespace fs = std::filesystem;
    bw::IgnoreFileSizeSignal();
    bw::StartupTiming timing;
    bw::HeadlessRunOptions options;
    bw::PathRequest request;
    std::string dir, inlineScript, replayPath;
    bool quiet = false, frameHash = false;
    std::string windowedBy;
    // This option is built separately so that its short letter -e can be set before it is copied
    // into the list.
    bw::CliOption inlineOption = bw::TextOption("eval", "COMMANDS", "run these commands, separated by ';'", inlineScript);
    inlineOption.letter = 'e';
    // During ParseCommandLine, each option writes into a local variable or into a field of options
    // or request. The numeric ranges are checked there: --frames accepts 0 to 1e9 and --max-frames
    // accepts 1 to 1e9. --fullscreen and --windowed both set options.windowed, and windowedBy
    // records which flag was given.
    const std::vector<bw::CliOption> cli = {
        bw::TextOption("dir", "DIR",
                       "keep Config.cfg and play.url in DIR, and read the data from DIR too when it holds Data/Data.pp",
                       dir),
        bw::TextOption("data-dir", "DIR", "read the game's data (Data/, sound/, fonts/) from DIR", request.dataDir),
        bw::TextOption("config-dir", "DIR", "keep Config.cfg and play.url in DIR", request.configDir),
        bw::TextOption("shots", "DIR", "where relative screenshot names go (default: the working directory)",
                       options.shotDir),
        bw::NumberOption("frames", "N", "keep running N frames after the last command", 0, 1'000'000'000,
                         options.minFrames),
        bw::NumberOption("max-frames", "N", "stop after N frames in all", 1, 1'000'000'000, options.maxFrames),
        bw::ChoiceFlag("fullscreen", "full screen for this run (the stored setting stays)", false, options.windowed,
                       windowedBy),
        bw::ChoiceFlag("windowed", "in a window for this run (the stored setting stays)", true, options.windowed,
                       windowedBy),
        bw::FlagOption("quiet", "no line at every change of the screen state", [&quiet] { quiet = true; }),
        inlineOption,
        bw::TextOption("replay", "FILE",
                       "play a recorded game as fast as it goes instead of a script and print its result as one "
                       "JSON line (exit code 0: reproduced, 3: damaged file, 4: not reproduced)",
                       replayPath),
        bw::FlagOption("timing", "print where the start-up goes on standard error", [&options, &timing] {
            // Sends the timing marks to standard error and passes the timer to the run through
            // options.timing.
            timing.SetOutput(&std::cerr);
            options.timing = &timing;
        }),
        bw::FlagOption("frame-hash", "with --replay: print a hash of every frame drawn", [&frameHash] { frameHash = true; }),
    };
    const bw::CliProgram program{
        "brinewatch-headless", "[SCRIPT | -]",
        "Runs the game without a screen or sound card, on virtual time, from a script of commands:\n"
        "'frame N ACTION', 'tick N ACTION' or '+N ACTION'; actions: press/down/up/alt KEY, move X Y,\n"
        "click X Y [BUTTON], wheel N, text WORD (typed in a name field), close, focus-lost, focus-gained,\n"
        "minimize, restore, maximize, pad-connect, pad-disconnect, pad-press/pad-down/pad-up BUTTON (a, b,\n"
        "x, y, start, dpup...), wait MS, shot FILE.png, state, quit, goto STATE. Prints one JSON\n"
        "object per line.\n"
        "Without --dir or --config-dir, Config.cfg is the player's own ($XDG_DATA_HOME/brinewatch/).",
        bw::kVersion};
    std::vector<std::string> operands;
    // If parsing yields an exit code, the program ends with it at once. Otherwise the remaining
    // operands are in operands.
    if (auto code = bw::ParseCommandLine(argc, argv, program, cli, &operands, std::cout, std::cerr)) return *code;
    options.traceStates = !quiet;
    // --dir only fills what the specific options left empty. The config folder is always taken
    // from it, but the data folder only if DIR holds the pack file. For example, --dir X
    // --data-dir Y gives config X and data Y. The lambda runs after the script has been checked,
    // except in replay mode.
    auto resolvePaths = [&]() -> bw::Result<void> {
        if (!dir.empty()) {
            if (request.configDir.empty()) request.configDir = dir;
            if (request.dataDir.empty() && fs::is_regular_file(bw::GamePaths{dir, {}}.PackFile())) request.dataDir = dir;
        }
        auto resolved = bw::ResolveGamePaths(request);
        if (!resolved) return bw::Fail(resolved.error().message());
        options.paths = std::move(resolved).value();
        return {};
    };
    // Replay mode does not accept a script. It exits with 2 on misuse, 1 if the paths cannot be
    // resolved, and otherwise with RunReplayHeadless's code.
    if (!replayPath.empty()) {
        if (!operands.empty() || !inlineScript.empty()) {
            std::cerr << "brinewatch-headless: --replay takes no script\n";
            return 2;
        }
        if (const bw::Result<void> resolved = resolvePaths(); !resolved) {
            std::cerr << "brinewatch-headless: " << resolved.error() << "\n";
            return 1;
        }
        return bw::RunReplayHeadless(replayPath, options.paths, frameHash, std::cout, std::cerr);
    }
    const bool haveInline = !inlineScript.empty();
    // Exactly one script source is required. Two operands, -e together with an operand, or neither
    // of them all fail with exit code 2.
    if (operands.size() > 1 || (haveInline && !operands.empty()) || (!haveInline && operands.empty())) {
        std::cerr << "brinewatch-headless: give one script: a file, '-' for standard input, or -e 'COMMANDS'\n"
                     "Try 'brinewatch-headless --help' for more.\n";
        return 2;
    }

    std::string text;
    const std::string scriptPath = haveInline ? "" : operands[0];
    if (haveInline) {
        // Each ';' becomes a newline, so -e 'press RETURN;wait 100' parses as two script lines. As
        // a result, a ';' can never appear inside a command.
        for (char& c : inlineScript)
            if (c == ';') c = '\n';
        text = inlineScript;
    } else {
        std::ostringstream buffer;
        if (scriptPath == "-") {
            // With '-', all of standard input is read before any parsing begins.
            buffer << std::cin.rdbuf();
        } else {
            std::ifstream file(scriptPath);
            if (!file) {
                std::cerr << "cannot read the script " << scriptPath << ": " << std::strerror(errno) << "\n";
                return 2;
            }
            buffer << file.rdbuf();
        }
        text = buffer.str();
    }
    std::istringstream in(text);
    bw::Result<std::vector<bw::ScriptCommand>> script = bw::ParseScript(in);
    if (!script) {
        // Parse errors are prefixed with the script's file name, or with "script" when it came
        // from -e.
        std::cerr << (scriptPath.empty() ? "script" : scriptPath) << ": " << script.error() << "\n";
        return 2;
    }
    // The shot folder is made absolute against the working directory as it is at this point.
    options.shotDir = fs::absolute(options.shotDir).string();
    if (const bw::Result<void> resolved = resolvePaths(); !resolved) {
        std::cerr << "brinewatch-headless: " << resolved.error() << "\n";
        return 1;
    }
    // This mark closes the start-up span that covers argument parsing, script loading and path
    // resolution.
    timing.Mark("command line, script and folders");
    return bw::RunHeadless(script.value(), options, std::cout, std::cerr);
} catch (const std::exception& e) {
    // Nothing may end the program without a word.
    std::cerr << "brinewatch-headless: stopped by an unexpected error: " << e.what() << "\n";
    return 1;
} catch (...) {
    // Catches exceptions that do not derive from std::exception, which have no message to print.
    std::cerr << "brinewatch-headless: stopped by an unexpected error\n";
    return 1;
}
