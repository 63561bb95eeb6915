#pragma once
// The pictures of the sprite pack as surfaces, addressed by slot number.
#include <array>
#include <memory>

#include "draw/Surface.h"

namespace bw {

struct SurfaceStore {
    static constexpr int kUiImages = 30, kSprites = 40, kMirroredSprites = 12;
    std::array<std::unique_ptr<Surface>, kUiImages> UiImages;
    std::array<std::unique_ptr<Surface>, kSprites> Sprites;
    std::array<std::unique_ptr<Surface>, kMirroredSprites> MirroredSprites;
};

}  // namespace bw
