/*
 * Runs the game window through the shared AppContext: the frame loop, the screen-state machine for
 * menus, dialogs and play, and keyboard, mouse and window events. Run calls RunPass until closed_
 * is set. Each pass dispatches the pumped window events, draws a frame if enough ticks have
 * passed, then reads the buffered keys. Keys go through ApplyKey and clicks through FormMouseDown.
 * Both set a control collection's Clicked flag and current item, then call HandleChoice, which
 * reads the screen state and chooses the next one. LoadConfig and SaveConfig move the options and
 * the high score table between the settings file and the context.
 */
#include "shell/Form.h"

#include <cstdio>

#include "draw/ShadowText.h"
#include "resources/Links.h"
#include "resources/OtherFunc.h"
#include "resources/SoundControl.h"
#include "resources/WebScores.h"

namespace bw {

namespace {

constexpr COLORREF kDarkBlue = RGB(0, 51, 153);

bool IsHelpState(uint32_t s) { return s == scrHelp1 || (s >= scrHelp2 && s <= scrHelp6); }

// The help pages in order, and the picture each shows.
constexpr uint32_t kHelpStates[6] = {scrHelp1, scrHelp2, scrHelp3, scrHelp4, scrHelp5, scrHelp6};
// Indexed in step with kHelpStates: help page i draws image slot kHelpPictures[i].
constexpr int kHelpPictures[6] = {24, 25, 26, 28, 29, 27};

// Returns the position in kHelpStates, or -1 for any other state. HandleChoice uses the -1 to
// leave without acting.
int HelpIndex(uint32_t s) {
    for (int i = 0; i < 6; ++i)
        if (kHelpStates[i] == s) return i;
    return -1;
}

// Scan codes 14 to 50, except Return, are passed to text fields as typed characters.
bool IsCharacterKey(uint8_t code) { return code >= 14 && code <= 50 && code != dik::RETURN; }

}  // namespace

// Picks the first weapon above the current one that has ammo, and falls back to 0. Slot 0's ammo
// is never checked. For example, weapon 1 with ammo {x, 0, 0, 5, 0} gives 3, and from 3 with
// ammo[4] = 0 it gives 0. A weapon above 3 also gives 0.
uint8_t NextWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo) {
    if (weapon > 3) return 0;
    for (int w = weapon + 1; w <= 4; ++w)
        if (ammo[w] >= 1) return uint8_t(w);
    return 0;
}

// Unlike NextWeapon, the wheel leaves weapon 4 or higher where it is instead of wrapping to 0.
uint8_t WheelUpWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo) {
    if (weapon > 3) return weapon;
    return NextWeapon(weapon, ammo);
}

// Searches downward as far as 1, then falls back to 0. The w < 5 test keeps the index inside ammo
// when the weapon value is above 4. For example, weapon 3 with ammo[2] = 0 and ammo[1] = 2 gives
// 1.
uint8_t WheelDownWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo) {
    if (weapon == 0) return 0;
    for (int w = int(weapon) - 1; w >= 1; --w)
        if (w < 5 && ammo[w] >= 1) return uint8_t(w);
    return 0;
}

// SendOrSkip calls the SendScore callback and uses its value as the next screen state. Each call
// makes its own client and passes no session, so bw::SendScore always opens a new one.
TForm1::TForm1(AppContext& context, std::string configPath) : Config(std::move(configPath)), ctx(context) {
    SendScore = [this]() -> uint32_t {
        CurlHttpClient http;
        ScoreSubmission submission;
        // Text may hold more than was typed; only the first CharCount characters are sent.
        if (ctx.NameEdit) submission.Name = ctx.NameEdit->Text.substr(0, ctx.NameEdit->CharCount);
        if (ctx.CurrentGame) submission.Score = ctx.CurrentGame->Score;
        submission.PlayerName = ctx.GameOptions.Name;
        return bw::SendScore(http, scores::ScoreServerBaseUrl(), scores::ScoreKey(), submission);
    };
}

TForm1::~TForm1() { FormDestroy(); }

// ---------------------------------------------------------------- start, display, end

void TForm1::FormCreate() {
    // FirstStart is cleared before LoadConfig because LoadConfig reaches FormCreate again through
    // ApplyLoadedOptions. The nested call must skip this block rather than load the settings a
    // second time.
    if (FirstStart) {
        FirstStart = false;
        ctx.platform.display.DesktopSize(DesktopWidth, DesktopHeight);
        LoadConfig();  // applying the settings runs the common part below once already
        ctx.platform.keyboard.Acquire();
        if (ctx.GameOptions.Music)
            ctx.Sound.PlayMusic("2.xm");
        else
            ctx.Sound.StopMusic();
    }
    // IsActive is held false while the display, pack and controls are rebuilt. It is set back to
    // true only at the end.
    IsActive = false;
    ConfigureDisplay();
    LoadPack();
    // Only missing collections are made, so a repeated FormCreate keeps the existing controls and
    // their state.
    CreateControls();
    IsActive = true;
}

void TForm1::ConfigureDisplay() {
    ctx.platform.display.SetMode(ctx.GameOptions.Windowed);
    // A fresh frozen frame, as a newly made surface would be.
    ctx.FrozenFrame.BltColorFill(nullptr, 0);
}

void TForm1::SetWindowedMode(bool windowed) {
    // Dropping the one-run override makes SaveConfig write this choice instead of storedWindowed_.
    WindowedThisRun.reset();  // the player's own choice is kept
    ctx.GameOptions.Windowed = windowed;
    if (ctx.OptionControls) ctx.OptionControls->DisplayToggle->On = windowed;
    // FormCreate applies the new mode and reloads the pack.
    FormCreate();
}

void TForm1::OpenLink(const std::string& url) { ctx.platform.links.Open(url); }

void TForm1::FormDestroy() {
    ctx.MainMenuButtons.reset();
    ctx.HiScoreButtons.reset();
    ctx.HelpButtons.reset();
    ctx.OptionControls.reset();
    ctx.YesNoButtons.reset();
    ctx.OkCancelButtons.reset();
    ctx.NameEdit.reset();
    ctx.CurrentGame.reset();
    ctx.platform.keyboard.Unacquire();
}

// Returns whether the window may close. During the intro, play, pause, name entry and the send
// question it refuses and changes nothing. Elsewhere it switches to the exit dialog and allows
// closing only once the dialog's Yes has set ExitConfirmed.
bool TForm1::FormCloseQuery() {
    switch (ctx.ScreenState) {
        case scrIntro: case scrGame: case scrPause: case scrNameEntry: case scrSendQuestion:
            return false;
        default:
            ctx.ScreenState = scrExitConfirm;
            return ExitConfirmed;
    }
}

void TForm1::Close() {
    // closed_ stops both Run's loop and the event loop in RunPass.
    if (FormCloseQuery()) closed_ = true;
}

// In windowed mode a deactivation arms IgnoreNextDeactivation. In full screen the next
// deactivation then only clears the flag, and later ones minimize. So after a switch from windowed
// to full screen, the first focus loss does not minimize.
void TForm1::ApplicationEvents1Deactivate() {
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

void TForm1::ApplicationEvents1Activate() {
    IsActive = true;
    ctx.MouseHover = true;
    ctx.platform.keyboard.Acquire();
}

void TForm1::ApplicationEvents1Restore() {
    IsActive = false;
    // The platform puts a restored window back where it was; full screen is set up again.
    if (!ctx.GameOptions.Windowed) FormCreate();
    IsActive = true;
}

void TForm1::ReportError(const std::string& message) {
    std::fprintf(stderr, "Brinewatch: %s\n", message.c_str());
    ctx.platform.display.ShowError("Brinewatch", message);
}

// Each collection is built only if absent. Rectangles are in back-buffer pixels, and their order
// sets the button index that HandleChoice switches on. The main menu's six, in order, are new
// game, options, high scores, help, link and exit.
void TForm1::CreateControls() {
    const UiEnv& ui = ctx.Ui;
    if (!ctx.MainMenuButtons) {
        const TRect r[6] = {{184, 171, 547, 209}, {184, 228, 434, 274}, {184, 285, 529, 332},
                            {184, 343, 360, 390}, {184, 399, 578, 439}, {184, 457, 357, 497}};
        const uint8_t s[6] = {1, 2, 3, 4, 5, 6};
        ctx.MainMenuButtons = std::make_unique<TDDBtnCollection>(ui, 6, r, s);
    }
    if (!ctx.HiScoreButtons) {
        const TRect r[3] = {{364, 522, 573, 549}, {264, 558, 573, 584}, {19, 558, 143, 582}};
        const uint8_t s[3] = {11, 12, 14};
        ctx.HiScoreButtons = std::make_unique<TDDBtnCollection>(ui, 3, r, s);
    }
    if (!ctx.HelpButtons) {
        const TRect r[3] = {{18, 510, 195, 534}, {446, 510, 567, 533}, {19, 558, 143, 582}};
        const uint8_t s[3] = {15, 16, 14};
        ctx.HelpButtons = std::make_unique<TDDBtnCollection>(ui, 3, r, s);
    }
    if (!ctx.OptionControls) {
        // HandleChoice treats items 0/1, 2/3 and 4/5 as on/off pairs for display, music and sound.
        // ApplyKey's left/right arithmetic relies on this pairing.
        const TRect r[7] = {{201, 227, 337, 245}, {352, 229, 562, 242}, {165, 299, 223, 313}, {239, 299, 294, 311},
                            {173, 369, 231, 382}, {248, 369, 303, 381}, {19, 558, 143, 582}};
        const uint8_t s[7] = {9, 17, 8, 18, 8, 18, 14};
        ctx.OptionControls = std::make_unique<TDDOptBtnCollection>(ui, r, s);
    }
    if (!ctx.YesNoButtons)
        ctx.YesNoButtons = std::make_unique<TDDTextBtnCollection>(ui, TRect{280, 340, 352, 380},
                                                                  TRect{460, 340, 510, 380}, "Yes", "No");
    if (!ctx.OkCancelButtons)
        ctx.OkCancelButtons = std::make_unique<TDDTextBtnCollection>(ui, TRect{280, 340, 330, 380},
                                                                     TRect{420, 340, 540, 380}, "Ok", "Cancel");
    if (!ctx.NameEdit) {
        ctx.NameEdit = std::make_unique<TDDEdit>(ui);
        // The field starts selected and editing, so typing on the name screen goes straight into
        // it.
        ctx.NameEdit->Selected = true;
        ctx.NameEdit->Editing = true;
        ctx.NameEdit->Bounds = {236, 280, 564, 314};
    }
}

// ---------------------------------------------------------------- frames

HRESULT TForm1::ClearBackBuffer() { return ctx.BackBuffer.BltColorFill(nullptr, 0); }

// Reloads the pack and controls whether or not the restore works. Only a restored buffer that then
// fails to clear ends the recovery without reloading.
void TForm1::RecoverSurfaces() {
    // Our back buffer plays the part of the display surface that can be lost.
    if (!Failed(ctx.BackBuffer.Restore())) {
        if (Failed(ClearBackBuffer())) return;
    }
    LoadPack();
    CreateControls();
}

void TForm1::LoadPack() {
    // Nothing happens without a loader or after a failure, so a broken pack is reported only once.
    if (!LoadSurfaces || failed_) return;
    const std::string error = LoadSurfaces();
    if (error.empty()) return;
    // Nothing can be drawn without the pack: say why and end.
    ReportError(error);
    // failed_ blocks later loads, and closed_ ends Run after this pass.
    failed_ = true;
    closed_ = true;
}

// MusicCheck runs on every call, even when the frame is skipped. A frame is drawn only when more
// than 5 ticks have passed since the last one ended. For example, a last end at 1000 skips at 1004
// and draws at 1006. The difference is taken as uint32_t.
bool TForm1::RenderFrame() {
    IClock& clock = ctx.platform.clock;
    FrameStart = clock.Ticks();
    MusicCheck(ctx.Sound, lastMusicOrder_);
    if (uint32_t(FrameStart - LastFrameEnd) <= 5) return false;
    // A failed clear triggers a recovery before drawing, and the frame is still drawn afterwards.
    if (Failed(ClearBackBuffer())) RecoverSurfaces();
    DrawScreen();
    ctx.platform.display.Present(ctx.BackBuffer.Pixels(), ctx.BackBuffer.PitchBytes());
    ++FramesDrawn;
    // The end time is read after Present, so the 5-tick gap is measured from the end of the
    // previous frame.
    LastFrameEnd = clock.Ticks();
    return true;
}

// Returns false only when a loaded image fails to copy; an empty slot counts as drawn.
bool TForm1::DrawImage(int slot, int32_t x, int32_t y) {
    const Surface* image = ctx.Surfaces.UiImages[slot].get();
    if (!image) return true;  // no pack loaded: nothing to draw, nothing lost
    return !Failed(ctx.BackBuffer.BltFast(x, y, *image, nullptr, DDBLTFAST_WAIT));
}

void TForm1::DrawImageOrRecover(int slot, int32_t x, int32_t y) {
    if (!DrawImage(slot, x, y)) RecoverSurfaces();
}

// The recover flag lets the clear dialog draw its snapshot without triggering a reload.
void TForm1::DrawFrozenOrRecover(bool recover) {
    if (Failed(ctx.BackBuffer.BltFast(0, 0, ctx.FrozenFrame, nullptr, DDBLTFAST_WAIT)) && recover) RecoverSurfaces();
}

// The snapshot is the background of the pause screen, the clear-table dialog and the quit dialog.
void TForm1::FreezeBackBuffer() { ctx.FrozenFrame.BltFast(0, 0, ctx.BackBuffer, nullptr, DDBLTFAST_WAIT); }

void TForm1::DrawSea() {
    // Five columns by seven rows of slot 22 tiles are drawn, 200 by 88 pixels apart, starting at y
    // = 72. Draw failures are ignored here.
    for (int c = 0; c <= 4; ++c)
        for (int r = 0; r <= 6; ++r) DrawImage(22, 200 * c, 72 + 88 * r);
}

void TForm1::DialogText(int32_t x, int32_t y, int32_t h, int32_t w, const std::string& text, COLORREF colour) {
    DrawShadowText(ctx.Fonts, x, y, h, w, text, ctx.BackBuffer, colour);
}

void TForm1::PlayWave(int index) { ctx.Sound.Play(index); }

void TForm1::ShowCursor(bool show) { ctx.platform.display.ShowCursor(show); }

void TForm1::DrawScreen() {
    Surface& bb = ctx.BackBuffer;
    const uint32_t state = ctx.ScreenState;
    switch (state) {
        // The offset grows by 2 per drawn frame: the first text moves down from y = 0 and the
        // second moves up from y = 610. At 286 they sit at 286 and 324. The loop then blocks for
        // 1.7 s after the sound and moves to the slide state.
        case scrIntro:
            DialogText(120, int32_t(IntroOffset), 58, 54, "Fenmarrow", RGB(255, 162, 22));
            DialogText(260, 610 - int32_t(IntroOffset), 38, 30, "presents", RGB(0, 0, 255));
            IntroOffset += 2;
            if (IntroOffset >= 286) {
                PlayWave(sndHit);
                ctx.platform.clock.Sleep(1700);
                ctx.ScreenState = scrIntroSlide;
                IntroOffset = 0;
            }
            break;
        // Moves 10 pixels per frame in opposite directions, so the slide lasts 70 frames before a
        // 1 s stall.
        case scrIntroSlide:
            DialogText(120 + int32_t(IntroOffset), 281, 58, 54, "Fenmarrow", RGB(255, 162, 22));
            DialogText(260 - int32_t(IntroOffset), 328, 38, 30, "presents", RGB(0, 0, 255));
            IntroOffset += 10;
            if (IntroOffset >= 700) {
                ctx.platform.clock.Sleep(1000);
                ctx.ScreenState = scrMainMenu;
            }
            break;
        case scrMainMenu:
            DrawImageOrRecover(0, 0, 0);
            if (ctx.MainMenuButtons) ctx.MainMenuButtons->Draw(bb);
            break;
        case scrGame:
            DrawSea();
            // The game advances inside drawing, so its pace follows RenderFrame's frame limit.
            if (ctx.CurrentGame) ctx.CurrentGame->StepAndDraw(bb);
            break;
        case scrOptions:
            DrawImage(0, 0, 0);
            DrawImage(7, 18, 123);
            if (ctx.OptionControls) ctx.OptionControls->Draw(bb);
            break;
        case scrHighScores:
            DrawImage(0, 0, 0);
            DrawImage(10, 18, 126);
            if (ctx.HiScoreButtons) ctx.HiScoreButtons->Draw(bb);
            DrawHiScores(ctx.Fonts, ctx.HiScores, bb);
            break;
        case scrExitConfirm:
            DrawImageOrRecover(0, 0, 0);
            DrawImage(19, 210, 200);
            DialogText(300, 260, 46, 20, "Exit game?", kDarkBlue);
            if (ctx.YesNoButtons) ctx.YesNoButtons->Draw(bb);
            break;
        case scrClearConfirm:
            // Passing false means a failed snapshot copy here leaves the surfaces as they are.
            DrawFrozenOrRecover(false);
            DrawImage(19, 210, 200);
            DialogText(235, 250, 24, 14, "Do you want to clear", kDarkBlue);
            DialogText(235, 270, 24, 14, "the High Score Table?", kDarkBlue);
            if (ctx.OkCancelButtons) ctx.OkCancelButtons->Draw(bb);
            break;
        case scrPause:
            DrawFrozenOrRecover(true);
            DialogText(350, 300, 32, 20, "Pause", kDarkBlue);
            break;
        case scrNameEntry:
            DrawSea();
            DrawImage(19, 210, 200);
            if (ctx.OkCancelButtons) ctx.OkCancelButtons->Draw(bb);
            DialogText(270, 232, 24, 14,
                       "Your score is " + std::to_string(ctx.CurrentGame ? ctx.CurrentGame->Score : 0), kDarkBlue);
            DialogText(230, 254, 24, 14, "Please enter your name", kDarkBlue);
            if (ctx.NameEdit) ctx.NameEdit->Draw(bb);
            DrawImage(23, 0, 0);
            break;
        case scrSendQuestion:
            DrawSea();
            DrawImage(19, 210, 200);
            if (ctx.YesNoButtons) ctx.YesNoButtons->Draw(bb);
            DialogText(254, 252, 24, 15, "Send the result to", kDarkBlue);
            DialogText(216, 282, 24, 15, "world's highscores page?", kDarkBlue);
            DrawImage(23, 0, 0);
            break;
        case scrQuitConfirm:
            DrawFrozenOrRecover(true);
            DrawImage(19, 210, 200);
            DialogText(300, 260, 46, 20, "Exit game?", kDarkBlue);
            if (ctx.YesNoButtons) ctx.YesNoButtons->Draw(bb);
            break;
        case scrRetryQuestion:
            DrawSea();
            DrawImage(19, 210, 200);
            if (ctx.YesNoButtons) ctx.YesNoButtons->Draw(bb);
            DialogText(254, 252, 24, 15, "Can not connect to", RGB(255, 0, 0));
            DialogText(290, 282, 24, 15, "server! Repeat?", RGB(255, 0, 0));
            DrawImage(23, 0, 0);
            break;
        case scrPleaseWait:
            DrawSea();
            DrawImage(19, 210, 200);
            DialogText(290, 282, 24, 16, "Please wait...", kDarkBlue);
            DrawImage(23, 0, 0);
            break;
        default:
            // This branch covers the help pages, whose states do not have case labels of their
            // own.
            if (IsHelpState(state)) {
                DrawImage(0, 0, 0);
                DrawImage(13, 18, 123);
                DrawImage(kHelpPictures[HelpIndex(state)], 20, 185);
                if (ctx.HelpButtons) ctx.HelpButtons->Draw(bb);
            }
            break;
    }
}

// A close during event dispatch ends the pass before drawing. The pass waits for the next tick
// only when no frame was drawn, so an idle loop does not spin.
bool TForm1::RunPass() {
    std::vector<FormEvent> events;
    ctx.platform.display.PumpEvents(events, ctx.platform.keyboard, ctx.platform.mouse);
    for (const FormEvent& e : events) {
        DispatchEvent(e);
        if (closed_) return false;
    }
    const bool drew = RenderFrame();
    ProcessInput();
    if (!drew && !closed_) ctx.platform.clock.WaitForNextTick();
    return drew;
}

void TForm1::Run() {
    while (!closed_) RunPass();
}

// ---------------------------------------------------------------- input

void TForm1::DispatchEvent(const FormEvent& e) {
    using T = FormEvent::Type;
    switch (e.type) {
        case T::KeyDown: FormKeyDown(e.Key, e.Alt, e.Repeat); break;
        case T::MouseMove: FormMouseMove(e.X, e.Y); break;
        case T::MouseDown: FormMouseDown(e.Button); break;
        case T::MouseWheel:
            if (e.WheelDelta > 0) FormMouseWheelUp();
            else if (e.WheelDelta < 0) FormMouseWheelDown();
            break;
        case T::CloseRequest: Close(); break;
        case T::FocusGained: ApplicationEvents1Activate(); break;
        case T::FocusLost: ApplicationEvents1Deactivate(); break;
        case T::Restored: ApplicationEvents1Restore(); break;
        case T::MaximizeRequest: SetWindowedMode(false); break;
        case T::Minimized: case T::Moved: break;
    }
}

void TForm1::ProcessInput() {
    KeyboardDevice& keyboard = ctx.platform.keyboard;
    // While the window is inactive, running play is snapshotted and paused, and no keys are read.
    if (!IsActive) {
        if (ctx.ScreenState == scrGame && ctx.CurrentGame && ctx.CurrentGame->State == kGamePlay) {
            FreezeBackBuffer();
            ctx.ScreenState = scrPause;
        }
        return;
    }
    // The device is reacquired and the rest of this pass is skipped; keys are read on a later
    // pass.
    if (!keyboard.Acquired()) {
        keyboard.Acquire();  // a failed read: nothing is processed on this pass
        return;
    }
    KeyEvent events[KeyboardDevice::kBufferSize];
    const size_t count = keyboard.GetEvents(events, KeyboardDevice::kBufferSize);
    if (count == 0) return;
    // Any key arrival drops the hover state, so keyboard selection takes over from the pointer.
    ctx.MouseHover = false;
    for (size_t i = 0; i < count; ++i) {
        if (!events[i].Down) continue;
        // A false result from ApplyKey discards the rest of this batch. The intro and the play
        // keys use it so that queued keys are not applied to the screen they just switched to.
        if (!ApplyKey(events[i].Code)) break;
        if (closed_) break;
    }
}

TDDBtnCollection* TForm1::ButtonsOf(uint32_t state) {
    if (state == scrMainMenu) return ctx.MainMenuButtons.get();
    if (state == scrHighScores) return ctx.HiScoreButtons.get();
    if (IsHelpState(state)) return ctx.HelpButtons.get();
    return nullptr;
}

// Returns false to stop processing the remaining buffered keys, and true to continue.
bool TForm1::ApplyKey(uint8_t code) {
    const uint32_t state = ctx.ScreenState;
    TGame* game = ctx.CurrentGame.get();
    switch (state) {
        case scrIntro:
            // Any key skips the intro straight to the main menu.
            ctx.ScreenState = scrMainMenu;
            return false;
        case scrMainMenu: case scrHighScores: case scrHelp1: case scrHelp2: case scrHelp3: case scrHelp4:
        case scrHelp5: case scrHelp6: {
            TDDBtnCollection* buttons = ButtonsOf(state);
            if (!buttons) return true;
            if (code == dik::UP || code == dik::LEFT) buttons->SelectPrevious();
            else if (code == dik::DOWN || code == dik::RIGHT) buttons->SelectNext();
            else if (code == dik::RETURN || code == dik::SPACE) {
                buttons->Clicked = true;
                HandleChoice();
            } else if (code == dik::ESCAPE) {
                // On the main menu Escape goes through Close. Since the main menu is not a refused
                // state, that opens the exit dialog.
                if (state == scrMainMenu) Close();
                else ctx.ScreenState = scrMainMenu;
            }
            return true;
        }
        case scrGame:
            if (code == dik::P) {
                FreezeBackBuffer();
                ctx.ScreenState = scrPause;
                return false;
            }
            if (code == dik::SPACE) {
                // Space cycles the weapon only while play is running.
                if (game && game->State == kGamePlay) game->Weapon = NextWeapon(game->Weapon, game->Ammo);
                return false;
            }
            // Escape asks to quit only during running play, and shows the cursor for the dialog.
            if (code == dik::ESCAPE && game && game->State == kGamePlay) {
                ctx.ScreenState = scrQuitConfirm;
                ShowCursor(true);
                FreezeBackBuffer();
                return false;
            }
            return true;
        case scrOptions: {
            TDDOptBtnCollection* opt = ctx.OptionControls.get();
            if (!opt) return true;
            if (code == dik::UP) opt->MoveUp();
            else if (code == dik::DOWN) opt->MoveDown();
            else if (code == dik::LEFT || code == dik::RIGHT) {
                // Items 0 to 5 are the three on/off pairs: left picks the even item and right the
                // odd one. For example, Current 3 with left becomes 3 / 2 * 2 + 0 = 2.
                if (opt->Current >= 0 && opt->Current <= 5) {
                    opt->Clicked = true;
                    opt->Current = int8_t(opt->Current / 2 * 2 + (code == dik::RIGHT ? 1 : 0));
                    HandleChoice();
                }
            } else if (code == dik::RETURN || code == dik::SPACE) {
                opt->PressCurrent([this] { HandleChoice(); });
            } else if (code == dik::ESCAPE) {
                opt->Clicked = true;
                // Escape acts as selecting item 7, which HandleChoice reads as a return to the
                // main menu.
                opt->Current = 7;
                HandleChoice();
            } else if (IsCharacterKey(code)) {
                // Characters reach the player name only while that field is editing.
                if (opt->PlayerNameField->Editing) opt->PlayerNameField->KeyPress(ScanCodeToChar(code));
            }
            return true;
        }
        case scrExitConfirm: case scrSendQuestion: case scrRetryQuestion: case scrQuitConfirm: {
            TDDTextBtnCollection* yesNo = ctx.YesNoButtons.get();
            if (!yesNo) return true;
            // Left chooses the first button and right the second.
            if (code == dik::LEFT) yesNo->Choose(true);
            else if (code == dik::RIGHT) yesNo->Choose(false);
            else if (code == dik::RETURN || code == dik::SPACE || code == dik::Y) {
                yesNo->Clicked = true;
                HandleChoice();
            } else if (code == dik::ESCAPE || code == dik::N) {
                // Leaving the quit dialog resumes play with the cursor hidden. The other dialogs
                // go to the main menu, so Escape at the send question skips both sending and the
                // high score screen.
                if (state == scrQuitConfirm) {
                    ctx.ScreenState = scrGame;
                    ShowCursor(false);
                } else {
                    ctx.ScreenState = scrMainMenu;
                }
            }
            return true;
        }
        case scrClearConfirm: case scrNameEntry: {
            TDDTextBtnCollection* okCancel = ctx.OkCancelButtons.get();
            // On the name screen character keys go to the field first, so letters never move the
            // buttons.
            if (state == scrNameEntry && IsCharacterKey(code)) {
                if (ctx.NameEdit) ctx.NameEdit->KeyPress(ScanCodeToChar(code));
                return true;
            }
            if (!okCancel) return true;
            if (code == dik::LEFT) okCancel->Choose(true);
            else if (code == dik::RIGHT) okCancel->Choose(false);
            else if (code == dik::RETURN || code == dik::SPACE) {
                okCancel->Clicked = true;
                HandleChoice();
            } else if (code == dik::ESCAPE) {
                ctx.ScreenState = state == scrClearConfirm ? scrHighScores : scrMainMenu;
            }
            return true;
        }
        case scrPause:
            if (code == dik::P || code == dik::ESCAPE) ctx.ScreenState = scrGame;
            return true;
        default:
            return true;
    }
}

void TForm1::FormKeyDown(uint8_t key, bool alt, bool repeat) {
    // A held key repeats its key-down; the stall (and a mode switch) belongs to the press only.
    if (repeat) return;
    // F11 or Alt+Enter toggles the display mode. An Alt combination without a toggle still takes
    // the stall below.
    const bool toggle = key == dik::F11 || (alt && (key == dik::RETURN || key == dik::NUMPADENTER));
    if (!alt && !toggle) return;
    KeyboardDevice& keyboard = ctx.platform.keyboard;
    // The keyboard is released around the switch, with 150 ms sleeps on each side, blocking the
    // loop for at least 300 ms.
    keyboard.Unacquire();
    ctx.platform.clock.Sleep(150);
    // The new mode is the opposite of the options toggle, not of GameOptions.
    if (toggle && ctx.OptionControls) SetWindowedMode(!ctx.OptionControls->DisplayToggle->On);
    ctx.platform.clock.Sleep(150);
    keyboard.Acquire();
}

void TForm1::FormMouseMove(int32_t x, int32_t y) {
    // Hover is set even while inactive, but the position and the pointer mode change only while
    // the window is active.
    ctx.MouseHover = true;
    if (IsActive) {
        if (ctx.OptionControls) ctx.OptionControls->PointerMode = true;
        ctx.MouseX = x;
        ctx.MouseY = y;
    }
}

void TForm1::FormMouseDown(int32_t) {
    if (ctx.ScreenState == scrGame) return;
    // Every collection updates its click, not just the current screen's. HandleChoice then reads
    // only the collection for the current state.
    if (ctx.MainMenuButtons) ctx.MainMenuButtons->UpdateClicked();
    if (ctx.HiScoreButtons) ctx.HiScoreButtons->UpdateClicked();
    if (ctx.HelpButtons) ctx.HelpButtons->UpdateClicked();
    if (ctx.OptionControls) ctx.OptionControls->UpdateClicked();
    if (ctx.YesNoButtons) ctx.YesNoButtons->UpdateClicked();
    if (ctx.OkCancelButtons) ctx.OkCancelButtons->UpdateClicked();
    HandleChoice();
}

void TForm1::FormMouseWheelUp() {
    TGame* game = ctx.CurrentGame.get();
    if (ctx.ScreenState != scrGame || !game || game->State != kGamePlay) return;
    game->Weapon = WheelUpWeapon(game->Weapon, game->Ammo);
}

void TForm1::FormMouseWheelDown() {
    TGame* game = ctx.CurrentGame.get();
    if (ctx.ScreenState != scrGame || !game || game->State != kGamePlay) return;
    game->Weapon = WheelDownWeapon(game->Weapon, game->Ammo);
}

// ---------------------------------------------------------------- menus

void TForm1::SetSoundEnabled(bool on) {
    bw::SetSoundEnabled(ctx.Sound, ctx.GameOptions, on);
}

void TForm1::StartNewGame() {
    if (ctx.GameOptions.Music) ctx.Sound.PlayMusic("1.xm");
    ctx.ScreenState = scrGame;
    PlayWave(sndWin);
    // The old game is destroyed before the new one is built, so two games never exist at once.
    ctx.CurrentGame.reset();
    ctx.CurrentGame = std::make_unique<TGame>(ctx);
}

void TForm1::SendOrSkip(bool send) {
    ctx.ScreenState = scrPleaseWait;
    // LastFrameEnd is set 10 ticks back so that RenderFrame's 5-tick gap is passed. The wait
    // screen is therefore shown before the blocking send.
    LastFrameEnd = ctx.platform.clock.Ticks() - 10;
    RenderFrame();
    // A send's return value becomes the next state, and no callback means the retry question.
    // Declining goes to the high score table.
    ctx.ScreenState = send ? (SendScore ? SendScore() : uint32_t(scrRetryQuestion)) : uint32_t(scrHighScores);
}

// The click sound plays at the end unless a case returned early or cleared sound. Each case
// expects its collection to exist, as CreateControls makes it in FormCreate.
void TForm1::HandleChoice() {
    const uint32_t state = ctx.ScreenState;
    bool sound = true;
    switch (state) {
        case scrIntro:
            ctx.ScreenState = scrMainMenu;
            return;
        case scrMainMenu: {
            TDDBtnCollection& b = *ctx.MainMenuButtons;
            if (!b.Clicked) return;
            switch (b.Current) {
                case 0: StartNewGame(); break;
                case 1: ctx.ScreenState = scrOptions; break;
                case 2: ctx.ScreenState = scrHighScores; break;
                case 3: ctx.ScreenState = scrHelp1; break;
                // The link opens while the menu stays on screen.
                case 4: OpenLink(PublisherHomeUrl()); break;
                case 5: ctx.ScreenState = scrExitConfirm; break;
                default: break;
            }
            break;
        }
        case scrOptions: {
            TDDOptBtnCollection& o = *ctx.OptionControls;
            if (o.Clicked) {
                switch (o.Current) {
                    case 0: SetWindowedMode(true); break;
                    case 1: SetWindowedMode(false); break;
                    case 2:
                        o.MusicToggle->On = true;
                        ctx.GameOptions.Music = true;
                        ctx.Sound.PlayMusic("2.xm");
                        break;
                    case 3:
                        o.MusicToggle->On = false;
                        ctx.GameOptions.Music = false;
                        ctx.Sound.StopMusic();
                        break;
                    case 4: o.SoundToggle->On = true; SetSoundEnabled(true); break;
                    case 5: o.SoundToggle->On = false; SetSoundEnabled(false); break;
                    case 6: o.PlayerNameField->Editing = !o.PlayerNameField->Editing; break;
                    case 7: ctx.ScreenState = scrMainMenu; break;
                    default: break;
                }
            }
            break;  // the click sound plays here also without a choice
        }
        case scrHighScores: {
            TDDBtnCollection& b = *ctx.HiScoreButtons;
            if (!b.Clicked) return;
            switch (b.Current) {
                // The table is snapshotted so the clear dialog draws over it.
                case 0: FreezeBackBuffer(); ctx.ScreenState = scrClearConfirm; break;
                case 1: OpenLink(WorldTableUrl()); break;
                case 2: ctx.ScreenState = scrMainMenu; break;
                default: break;
            }
            break;
        }
        case scrExitConfirm: {
            TDDTextBtnCollection& t = *ctx.YesNoButtons;
            if (!t.Clicked) return;
            if (t.FirstChosen) {
                // ExitConfirmed is set before Close so that FormCloseQuery allows it. The settings
                // are saved after closed_ is set, still within this call.
                ExitConfirmed = true;
                Close();
                SaveConfig();
            } else {
                ctx.ScreenState = scrMainMenu;
                ExitConfirmed = false;
            }
            break;
        }
        case scrClearConfirm: {
            TDDTextBtnCollection& t = *ctx.OkCancelButtons;
            if (!t.Clicked) return;
            // Either answer returns to the table; only Ok empties it.
            if (t.FirstChosen) ResetHiScores(ctx.HiScores);
            ctx.ScreenState = scrHighScores;
            break;
        }
        case scrNameEntry: {
            TDDTextBtnCollection& t = *ctx.OkCancelButtons;
            if (!t.Clicked) return;
            if (t.FirstChosen) {
                // InsertHiScore also saves the settings file, so the new row is on disk before the
                // send question.
                InsertHiScore();
                ctx.ScreenState = scrSendQuestion;
            } else {
                ctx.ScreenState = scrMainMenu;
            }
            break;
        }
        case scrSendQuestion: case scrRetryQuestion: {
            TDDTextBtnCollection& t = *ctx.YesNoButtons;
            if (!t.Clicked) return;
            SendOrSkip(t.FirstChosen);
            break;
        }
        case scrQuitConfirm: {
            TDDTextBtnCollection& t = *ctx.YesNoButtons;
            if (!t.Clicked) return;
            // Both answers return to scrGame; a Yes only marks the game over.
            if (t.FirstChosen && ctx.CurrentGame) ctx.CurrentGame->State = kGameOver;
            ctx.ScreenState = scrGame;
            ShowCursor(false);
            break;
        }
        default: {
            // Help buttons are 0 for the previous page, 1 for the next and 2 for the main menu.
            // Going back from page 0 or forward from page 5 does nothing and plays no sound.
            const int page = HelpIndex(state);
            if (page < 0) return;  // states without a collection
            TDDBtnCollection& b = *ctx.HelpButtons;
            if (!b.Clicked) return;
            switch (b.Current) {
                case 0:
                    if (page == 0) sound = false;
                    else ctx.ScreenState = kHelpStates[page - 1];
                    break;
                case 1:
                    if (page == 5) sound = false;
                    else ctx.ScreenState = kHelpStates[page + 1];
                    break;
                case 2: ctx.ScreenState = scrMainMenu; break;
                default: break;
            }
            break;
        }
    }
    if (sound) PlayWave(sndCheckMenu);
}

// ---------------------------------------------------------------- settings file

void TForm1::LoadConfig() {
    // A missing file is written first, with the default table that SaveConfig supplies on a first
    // start.
    if (!Config.Exists()) SaveConfig();
    // Fields a damaged file does not reach keep these start values.
    ctx.GameOptions = TOptions{};
    ResetHiScores(ctx.HiScores);
    const ConfigFile::LoadResult result = Config.Load(ctx.GameOptions, ctx.HiScores);
    // The table is now loaded, so a later SaveConfig keeps it instead of resetting it.
    tableLoaded_ = true;
    if (result.status != ConfigFile::Status::Ok) {
        SortHiScores(ctx.HiScores);  // rows read and default rows, kept in order
        ReportError(result.error + ". Going on with the values read and defaults for the rest; the file is kept as " +
                    Config.Path() + ".damaged when the settings are next saved.");
    }
    // A one-run display choice replaces the loaded one, and the stored value is kept for
    // SaveConfig to write back.
    if (WindowedThisRun) {
        storedWindowed_ = ctx.GameOptions.Windowed;
        ctx.GameOptions.Windowed = *WindowedThisRun;
    }
    ApplyLoadedOptions();
}

void TForm1::SaveConfig() {
    if (!tableLoaded_) {
        // First start: no table yet, so the file gets the default one.
        ResetHiScores(ctx.HiScores);
        tableLoaded_ = true;
    }
    if (ctx.OptionControls) {
        const TDDEdit& field = *ctx.OptionControls->PlayerNameField;
        // The player name is taken from the options field, cut to its typed length.
        ctx.GameOptions.Name = field.Text.substr(0, field.CharCount);
    }
    // Save may move a damaged file aside; comparing the copy path before and after reveals that it
    // did.
    const std::string kept = Config.DamagedCopyPath();
    std::string error;
    TOptions saved = ctx.GameOptions;
    // A one-run display choice is never saved; the stored value goes to the file.
    if (WindowedThisRun) saved.Windowed = storedWindowed_;
    if (!Config.Save(saved, ctx.HiScores, error)) {
        std::fprintf(stderr, "Brinewatch: %s\n", error.c_str());
        return;
    }
    if (Config.DamagedCopyPath() != kept)
        std::fprintf(stderr, "Brinewatch: the damaged settings file was kept as %s\n", Config.DamagedCopyPath().c_str());
}

void TForm1::ApplyLoadedOptions() {
    // FormCreate runs first because it makes the option controls that the lines below dereference.
    FormCreate();
    SetSoundEnabled(ctx.GameOptions.Sound);
    TDDOptBtnCollection& o = *ctx.OptionControls;
    o.DisplayToggle->On = ctx.GameOptions.Windowed;
    o.MusicToggle->On = ctx.GameOptions.Music;
    o.SoundToggle->On = ctx.GameOptions.Sound;
    o.PlayerNameField->SetText(ctx.GameOptions.Name);
}

void TForm1::InsertHiScore() {
    // Only the typed part of the name is used, and the score is 0 when there is no game.
    const std::string name = ctx.NameEdit ? ctx.NameEdit->Text.substr(0, ctx.NameEdit->CharCount) : std::string();
    InsertHiScoreRow(ctx.HiScores, name, ctx.CurrentGame ? ctx.CurrentGame->Score : 0);
    SaveConfig();
}

}  // namespace bw
