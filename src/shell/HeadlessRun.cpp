/*
 * Parses a script of timed input commands, then drives the real program on the headless platform
 * one pass at a time, firing each command once its frame or tick count is due. ParseScript checks
 * every line before anything runs: the action name, the argument count, key and pad-button names,
 * and numbers. That lets the runner execute commands without checking them again. RunHeadless
 * builds the Program over a HeadlessPlatform and a recording sound system, queues each due
 * command's input on the headless display, and writes one JSON line per event. Commands fire in
 * script order: only the next one is tested, so a later command waits behind an earlier one that
 * is not yet due.
 */
#include "shell/HeadlessRun.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>

#include "draw/PngWriter.h"
#include "draw/Surface.h"
#include "platform/HeadlessPlatform.h"
#include "resources/JsonWriter.h"
#include "shell/ScreenState.h"
#include "resources/SoundSystem.h"
#include "shell/Program.h"

namespace bw {

namespace {

// from_chars rejects a leading '+', so it is skipped here for "+N" offsets. The parse fails unless
// every character is consumed: "+12" gives 12, while "12x" and "" fail.
bool ParseNumber(const std::string& s, int64_t& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, v);
    return ec == std::errc() && p == e;
}

// The inclusive range of arguments each action takes, checked against the words after the action.
struct ActionSpec {
    const char* name;
    size_t minArgs, maxArgs;
};
constexpr ActionSpec kActions[] = {
    {"press", 1, 1}, {"down", 1, 1},        {"up", 1, 1},           {"alt", 1, 1},     {"move", 2, 2},
    {"click", 2, 3}, {"mousedown", 2, 3},   {"mouseup", 2, 3},      {"wheel", 1, 1},       {"close", 0, 0},        {"focus-lost", 0, 0},
    {"focus-gained", 0, 0}, {"minimize", 0, 0}, {"restore", 0, 0},  {"maximize", 0, 0},
    {"wait", 1, 1},  {"shot", 1, 1},        {"state", 0, 0},        {"quit", 0, 0},     {"goto", 1, 1},
    {"terminate", 0, 0}, {"text", 1, 1},
    {"pad-connect", 0, 0}, {"pad-disconnect", 0, 0}, {"pad-press", 1, 1}, {"pad-down", 1, 1}, {"pad-up", 1, 1},
};

}  // namespace

// lastFrame is the frame of the last frame-timed command, and each "+N" counts from it. For "frame
// 10 …", then "tick 500 …", then "+3 …", the third fires at frame 13, because tick commands leave
// lastFrame alone.
Result<std::vector<ScriptCommand>> ParseScript(std::istream& in) {
    std::vector<ScriptCommand> out;
    std::string text;
    int lineNo = 0;
    uint64_t lastFrame = 0;
    while (std::getline(in, text)) {
        ++lineNo;
        // Everything from the first '#' on is dropped, including a '#' inside a word.
        if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // Blank and comment-only lines are skipped but still counted, so messages name the right
        // line.
        if (w.empty()) continue;
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        ScriptCommand cmd;
        cmd.line = lineNo;
        size_t first = 0;
        int64_t n = 0;
        if (w[0] == "frame" || w[0] == "tick") {
            if (w.size() < 3 || !ParseNumber(w[1], n) || n < 0) {
                return Fail(where + "expected '" + w[0] + " N <action>'");
            }
            cmd.when = w[0] == "tick" ? ScriptCommand::When::Tick : ScriptCommand::When::Frame;
            cmd.at = uint64_t(n);
            first = 2;
        } else if (w[0][0] == '+') {
            if (w.size() < 2 || !ParseNumber(w[0], n) || n < 0) {
                return Fail(where + "expected '+N <action>'");
            }
            cmd.at = lastFrame + uint64_t(n);
            first = 1;
        } else {
            return Fail(where + "a command starts with 'frame N', 'tick N' or '+N'");
        }
        // A "+N" command keeps the default When::Frame, so it also moves lastFrame forward.
        if (cmd.when == ScriptCommand::When::Frame) lastFrame = cmd.at;
        cmd.action = w[first];
        cmd.args.assign(w.begin() + ptrdiff_t(first) + 1, w.end());
        const ActionSpec* action = nullptr;
        for (const ActionSpec& a : kActions)
            if (cmd.action == a.name) action = &a;
        if (!action) {
            return Fail(where + "unknown action '" + cmd.action + "'");
        }
        if (cmd.args.size() < action->minArgs || cmd.args.size() > action->maxArgs) {
            return Fail(where + "wrong number of arguments for '" + cmd.action + "'");
        }
        if (cmd.action == "press" || cmd.action == "down" || cmd.action == "up" || cmd.action == "alt") {
            // DikFromName returns 0 for a name it does not know.
            if (DikFromName(cmd.args[0].c_str()) == 0) {
                return Fail(where + "unknown key '" + cmd.args[0] + "'");
            }
        } else if (cmd.action.starts_with("pad-") && !cmd.args.empty()) {
            if (!PadButtonFromName(cmd.args[0])) {
                return Fail(where + "unknown pad button '" + cmd.args[0] + "'");
            }
        } else if (cmd.action == "goto") {
            // A goto target is either a screen-state name or an integer, with any leading '-'
            // stripped before parsing.
            if (!ParseScreenState(cmd.args[0]) && !ParseNumber(cmd.args[0].substr(cmd.args[0][0] == '-'), n)) {
                return Fail(where + "'" + cmd.args[0] + "' is neither a screen state nor a number");
            }
        } else if (cmd.action != "text") {
            for (const std::string& a : cmd.args) {
                // A shot's argument is a file name, so no number check applies to it.
                if (cmd.action == "shot") break;
                if (!ParseNumber(a, n) && !(a.size() > 0 && a[0] == '-' && ParseNumber(a.substr(1), n))) {
                    return Fail(where + "'" + a + "' is not a number");
                }
            }
        }
        out.push_back(std::move(cmd));
    }
    return out;
}

int RunHeadless(const std::vector<ScriptCommand>& script, const HeadlessRunOptions& options, std::ostream& out,
                std::ostream& err) {
    HeadlessPlatform hp;
    RecordingSoundSystem sound;
    Program program(hp.platform, sound, options.paths);
    if (options.timing) options.timing->Mark("font and settings file");
    program.Form().Timing = options.timing;
    program.Form().WindowedThisRun = options.windowed;
    MainWindow& form = program.Form();
    AppContext& ctx = program.Context();
    // Ticks are measured from here. The uint32 subtraction stays right even if the clock wraps
    // past its maximum.
    const uint32_t startTicks = hp.clock.Ticks();

    // Prints one JSON object per line and flushes it, so a reader sees each state as it happens.
    // "game" is null when no game exists.
    auto stateLine = [&](const char* event) {
        JsonWriter j;
        j.BeginObject().Key("event").Text(event).Key("frame").Number(form.FramesDrawn);
        j.Key("tick").Number(uint32_t(hp.clock.Ticks() - startTicks)).Key("state").Number(ctx.ScreenState);
        j.Key("windowed").Bool(ctx.GameOptions.Windowed).Key("closed").Bool(form.Closed()).Key("game");
        if (const Game* g = ctx.CurrentGame.get()) {
            j.Raw(GameToJson(*g));
        } else {
            j.Null();
        }
        out << j.EndObject().Str() << "\n";
        out.flush();
    };

    auto due = [&](const ScriptCommand& c) {
        if (c.when == ScriptCommand::When::Frame) return form.FramesDrawn >= c.at;
        return uint64_t(uint32_t(hp.clock.Ticks() - startTicks)) >= c.at;
    };
    // Parses a number that the script check already accepted, negating after a stripped '-'. The
    // result is narrowed to int32.
    auto num = [](const std::string& s) {
        int64_t v = 0;
        if (!s.empty() && s[0] == '-') {
            ParseNumber(s.substr(1), v);
            return int32_t(-v);
        }
        ParseNumber(s, v);
        return int32_t(v);
    };

    int code = 0;
    bool quit = false;
    auto execute = [&](const ScriptCommand& c) {
        HeadlessDisplay& d = hp.display;
        const std::string& a = c.action;
        using T = InputEvent::Type;
        if (a == "press") d.QueueKeyPress(DikFromName(c.args[0].c_str()));
        else if (a == "down") d.QueueKey(DikFromName(c.args[0].c_str()), true);
        else if (a == "up") d.QueueKey(DikFromName(c.args[0].c_str()), false);
        else if (a == "alt") d.QueueKeyPress(DikFromName(c.args[0].c_str()), true);
        else if (a == "move") d.QueueMouseMove(num(c.args[0]), num(c.args[1]));
        else if (a == "click") {
            d.QueueMouseMove(num(c.args[0]), num(c.args[1]));
            // Without a third argument the button is 0.
            const int32_t button = c.args.size() > 2 ? num(c.args[2]) : 0;
            d.QueueMouseButton(button, true);
            d.QueueMouseButton(button, false);
        } else if (a == "mousedown" || a == "mouseup") {
            // A held button, for firing by mouse across frames.
            d.QueueMouseMove(num(c.args[0]), num(c.args[1]));
            d.QueueMouseButton(c.args.size() > 2 ? num(c.args[2]) : 0, a == "mousedown");
        } else if (a == "wheel") d.QueueWheel(num(c.args[0]));
        else if (a == "pad-connect" || a == "pad-disconnect") d.QueuePadConnected(a == "pad-connect");
        else if (a == "pad-press" || a == "pad-down" || a == "pad-up") {
            // Named right: the script was checked.
            const PadButton button = PadButtonFromName(c.args[0]).value_or(PadButton::A);
            // pad-press queues both the down and the up; pad-down and pad-up queue one each.
            if (a != "pad-up") d.QueuePadButton(button, true);
            if (a != "pad-down") d.QueuePadButton(button, false);
        }
        else if (a == "text") d.QueueText(c.args[0]);
        else if (a == "close") d.QueueEvent({.type = T::CloseRequest});
        else if (a == "terminate") d.QueueEvent({.type = T::Terminate});
        else if (a == "focus-lost") d.QueueEvent({.type = T::FocusLost});
        else if (a == "focus-gained") d.QueueEvent({.type = T::FocusGained});
        else if (a == "minimize") d.QueueEvent({.type = T::Minimized});
        else if (a == "restore") d.QueueEvent({.type = T::Restored});
        else if (a == "maximize") d.QueueEvent({.type = T::MaximizeRequest});
        else if (a == "wait") hp.clock.Sleep(uint32_t(num(c.args[0])));
        else if (a == "state") stateLine("state");
        else if (a == "quit") quit = true;
        else if (a == "goto") {
            const std::optional<uint32_t> named = ParseScreenState(c.args[0]);
            // A name wins over a number. A negative number wraps when cast to uint32.
            ctx.ScreenState = named ? *named : static_cast<uint32_t>(num(c.args[0]));
            stateLine("goto");
        }
        else if (a == "shot") {
            std::string path = c.args[0];
            // Names not starting with '/' go under shotDir.
            if (!path.empty() && path[0] != '/') path = options.shotDir + "/" + path;
            Surface frame(kScreenWidth, kScreenHeight);
            const auto& pixels = d.LastFrame();
            // Before any frame is presented, LastFrame is empty and the surface is written as it
            // was made.
            if (!pixels.empty()) std::copy(pixels.begin(), pixels.end(), frame.Pixels());
            if (const Result<void> written = WritePng(path, frame); !written) {
                err << "line " << c.line << ": " << written.error() << "\n";
                // A failed write sets exit code 2 but the run goes on.
                code = 2;
            } else {
                JsonWriter j;
                j.BeginObject().Key("event").Text("shot").Key("frame").Number(form.FramesDrawn).Key("file").Text(path);
                out << j.EndObject().Str() << "\n";
            }
        }
    };

    program.Start();
    stateLine("start");
    size_t next = 0;
    bool scriptDone = false;
    uint64_t scriptEndFrame = 0;
    while (!form.Closed() && !quit && form.FramesDrawn < options.maxFrames) {
        while (next < script.size() && !quit && due(script[next])) execute(script[next++]);
        if (quit) break;
        if (next == script.size()) {
            // One more drawn frame lets the last input take effect.
            if (!scriptDone) scriptEndFrame = form.FramesDrawn + 1;
            scriptDone = true;
            if (form.FramesDrawn >= scriptEndFrame + options.minFrames) break;
        }
        // The state is captured before the pass so that any change the pass makes is reported
        // once.
        const uint32_t before = ctx.ScreenState;
        form.RunPass();
        if (options.traceStates && ctx.ScreenState != before) stateLine("state-change");
    }
    // The run stopped with commands left over, because the window closed or maxFrames was reached.
    if (next < script.size() && !quit) {
        err << "the run ended (" << (form.Closed() ? "window closed" : "frame limit") << ") before line "
            << script[next].line << "\n";
    }
    program.Finish();
    stateLine("end");
    // A pack failure returns 1 even when a shot also failed.
    if (form.PackFailed()) return 1;
    return code;
}

}  // namespace bw
