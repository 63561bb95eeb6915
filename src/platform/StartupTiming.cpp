/*
 * Writes one line per start-up step to the stream it was lent. Each line gives the time since
 * construction and since the last printed mark, both from the steady clock, plus the raw
 * CLOCK_MONOTONIC reading; FirstFrame goes through Mark only once.
 */
#include "platform/StartupTiming.h"

#include <cstdio>
#include <ctime>
#include <ostream>

namespace bw {

StartupTiming::StartupTiming(std::ostream* out) : out_(out), start_(Clock::now()), last_(start_) {}

void StartupTiming::Mark(std::string_view step) {
    if (!out_) return;
    const Clock::time_point now = Clock::now();
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    // steady_clock is CLOCK_MONOTONIC here, but its epoch is not promised: ask the clock itself.
    timespec mono{};
    ::clock_gettime(CLOCK_MONOTONIC, &mono);
    char line[160];
    std::snprintf(line, sizeof line, "%8.2f ms (+%7.2f)  monotonic %lld.%06ld  ", ms(now - start_), ms(now - last_),
                  static_cast<long long>(mono.tv_sec), mono.tv_nsec / 1000);
    *out_ << "timing: " << line << step << "\n";
    out_->flush();
    // Only moves on when a line is printed, so after SetOutput the first delta runs from
    // construction.
    last_ = now;
}

void StartupTiming::FirstFrame() {
    if (firstFrameSeen_) return;
    firstFrameSeen_ = true;
    Mark("first frame");
}

}  // namespace bw
