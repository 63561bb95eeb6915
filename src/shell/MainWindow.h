#pragma once
// The main form: start and end, the display modes, the frame loop, event dispatch and the
// settings file. What each screen draws and does lives in screens/, found by the screen state.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "draw/Surface.h"
#include "platform/Display.h"
#include "platform/StartupTiming.h"
#include "resources/ConfigFile.h"
#include "resources/PlayerIni.h"
#include "resources/WebScores.h"
#include "shell/ScreenState.h"
#include "shell/AppContext.h"
#include "shell/ReplayKeeper.h"
#include "shell/ScoreSessions.h"
#include "shell/screens/GameScreen.h"

namespace bw {

struct ReplayBrowser;

// Where the options' Keys page stands: the row chosen, whether it waits for a key (or a pad
// button), its last note, and whether its last picture had the pad's column.
struct KeyPage {
    size_t selected = 0;
    bool waiting = false;
    std::string note;
    bool noteIsFault = false;
    bool drewPad = false;
};

// The shell of one world: owned by Program (or a test) with the AppContext it drives, which
// must outlive it. Everything here runs on the main thread.
class MainWindow {
public:
    explicit MainWindow(AppContext& ctx, std::string configPath = kConfigFileName);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // ---- start, display, end ----
    void Create();
    void ConfigureDisplay();
    void SetWindowedMode(bool windowed);
    void OpenLink(const std::string& url);
    void Destroy();
    // The close rule: true when the window may close now. Switches to the exit dialog.
    bool MayClose();
    // A close request (window button, Alt+F4, Escape on the menu, the exit dialog's "Yes").
    void Close();
    bool Closed() const { return closed_; }
    // Ended from outside (SIGTERM, SIGINT, SIGHUP): saves as a normal exit does and closes,
    // whatever the screen, without asking or showing anything.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // A recorded game still in progress is recorded up to here and kept, as a finished one is:
    // the program ends, or a new game replaces it.
    void EndRecording();
    void OnFocusGained();
    void OnFocusLost();
    void OnRestored();

    // ---- frames ----
    // One frame step; true when a frame was drawn and presented.
    bool RenderFrame();
    // False when the back buffer is lost.
    bool ClearBackBuffer();
    // The screen's first picture covers the whole back buffer: the clear can be skipped.
    bool PaintsEveryPixel() const;
    // Something a screen shows may have changed without a change of state: the next frames are
    // drawn, not shown again. Input and the form's own handlers call it.
    void Invalidate() { settledDraws_ = 0; }
    // The frame is the last one again: a still screen, settled, with nothing new since.
    bool ShowsStillFrame() const;
    void RecoverSurfaces();
    // One pass of the loop: window events, the frame step, the input step. When nothing was drawn
    // it waits for the clock's next tick step instead of spinning. True when a frame was drawn.
    bool RunPass();
    // Passes until the window has closed.
    void Run();

    // ---- input ----
    void ProcessInput();
    // The pointer is captured (hidden, read relatively) only while the game screen is up;
    // paused, in dialogs and menus it is free and shown.
    void UpdatePointerCapture();
    // The name field that takes typed text now, if any; text input is on only while there is one.
    TextField* TypingField() const;
    void UpdateTextInput();
    void DispatchEvent(const InputEvent& event);
    void KeyDown(uint8_t key, bool alt, bool repeat = false);
    void PointerMoved(int32_t x, int32_t y);
    void MouseButtonDown(int32_t button);
    void WheelUp();
    void WheelDown();

    // ---- menus ----
    // Acts on the chosen button of the current screen, with the click sound where one is due.
    void HandleChoice();
    void SetSoundEnabled(bool on);

    // ---- settings file ----
    void LoadConfig();
    // brinewatch.ini beside Config.cfg: key bindings and the picture's scaling.
    void LoadPlayerSettings();
    std::string PlayerIniPath() const;
    // The keyboard and the pad go through the player's bindings, except on the Keys page, which
    // must see the keys themselves and has the pad's usual buttons, or none while it waits.
    void ApplyKeyMap();
    // A failure is shown to the player at once (or only written to standard error when
    // showErrors is false) and returns false.
    bool SaveConfig(bool showErrors = true);
    void ApplyLoadedOptions();
    void InsertHighScore();

    // Creates whatever control collection or name field does not exist yet.
    void CreateControls();

    // Sends the finished game's score and says how it went. Defaults to the network client;
    // tests replace it.
    std::function<SendScoreResult()> SendScore;
    // Loads the sprite pack into the surface store and returns an error message, empty on
    // success; nothing is loaded when not set (no pictures). A pack error ends the program.
    std::function<Result<void, ErrorText>()> LoadSurfaces;
    // Set when the program cannot go on (the sprite pack could not be read).
    bool PackFailed() const { return failed_; }
    // Shows an error: standard error, and a message box where a display is there.
    // English on standard error; in the player's language in the message box.
    void ReportError(const ErrorText& error);

    // Fields of the form.
    bool IsActive = false;
    uint32_t FrameStart = 0, LastFrameEnd = 0;
    uint32_t IntroOffset = 0;
    bool FirstStart = true;
    int32_t DesktopWidth = 0, DesktopHeight = 0;
    bool IgnoreNextDeactivation = true;
    bool ExitConfirmed = false;
    uint64_t FramesDrawn = 0;
    ConfigFile Config;
    // The display mode asked for on the command line: it replaces the stored one for this run
    // only, until the player switches modes in the game.
    std::optional<bool> WindowedThisRun;
    // The score server's session for the next game; off until the program turns it on.
    ScoreSessions Sessions;
    // Every game is recorded; the replays are kept beside the settings file.
    ReplayKeeper Replays;
    // The Replays screen's list and the game being watched; made when the screen first opens.
    std::unique_ptr<ReplayBrowser> ReplayList;
    // The player's key and pad bindings (brinewatch.ini), and the Keys page that changes them.
    KeyMap PlayerKeys;
    PadMap PlayerPad;
    KeyPage Keys;
    // The options screen's choices kept in brinewatch.ini: the volumes and the language.
    PlayerChoices Choices;
    // Gives the volumes in Choices to the sound system.
    void ApplyVolumes();
    // Writes Choices to brinewatch.ini; a failure is shown to the player.
    bool SaveChoices();
    // The scaling asked for on the command line, over the one in brinewatch.ini.
    std::optional<ScaleMode> ScalingThisRun;
    // Notes the steps of the start-up (--timing); silent by default.
    StartupTiming* Timing = nullptr;
    // Draws still screens every frame too, to check that showing a frame again changes nothing.
    bool DrawStillFrames = false;

    AppContext& ctx;

private:
    void DrawScreen();
    // Draws the coming frames into the display's canvas where it offers one, into the back
    // buffer's own pixels otherwise.
    void BindCanvas();
    // Applies the current screen's binding to one pressed key; false drops the rest of the batch.
    bool ApplyKey(uint8_t code);

    void LoadPack();
    void Step(const char* name);
    bool closed_ = false;
    bool terminated_ = false;
    bool failed_ = false;
    bool tableLoaded_ = false;
    int32_t lastMusicOrder_ = 0;
    bool storedWindowed_ = true;  // the file's mode while WindowedThisRun stands in for it
    // Draws in a row of one state and pack with no input between. Two settle a still screen: a
    // button's highlight follows the pointer one frame late.
    int settledDraws_ = 0;
    uint32_t drawnState_ = 0;
    uint64_t drawnGeneration_ = 0;
};

}  // namespace bw
