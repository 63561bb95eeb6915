#pragma once
// The browser's Gamepad API as the game reads it: the page polls a pad in the "standard"
// layout once a pass, and the changes since the last reading reach the GamepadMapper as the
// native pad's button and axis events would. Free of any browser header, so it builds and is
// tested natively too.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/Gamepad.h"

namespace bw {

// One reading of a pad in the W3C "standard" layout.
struct BrowserPadReading {
    static constexpr size_t kButtons = 17, kAxes = 4;
    bool connected = false;
    std::array<bool, kButtons> pressed{};
    std::array<double, kButtons> value{};  // 0 to 1; the triggers (6, 7) are read from here
    std::array<double, kAxes> axes{};      // -1 to 1, down and right positive
};

// Owns the mapper of the one pad the page reads.
class BrowserPad {
public:
    void Update(const BrowserPadReading& now, bool playing, EventQueue& queue);
    bool Connected() const { return connected_; }
    void SetMap(const PadMap& map, bool quiet) { mapper_.SetMap(map, quiet); }

private:
    GamepadMapper mapper_;
    bool connected_ = false;
    std::array<bool, BrowserPadReading::kButtons> pressed_{};
    std::array<int32_t, size_t(PadAxis::Count)> axes_{};
};

}  // namespace bw
