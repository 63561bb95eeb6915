#pragma once
// The fleet: enemy warships, land units and aircraft in up to ten slots, the support bombers the
// player calls in, the spawning of new enemies, and the Play-state step of the whole battle.
#include <array>
#include <cstdint>
#include <memory>

#include "draw/Types.h"
#include "game/Turret.h"
#include "game/Kinds.h"

namespace bw {

class Surface;
class Game;

// One row per unit kind: size, strength, animation and the turret it carries.
struct UnitKindInfo {
    uint8_t Width, Height;
    int32_t HitPoints;
    uint8_t Frames;
    uint8_t TurretKind, FireMode;
    uint8_t OffsetX, OffsetY;
    int16_t MirrorOffsetX;
};
// Indexed by UnitKind.
extern const UnitKindInfo kUnitKinds[kUnitKindCount];

// One enemy unit (or support bomber): its picture, movement, decisions and its turret.
class EnemyUnit {
public:
    // Place a unit of this kind; returns null only if no height to stand on could be found.
    static std::unique_ptr<EnemyUnit> Create(Game& game, uint8_t kind);
    explicit EnemyUnit(Game& game) : game_(game) {}

    // False when the unit was destroyed; the caller empties its slot.
    bool StepAndDraw(Surface& surface, int slot);
    bool CanStand(int32_t x, int32_t y) const;
    Rect GetRect() const;
    const UnitKindInfo& Info() const { return kUnitKinds[Kind]; }

    int16_t X = 0, Y = 0;
    uint8_t Decision = 0;
    uint8_t Frame = 0;
    uint8_t Kind = 0;
    int8_t DX = 0, DY = 0;
    uint8_t FacingLeft = 0;
    uint8_t Naval = 0;
    uint8_t Airborne = 0;
    int32_t HitPoints = 0;
    std::unique_ptr<Turret> Gun;
    uint32_t Now = 0, LastDecision = 0;

private:
    Game& game_;
};

// The fleet: the enemy slots, the support slots and the spawning of new enemies.
class EnemyFleet {
public:
    static constexpr int kShipSlots = 10, kSupportSlots = 5;
    explicit EnemyFleet(Game& game) : game_(game) {}

    void StepAndDraw(Surface& surface);
    void Clear();
    // Lowest free support slot gets a support bomber at x; false when all are taken.
    bool CallSupport(int16_t x);

    uint8_t Active = 0;
    std::array<std::unique_ptr<EnemyUnit>, kShipSlots> Ships;
    std::array<std::unique_ptr<EnemyUnit>, kSupportSlots> Support;
    uint32_t Now = 0;
    uint32_t LastSpawnCheck = 0;

private:
    Game& game_;
};

}  // namespace bw
