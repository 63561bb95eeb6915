#pragma once
// One game from the first level to "Game Over": the state machine, the level flow, the HUD, and
// the tables of effects and bonuses that the game objects share.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draw/Controls.h"
#include "draw/Rotate.h"
#include "draw/ShadowText.h"
#include "draw/Shapes.h"
#include "game/EnemyUnit.h"
#include "game/GameInput.h"
#include "game/GameServices.h"
#include "game/Map.h"
#include "game/PlayerShip.h"
#include "game/Projectile.h"
#include "platform/Input.h"

namespace bw {

class Surface;

// Game states; the shell compares State with Play and may set GameOver.
enum : int8_t { gsClearing = -2, gsSailIn = -1, gsBanner = 0, gsPlay = 1, gsGameOver = 3 };

// The game in play, owned by the shell's AppContext (CurrentGame) and made by BeginGame for each
// game the player starts or replays. It is stepped on the frame loop's thread only.
class Game {
public:
    static constexpr int kEffectSlots = 20, kBonusSlots = 4;
    static constexpr int16_t kHealthBarX = 442, kHealthBarY = 35;

    // input: the live devices, a recorder around them, or a replay.
    Game(const GameServices& services, std::unique_ptr<IGameInput> input);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // One frame, drawn onto the back buffer: the sea, the land, the units and the top bar.
    void StepAndDraw(Surface& surface);
    // Whether the next StepAndDraw paints every pixel of surface, so that it need not be
    // cleared first.
    bool PaintsEveryPixel(const Surface& surface) const;
    // Outside the open water (and everywhere before the first layout).
    bool IsLand(int32_t x, int32_t y) const;
    // Kind 0-8 of the next enemy, weighted by warship share a and land share b.
    uint8_t RollKind(int32_t a, int32_t b);
    // Kind of the next spawned enemy for the current level (ukSupplyPlane: a supply plane).
    uint8_t ChooseKind();

    // One banner line: its top-left corner, font size and text.
    struct TextLine {
        int32_t X, Y, FontHeight, FontWidth;
        std::string Text;
    };
    // The lines of the level banner shown while sailing in.
    std::vector<TextLine> BannerLines() const;

    // Fields of one game.
    uint8_t Level = 1;
    PlayerShip Ship;
    LevelMap Map;
    EnemyFleet Fleet;
    uint16_t Kills = 0;
    int32_t Score = 0;
    std::array<uint16_t, 5> Ammo{};
    ProgressBar HealthBar;
    std::array<std::optional<HitEffect>, kEffectSlots> Effects;
    std::array<std::optional<Bonus>, kBonusSlots> Bonuses;
    int8_t State = gsClearing;
    uint32_t Now = 0;
    uint32_t StateStart = 0;
    uint32_t FreezeStart = 0;
    uint8_t Lives = 3;
    int8_t Health = 100;
    uint8_t Weapon = 0;
    // Highest enemy slot in use on this layout (the level, at most 9); set by Map.Generate.
    uint8_t MaxEnemySlot = 0;
    // Input of this frame, read by the player ship.
    std::array<uint8_t, 256> KeyState{};
    MouseState Mouse{};

    // Once the "Game Over" banner has been shown: the result, given once; the runner of the game
    // polls it after each frame and takes over the screen.
    std::optional<GameOutcome> TakeOutcome();

    // Services for the game objects.
    const GameServices& Services() const { return services_; }
    IGameInput& Input() { return *input_; }
    // The game's own clock: the tick count less the time the game was held. Every timer of the
    // game (bonuses on the water, a freeze, reloads, decisions) reads it.
    uint32_t Ticks();
    // Stops the game's clock until the game is next stepped; the shell calls it when a pause,
    // a lost focus or a question takes the screen, so that none of the game's timers runs out
    // while nobody can play.
    void Hold();
    uint32_t Random(uint32_t n);
    // -1 or +1 from one draw.
    int32_t RandomSign();
    // Reseeds from the clock's counter; when the counter has not moved since the last reseed the
    // running sequence goes on instead, so that loops which reseed on every try still end.
    void Reseed();
    // Lowest free effect slot, or -1.
    int FreeEffectSlot() const;
    // Puts an effect into the lowest free slot; false when the table is full.
    bool AddEffect(uint8_t kind, int16_t x, int16_t y);
    void ClearEffects();
    // Subtracts damage from Health, stopping at -128 so several hits never wrap to a healthy ship.
    void Damage(int32_t amount);
    void AddAmmo(int weapon, uint16_t shots);
    // Plays a sound panned and attenuated by a screen position when sound is on.
    void PlaySoundAt(int32_t x, int32_t y, int index);
    // Sets an item's pan and volume from a position without playing it.
    void PlaceSound(int32_t x, int32_t y, int index);
    Surface* Sprite(int slot);
    Surface* MirroredSprite(int slot);
    Surface* UiImage(int slot);
    // Turned sprites of this game, kept for drawing again at the same angle.
    RotationCache& Rotations() { return rotations_; }

private:
    void ReadInput();
    void DrawHud(Surface& surface);
    void DrawBanner(Surface& surface);
    void StepClearing(Surface& surface);
    void StepPlay(Surface& surface);
    void StepGameOver(Surface& surface);

    GameServices services_;
    std::optional<GameOutcome> outcome_;
    RotationCache rotations_;
    // The HUD's lines and weapon frame, kept between frames: drawing only, never game state.
    ShadowTextLine hudAmmo_, hudLevel_, hudScore_;
    RoundFrame weaponFrame_;
    std::unique_ptr<IGameInput> input_;
    uint64_t lastReseedCounter_ = 0;
    bool reseeded_ = false;
};

// The game's fields as one JSON object, for headless runs and their logs.
std::string GameToJson(const Game& game);

}  // namespace bw
