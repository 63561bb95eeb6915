#pragma once
// The sound card through SDL: signed 16-bit stereo at the requested rate, pulled by a callback
// on SDL's audio thread.
#include <cstdint>

#include "platform/AudioDevice.h"

namespace bw {

// Owned by SdlPlatform. The callback runs on SDL's audio thread between Open and Close; Close
// waits until it has returned, so whatever it refers to may go after that.
class SdlAudioDevice final : public IAudioDevice {
public:
    SdlAudioDevice() = default;
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    bool Open(int32_t wantedRate, Callback callback, std::string& error) override;
    int32_t Rate() const override { return rate_; }
    void Close() override;

private:
    static void Trampoline(void* self, uint8_t* stream, int len);

    uint32_t device_ = 0;
    bool subsystem_ = false;
    int32_t rate_ = 0;
    Callback callback_;
};

}  // namespace bw
