/*
 * Moves, animates and fires the player's ship each frame. The constructor builds three turrets
 * from a fixed table. StepAndDraw reads keys and mouse only while in play, steps the bonuses and
 * swings the unselected turrets back toward upright. It then clamps and draws the hull, draws
 * every turret, fires the selected one, and calls LoseLife once health is gone.
 */
#include "game/MyShip.h"

#include "draw/Surface.h"
#include "game/Game.h"
#include "resources/SoundSystem.h"

namespace bw {

namespace {
// The state value that counts as pressed, for keys and mouse buttons alike.
constexpr uint8_t kDown = 0x80;
constexpr double kUpright = 3.15;
struct PlayerTurret {
    uint8_t kind, offsetX, offsetY;
    int16_t mirrorX;
    uint8_t mode;
};
// One row per turret, in the same order as Gunners and as GunnerForWeapon's answers.
constexpr PlayerTurret kPlayerTurrets[3] = {{0, 94, 53, 90, 0}, {1, 145, 68, 45, 1}, {2, 52, 55, 142, 3}};
}  // namespace

TMyShip::TMyShip(TGame& game) : game_(game) {
    for (int i = 0; i < 3; ++i) {
        const PlayerTurret& t = kPlayerTurrets[i];
        Gunners[i] = std::make_unique<TGunner>(game, t.kind, true, 1.7, 4.6, t.offsetX, t.offsetY, t.mirrorX, X, Y,
                                               t.mode);
    }
}

// Weapons 1 and 2 use turret 1, weapons 3 and 4 use turret 2; any other weapon, 0 included, uses
// turret 0.
uint8_t TMyShip::GunnerForWeapon(uint8_t weapon) {
    switch (weapon) {
        case 1:
        case 2: return 1;
        case 3:
        case 4: return 2;
        default: return 0;
    }
}

void TMyShip::Controls(TGunner& active) {
    const auto& keys = game_.KeyState;
    const MouseState& mouse = game_.Mouse;
    // Only moving right sets Facing; the mouse counts by the sign of its X and Y readings.
    if (keys[dik::LEFT] == kDown || mouse.X < 0) X = int16_t(X - 6);
    if (keys[dik::RIGHT] == kDown || mouse.X > 0) {
        X = int16_t(X + 6);
        Facing = 0;
    }
    if (keys[dik::UP] == kDown || mouse.Y > 0) active.Angle += 0.03;
    if (keys[dik::DOWN] == kDown || mouse.Y < 0) active.Angle -= 0.03;
}

void TMyShip::StepAndDraw(Surface& surface) {
    const uint8_t g = GunnerForWeapon(game_.Weapon);
    TGunner& active = *Gunners[g];
    active.Mode = game_.Weapon;
    const bool playing = game_.State == gsPlay;
    if (playing) Controls(active);

    for (auto& bonus : game_.Bonuses)
        if (bonus && !bonus->StepAndDraw(game_, surface)) bonus.reset();

    for (int i = 0; i < 3; ++i) {
        if (i == g) continue;
        TGunner& t = *Gunners[i];
        // Both tests run in the same frame, so an angle that overshoots comes straight back: 3.12
        // rises to 3.17 and drops to 3.12 again.
        if (t.Angle < kUpright) t.Angle += 0.05;
        if (t.Angle > kUpright) t.Angle -= 0.05;
    }

    // At kMaxX = 630 the 168-pixel hull ends at x = 798.
    if (X > kMaxX) X = kMaxX;
    if (X <= 0) X = 0;

    Now = game_.Ticks();
    // Switches hull frames once more than 200 ticks have passed; frame 1 takes source rows 85 to
    // 170.
    if (Now - LastFrameSwitch > 200) {
        Frame = uint8_t(1 - Frame);
        LastFrameSwitch = game_.Ticks();
    }

    if (Surface* hull = game_.MirroredSprite(11)) {
        const TRect src{0, 85 * Frame, 167, 85 * Frame + 85};
        surface.BltFast(X, 510, *hull, &src, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DONOTWAIT);
    }

    for (auto& t : Gunners) t->StepAndDraw(surface, Facing);

    const bool trigger = game_.KeyState[dik::RCONTROL] == kDown || game_.Mouse.Buttons[0] == kDown;
    // Weapon at most 4 keeps the ammo index in range; a round is spent only when Fire reports a
    // shot.
    if (game_.State == gsPlay && trigger && game_.Weapon <= 4 && game_.Ammo[game_.Weapon] > 0) {
        if (active.Fire(Facing)) game_.Ammo[game_.Weapon] = uint16_t(game_.Ammo[game_.Weapon] - 1);
    }

    if (game_.Health <= 0) LoseLife();
}

void TMyShip::LoseLife() {
    game_.ClearEffects();
    // Three explosions spread along the hull, each with its own sound.
    const int16_t offsets[3] = {0, 54, 120};
    for (int16_t dx : offsets) {
        game_.PlaySoundAt(X, Y, sndExpl);
        game_.AddEffect(4, int16_t(X + dx), Y);
    }
    // Lives stop at zero instead of wrapping; health is refilled for the next life.
    if (game_.Lives > 0) game_.Lives = uint8_t(game_.Lives - 1);
    game_.Health = 100;
    game_.State = gsClearing;
}

}  // namespace bw
