#pragma once
// Where start-up goes. With --timing each step is one line on stderr: milliseconds since main
// began, since the step before, and the monotonic clock's reading, so that a script which noted
// the clock before starting the process can tell the time from exec.
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace bw {

// Notes the steps of start-up for --timing. main owns it and lends it to the platform's
// start-up; without --timing it prints nothing.
class StartupTiming {
public:
    // Silent when out is null.
    explicit StartupTiming(std::ostream* out = nullptr);

    // The clock keeps running from construction; only the output changes.
    void SetOutput(std::ostream* out) { out_ = out; }
    bool Enabled() const { return out_ != nullptr; }
    // Closes the step that ran since the last mark.
    void Mark(std::string_view step);
    // Marks "first frame" once, on the first call.
    void FirstFrame();

private:
    using Clock = std::chrono::steady_clock;
    std::ostream* out_;
    Clock::time_point start_, last_;
    bool firstFrameSeen_ = false;
};

}  // namespace bw
