#include "resources/SurfaceStore.h"

#include <vector>

#include "draw/Bitmap.h"
#include "draw/BitmapTransfer.h"
#include "draw/Rotate.h"
#include "resources/SpritePack.h"

namespace bw {

namespace {

// Beyond this a display would refuse the surface; the slot stays empty.
constexpr int32_t kMaxSurfaceSide = 4096;

PackImage ImageFromRecord(const std::string& packPath, int record, std::span<const uint8_t> bytes) {
    PackImage out;
    BitmapResult decoded = DecodeBitmap(bytes);
    if (!decoded.bitmap) {
        out.error = "sprite pack \"" + packPath + "\", record " + std::to_string(record) +
                    ": not a valid bitmap (" + decoded.error + ")";
        return out;
    }
    const Bitmap& bmp = *decoded.bitmap;
    if (bmp.Width <= 0 || bmp.Height <= 0 || bmp.Width > kMaxSurfaceSide || bmp.Height > kMaxSurfaceSide) return out;
    auto surface = std::make_unique<Surface>(bmp.Width, bmp.Height);
    CopyBitmapToSurface(surface.get(), &bmp, 0, 0, 0, 0);
    SetSurfaceColorKey(surface.get(), kMagenta);
    out.surface = std::move(surface);
    return out;
}

}  // namespace

PackImage LoadPackImage(const std::string& packPath, int record) {
    PackRecord rec = ReadPackRecord(packPath, record);
    if (!rec.ok()) return PackImage{nullptr, rec.error};
    return ImageFromRecord(packPath, record, rec.data);
}

std::string LoadSurfaces(SurfaceStore& store, const std::string& packPath, const std::function<void()>& afterLoad) {
    // The pack is read once and indexed; every image is decoded before any slot is replaced, so a
    // broken pack leaves the surfaces of an earlier load in place.
    SpritePackFile pack;
    if (!pack.Open(packPath)) return pack.error();

    std::array<std::unique_ptr<Surface>, SurfaceStore::kUiImages> ui;
    std::array<std::unique_ptr<Surface>, SurfaceStore::kSprites> sprites;
    std::array<std::unique_ptr<Surface>, SurfaceStore::kMirroredSprites> mirrored;
    for (int i = 0; i < SurfaceStore::kUiImages; ++i) {
        const int record = kFirstUiImageRecord + i;
        PackImage img = ImageFromRecord(packPath, record, pack.Record(record));
        if (!img.error.empty()) return img.error;
        ui[i] = std::move(img.surface);
    }
    for (int i = 0; i < SurfaceStore::kSprites; ++i) {
        PackImage img = ImageFromRecord(packPath, i, pack.Record(i));
        if (!img.error.empty()) return img.error;
        sprites[i] = std::move(img.surface);
    }
    for (int i = 0; i < SurfaceStore::kMirroredSprites; ++i) {
        Surface* src = sprites[i].get();
        if (!src) continue;
        auto dst = std::make_unique<Surface>(src->Width(), src->Height());
        dst->SetColorKey(kMagentaPixel);
        MirrorSurface(*src, *dst);
        mirrored[i] = std::move(dst);
    }

    store.UiImages = std::move(ui);
    store.Sprites = std::move(sprites);
    store.MirroredSprites = std::move(mirrored);
    if (afterLoad) afterLoad();
    return {};
}

void ReleaseSurfaces(SurfaceStore& store) {
    for (auto& s : store.UiImages) s.reset();
    for (auto& s : store.Sprites) s.reset();
    for (auto& s : store.MirroredSprites) s.reset();
}

}  // namespace bw
