#pragma once
// The kinds of things on the battlefield. Each number indexes a row of a data table and a
// picture of the sprite pack, so the values are fixed.
#include <cstdint>

namespace bw {

// Enemy units. Warships sail, land units drive on the islands, aircraft fly straight across.
enum UnitKind : uint8_t {
    ukPatrolBoat = 0,
    ukCorvette = 1,
    ukDestroyer = 2,
    ukCruiser = 3,
    ukFlakCar = 4,
    ukTank = 5,
    ukFieldGun = 6,
    ukBomber = 7,
    ukHelicopter = 8,
    ukSupplyPlane = 9,      // drops a bonus crate; cannot be hit
    ukSupportBomber = 10,   // the player's ally, called in by a bonus; cannot be hit
};
constexpr int kUnitKindCount = 11;
constexpr bool IsWarship(uint8_t kind) { return kind <= ukCruiser; }
constexpr bool IsAircraft(uint8_t kind) { return kind >= ukBomber; }
// The kinds the player's shells can hit (and which show a health bar).
constexpr bool IsHostile(uint8_t kind) { return kind < ukSupplyPlane; }

// Turrets: 0-2 on ships (the player's three and the warships'), 3-5 on land units, 6-7 the
// undrawn mounts of aircraft.
enum TurretKind : uint8_t {
    tkLight = 0,
    tkMedium = 1,
    tkHeavy = 2,
    tkFlakCar = 3,
    tkTank = 4,
    tkFieldGun = 5,
    tkBombBay = 6,     // bomber and supply plane
    tkAirMount = 7,    // helicopter and support bomber
};
constexpr uint8_t kDrawnTurretKinds = 6;

// What one pull of the trigger makes.
enum FireMode : uint8_t {
    fmLight = 0,       // one light shell
    fmMedium = 1,      // one medium shell
    fmTwinMedium = 2,  // two medium shells from two barrels
    fmHeavy = 3,       // one heavy shell
    fmHeavyFan = 4,    // three heavy shells spread apart
    fmBomb = 5,        // one bomb falling straight down
    fmSupplyDrop = 6,  // a bonus crate on the water
    fmBombPair = 7,    // two bombs behind the wings
};

// Shells and bombs in flight (the projectile).
enum ProjectileKind : uint8_t { pkLight = 0, pkMedium = 1, pkHeavy = 2, pkBomb = 3 };

// Animations played where something hit or burst (the hit effect).
enum EffectKind : uint8_t {
    ekSmoke = 0,
    ekSparks = 1,
    ekSplash = 2,      // a bomb bursting on water
    ekLandBurst = 3,   // a bomb bursting on land
    ekExplosion = 4,   // a unit destroyed
    ekHeavyHit = 5,
};

// The player's weapons, in the order of the HUD icons and the ammunition table.
enum Weapon : uint8_t { wpLight = 0, wpMedium = 1, wpTwinMedium = 2, wpHeavy = 3, wpHeavyFan = 4 };
constexpr int kWeapons = 5;

// The crates a supply plane drops.
enum BonusKind : uint8_t {
    bkHeavyShells = 0,
    bkMediumShells = 1,
    bkFanShells = 2,
    bkTwinShells = 3,
    bkRepair = 4,
    bkFreeze = 5,       // enemies hold still for a while
    bkPoints = 6,
    bkAirSupport = 7,   // calls a support bomber
};
constexpr int kBonusKinds = 8;

}  // namespace bw
