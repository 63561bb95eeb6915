// Arbitrary bytes as a replay file and as a bare frame stream. The file reader either names what
// is wrong or gives a header and stream that encode and read back the same. The checksum is also
// patched in, so mutations get past it to the inflation and the frame records. Frames read from
// any stream are written again and must read back as they were.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "resources/ReplayFile.h"

namespace {

bool SameFrame(const bw::ReplayFrame& a, const bw::ReplayFrame& b) {
    return a.weapon == b.weapon && a.state == b.state && a.keysRead == b.keysRead && a.keys == b.keys &&
           a.mouse.X == b.mouse.X && a.mouse.Y == b.mouse.Y && a.mouse.Z == b.mouse.Z &&
           a.mouse.Buttons == b.mouse.Buttons && a.ticks == b.ticks && a.counterReads == b.counterReads &&
           a.hasCheckpoint == b.hasCheckpoint && a.checkpoint == b.checkpoint &&
           a.checkpointScore == b.checkpointScore;
}

bool SameHeader(const bw::ReplayHeader& a, const bw::ReplayHeader& b) {
    return a.gameVersion == b.gameVersion && a.packHash == b.packHash && a.startTime == b.startTime &&
           a.playerName == b.playerName && a.finalScore == b.finalScore && a.level == b.level &&
           a.frameCount == b.frameCount && a.rngSeed == b.rngSeed && a.counterBase == b.counterBase;
}

void CheckFile(const std::vector<uint8_t>& bytes) {
    bw::Replay replay;
    const bw::ReplayReadResult r = bw::DecodeReplay(bytes, "fuzz.bwr", replay);
    if (!r.ok()) {
        if (r.error().message().rfind("replay \"fuzz.bwr\": ", 0) != 0) std::abort();
        return;
    }
    if (bytes.size() > bw::kMaxReplayFileBytes || replay.stream.size() > bw::kMaxReplayStreamBytes) std::abort();
    const std::vector<uint8_t> again = bw::EncodeReplay(replay.header, replay.stream);
    bw::Replay back;
    if (!bw::DecodeReplay(again, "again", back).ok() || !SameHeader(back.header, replay.header) ||
        back.stream != replay.stream)
        std::abort();
}

void CheckStream(const uint8_t* data, size_t size) {
    bw::ReplayStreamReader reader({data, size});
    std::vector<bw::ReplayFrame> frames;
    bw::ReplayFrame f;
    while (!reader.AtEnd() && frames.size() < 4096) {
        if (!reader.Next(f)) {
            if (reader.error().empty()) std::abort();
            break;
        }
        frames.push_back(f);
    }
    bw::ReplayStreamWriter writer;
    for (const bw::ReplayFrame& frame : frames) writer.Add(frame);
    bw::ReplayStreamReader back(writer.Bytes());
    bw::ReplayFrame g;
    for (const bw::ReplayFrame& frame : frames)
        if (!back.Next(g) || !SameFrame(g, frame)) std::abort();
    if (!back.AtEnd()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    CheckFile(bytes);
    if (bytes.size() >= 4) {
        const size_t body = bytes.size() - 4;
        const auto crc = static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(body)));
        for (int i = 0; i < 4; ++i) bytes[body + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
        CheckFile(bytes);
    }
    CheckStream(data, size);
    return 0;
}
