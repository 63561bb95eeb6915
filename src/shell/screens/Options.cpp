// The options screen: display mode, music, sound and the player's name.
#include "draw/Collections.h"
#include "draw/PackSlots.h"
#include "platform/Input.h"
#include "draw/Shapes.h"
#include "draw/ShadowText.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/screens/Screens.h"

namespace bw {

namespace {

// The controls in their collection's order: three toggles of two sides, the name field, back.
constexpr Rect kKeysLink{400, 560, 560, 586};

enum OptionItem : int8_t {
    kWindowed, kFullScreen, kMusicOn, kMusicOff, kSoundOn, kSoundOff, kNameField, kBack,
};

void Draw(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    DrawImage(ctx, kUiMenuScreen, 0, 0);
    DrawImage(ctx, kUiOptionsPanel, 18, 123);
    if (ctx.OptionControls) ctx.OptionControls->Draw(ctx.BackBuffer);
    DrawLink(ctx, kKeysLink, "Keys (K)", Rgb{0, 51, 153});
}

void OpenKeys(MainWindow& form) {
    form.Keys = KeyPage{};
    form.ctx.ScreenState = scrKeys;
}

bool Key(MainWindow& form, uint32_t, uint8_t code) {
    OptionButtonGroup* opt = form.ctx.OptionControls.get();
    if (!opt) return true;
    if (code == dik::K && !opt->PlayerNameField->Editing) {
        OpenKeys(form);
        return false;
    }
    if (code == dik::UP) opt->MoveUp();
    else if (code == dik::DOWN) opt->MoveDown();
    else if (code == dik::LEFT || code == dik::RIGHT) {
        if (opt->Current >= kWindowed && opt->Current <= kSoundOff) {
            // Left picks a toggle's first side, right its second.
            opt->Clicked = true;
            opt->Current = static_cast<int8_t>(opt->Current / 2 * 2 + (code == dik::RIGHT ? 1 : 0));
            form.HandleChoice();
        }
    } else if (code == dik::RETURN || code == dik::SPACE) {
        opt->PressCurrent([&form] { form.HandleChoice(); });
    } else if (code == dik::ESCAPE) {
        opt->Clicked = true;
        opt->Current = kBack;
        form.HandleChoice();
    } else if (IsCharacterKey(code)) {
        if (opt->PlayerNameField->Editing && code == dik::BACK) opt->PlayerNameField->Backspace();
    }
    return true;
}

bool Choose(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    OptionButtonGroup& o = *ctx.OptionControls;
    if (!o.Clicked && ctx.MouseHover && ctx.Ui.PointerIn(kKeysLink)) {
        OpenKeys(form);
        return true;
    }
    if (o.Clicked) {
        switch (o.Current) {
            case kWindowed: form.SetWindowedMode(true); break;
            case kFullScreen: form.SetWindowedMode(false); break;
            case kMusicOn:
                o.MusicToggle->On = true;
                ctx.GameOptions.Music = true;
                ctx.Sound.PlayMusic("2.xm");
                break;
            case kMusicOff:
                o.MusicToggle->On = false;
                ctx.GameOptions.Music = false;
                ctx.Sound.StopMusic();
                break;
            case kSoundOn: o.SoundToggle->On = true; form.SetSoundEnabled(true); break;
            case kSoundOff: o.SoundToggle->On = false; form.SetSoundEnabled(false); break;
            case kNameField: o.PlayerNameField->Editing = !o.PlayerNameField->Editing; break;
            case kBack:
                // Kept at once, so a crash or a signal later does not lose them.
                ctx.ScreenState = scrMainMenu;
                form.SaveConfig();
                break;
            default: break;
        }
    }
    return true;  // the click sounds also without a choice
}

// The name field's caret blinks while it takes text.
bool StillUnlessTyping(const MainWindow& form) {
    const OptionButtonGroup* opt = form.ctx.OptionControls.get();
    return !opt || !opt->PlayerNameField->Editing;
}

}  // namespace

const ScreenHandlers kOptionsScreen{
    .Draw = Draw, .Key = Key, .Choose = Choose, .RefusesClose = false, .Still = StillUnlessTyping,
    .PaintsEveryPixel = PaintsMenuBackdrop};

}  // namespace bw
