#pragma once
// A whole world for game tests and benchmarks: virtual clock, headless display, recording sound,
// the shared font engine and blank sprite surfaces of the sizes the game relies on, each filled
// with its own colour so tests can tell from a pixel which sprite was drawn there.
#include <memory>

#include "TestFonts.h"
#include "draw/Controls.h"
#include "draw/PackSlots.h"
#include "draw/ShadowText.h"
#include "draw/Surface.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/HeadlessDisplay.h"
#include "platform/LinkOpener.h"
#include "platform/Platform.h"
#include "resources/Options.h"
#include "resources/Random.h"
#include "resources/SoundSystem.h"
#include "resources/SurfaceStore.h"

namespace bw::testing {

inline uint32_t SpriteColour(int slot) { return 0x100000u + uint32_t(slot) * 0x0101u; }
inline uint32_t MirroredColour(int slot) { return 0x200000u + uint32_t(slot) * 0x0101u; }
inline uint32_t UiColour(int slot) { return 0x300000u + uint32_t(slot) * 0x0101u; }

inline std::unique_ptr<Surface> BlankSprite(int32_t w, int32_t h, uint32_t colour) {
    auto s = std::make_unique<Surface>(w, h);
    s->BltColorFill(nullptr, colour);
    s->SetColorKey(kMagentaPixel);
    return s;
}

inline void FillTestSurfaces(SurfaceStore& store) {
    // A sprite's size in pixels.
    struct Size {
        int32_t w, h;
    };
    static const Size sprites[SurfaceStore::kSprites] = {
        {94, 29},  {115, 38}, {155, 41}, {181, 52}, {40, 32},  {44, 27},  {39, 30},  {66, 76},  {248, 74}, {99, 96},
        {66, 76},  {167, 170}, {800, 221}, {206, 169}, {69, 149}, {168, 96}, {198, 104}, {208, 157}, {107, 152},
        {16, 32},  {26, 47},  {26, 35},  {9, 22},   {11, 28},  {20, 51},  {960, 64}, {960, 64}, {960, 64},
        {960, 64}, {960, 64}, {960, 64}, {640, 64}, {320, 38}, {123, 17}, {175, 51}, {20, 20},  {7, 14},
        {7, 14},   {7, 27},   {6, 24},
    };
    for (int i = 0; i < SurfaceStore::kSprites; ++i)
        store.Sprites[i] = BlankSprite(sprites[i].w, sprites[i].h, SpriteColour(i));
    for (int i = 0; i < SurfaceStore::kMirroredSprites; ++i)
        store.MirroredSprites[i] = BlankSprite(sprites[i].w, sprites[i].h, MirroredColour(i));
    for (int i = 0; i < SurfaceStore::kUiImages; ++i) store.UiImages[i] = BlankSprite(32, 32, UiColour(i));
    store.UiImages[kUiSeaTile] = BlankSprite(200, 88, UiColour(kUiSeaTile));
    store.UiImages[kUiHudPanel] = BlankSprite(800, 72, UiColour(kUiHudPanel));
}

// A world with a game already made and blank coloured surfaces, declared in the order the
// services must be built; tests step it frame by frame on virtual time.
struct GameWorld {
    VirtualClock clock;
    HeadlessDisplay display;
    NullAudioDevice audio;
    RecordingLinkOpener links;
    Platform platform{clock, display, audio, links, {}, {}, {}};
    RecordingSoundSystem sound;
    FontEngine& fonts = SharedFonts();
    Random rng{clock};
    Settings options;
    SurfaceStore surfaces;
    Surface backBuffer{800, 600};
    UiEnv ui;  // only what the health bar reads
    GameServices services{sound, fonts, ui, surfaces, backBuffer, rng, options};
    std::unique_ptr<Game> current;

    GameWorld() {
        ui.Fonts = &fonts;
        ui.Clock = &clock;
        ui.UiImages = &surfaces.UiImages;
        ui.Sprites = &surfaces.Sprites;
        FillTestSurfaces(surfaces);
        NewGame();
    }
    // A fresh game on the live devices, as the shell starts one.
    void NewGame() {
        current.reset();
        current = std::make_unique<Game>(services, std::make_unique<LiveGameInput>(platform));
    }
    Game& game() { return *current; }
    Surface& screen() { return backBuffer; }
    // One frame as the shell runs it: time moves on by one tick, then the game steps and draws.
    void Frame() {
        clock.WaitForNextTick();
        game().StepAndDraw(backBuffer);
    }
    void AdvanceMs(uint32_t ms) { clock.AdvanceMicros(uint64_t(ms) * 1000); }
    // Steps until the game is in Play with the fleet's spawning left to the test.
    void ToPlay() {
        for (int i = 0; i < 1000 && game().State != gsPlay; ++i) {
            Frame();
            if (game().State == gsBanner) AdvanceMs(2100);
        }
    }
};

}  // namespace bw::testing
