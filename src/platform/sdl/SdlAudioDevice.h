#pragma once
// The sound card through SDL: signed 16-bit stereo at the requested rate, pulled by a callback
// on SDL's audio thread.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/AudioCallbackTiming.h"
#include "platform/AudioDevice.h"

namespace bw {

// What the audio thread's scheduling came to, once its first callback has run.
enum class AudioThreadPriority : uint8_t { NotYet, Normal, Raised, Realtime };
const char* AudioThreadPriorityName(AudioThreadPriority priority);

// Owned by SdlPlatform. The callback runs on SDL's audio thread between Open and Close; Close
// waits until it has returned, so whatever it refers to may go after that.
class SdlAudioDevice final : public IAudioDevice {
public:
    SdlAudioDevice() = default;
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    Result<void> Open(int32_t wantedRate, Callback callback) override;
    int32_t Rate() const override { return rate_; }
    void Close() override;

    // Frames per callback the device was opened with; 0 while closed.
    int32_t BufferFrames() const { return bufferFrames_; }
    static std::string DriverName();
    // Since Open; may be read while the callback runs.
    AudioCallbackStats Stats() const { return timing_.Stats(); }
    // May be read from any thread.
    AudioThreadPriority ThreadPriority() const { return priority_.load(std::memory_order_relaxed); }

private:
    static void Trampoline(void* self, uint8_t* stream, int len);

    uint32_t device_ = 0;
    bool subsystem_ = false;
    int32_t rate_ = 0;
    int32_t bufferFrames_ = 0;
    Callback callback_;
    AudioCallbackTiming timing_;
    bool priorityAsked_ = false;  // audio thread only, between Open and Close
    std::atomic<AudioThreadPriority> priority_{AudioThreadPriority::NotYet};
};

}  // namespace bw
