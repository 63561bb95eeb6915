/*
 * Turns sprite pack records into colour-keyed surfaces and fills the three slot tables of a
 * SurfaceStore. LoadSurfaces first compares the file's stat stamp, the path and the store's
 * generation with those of the last load. When all match and every slot is present and not lost,
 * it keeps the pictures. Otherwise it indexes the pack, and LoadSurfacesFromPack decodes every
 * record into local arrays under per-picture limits and a total byte budget, mirrors the first
 * sprites, and only then moves the arrays into the store and raises Generation. ReleaseSurfaces
 * empties the tables and also raises Generation, which ends any kept load.
 */
#include "resources/SurfaceStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "draw/Bitmap.h"
#include "draw/BitmapTransfer.h"
#include "draw/Rotate.h"
#include "resources/SpritePack.h"

namespace bw {

namespace {

struct SlotSize {
    int32_t w, h;
};
// The sizes the game draws each record at.
constexpr SlotSize kSlotSizes[kPackRecordCount] = {
    {94, 29},   {115, 38},  {155, 41},  {181, 52},  {40, 32},   {44, 27},   {39, 30},   {66, 76},   {248, 74},
    {99, 96},   {66, 76},   {167, 170}, {800, 221}, {206, 169}, {69, 149},  {168, 96},  {198, 104}, {208, 157},
    {107, 152}, {16, 32},   {26, 47},   {26, 35},   {9, 22},    {11, 28},   {20, 51},   {960, 64},  {960, 64},
    {960, 64},  {960, 64},  {960, 64},  {960, 64},  {640, 64},  {320, 38},  {123, 17},  {175, 51},  {20, 20},
    {7, 14},    {7, 14},    {7, 27},    {6, 24},    {800, 600}, {363, 38},  {250, 46},  {345, 47},  {176, 47},
    {394, 40},  {173, 40},  {764, 470}, {58, 13},   {136, 18},  {764, 467}, {209, 27},  {309, 26},  {764, 470},
    {124, 24},  {177, 24},  {121, 23},  {210, 13},  {55, 12},   {380, 200}, {64, 64},   {64, 64},   {200, 88},
    {800, 72},  {760, 320}, {760, 320}, {760, 320}, {760, 320}, {760, 320}, {760, 320},
};

PackImage ImageFromRecord(const std::string& packPath, int record, std::span<const uint8_t> bytes) {
    BitmapResult decoded = DecodeBitmap(bytes, PackSlotLimits(record));
    if (!decoded)
        // The decoder's reason is English and for the log: the player sees only that it is broken.
        return Fail(
            ErrorText::Tr("sprite pack \"{}\", record {}: not a valid bitmap{}",
                          {packPath, std::to_string(record), ErrorText::LogOnly(" (" + decoded.error() + ")")}));
    Bitmap& bmp = *decoded;
    // Decoded at the surface's own size: the pixels move over as they are.
    auto surface = std::make_unique<Surface>(bmp.Width, bmp.Height, std::move(bmp.Pixels));
    // The colour key marks magenta as the colour left out when this surface is drawn.
    SetSurfaceColorKey(surface.get(), kMagenta);
    return PackImage(std::move(surface));
}

std::optional<PackFileStamp> StampOf(const std::string& path) {
    struct stat st{};
    // A failed stat, or a path that is not a regular file, gives no stamp. LoadSurfaces then skips
    // the kept-pictures check and records nothing, so every call reads the pack.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return PackFileStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), ns(st.st_mtim),
                         ns(st.st_ctim)};
}

// Every slot filled by the last load, nothing released or replaced since, nothing lost.
bool HoldsLoadedPictures(const SurfaceStore& store) {
    // Generation moves on with every load and release. Any change after the recorded load,
    // including a direct LoadSurfacesFromPack call (which records no stamp), fails this test.
    if (!store.LoadedStamp || store.Generation != store.LoadedGeneration) return false;
    const auto intact = [](const auto& table) {
        return std::all_of(table.begin(), table.end(), [](const auto& s) { return s && !s->IsLost(); });
    };
    return intact(store.UiImages) && intact(store.Sprites) && intact(store.MirroredSprites);
}

// Four bytes per pixel: an 800 by 600 surface counts 1,920,000 bytes, and a null surface counts 0.
size_t SurfaceBytes(const Surface* s) { return s ? size_t(s->Width()) * size_t(s->Height()) * 4 : 0; }

}  // namespace

BitmapLimits PackSlotLimits(int record) {
    // A pack drawn at another scale still loads; a few bytes claiming a huge picture do not.
    const auto side = [](int32_t s) { return std::min<int32_t>(kMaxPackPictureSide, 2 * s + 32); };
    // Records outside the table get only the overall cap of 2048 on each side.
    if (record < 0 || record >= kPackRecordCount) return {kMaxPackPictureSide, kMaxPackPictureSide};
    return {side(kSlotSizes[record].w), side(kSlotSizes[record].h)};
}

PackImage LoadPackImage(const std::string& packPath, int record) {
    Result<std::vector<uint8_t>, ErrorText> rec = ReadPackRecord(packPath, record);
    if (!rec) return Fail(rec.error());
    return ImageFromRecord(packPath, record, rec.value());
}

Result<void, ErrorText> LoadSurfaces(SurfaceStore& store, const std::string& packPath,
                                     const std::function<void()>& afterLoad) {
    const std::optional<PackFileStamp> before = StampOf(packPath);
    // A kept load still runs afterLoad, so callers see the same steps as after a fresh decode.
    if (before && store.LoadedStamp == before && store.LoadedPath == packPath && HoldsLoadedPictures(store)) {
        if (afterLoad) afterLoad();
        return {};
    }
    // The pack is read once and indexed; every image is decoded before any slot is replaced, so a
    // broken pack leaves the surfaces of an earlier load in place.
    SpritePackFile pack;
    if (Result<void, ErrorText> opened = pack.Open(packPath); !opened) return opened;
    if (Result<void, ErrorText> loaded = LoadSurfacesFromPack(store, pack, afterLoad); !loaded) return loaded;
    // Changed while it was read: the next load reads it again.
    const std::optional<PackFileStamp> after = StampOf(packPath);
    // The stamp is taken before and after the read. If the two differ, or there was none, the load
    // is not recorded and the next call decodes again.
    if (before && after == before) {
        store.LoadedPath = packPath;
        store.LoadedStamp = before;
        store.LoadedGeneration = store.Generation;
    }
    return {};
}

Result<void, ErrorText> LoadSurfacesFromPack(SurfaceStore& store, const SpritePackFile& pack,
                                             const std::function<void()>& afterLoad) {
    const std::string& packPath = pack.path();
    // Assign clears the index on any failure, so a short or damaged pack counts 0 here, and its
    // stored error names the first bad record.
    if (pack.count() < kPackRecordCount) return Fail(pack.error());

    std::array<std::unique_ptr<Surface>, SurfaceStore::kUiImages> ui;
    std::array<std::unique_ptr<Surface>, SurfaceStore::kSprites> sprites;
    std::array<std::unique_ptr<Surface>, SurfaceStore::kMirroredSprites> mirrored;
    size_t total = 0;
    // total adds up across all three tables. total >> 20 rounds down, so a total just under 66 MiB
    // is reported as 65 MiB.
    const auto overBudget = [&](int record, size_t added) {
        total += added;
        if (total <= kMaxPackDecodedBytes) return ErrorText();
        return ErrorText::Tr(
            "sprite pack \"{}\", record {}: the pictures up to here take {} MiB decoded, more than the {} MiB allowed",
            {packPath, std::to_string(record), std::to_string(total >> 20), std::to_string(kMaxPackDecodedBytes >> 20)});
    };
    for (int i = 0; i < SurfaceStore::kUiImages; ++i) {
        const int record = kFirstUiImageRecord + i;
        PackImage img = ImageFromRecord(packPath, record, pack.Record(record));
        if (!img) return Fail(img.error());
        if (ErrorText e = overBudget(record, SurfaceBytes(img->get())); !e.empty()) return Fail(std::move(e));
        ui[i] = std::move(img).value();
    }
    for (int i = 0; i < SurfaceStore::kSprites; ++i) {
        PackImage img = ImageFromRecord(packPath, i, pack.Record(i));
        if (!img) return Fail(img.error());
        // Sprites 0 to 11 are counted twice, because each gets a mirrored copy of the same size
        // below.
        const size_t copies = i < SurfaceStore::kMirroredSprites ? 2 : 1;  // the first sprites get mirrors
        if (ErrorText e = overBudget(i, copies * SurfaceBytes(img->get())); !e.empty()) return Fail(std::move(e));
        sprites[i] = std::move(img).value();
    }
    for (int i = 0; i < SurfaceStore::kMirroredSprites; ++i) {
        Surface* src = sprites[i].get();
        // The mirror takes the source's size and gets its own magenta key before the pixels are
        // mirrored into it.
        auto dst = std::make_unique<Surface>(src->Width(), src->Height());
        dst->SetColorKey(kMagentaPixel);
        MirrorSurface(*src, *dst);
        mirrored[i] = std::move(dst);
    }

    // Nothing in the store changes before this point, so every early return above leaves the
    // earlier surfaces and Generation as they were.
    store.UiImages = std::move(ui);
    store.Sprites = std::move(sprites);
    store.MirroredSprites = std::move(mirrored);
    ++store.Generation;
    if (afterLoad) afterLoad();
    return {};
}

// LoadedStamp and LoadedGeneration stay as they are; the raised Generation alone makes the next
// LoadSurfaces decode again.
void ReleaseSurfaces(SurfaceStore& store) {
    for (auto& s : store.UiImages) s.reset();
    for (auto& s : store.Sprites) s.reset();
    for (auto& s : store.MirroredSprites) s.reset();
    ++store.Generation;
}

}  // namespace bw
