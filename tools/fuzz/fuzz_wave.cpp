// Arbitrary bytes as a sound effect file: accepted only with samples inside the data, refused
// with a message naming the file.
#include <cstdint>
#include <cstdlib>

#include "resources/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bw::Result<bw::WaveData> wave = bw::ParseWave({data, size}, "fuzz.wav");
    if (wave) {
        if (wave->samples.size() > size || wave->rate <= 0) std::abort();
    } else if (wave.error().rfind("fuzz.wav: ", 0) != 0) {
        std::abort();
    }
    return 0;
}
