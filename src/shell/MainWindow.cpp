#include "shell/MainWindow.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "draw/PackSlots.h"
#include "game/GameRecorder.h"
#include "resources/Links.h"
#include "draw/Shapes.h"
#include "resources/PlayerIni.h"
#include "resources/SoundControl.h"
#include "resources/WebScores.h"
#include "shell/screens/ReplaysScreen.h"
#include "shell/screens/Screens.h"

namespace bw {

namespace {

std::string ReplayFolderFor(const std::string& configPath) {
    const size_t slash = configPath.rfind('/');
    return (slash == std::string::npos ? std::string() : configPath.substr(0, slash + 1)) + "replays";
}

}  // namespace

MainWindow::MainWindow(AppContext& context, std::string configPath)
    : Config(configPath), Replays(ReplayFolderFor(configPath)), ctx(context) {
    Replays.OnKept = [this](const Result<void, ErrorText>& kept) {
        if (kept) return;
        // On the way out after a signal nobody is there to answer a message box.
        if (terminated_) std::fprintf(stderr, "Brinewatch: %s\n", kept.error().message().c_str());
        else ReportError(kept.error());
    };
    SendScore = [this] {
        // The game's session lives in the cookie of the sessions' client.
        std::optional<CurlHttpClient> own;
        IHttpClient* http = Sessions.Http();
        if (!http) http = &own.emplace();
        ScoreSubmission submission;
        if (ctx.NameEdit) submission.Name = ctx.NameEdit->Text.substr(0, ctx.NameEdit->CharCount);
        if (ctx.CurrentGame) submission.Score = ctx.CurrentGame->Score;
        submission.PlayerName = ctx.GameOptions.Name;
        // The game whose score this is was the last one recorded.
        std::span<const uint8_t> replay;
        if (!Replays.LastReplay().empty() && Replays.LastHeader().finalScore == submission.Score)
            replay = Replays.LastReplay();
        return bw::SendScore(*http, scores::ScoreServerBaseUrl(), scores::ScoreKey(), submission, replay,
                             Sessions.ForScore());
    };
}

MainWindow::~MainWindow() { Destroy(); }

// ---------------------------------------------------------------- start, display, end

void MainWindow::Create() {
    if (FirstStart) {
        FirstStart = false;
        ctx.platform.display.DesktopSize(DesktopWidth, DesktopHeight);
        LoadPlayerSettings();
        Step("player settings");
        LoadConfig();  // applying the settings runs the common part below once already
        ctx.platform.keyboard.Acquire();
        if (ctx.GameOptions.Music)
            ctx.Sound.PlayMusic("2.xm");
        else
            ctx.Sound.StopMusic();
        Step("settings and music");
    }
    Invalidate();
    IsActive = false;
    ConfigureDisplay();
    LoadPack();
    CreateControls();
    Step("controls");
    IsActive = true;
}

void MainWindow::ConfigureDisplay() {
    // The frozen frame is ours, not the display's: a pause or a question keeps its picture
    // across a change of display mode.
    ctx.platform.display.SetMode(ctx.GameOptions.Windowed);
    Step("display mode");
}

void MainWindow::SetWindowedMode(bool windowed) {
    WindowedThisRun.reset();  // the player's own choice is kept
    ctx.GameOptions.Windowed = windowed;
    if (ctx.OptionControls) ctx.OptionControls->DisplayToggle->On = windowed;
    Create();
}

void MainWindow::Step(const char* name) {
    if (Timing) Timing->Mark(name);
}

void MainWindow::OpenLink(const std::string& url) { ctx.platform.links.Open(url); }

void MainWindow::Destroy() {
    EndRecording();
    ctx.BackBuffer.DrawInto(nullptr);  // the window's pixels may go before the back buffer
    ctx.MainMenuButtons.reset();
    ctx.HighScoreButtons.reset();
    ctx.HelpButtons.reset();
    ctx.OptionControls.reset();
    ctx.YesNoButtons.reset();
    ctx.OkCancelButtons.reset();
    ctx.NameEdit.reset();
    ctx.CurrentGame.reset();
    ctx.platform.keyboard.Unacquire();
}

bool MainWindow::MayClose() {
    const ScreenHandlers* screen = ScreenFor(ctx.ScreenState);
    if (screen && screen->RefusesClose) return false;
    ctx.ScreenState = scrExitConfirm;
    return ExitConfirmed;
}

void MainWindow::Close() {
    if (MayClose()) closed_ = true;
}

void MainWindow::Terminate() {
    terminated_ = true;
    // A name being typed is taken as it stands, as Return would take it: the score is the
    // player's whether or not the name was finished.
    if (ctx.ScreenState == scrNameEntry && ctx.CurrentGame && tableLoaded_) {
        const std::string name = ctx.NameEdit ? ctx.NameEdit->Text.substr(0, ctx.NameEdit->CharCount) : std::string();
        InsertHighScoreRow(ctx.HighScores, name, ctx.CurrentGame->Score);
        ctx.ScreenState = scrMainMenu;
    }
    EndRecording();
    // Before the file was read there is nothing of ours to keep, and a save would write
    // defaults over the player's table.
    if (tableLoaded_) SaveConfig(false);
    closed_ = true;
}

void MainWindow::EndRecording() {
    Game* game = ctx.CurrentGame.get();
    if (!game) return;
    // Only a recorded game that has not handed back yet; a finished recorder ignores the call.
    if (auto* recorder = dynamic_cast<GameRecorder*>(&game->Input())) recorder->EndGame(*game);
}

void MainWindow::OnFocusLost() {
    Invalidate();
    IsActive = false;
    ctx.MouseHover = false;
    ctx.platform.keyboard.Unacquire();
    if (ctx.GameOptions.Windowed) {
        IgnoreNextDeactivation = true;
    } else if (IgnoreNextDeactivation) {
        IgnoreNextDeactivation = false;
    } else {
        ctx.platform.display.Minimize();
    }
}

void MainWindow::OnFocusGained() {
    Invalidate();
    IsActive = true;
    ctx.MouseHover = false;  // the pointer points again once it moves
    ctx.platform.keyboard.Acquire();
}

void MainWindow::OnRestored() {
    IsActive = false;
    // The platform puts a restored window back where it was; full screen is set up again.
    if (!ctx.GameOptions.Windowed) Create();
    IsActive = true;
}

void MainWindow::ReportError(const ErrorText& error) {
    std::fprintf(stderr, "Brinewatch: %s\n", error.message().c_str());
    ctx.platform.display.ShowError("Brinewatch", error.In(ctx.Texts));
}

void MainWindow::CreateControls() {
    const UiEnv& ui = ctx.Ui;
    if (!ctx.MainMenuButtons) {
        const Rect r[6] = {{184, 171, 547, 209}, {184, 228, 434, 274}, {184, 285, 529, 332},
                            {184, 343, 360, 390}, {184, 399, 578, 439}, {184, 457, 357, 497}};
        const uint8_t s[6] = {kUiMenuButton,     kUiMenuButton + 1, kUiMenuButton + 2,
                              kUiMenuButton + 3, kUiMenuButton + 4, kUiMenuButton + 5};
        ctx.MainMenuButtons = std::make_unique<ButtonGroup>(ui, 6, r, s);
    }
    if (!ctx.HighScoreButtons) {
        const Rect r[3] = {{364, 522, 573, 549}, {264, 558, 573, 584}, {19, 558, 143, 582}};
        const uint8_t s[3] = {kUiClearTableButton, kUiWorldTableButton, kUiBackButton};
        ctx.HighScoreButtons = std::make_unique<ButtonGroup>(ui, 3, r, s);
    }
    if (!ctx.HelpButtons) {
        const Rect r[3] = {{18, 510, 195, 534}, {446, 510, 567, 533}, {19, 558, 143, 582}};
        const uint8_t s[3] = {kUiPreviousButton, kUiNextButton, kUiBackButton};
        ctx.HelpButtons = std::make_unique<ButtonGroup>(ui, 3, r, s);
    }
    if (!ctx.OptionControls) {
        const Rect r[7] = {{201, 227, 337, 245}, {352, 229, 562, 242}, {165, 299, 223, 313}, {239, 299, 294, 311},
                            {173, 369, 231, 382}, {248, 369, 303, 381}, {19, 558, 143, 582}};
        const uint8_t s[7] = {kUiWindowedLit, kUiFullScreenLit, kUiOnLit,     kUiOffLit,
                              kUiOnLit,       kUiOffLit,        kUiBackButton};
        ctx.OptionControls = std::make_unique<OptionButtonGroup>(ui, r, s);
    }
    // The second answer's place reaches towards the panel's edge: its word is longer in some
    // languages ("Nein", "Abbruch").
    if (!ctx.YesNoButtons)
        ctx.YesNoButtons = std::make_unique<TextButtonGroup>(ui, Rect{280, 340, 352, 380},
                                                                  Rect{460, 340, 560, 380}, "Yes", "No");
    if (!ctx.OkCancelButtons)
        ctx.OkCancelButtons = std::make_unique<TextButtonGroup>(ui, Rect{280, 340, 330, 380},
                                                                     Rect{420, 340, 580, 380}, "Ok", "Cancel");
    if (!ctx.NameEdit) {
        ctx.NameEdit = std::make_unique<TextField>(ui);
        ctx.NameEdit->Selected = true;
        ctx.NameEdit->Editing = true;
        ctx.NameEdit->Bounds = {236, 280, 564, 314};
    }
}

// ---------------------------------------------------------------- frames

bool MainWindow::ClearBackBuffer() { return ctx.BackBuffer.BltColorFill(nullptr, 0) == SurfaceStatus::Ok; }

void MainWindow::RecoverSurfaces() {
    Invalidate();
    // Our back buffer plays the part of the display surface that can be lost.
    if (ctx.BackBuffer.Restore()) {
        if (!ClearBackBuffer()) return;
    }
    LoadPack();
    CreateControls();
}

void MainWindow::LoadPack() {
    if (!LoadSurfaces || failed_) return;
    const Result<void, ErrorText> loaded = LoadSurfaces();
    Step("sprite pack");
    if (loaded) return;
    // Nothing can be drawn without the pack: say why and end.
    ReportError(loaded.error());
    failed_ = true;
    closed_ = true;
}

bool MainWindow::RenderFrame() {
    IClock& clock = ctx.platform.clock;
    FrameStart = clock.Ticks();
    MusicCheck(ctx.Sound, lastMusicOrder_);
    if (uint32_t(FrameStart - LastFrameEnd) <= 5) return false;
    BindCanvas();
    bool shown = false;
    if (ShowsStillFrame()) {
        shown = ctx.platform.display.PresentSame(std::as_const(ctx.BackBuffer).Pixels(), ctx.BackBuffer.PitchBytes());
    } else {
        const uint32_t state = ctx.ScreenState;
        const uint64_t generation = ctx.Surfaces.Generation;
        if (state != drawnState_ || generation != drawnGeneration_) settledDraws_ = 0;
        // A lost back buffer shows in the clear; a screen that paints every pixel needs no clear.
        if ((ctx.BackBuffer.IsLost() || !PaintsEveryPixel()) && !ClearBackBuffer()) RecoverSurfaces();
        DrawScreen();
        shown = ctx.platform.display.Present(std::as_const(ctx.BackBuffer).Pixels(), ctx.BackBuffer.PitchBytes());
        drawnState_ = state;
        drawnGeneration_ = generation;
        settledDraws_ = std::min(settledDraws_ + 1, 2);
    }
    // A present that found the window's pixels made anew leaves the back buffer on memory that is
    // gone: bound again before anything between frames reads it.
    if (!shown) BindCanvas();
    ++FramesDrawn;
    if (Timing) Timing->FirstFrame();
    LastFrameEnd = clock.Ticks();
    return true;
}

void MainWindow::BindCanvas() {
    // Where the window shows the frame as it is, the frame is drawn straight into its pixels.
    Surface& bb = ctx.BackBuffer;
    if (bb.Width() != kScreenWidth || bb.Height() != kScreenHeight) return;
    bool fresh = false;
    uint32_t* canvas = ctx.platform.display.Canvas(fresh);
    const uint32_t* bound = bb.DrawsIntoOwn() ? nullptr : std::as_const(bb).Pixels();
    if (canvas == bound && !fresh) return;
    bb.DrawInto(canvas);
    Invalidate();  // the new memory holds nothing of the last frame
}

bool MainWindow::ShowsStillFrame() const {
    const ScreenHandlers* screen = ScreenFor(ctx.ScreenState);
    return screen && screen->Still(*this) && !DrawStillFrames && settledDraws_ >= 2 && ctx.ScreenState == drawnState_ &&
           ctx.Surfaces.Generation == drawnGeneration_ && !ctx.BackBuffer.IsLost();
}

bool MainWindow::PaintsEveryPixel() const {
    const ScreenHandlers* screen = ScreenFor(ctx.ScreenState);
    return screen && screen->PaintsEveryPixel(*this);
}

void MainWindow::DrawScreen() {
    if (const ScreenHandlers* screen = ScreenFor(ctx.ScreenState)) screen->Draw(*this, ctx.ScreenState);
}

bool MainWindow::RunPass() {
    ApplyKeyMap();
    std::vector<InputEvent> events;
    PumpInput(ctx.platform, events);
    for (const InputEvent& e : events) {
        DispatchEvent(e);
        if (closed_) return false;
    }
    const bool drew = RenderFrame();
    ProcessInput();
    UpdatePointerCapture();
    UpdateTextInput();
    // Input wakes the loop at once: a menu answers a key without waiting for the next frame.
    if (!drew && !closed_) ctx.platform.display.WaitForTickOrInput(ctx.platform.clock);
    return drew;
}

void MainWindow::Run() {
    while (!closed_) RunPass();
}

// ---------------------------------------------------------------- input

void MainWindow::DispatchEvent(const InputEvent& e) {
    using T = InputEvent::Type;
    Invalidate();
    switch (e.type) {
        case T::KeyDown:
            // For key-to-sound timing: when the loop took the key from the window.
            if (Timing && Timing->Enabled() && !e.Repeat) Timing->Mark("key down");
            KeyDown(e.Key, e.Alt, e.Repeat);
            break;
        case T::MouseMove: PointerMoved(e.X, e.Y); break;
        case T::MouseDown: MouseButtonDown(e.Button); break;
        case T::MouseWheel:
            if (e.WheelDelta > 0) WheelUp();
            else if (e.WheelDelta < 0) WheelDown();
            break;
        case T::CloseRequest: Close(); break;
        case T::Terminate: Terminate(); break;
        case T::FocusGained: OnFocusGained(); break;
        case T::FocusLost: OnFocusLost(); break;
        case T::Restored: OnRestored(); break;
        case T::MaximizeRequest: SetWindowedMode(false); break;
        case T::Text:
            // Ahead of the keys read later in this pass: a key and the text it typed come in
            // one pump, and a person does not type two keys within one.
            if (TextField* field = TypingField()) field->TypeText(e.Text);
            break;
        case T::Minimized: case T::Moved: break;
        case T::PadButtonDown:
            if (const ScreenHandlers* screen = ScreenFor(ctx.ScreenState); screen && screen->PadPress)
                screen->PadPress(*this, ctx.ScreenState, e.Button);
            break;
        case T::KeyUp: case T::PadControl: case T::PadGone: case T::MouseMotion: case T::MouseUp: break;  // not ForShell
    }
}

void MainWindow::ProcessInput() {
    KeyboardDevice& keyboard = ctx.platform.keyboard;
    if (!IsActive) {
        if (ctx.ScreenState == scrGame && ctx.CurrentGame && ctx.CurrentGame->State == kGamePlay)
            LeaveGame(ctx, scrPause);
        return;
    }
    if (!keyboard.Acquired()) {
        keyboard.Acquire();  // a failed read: nothing is processed on this pass
        return;
    }
    KeyEvent events[KeyboardDevice::kBufferSize];
    const size_t count = keyboard.GetEvents(events, KeyboardDevice::kBufferSize);
    if (count == 0) return;
    Invalidate();
    // A key outranks wherever the pointer rests, until the pointer moves again.
    ctx.MouseHover = false;
    if (ctx.OptionControls) ctx.OptionControls->PointerMode = false;
    for (size_t i = 0; i < count; ++i) {
        if (!events[i].Down) continue;
        if (!ApplyKey(events[i].Code)) break;
        if (closed_) break;
    }
}

bool MainWindow::ApplyKey(uint8_t code) {
    const ScreenHandlers* screen = ScreenFor(ctx.ScreenState);
    return screen ? screen->Key(*this, ctx.ScreenState, code) : true;
}

void MainWindow::KeyDown(uint8_t key, bool alt, bool repeat) {
    // A held key repeats its key-down; the stall (and a mode switch) belongs to the press only.
    if (repeat) return;
    const bool toggle = key == dik::F11 || (alt && (key == dik::RETURN || key == dik::NUMPADENTER));
    if (!alt && !toggle) return;
    KeyboardDevice& keyboard = ctx.platform.keyboard;
    keyboard.Unacquire();
    ctx.platform.clock.Sleep(150);
    if (toggle && ctx.OptionControls) SetWindowedMode(!ctx.OptionControls->DisplayToggle->On);
    ctx.platform.clock.Sleep(150);
    keyboard.Acquire();
}

void MainWindow::UpdatePointerCapture() {
    const bool playing = ctx.ScreenState == scrGame;
    if (ctx.platform.display.CursorShown() == playing) ctx.platform.display.ShowCursor(!playing);
}

TextField* MainWindow::TypingField() const {
    if (!IsActive) return nullptr;
    if (ctx.ScreenState == scrNameEntry) return ctx.NameEdit.get();
    if (ctx.ScreenState == scrOptions && ctx.OptionControls && ctx.OptionControls->PlayerNameField->Editing)
        return ctx.OptionControls->PlayerNameField.get();
    return nullptr;
}

void MainWindow::UpdateTextInput() { ctx.platform.display.SetTextInput(TypingField() != nullptr); }

void MainWindow::PointerMoved(int32_t x, int32_t y) {
    Invalidate();
    // Motion of a captured pointer steers the ship; it points at nothing.
    if (!ctx.platform.display.CursorShown()) return;
    ctx.MouseHover = true;
    if (IsActive) {
        if (ctx.OptionControls) ctx.OptionControls->PointerMode = true;
        ctx.MouseX = x;
        ctx.MouseY = y;
    }
}

void MainWindow::MouseButtonDown(int32_t) {
    Invalidate();
    if (ctx.ScreenState == scrGame) return;
    ctx.MouseHover = true;  // a click points as a move does
    if (ctx.OptionControls) ctx.OptionControls->PointerMode = true;
    if (ctx.MainMenuButtons) ctx.MainMenuButtons->UpdateClicked();
    if (ctx.HighScoreButtons) ctx.HighScoreButtons->UpdateClicked();
    if (ctx.HelpButtons) ctx.HelpButtons->UpdateClicked();
    if (ctx.OptionControls) ctx.OptionControls->UpdateClicked();
    if (ctx.YesNoButtons) ctx.YesNoButtons->UpdateClicked();
    if (ctx.OkCancelButtons) ctx.OkCancelButtons->UpdateClicked();
    HandleChoice();
}

void MainWindow::WheelUp() {
    Game* game = ctx.CurrentGame.get();
    if (ctx.ScreenState != scrGame || !game || game->State != kGamePlay) return;
    game->Weapon = WheelUpWeapon(game->Weapon, game->Ammo);
}

void MainWindow::WheelDown() {
    Game* game = ctx.CurrentGame.get();
    if (ctx.ScreenState != scrGame || !game || game->State != kGamePlay) return;
    game->Weapon = WheelDownWeapon(game->Weapon, game->Ammo);
}

// ---------------------------------------------------------------- menus

void MainWindow::SetSoundEnabled(bool on) {
    bw::SetSoundEnabled(ctx.Sound, ctx.GameOptions, on);
}

void MainWindow::HandleChoice() {
    Invalidate();
    const ScreenHandlers* screen = ScreenFor(ctx.ScreenState);
    if (screen && screen->Choose(*this, ctx.ScreenState)) ctx.Sound.Play(sndMenuClick);
}

// ---------------------------------------------------------------- settings file

void MainWindow::LoadConfig() {
    if (!Config.Exists()) SaveConfig();
    // Fields a damaged file does not reach keep these start values.
    ctx.GameOptions = Settings{};
    ResetHighScores(ctx.HighScores);
    const auto loaded = Config.Load(ctx.GameOptions, ctx.HighScores);
    tableLoaded_ = true;
    if (!loaded) {
        SortHighScores(ctx.HighScores);  // rows read and default rows, kept in order
        ReportError(ErrorText::Tr("{}.", {loaded.error().text}));
    }
    if (WindowedThisRun) {
        storedWindowed_ = ctx.GameOptions.Windowed;
        ctx.GameOptions.Windowed = *WindowedThisRun;
    }
    ApplyLoadedOptions();
}

std::string MainWindow::PlayerIniPath() const {
    return (std::filesystem::path(Config.Path()).parent_path() / kPlayerIniName).string();
}

void MainWindow::ApplyKeyMap() {
    if (ctx.ScreenState != scrKeys) {
        ctx.platform.keyboard.SetKeyMap(PlayerKeys);
        ctx.platform.display.SetPadMap(PlayerPad, false);
        return;
    }
    ctx.platform.display.SetPadMap(PadMap(), Keys.waiting);
    KeyMap plain;
    plain.Bind(dik::LCONTROL, dik::LCONTROL);
    ctx.platform.keyboard.SetKeyMap(plain);
}

void MainWindow::LoadPlayerSettings() {
    const Result<PlayerIniFile, ErrorText> ini = LoadPlayerIni(PlayerIniPath());
    if (!ini) ReportError(ErrorText::Tr("{}\nGoing on with the default keys and display.", {ini.error()}));
    const PlayerSettings settings = ini ? ini->settings : PlayerSettings{};
    PlayerKeys = settings.keys;
    PlayerPad = settings.pad;
    ApplyKeyMap();
    ctx.platform.display.SetScaleMode(ScalingThisRun.value_or(settings.scaling));
    Choices = {.language = settings.language,
               .musicVolume = settings.musicVolume,
               .effectsVolume = settings.effectsVolume};
    ApplyVolumes();
    // Without a choice the system's language stays, as the platform found it.
    if (!Choices.language.empty() && !ctx.Texts.SetLanguage(Choices.language))
        std::fprintf(stderr, "Brinewatch: no texts in the language \"%s\" here; English it is.\n",
                     Choices.language.c_str());
}

void MainWindow::ApplyVolumes() { ctx.Sound.SetGroupVolumes(Choices.musicVolume, Choices.effectsVolume); }

bool MainWindow::SaveChoices() {
    const Result<void, ErrorText> saved = SavePlayerChoices(PlayerIniPath(), Choices);
    if (saved) return true;
    ReportError(ErrorText::Tr("{}.", {saved.error()}));
    return false;
}

bool MainWindow::SaveConfig(bool showErrors) {
    if (!tableLoaded_) {
        // First start: no table yet, so the file gets the default one.
        ResetHighScores(ctx.HighScores);
        tableLoaded_ = true;
    }
    if (ctx.OptionControls) {
        const TextField& field = *ctx.OptionControls->PlayerNameField;
        ctx.GameOptions.Name = field.Text.substr(0, field.CharCount);
    }
    const std::string kept = Config.DamagedCopyPath();
    Settings saved = ctx.GameOptions;
    if (WindowedThisRun) saved.Windowed = storedWindowed_;
    if (const auto written = Config.Save(saved, ctx.HighScores); !written) {
        // Said at once: a new high score or changed options were not kept.
        if (showErrors) ReportError(ErrorText::Tr("{}.", {written.error()}));
        else std::fprintf(stderr, "Brinewatch: %s.\n", written.error().message().c_str());
        return false;
    }
    if (Config.DamagedCopyPath() != kept)
        std::fprintf(stderr, "Brinewatch: the damaged settings file was kept as %s\n", Config.DamagedCopyPath().c_str());
    return true;
}

void MainWindow::ApplyLoadedOptions() {
    Create();
    SetSoundEnabled(ctx.GameOptions.Sound);
    OptionButtonGroup& o = *ctx.OptionControls;
    o.DisplayToggle->On = ctx.GameOptions.Windowed;
    o.MusicToggle->On = ctx.GameOptions.Music;
    o.SoundToggle->On = ctx.GameOptions.Sound;
    o.PlayerNameField->SetText(ctx.GameOptions.Name);
}

void MainWindow::InsertHighScore() {
    const std::string name = ctx.NameEdit ? ctx.NameEdit->Text.substr(0, ctx.NameEdit->CharCount) : std::string();
    InsertHighScoreRow(ctx.HighScores, name, ctx.CurrentGame ? ctx.CurrentGame->Score : 0);
    SaveConfig();
}

}  // namespace bw
