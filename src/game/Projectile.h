#pragma once
// Shells and bombs in flight, hit and explosion effects, and the bonus crates on the water.
#include <cstdint>

#include "draw/Types.h"
#include "game/Kinds.h"

namespace bw {

class Surface;
class Game;
class Turret;

// One row per shell kind: damage, picture size and pivot, and the effect a hit shows.
struct ProjectileKindInfo {
    uint8_t Damage;
    uint8_t Width, Height;
    Point Pivot;
    uint8_t Effect;
};
// Indexed by ProjectileKind.
extern const ProjectileKindInfo kProjectileKinds[4];

// A shell or bomb in flight (the projectile), owned by the turret that fired it.
class Projectile {
public:
    Projectile(uint8_t kind, int16_t x, int16_t y, double angle)
        : Kind(kind), Y(float(y)), X(float(x)), Angle(angle) {}

    // False when the shell has left the field, hit something or burst; the turret then frees it.
    bool HitTest(Game& game, const Turret& turret);
    // Draws the shell, then moves it (or burns a bomb's fuse).
    void StepAndDraw(Game& game, Surface& surface);

    uint8_t Kind;
    float Y, X;
    float Fuse = 0.0f;
    double Angle;
};

// A hit effect: one animation strip played once where something hit or burst.
class HitEffect {
public:
    HitEffect(uint8_t kind, uint8_t slot, int16_t x, int16_t y) : Kind(kind), Slot(slot), X(x), Y(y) {}
    // False once the animation has run out; the owner of the table then frees the slot.
    bool StepAndDraw(Game& game, Surface& surface);

    uint8_t Kind;
    uint8_t Frame = 0;
    uint8_t Slot;
    int16_t X, Y;
    uint32_t Now = 0, LastFrame = 0;
};

// A bonus crate floating at the bottom of the screen until the player's ship picks it up.
class Bonus {
public:
    static constexpr int16_t kTop = 540, kWidth = 40, kHeight = 38;
    // Draws a random kind, so it reseeds the game's generator.
    Bonus(Game& game, uint8_t slot, int16_t x);
    // False once collected or expired; the owner of the table then frees the slot.
    bool StepAndDraw(Game& game, Surface& surface);

    uint8_t Kind = 0;
    uint8_t Slot;
    int16_t X;
    uint32_t Born = 0;
};

}  // namespace bw
