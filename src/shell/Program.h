#pragma once
// The program body: the main form on a platform and a sound system, started, run until the
// window has closed, then play.url and the end. The game executable and the headless runner
// both use it, so a headless run is the real program.
#include <cstdint>
#include <string>

#include "draw/ShadowText.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"

namespace bw {

// Owns the fonts, the AppContext and the form of one run, built in that order; the platform
// and the sound system come from main and must outlive it.
class Program {
public:
    Program(Platform& platform, ISoundSystem& sound, GamePaths paths = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Creates the form (settings, display, sprite pack, collections, music).
    void Start();
    // The part after the message loop: opens play.url once if it exists, then the form goes.
    void Finish();
    // Start, passes until the window has closed, Finish. Returns the exit code.
    int Run();

    // Each game asks the score server for its session (and seed) in the background: the
    // player's game does, a headless run does not.
    void UseScoreServer();

    AppContext& Context() { return ctx_; }
    MainWindow& Form() { return form_; }
    FontEngine& Fonts() { return fonts_; }

private:
    FontEngine fonts_;  // from the data folder, named before the context that refers to it
    AppContext ctx_;
    MainWindow form_;
    bool finished_ = false;
};

}  // namespace bw
