#pragma once
// The pictures of the sprite pack as surfaces, addressed by slot number.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "draw/Surface.h"

namespace bw {

struct SurfaceStore {
    static constexpr int kUiImages = 30, kSprites = 40, kMirroredSprites = 12;
    std::array<std::unique_ptr<Surface>, kUiImages> UiImages;
    std::array<std::unique_ptr<Surface>, kSprites> Sprites;
    std::array<std::unique_ptr<Surface>, kMirroredSprites> MirroredSprites;
};

// Relative to the working directory.
inline constexpr const char* kSpritePackPath = "Data/Data.pp";
// Pack records of the first slot of each table.
constexpr int kFirstUiImageRecord = 40;

struct PackImage {
    std::unique_ptr<Surface> surface;  // empty when the picture is too big for a surface
    std::string error;                 // names the file and the record; empty on success
};

// One record of the pack as a surface with the magenta source colour key.
PackImage LoadPackImage(const std::string& packPath, int record);

// Rebuilds all 82 surfaces from the pack: UiImages from records 40 to 69, Sprites from 0 to 39,
// MirroredSprites as left-right mirrors of Sprites 0 to 11. On an error the tables are left as
// they were and the message (file and record) is returned; on success the result is empty and
// afterLoad runs: the shell creates its control collections there, once.
std::string LoadSurfaces(SurfaceStore& store, const std::string& packPath = kSpritePackPath,
                         const std::function<void()>& afterLoad = {});

// Empties every slot of the three tables.
void ReleaseSurfaces(SurfaceStore& store);

}  // namespace bw
