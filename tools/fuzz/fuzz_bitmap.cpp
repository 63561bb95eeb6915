// Feeds arbitrary bytes to the bitmap decoder. A decoded picture must be consistent with its size,
// and a refusal must say why.
#include <cstdint>
#include <cstdlib>

#include "draw/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bw::BitmapResult result = bw::DecodeBitmap({data, size});
    if (result) {
        const bw::Bitmap& b = *result;
        if (b.Width <= 0 || b.Height <= 0 || b.Pixels.size() != size_t(b.Width) * size_t(b.Height)) std::abort();
        for (uint32_t p : b.Pixels)
            if (p > 0xFFFFFF) std::abort();
    } else if (result.error().empty()) {
        std::abort();
    }
    return 0;
}
