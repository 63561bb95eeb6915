// brinewatch-headless: the real program without a screen, driven by a script (see
// src/shell/HeadlessRun.h for the script language).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "shell/HeadlessRun.h"

namespace {

void Usage() {
    std::cerr << "usage: brinewatch-headless [--dir DIR] [--shots DIR] [--frames N] [--max-frames N] [--quiet]\n"
                 "                           (SCRIPT | - | -e 'COMMAND; COMMAND...')\n"
                 "Runs the game in DIR (default: the current directory) on virtual time. A command is\n"
                 "'frame N ACTION', 'tick N ACTION' or '+N ACTION'; actions: press/down/up/alt KEY,\n"
                 "move X Y, click X Y [BUTTON], wheel N, close, focus-lost, focus-gained, minimize,\n"
                 "restore, maximize, wait MS, shot FILE.png, state, quit. --frames N keeps running N\n"
                 "frames after the last command. Prints one JSON object per line.\n";
}

bool ToNumber(const char* s, uint64_t& v) {
    char* end = nullptr;
    v = std::strtoull(s, &end, 10);
    return end && *end == '\0' && *s != '\0';
}

}  // namespace

int main(int argc, char** argv) {
    bw::HeadlessRunOptions options;
    std::string scriptPath, inlineScript, dir;
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::cerr << name << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        uint64_t n = 0;
        if (a == "--dir") dir = value("--dir");
        else if (a == "--shots") options.shotDir = value("--shots");
        else if (a == "--frames") {
            if (!ToNumber(value("--frames"), n)) return Usage(), 2;
            options.minFrames = n;
        } else if (a == "--max-frames") {
            if (!ToNumber(value("--max-frames"), n)) return Usage(), 2;
            options.maxFrames = n;
        } else if (a == "--quiet") options.traceStates = false;
        else if (a == "-e") {
            inlineScript = value("-e");
            haveScript = true;
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (!haveScript) {
            scriptPath = a;
            haveScript = true;
        } else {
            Usage();
            return 2;
        }
    }
    if (!haveScript) {
        Usage();
        return 2;
    }

    std::string text;
    if (!inlineScript.empty()) {
        for (char& c : inlineScript)
            if (c == ';') c = '\n';
        text = inlineScript;
    } else {
        std::ostringstream buffer;
        if (scriptPath == "-") {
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
    std::vector<bw::ScriptCommand> script;
    std::string error;
    if (!bw::ParseScript(in, script, error)) {
        std::cerr << (scriptPath.empty() ? "script" : scriptPath) << ": " << error << "\n";
        return 2;
    }
    options.shotDir = std::filesystem::absolute(options.shotDir).string();
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
        std::cerr << "cannot enter " << dir << ": " << std::strerror(errno) << "\n";
        return 2;
    }
    return bw::RunHeadless(script, options, std::cout, std::cerr);
}
