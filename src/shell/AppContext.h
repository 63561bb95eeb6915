#pragma once
// Everything the running program shares: screen state, the game, settings, high scores, the
// surface store, the control collections and the services of the machine. One per world, passed
// by reference; there are no globals, so several worlds can live side by side in a test.
#include <cstdint>
#include <memory>

#include "draw/Collections.h"
#include "draw/Controls.h"
#include "draw/ShadowText.h"
#include "draw/Surface.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "resources/Options.h"
#include "resources/Random.h"
#include "resources/SoundSystem.h"
#include "resources/SurfaceStore.h"
#include "shell/ScreenState.h"

namespace bw {

// Made once by Program (or a test's world) and outlived by the platform, sound and fonts it
// refers to; not copyable, since the controls and the game's services point into it.
struct AppContext {
    AppContext(Platform& hostPlatform, ISoundSystem& sound, FontEngine& fonts)
        : platform(hostPlatform), Texts(hostPlatform.texts ? *hostPlatform.texts : English), Sound(sound), Fonts(fonts),
          Rng(hostPlatform.clock) {
        Ui.Fonts = &Fonts;
        Ui.Clock = &platform.clock;
        Ui.UiImages = &Surfaces.UiImages;
        Ui.Sprites = &Surfaces.Sprites;
        Ui.MouseX = &MouseX;
        Ui.MouseY = &MouseY;
        Ui.MouseHover = &MouseHover;
        Ui.PlayClick = [this] { Sound.Play(sndMenuClick); };
        Ui.Texts = &Texts;
        // The play field copies back only what the sprites drew over.
        BackBuffer.TrackWrites(true);
    }
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Platform& platform;
    EnglishTranslator English;
    ITranslator& Texts;
    // A text the player reads, in the player's language.
    const char* Tr(const char* english) const { return Texts.Translate(english); }
    std::string Tr(const std::string& english) const { return Texts.Translate(english.c_str()); }
    ISoundSystem& Sound;
    FontEngine& Fonts;
    Random Rng;
    // Where the data and the player's files are (Config.cfg, play.url and other per-player files).
    GamePaths Paths;

    uint32_t ScreenState = scrIntro;
    std::unique_ptr<Game> CurrentGame;
    Settings GameOptions;
    HighScoreTable HighScores;

    Surface BackBuffer{800, 600};
    Surface FrozenFrame{800, 600};
    SurfaceStore Surfaces;

    std::unique_ptr<ButtonGroup> MainMenuButtons, HighScoreButtons, HelpButtons;
    std::unique_ptr<OptionButtonGroup> OptionControls;
    std::unique_ptr<TextButtonGroup> YesNoButtons, OkCancelButtons;
    std::unique_ptr<TextField> NameEdit;

    int32_t MouseX = 0, MouseY = 0;
    bool MouseHover = false;

    // What the drawn controls read: fonts, clock, the surface tables, the pointer, the click.
    UiEnv Ui;
    // What a game is given of all this.
    GameServices Services{Sound, Fonts, Ui, Surfaces, BackBuffer, Rng, GameOptions, &Texts};
};

}  // namespace bw
