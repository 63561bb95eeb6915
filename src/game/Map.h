#pragma once
// The land of one level: a harbour along the top, coasts at the left and right edges and an
// island, each a picture and an even-odd land region; the rest is open water.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "draw/Region.h"
#include "draw/Types.h"

namespace bw {

class Surface;
class Game;

// The sea: tile rows from y = 72 down, as far as whole tiles fit.
void DrawSeaTiles(const Surface* tile, Surface& surface);

// One of the four land pieces (0 harbour, 1 left coast, 2 island, 3 right coast): where it lies,
// whether this layout has it, which of two pictures, and its land once laid out.
struct MapPiece {
    int16_t X = 0, Y = 0;
    uint8_t Present = 0;
    uint8_t Variant = 0;
    std::optional<Region> Land;
};

// Outline number 2 * piece + variant - 1.
struct MapOutline {
    const Point* Points;
    int32_t Count;
};
MapOutline GetMapOutline(int number);

// The current level's land, owned by the game. Generate lays out a new coast when a level is won
// (a lost ship keeps the layout); ships ask it where the open water is.
class LevelMap {
public:
    explicit LevelMap(Game& game);
    ~LevelMap();
    LevelMap(const LevelMap&) = delete;
    LevelMap& operator=(const LevelMap&) = delete;
    void Generate();
    // The play field (every row from y = 72 down): the sea with the land pieces over it.
    void Draw(Surface& surface);
    // The play field with the sea alone.
    void DrawSea(Surface& surface);
    // A point is open water when it lies in OpenRegion; before the first layout nothing is.
    bool IsOpenWater(int32_t x, int32_t y) const { return OpenRegion && OpenRegion->Contains(x, y); }

    std::array<MapPiece, 4> Pieces;
    std::optional<Region> OpenRegion;

private:
    // Sea and land are drawn once into a picture of the screen's size and copied each frame;
    // the picture is redrawn when the layout, the pack or the screen's size changes. Where the
    // screen notes its writes and still holds the last copy of the same picture, only what was
    // drawn over since is copied again.
    struct Layer;
    void CopyField(std::unique_ptr<Layer>& layer, bool withLand, Surface& surface);

    Game& game_;
    std::unique_ptr<Layer> sea_, field_;
    const Layer* copiedFrom_ = nullptr;  // the picture of the last copy, onto copiedOnto_
    const Surface* copiedOnto_ = nullptr;
    std::vector<Rect> drawnOver_;  // kept to reuse its memory
};

}  // namespace bw
