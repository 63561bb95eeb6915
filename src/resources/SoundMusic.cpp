#include "resources/SoundMusic.h"

#include <xmp.h>

#include <cstring>
#include <vector>

#include "resources/SafeFile.h"

namespace bw {

Result<std::unique_ptr<MusicTrack>> MusicTrack::Load(const std::string& path, int32_t rate) {
    if (rate < XMP_MIN_SRATE || rate > XMP_MAX_SRATE)
        return Fail(path + ": output rate " + std::to_string(rate) + " Hz not supported by the module player");
    Context owned(xmp_create_context());
    if (!owned) return Fail(path + ": out of memory");
    const xmp_context ctx = owned.get();
    std::unique_ptr<MusicTrack> track(new MusicTrack(std::move(owned)));
    // Read by us, not by the player: only a regular file, and no more than a module can need.
    const Result<std::vector<uint8_t>, FileFault> read = ReadRegularFile(path, kMaxModuleBytes);
    if (!read) return Fail(read.error().message());
    const std::vector<uint8_t>& bytes = *read;
    const int r = bytes.empty() ? -XMP_ERROR_FORMAT : xmp_load_module_from_memory(ctx, bytes.data(), long(bytes.size()));
    if (r != 0) return Fail(path + ": not a playable module");
    if (xmp_start_player(ctx, rate, 0) != 0) return Fail(path + ": module player cannot start");
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
    xmp_set_player(ctx, XMP_PLAYER_MIX, 70);  // keep some width, avoid hard left/right
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    track->orders_ = info.mod ? info.mod->len : 0;
    track->durationMs_ = info.num_sequences > 0 ? info.seq_data[0].duration : 0;
    return track;
}

void MusicTrack::FreeContext::operator()(char* context) const {
    // Ends the player and releases the module first, whichever of them were reached.
    xmp_free_context(context);
}

void MusicTrack::Render(int16_t* frames, int32_t count) {
    const xmp_context ctx = context_.get();
    // loop = 0: play_buffer restarts the module by itself at its end.
    if (xmp_play_buffer(ctx, frames, count * 4, 0) != 0) {
        std::memset(frames, 0, size_t(count) * 4);
        return;
    }
    xmp_frame_info fi;
    xmp_get_frame_info(ctx, &fi);
    order_ = fi.pos;
}

}  // namespace bw
