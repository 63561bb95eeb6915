/*
 * Runs the player's gun ship for one frame. Three turrets are built from a fixed mount table, and
 * the weapon picks which one takes the controls and the trigger. StepAndDraw applies input only in
 * play, steps the bonuses and eases idle turrets toward upright before clamping them. It then
 * keeps the hull on screen, animates and draws it, draws every turret, fires, and hands over to
 * LoseLife when health runs out.
 */
#include "game/PlayerShip.h"

#include "draw/PackSlots.h"
#include "draw/Surface.h"
#include "game/Game.h"
#include "resources/SoundSystem.h"

namespace bw {

namespace {
// The state value that counts as pressed, for keys and mouse buttons alike.
constexpr uint8_t kDown = 0x80;
// The angle idle turrets drift back toward.
constexpr double kUpright = 3.15;
// Light, medium and heavy turret; each swings from pointing left to pointing right.
constexpr TurretMount kPlayerTurrets[3] = {
    {.Kind = tkLight, .Mode = fmLight, .Friendly = true, .MinAngle = 1.7, .MaxAngle = 4.6, .OffsetX = 94,
     .OffsetY = 53, .MirrorOffsetX = 90},
    {.Kind = tkMedium, .Mode = fmMedium, .Friendly = true, .MinAngle = 1.7, .MaxAngle = 4.6, .OffsetX = 145,
     .OffsetY = 68, .MirrorOffsetX = 45},
    {.Kind = tkHeavy, .Mode = fmHeavy, .Friendly = true, .MinAngle = 1.7, .MaxAngle = 4.6, .OffsetX = 52,
     .OffsetY = 55, .MirrorOffsetX = 142},
};
}  // namespace

// Turret i takes mount i, so the table's order must match TurretForWeapon's answers.
PlayerShip::PlayerShip(Game& game) : game_(game) {
    for (size_t i = 0; i < Turrets.size(); ++i) Turrets[i] = std::make_unique<Turret>(game, kPlayerTurrets[i], X, Y);
}

// The two medium weapons share turret 1 and the two heavy ones turret 2; every other weapon falls
// to turret 0.
uint8_t PlayerShip::TurretForWeapon(uint8_t weapon) {
    switch (weapon) {
        case wpMedium:
        case wpTwinMedium: return 1;
        case wpHeavy:
        case wpHeavyFan: return 2;
        default: return 0;
    }
}

void PlayerShip::Controls(Turret& active) {
    const auto& keys = game_.KeyState;
    const MouseState& mouse = game_.Mouse;
    // Each step moves 6 pixels; only a move to the right sets Facing.
    if (keys[dik::LEFT] == kDown || mouse.X < 0) X = int16_t(X - 6);
    if (keys[dik::RIGHT] == kDown || mouse.X > 0) {
        X = int16_t(X + 6);
        Facing = 0;
    }
    // The selected turret turns 0.03 per frame; KeepWithinLimits later holds it within its mount's
    // range.
    if (keys[dik::UP] == kDown || mouse.Y > 0) active.Angle += 0.03;
    if (keys[dik::DOWN] == kDown || mouse.Y < 0) active.Angle -= 0.03;
}

void PlayerShip::StepAndDraw(Surface& surface) {
    const uint8_t g = TurretForWeapon(game_.Weapon);
    Turret& active = *Turrets[g];
    active.Mode = game_.Weapon;  // the first five fire modes are the weapons
    const bool playing = game_.State == gsPlay;
    if (playing) Controls(active);

    for (auto& bonus : game_.Bonuses)
        if (bonus && !bonus->StepAndDraw(game_, surface)) bonus.reset();

    for (int i = 0; i < 3; ++i) {
        if (i == g) continue;
        Turret& t = *Turrets[i];
        // Both tests run in the same frame, so an overshoot is undone at once: 3.12 goes to 3.17
        // and back to 3.12, and the turret rests there.
        if (t.Angle < kUpright) t.Angle += 0.05;
        if (t.Angle > kUpright) t.Angle -= 0.05;
    }
    for (auto& t : Turrets) t->KeepWithinLimits();

    // With kMaxX = 630 the 168-pixel hull stops at x = 798.
    if (X > kMaxX) X = kMaxX;
    if (X <= 0) X = 0;

    Now = game_.Ticks();
    // The two hull frames alternate every 200-odd ticks; frame 1 is source rows 85 to 170.
    if (Now - LastFrameSwitch > 200) {
        Frame = uint8_t(1 - Frame);
        LastFrameSwitch = game_.Ticks();
    }

    if (Surface* hull = game_.MirroredSprite(kSpritePlayerShip)) {
        const Rect src{0, 85 * Frame, 167, 85 * Frame + 85};
        // The hull is drawn at y = 510, not at Y.
        surface.BltFast(X, 510, *hull, &src, Blit::Keyed);
    }

    for (auto& t : Turrets) t->StepAndDraw(surface, Facing);

    const bool trigger = game_.KeyState[dik::RCONTROL] == kDown || game_.Mouse.Buttons[0] == kDown;
    // The kWeapons bound keeps the ammo index in range; ammo drops only when Fire reports a shot.
    if (game_.State == gsPlay && trigger && game_.Weapon < kWeapons && game_.Ammo[game_.Weapon] > 0) {
        if (active.Fire(Facing)) game_.Ammo[game_.Weapon] = uint16_t(game_.Ammo[game_.Weapon] - 1);
    }

    if (game_.Health <= 0) LoseLife();
}

void PlayerShip::LoseLife() {
    // Clearing effects first leaves room in the effect table for the three explosions.
    game_.ClearEffects();
    const int16_t offsets[3] = {0, 54, 120};
    for (int16_t dx : offsets) {
        game_.PlaySoundAt(X, Y, sndExplosion);
        game_.AddEffect(ekExplosion, int16_t(X + dx), Y);
    }
    // Lives stop at zero; health is refilled and the game moves to clearing.
    if (game_.Lives > 0) game_.Lives = uint8_t(game_.Lives - 1);
    game_.Health = 100;
    game_.State = gsClearing;
}

}  // namespace bw
