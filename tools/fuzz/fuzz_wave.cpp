// Arbitrary bytes as a sound effect file: accepted only with samples inside the data, refused
// with a message naming the file.
#include <cstdint>
#include <cstdlib>

#include "resources/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bw::WaveData wave;
    std::string error;
    if (bw::ParseWave({data, size}, "fuzz.wav", wave, error)) {
        if (wave.samples.size() > size || wave.rate <= 0) std::abort();
    } else if (error.rfind("fuzz.wav: ", 0) != 0) {
        std::abort();
    }
    return 0;
}
