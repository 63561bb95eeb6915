#pragma once
// The sound card: a stream of interleaved signed 16-bit stereo frames pulled by a callback that
// runs on the device's own thread.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Result.h"

namespace bw {

// What the sound system plays through: SDL's device in the game, none headless. The callback
// runs on the device's thread, so it must not block.
class IAudioDevice {
public:
    using Callback = std::function<void(int16_t* frames, int32_t count)>;
    virtual ~IAudioDevice() = default;
    // Fails, saying why, when no device can be opened.
    virtual Result<void> Open(int32_t wantedRate, Callback callback) = 0;
    virtual int32_t Rate() const = 0;
    virtual void Close() = 0;
};

// No device at all: used headless, and where the machine has no sound.
class NullAudioDevice final : public IAudioDevice {
public:
    Result<void> Open(int32_t, Callback) override { return Fail("no audio device"); }
    int32_t Rate() const override { return 0; }
    void Close() override {}
};

}  // namespace bw
