#pragma once
// One tracker module played by libxmp, looping for ever. Owned by whoever renders it; not
// thread-safe by itself.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/Result.h"

namespace bw {

// Our modules are a few hundred kilobytes; far larger is not a module we should hold.
constexpr size_t kMaxModuleBytes = size_t(16) << 20;

// Owns one libxmp context: made by Load, freed on the frame loop's side (SoundMixer hands a
// replaced track back so the callback never frees one).
class MusicTrack {
public:
    // Loads the module at path for output at rate (8000 to 48000 Hz). Fails when the file is
    // missing, not a regular file, larger than kMaxModuleBytes or not a module libxmp can play.
    static Result<std::unique_ptr<MusicTrack>> Load(const std::string& path, int32_t rate);
    MusicTrack(const MusicTrack&) = delete;
    MusicTrack& operator=(const MusicTrack&) = delete;

    // Interleaved signed 16-bit stereo; starts over at the module's restart position at its end.
    void Render(int16_t* frames, int32_t count);
    // Order (pattern-sequence) position being played.
    int32_t Order() const { return order_; }
    // Number of entries in the order list and length of one pass in milliseconds.
    int32_t OrderCount() const { return orders_; }
    int32_t DurationMs() const { return durationMs_; }

private:
    // An xmp_context is a char* to the player; freeing it also ends the player and the module.
    struct FreeContext {
        void operator()(char* context) const;
    };
    using Context = std::unique_ptr<char, FreeContext>;
    explicit MusicTrack(Context context) : context_(std::move(context)) {}
    Context context_;
    int32_t order_ = 0, orders_ = 0, durationMs_ = 0;
};

}  // namespace bw
