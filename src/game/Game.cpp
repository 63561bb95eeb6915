/*
 * Runs one frame of the game as a state machine over State. gsClearing plays out pending effects,
 * then resets the fleet and ship for gsSailIn. The ship sails in to gsBanner, which leads to
 * gsPlay. gsPlay goes back to gsClearing on a level-up, or to gsGameOver when no lives remain;
 * gsGameOver hands the score to TakeOutcome and calls EndGame. Each StepAndDraw first begins the
 * input frame and reads keys and mouse. The rest of the file wraps the services the game objects
 * share: ticks, reseeding randomness, effect slots, sounds and images.
 */
#include "game/Game.h"

#include <algorithm>
#include <string>
#include <utility>

#include "draw/DeviceContext.h"
#include "draw/PackSlots.h"
#include "draw/ShadowText.h"
#include "draw/Surface.h"
#include "draw/Shapes.h"
#include "resources/SoundControl.h"

namespace bw {

namespace {
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBannerColour = Rgb::Hex(0xF3F300);
constexpr Rgb kSelectedWeaponColour = Rgb::Hex(0x003399);
}  // namespace

// The health bar reads Health through this lambda each time it draws, so it needs no updates.
Game::Game(const GameServices& services, std::unique_ptr<IGameInput> input)
    : Ship(*this), Map(*this), Fleet(*this),
      HealthBar(services.Ui, kHealthBarX, kHealthBarY, [this] { return Health; }), services_(services),
      input_(std::move(input)) {
    StateStart = Ticks();
}

Game::~Game() = default;

uint32_t Game::Ticks() { return input_->Ticks(); }

void Game::Hold() { input_->Hold(); }

uint32_t Game::Random(uint32_t n) { return services_.Rng.Next(n); }

int32_t Game::RandomSign() { return Random(2) == 0 ? -1 : 1; }

// The generator is reseeded from the performance counter, but not again while the counter has not
// moved. Reseeding to the same value would restart the same sequence, and several calls in one
// frame would draw the same numbers.
void Game::Reseed() {
    const uint64_t counter = input_->PerformanceCounter();
    if (reseeded_ && counter == lastReseedCounter_) return;
    reseeded_ = true;
    lastReseedCounter_ = counter;
    services_.Rng.SetSeed(uint32_t(counter));
}

// Returns the lowest empty effect slot, or -1 when all are in use.
int Game::FreeEffectSlot() const {
    for (int i = 0; i < kEffectSlots; ++i)
        if (!Effects[i]) return i;
    return -1;
}

bool Game::AddEffect(uint8_t kind, int16_t x, int16_t y) {
    const int slot = FreeEffectSlot();
    if (slot < 0) return false;
    Effects[slot].emplace(kind, uint8_t(slot), x, y);
    return true;
}

void Game::ClearEffects() {
    for (auto& e : Effects) e.reset();
}

// Clamped to the int8 range, so 10 health taking 200 damage becomes -128 rather than wrapping to a
// positive value.
void Game::Damage(int32_t amount) { Health = int8_t(std::clamp(int32_t(Health) - amount, -128, 127)); }

void Game::AddAmmo(int weapon, uint16_t shots) {
    // Saturates at 65535 shots instead of wrapping.
    Ammo[weapon] = uint16_t(std::min<uint32_t>(uint32_t(Ammo[weapon]) + shots, 0xFFFF));
}

void Game::PlaceSound(int32_t x, int32_t y, int index) { FollowSoundAt(services_.Sound, x, y, index); }

void Game::PlaySoundAt(int32_t x, int32_t y, int index) {
    bw::PlaySoundAt(services_.Sound, services_.Options, x, y, index);
}

Surface* Game::Sprite(int slot) { return services_.Surfaces.Sprites[slot].get(); }
Surface* Game::MirroredSprite(int slot) { return services_.Surfaces.MirroredSprites[slot].get(); }
Surface* Game::UiImage(int slot) { return services_.Surfaces.UiImages[slot].get(); }

// The outcome is cleared as it is taken, so each one is returned only once.
std::optional<GameOutcome> Game::TakeOutcome() { return std::exchange(outcome_, std::nullopt); }

bool Game::IsLand(int32_t x, int32_t y) const { return !Map.IsOpenWater(x, y); }

void Game::ReadInput() {
    // A failed read keeps the previous key state, as the device leaves the buffer alone.
    input_->KeyState(KeyState);
    Mouse = MouseState{};
    Mouse = input_->Mouse();
}

void Game::StepAndDraw(Surface& surface) {
    input_->BeginFrame(*this);
    ReadInput();
    switch (State) {
        case gsClearing:
            StepClearing(surface);
            break;
        case gsSailIn:
            Map.Draw(surface);
            Ship.StepAndDraw(surface);
            DrawHud(surface);
            // The ship starts at X = 0 and advances 5 px a frame. It passes 310 on the 63rd frame,
            // at X = 315.
            Ship.X = int16_t(Ship.X + 5);
            DrawBanner(surface);
            if (Ship.X > 310) {
                State = gsBanner;
                StateStart = Ticks();
            }
            break;
        case gsBanner:
            Now = Ticks();
            Map.Draw(surface);
            Ship.StepAndDraw(surface);
            DrawHud(surface);
            DrawBanner(surface);
            // The banner holds for more than 2000 ticks. The fleet is switched on from the first
            // banner frame.
            if (Now - StateStart > 2000) State = gsPlay;
            Fleet.Active = 1;
            break;
        case gsPlay:
            StepPlay(surface);
            break;
        case gsGameOver:
            StepGameOver(surface);
            break;
        default:
            Map.DrawSea(surface);
            break;
    }
}

// True only in the known states, with a HUD panel as wide as the surface and between 72 rows and
// the surface's height tall. The range test relies on the order of the state values.
bool Game::PaintsEveryPixel(const Surface& surface) const {
    // The play field is always painted; the top bar must cover the rows above it.
    const Surface* panel = services_.Surfaces.UiImages[kUiHudPanel].get();
    const bool knownState = State >= gsClearing && State <= gsPlay;
    return (knownState || State == gsGameOver) && panel && panel->Width() == surface.Width() &&
           panel->Height() >= 72 && panel->Height() <= surface.Height();
}

void Game::DrawHud(Surface& surface) {
    if (Surface* panel = UiImage(kUiHudPanel)) surface.BltFast(0, 0, *panel, nullptr, Blit::Opaque);
}

void Game::StepClearing(Surface& surface) {
    Map.Draw(surface);
    DrawHud(surface);
    // One effect at a time, so the explosions of a lost ship play one after another.
    for (auto& effect : Effects) {
        if (!effect) continue;
        if (!effect->StepAndDraw(*this, surface)) effect.reset();
        return;
    }
    // A new map is generated only while Health is positive; otherwise the current map stays for
    // the next sail-in.
    if (Health > 0) Map.Generate();
    Fleet.Clear();
    Fleet.Active = 1;
    Ship.Facing = 0;
    Ship.X = 0;
    State = gsSailIn;
}

std::vector<Game::TextLine> Game::BannerLines() const {
    // Kills still needed: at level 3 with 4 kills this is 11. Levels divisible by 3 get the
    // harbour wording.
    const std::string missing = std::to_string(5 * int32_t(Level) - int32_t(Kills));
    std::vector<TextLine> lines{{350, 300, 32, 20, FillIn(services_.Tr("Level {}"), {std::to_string(Level)})}};
    if (Level % 3 == 0) {
        lines.push_back({240, 332, 32, 16, services_.Tr("STORM OF HARBOUR")});
        lines.push_back({350, 364, 24, 12, FillIn(services_.Tr("Need kill: {}"), {missing})});
    } else {
        lines.push_back({310, 332, 24, 12, FillIn(services_.Tr("Enemies to kill: {}"), {missing})});
    }
    return lines;
}

void Game::DrawBanner(Surface& surface) {
    for (const TextLine& line : BannerLines())
        DrawShadowText(services_.Fonts, line.X, line.Y, line.FontHeight, line.FontWidth, line.Text, surface,
                       kBannerColour);
}

void Game::StepPlay(Surface& surface) {
    // A level-up only switches the state; this frame still draws as play, and gsClearing starts on
    // the next frame.
    if (Kills >= 5 * uint32_t(Level)) {
        Level = uint8_t(Level + 1);
        Kills = 0;
        State = gsClearing;
    }
    Now = Ticks();
    // A freeze of the fleet lifts more than 8000 ticks after FreezeStart.
    if (Now - FreezeStart > 8000) Fleet.Active = 1;
    // An out-of-range weapon or one without ammunition falls back to the light gun before anything
    // reads Ammo[Weapon].
    if (Weapon >= kWeapons || Ammo[Weapon] < 1) Weapon = wpLight;
    Map.Draw(surface);
    Fleet.StepAndDraw(surface);
    Ammo[wpLight] = 99;  // the light gun never runs out
    DrawHud(surface);

    if (Surface* icons = Sprite(kSpriteWeaponIcons)) {
        for (int i = 0; i < kWeapons; ++i) {
            if (Ammo[i] == 0) continue;
            const Rect src{35 * i, 0, 34 * (i + 1), 51};
            // Icons are laid out 35 px apart from x = 616; weapons without ammunition leave a gap.
            surface.BltFast(616 + 35 * i, 6, *icons, &src, Blit::Keyed);
        }
    }
    weaponFrame_.Draw(616 + 35 * Weapon, 6, 35, 51, kSelectedWeaponColour, surface);
    if (Surface* life = Sprite(kSpriteLifeIcon)) {
        for (int k = 0; k < Lives; ++k)
            surface.BltFast(342 + 23 * k, 21, *life, nullptr, Blit::Keyed);
    }
    HealthBar.Draw(surface);
    // Laid out again only when they change; most frames they do not.
    hudAmmo_.Draw(services_.Fonts, 592, 20, 16, 10, std::to_string(Ammo[Weapon]), surface, kWhite);
    hudLevel_.Draw(services_.Fonts, 72, 10, 42, 24, std::to_string(Level), surface, kWhite);
    hudScore_.Draw(services_.Fonts, 180, 32, 24, 18, std::to_string(Score), surface, kWhite);

    // When the last life is gone, the music stops, the loss sound plays, and the game-over timer
    // starts from this frame.
    if (Lives == 0) {
        services_.Sound.StopMusic();
        State = gsGameOver;
        services_.Sound.Play(sndGameLost);
        StateStart = Ticks();
    }
}

void Game::StepGameOver(Surface& surface) {
    Now = Ticks();
    Map.DrawSea(surface);
    DrawHud(surface);
    DrawShadowText(services_.Fonts, 310, 300, 32, 20, services_.Tr("Game Over"), surface, kBannerColour);
    // After 4000 ticks the score is posted. StateStart restarts, so while State stays gsGameOver
    // this repeats every 4000 ticks.
    if (Now - StateStart > 4000) {
        outcome_ = GameOutcome{Score};
        StateStart = Ticks();
        input_->EndGame(*this);
    }
}

}  // namespace bw
