#pragma once
// What a game uses of the program around it, handed in by whoever runs it (the shell, a replay,
// a test). The game reads and drives these and nothing else outside its own fields.
#include "draw/Controls.h"
#include "draw/ShadowText.h"
#include "draw/Surface.h"
#include "platform/Translator.h"
#include "resources/Options.h"
#include "resources/Random.h"
#include "resources/SoundSystem.h"
#include "resources/SurfaceStore.h"

namespace bw {

// References only: the shell's AppContext (or a test's world) owns every one of these and
// outlives each game made with them.
struct GameServices {
    ISoundSystem& Sound;
    FontEngine& Fonts;
    // The drawn controls' surroundings, for the health bar.
    const UiEnv& Ui;
    SurfaceStore& Surfaces;
    // Muzzle flashes are drawn here whatever surface the frame goes to.
    Surface& BackBuffer;
    // Shared with the shell: a recording stores its seed when the game starts.
    Random& Rng;
    // Read for whether sound is on.
    const Settings& Options;
    // The banners' words in the player's language; none: English.
    const ITranslator* Texts = nullptr;
    const char* Tr(const char* english) const { return Texts ? Texts->Translate(english) : english; }
};

// What a game hands back once its "Game Over" has been shown.
struct GameOutcome {
    int32_t Score = 0;
};

}  // namespace bw
