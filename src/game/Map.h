#pragma once
// The land of one level: a harbour along the top, coasts at the left and right edges and an
// island, each a picture and an even-odd land region; the rest is open water.
#include <array>
#include <cstdint>
#include <optional>

#include "draw/Region.h"
#include "draw/Types.h"

namespace bw {

class Surface;
class TGame;

struct TMapPiece {
    int16_t X = 0, Y = 0;
    uint8_t Present = 0;
    uint8_t Variant = 0;
    std::optional<Region> Land;
};

// Outline number 2 * piece + variant - 1.
struct MapOutline {
    const TPoint* Points;
    int32_t Count;
};
MapOutline GetMapOutline(int number);

class TMap {
public:
    explicit TMap(TGame& game) : game_(game) {}
    void Generate();
    void Draw(Surface& surface);
    // A point is open water when it lies in OpenRegion; before the first layout nothing is.
    bool IsOpenWater(int32_t x, int32_t y) const { return OpenRegion && OpenRegion->Contains(x, y); }

    std::array<TMapPiece, 4> Pieces;
    std::optional<Region> OpenRegion;

private:
    TGame& game_;
};

}  // namespace bw
