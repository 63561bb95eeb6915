#pragma once
// The pictures of the sprite pack as surfaces, addressed by slot number.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "draw/Bitmap.h"
#include "draw/Surface.h"
#include "platform/ErrorText.h"
#include "platform/Result.h"

namespace bw {

// Tells a pack file that was not changed since it was loaded: any write changes its change time,
// which no program can set back.
struct PackFileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const PackFileStamp&) const = default;
};

// Every picture of the pack as a surface, by slot, and what load made them. One per world,
// owned by AppContext; the controls and the game look pictures up here at every draw.
struct SurfaceStore {
    static constexpr int kUiImages = 30, kSprites = 40, kMirroredSprites = 12;
    std::array<std::unique_ptr<Surface>, kUiImages> UiImages;
    std::array<std::unique_ptr<Surface>, kSprites> Sprites;
    std::array<std::unique_ptr<Surface>, kMirroredSprites> MirroredSprites;
    // Counts loads and releases, so that pictures made from the surfaces know when to redraw.
    uint64_t Generation = 0;
    // The file the surfaces came from and the generation that load made: a load of the same,
    // unchanged file keeps the pictures instead of decoding them again.
    std::string LoadedPath;
    std::optional<PackFileStamp> LoadedStamp;
    uint64_t LoadedGeneration = 0;
};

// Relative to the working directory.
inline constexpr const char* kSpritePackPath = "Data/Data.pp";
// No picture of the pack may be larger than this on either side, whatever its slot.
constexpr int32_t kMaxPackPictureSide = 2048;
// All surfaces of a pack together; the game's own take about 16 MiB.
constexpr size_t kMaxPackDecodedBytes = size_t(64) << 20;
// Pack records of the first slot of each table.
constexpr int kFirstUiImageRecord = 40;

// One record decoded into a surface, or why it could not be (naming the file and the record).
using PackImage = Result<std::unique_ptr<Surface>, ErrorText>;

// The largest picture a record may hold: its slot's size with a margin.
BitmapLimits PackSlotLimits(int record);

// One record of the pack as a surface with the magenta source colour key.
PackImage LoadPackImage(const std::string& packPath, int record);

// Each record's picture must fit its slot's size with a margin (never above
// kMaxPackPictureSide), and all of them kMaxPackDecodedBytes; else the named error.
// Rebuilds all 82 surfaces from the pack: UiImages from records 40 to 69, Sprites from 0 to 39,
// MirroredSprites as left-right mirrors of Sprites 0 to 11. On an error the tables are left as
// they were and the message (file and record) is returned; on success afterLoad runs: the shell creates its control collections there, once. When the store holds
// the pictures of this very file, unchanged on disk and in memory, they are kept as they are.
Result<void, ErrorText> LoadSurfaces(SurfaceStore& store, const std::string& packPath = kSpritePackPath,
                                    const std::function<void()>& afterLoad = {});

class SpritePackFile;
// The same from a pack already read and indexed; the pack's error when it holds too few records.
Result<void, ErrorText> LoadSurfacesFromPack(SurfaceStore& store, const SpritePackFile& pack,
                                             const std::function<void()>& afterLoad = {});

// Empties every slot of the three tables.
void ReleaseSurfaces(SurfaceStore& store);

}  // namespace bw
