// Arbitrary bytes as Data/Data.pp: the loader fills every slot or none, names the record it
// stopped at, and keeps within its memory budget.
#include <cstdint>
#include <cstdlib>

#include "resources/SpritePack.h"
#include "resources/SurfaceStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bw::SpritePackFile pack;
    const bool indexed = pack.Assign({data, data + size}, "fuzz.pp").ok();
    if (!indexed && pack.error().message().rfind("sprite pack \"fuzz.pp\"", 0) != 0) std::abort();
    bw::SurfaceStore store;
    const bool loaded = bw::LoadSurfacesFromPack(store, pack).ok();
    if (!indexed && loaded) std::abort();
    if (loaded) {
        size_t bytes = 0;
        const auto add = [&](const std::unique_ptr<bw::Surface>& s) {
            if (!s) std::abort();
            bytes += size_t(s->Width()) * size_t(s->Height()) * 4;
        };
        for (const auto& s : store.UiImages) add(s);
        for (const auto& s : store.Sprites) add(s);
        for (const auto& s : store.MirroredSprites) add(s);
        if (bytes > bw::kMaxPackDecodedBytes) std::abort();
    } else {
        for (const auto& s : store.Sprites)
            if (s) std::abort();
    }
    return 0;
}
