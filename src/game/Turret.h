#pragma once
// A turret on a unit: keeps its barrel within a range, fires in one of eight modes with a reload
// time of its kind, and owns the shells it has fired.
#include <array>
#include <cstdint>
#include <optional>

#include "draw/Types.h"
#include "game/Kinds.h"
#include "game/Projectile.h"

namespace bw {

class Surface;
class Game;

// One row per turret kind: picture size, pivot, barrel length, reload time and where the muzzle
// flash sits.
struct TurretKindInfo {
    uint8_t Width, Height;
    Point Pivot;
    uint8_t Barrel;
    uint16_t Reload;  // ms
    int16_t CorrectionX, CorrectionY;
    int16_t FlashX, FlashY;
};
// Indexed by TurretKind.
extern const TurretKindInfo kTurretKinds[8];

// How a turret sits on its owner and what it fires.
struct TurretMount {
    uint8_t Kind = tkLight;  // TurretKind
    uint8_t Mode = fmLight;  // FireMode
    bool Friendly = false;   // its shells hit enemies rather than the player
    // The barrel's range in radians; 0 points down, growing clockwise.
    double MinAngle = 0.0, MaxAngle = 0.0;
    // The turret's base from the owner's top-left corner: facing right, and the x facing left.
    uint8_t OffsetX = 0, OffsetY = 0;
    int16_t MirrorOffsetX = 0;
};

constexpr long double kHalfPi = 1.5707963267948966;

// One turret of a ship, owned by it: barrel angle, reload and the shells in flight. It points at
// the ship's position, so the ship must stay where it is while the turret lives.
class Turret {
public:
    static constexpr int kProjectileSlots = 21;

    // The turret follows its owner's position through ownerX and ownerY.
    Turret(Game& game, const TurretMount& mount, const int16_t& ownerX, const int16_t& ownerY);
    Turret(const Turret&) = delete;
    Turret& operator=(const Turret&) = delete;

    // Brings the barrel back within its mount's limits. The owner turns the barrel freely during
    // its step (up and down together cancel out) and calls this once it has, before the turret is
    // drawn or fired.
    void KeepWithinLimits();
    void StepAndDraw(Surface& surface, uint8_t facing);
    // One attempt; true when a shot was made (also when no slot was free for what it made).
    bool Fire(uint8_t facing);

    // Base point of the turret for a facing (0 right, 1 left).
    int16_t BaseX(uint8_t facing) const;
    int16_t BaseY() const;
    bool IsFriendly() const { return Friendly != 0; }
    int ProjectileCount() const;

    const int16_t* OwnerX;
    const int16_t* OwnerY;
    double Angle = 3.15;
    double MinAngle, MaxAngle;
    int16_t MuzzleX = 0, MuzzleY = 0;
    int16_t MuzzleX2 = 0, MuzzleY2 = 0;  // second barrel of mode 2
    uint8_t FlashFrame = 0;
    uint8_t Width, Height;
    uint8_t Kind;
    uint8_t Mode;
    uint8_t OffsetX, OffsetY;
    int16_t MirrorOffsetX;
    std::array<std::optional<Projectile>, kProjectileSlots> Projectiles;
    uint8_t Friendly;
    uint32_t LastShot = 0;

private:
    void Muzzle(double angle, int16_t bx, int16_t by, int16_t& mx, int16_t& my) const;
    // Lowest free shell slot; false when all are taken.
    bool AddProjectile(uint8_t kind, int16_t x, int16_t y, double angle);

    Game& game_;
};

}  // namespace bw
