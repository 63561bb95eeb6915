// The options screen: display mode, music, sound and their volumes, the player's name and the
// language.
#include <algorithm>
#include <string>

#include "draw/Collections.h"
#include "draw/PackSlots.h"
#include "platform/Input.h"
#include "platform/Translator.h"
#include "draw/Shapes.h"
#include "draw/ShadowText.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/screens/Screens.h"

namespace bw {

namespace {

// The controls in their collection's order: three toggles of two sides, the name field, back.
constexpr Rect kKeysLink{400, 560, 560, 586};
// The keys and language links share the bottom row. Draw writes them and Choose hit-tests them
// with these same rectangles.
constexpr Rect kLanguageLink{575, 560, 775, 586};

// A volume beside its switch: its value, and a minus and a plus to click; + and - change the
// one of the row the keyboard is on.
struct VolumeRow {
    // The row's vertical position, used for the label, the value and the minus and plus.
    int32_t y;
    // The clickable rectangles of the minus and the plus, at x 402 and 498, with the value written
    // between them at x 430.
    Rect down, up;
};
// Each press or click moves a volume 10 points. ChangeVolume clamps the result to 0..100, so 95
// plus a step gives 100.
constexpr int32_t kVolumeStep = 10;
constexpr VolumeRow kMusicVolume{299, {402, 295, 424, 319}, {498, 295, 520, 319}};
constexpr VolumeRow kEffectsVolume{369, {402, 365, 424, 389}, {498, 365, 520, 389}};
constexpr Rgb kVolumeColour{0, 51, 153};

// Values are indices into the controls' collection. The toggles come in pairs, so value / 2 names
// the toggle and value % 2 its side: 0/1 display mode, 2/3 music, 4/5 sound.
enum OptionItem : int8_t {
    kWindowed, kFullScreen, kMusicOn, kMusicOff, kSoundOn, kSoundOff, kNameField, kBack,
};

void DrawVolume(AppContext& ctx, const VolumeRow& row, int32_t percent) {
    DrawShadowText(ctx.Fonts, 310, row.y, 18, 9, ctx.Tr("Volume"), ctx.BackBuffer, kVolumeColour);
    DrawLink(ctx, row.down, "-", kVolumeColour);
    DrawShadowText(ctx.Fonts, 430, row.y, 18, 9, std::to_string(percent) + " %", ctx.BackBuffer, kVolumeColour);
    DrawLink(ctx, row.up, "+", kVolumeColour);
}

// Unknown codes fall back to the first entry's name, which needs LanguageChoices to be non-empty.
const char* LanguageName(const std::string& code) {
    for (const LanguageChoice& l : LanguageChoices())
        if (code == l.code) return l.name;
    return LanguageChoices().front().name;
}

void Draw(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    DrawImage(ctx, kUiMenuScreen, 0, 0);
    DrawImage(ctx, kUiOptionsPanel, 18, 123);
    if (ctx.OptionControls) ctx.OptionControls->Draw(ctx.BackBuffer);
    DrawVolume(ctx, kMusicVolume, form.Choices.musicVolume);
    DrawVolume(ctx, kEffectsVolume, form.Choices.effectsVolume);
    // The notice appears only while the display reports that sharp scaling gave way.
    if (ctx.platform.display.SharpGaveWay())
        DrawShadowText(ctx.Fonts, 104, 256, 16, 7,
                       ctx.Tr("Sharp pixels would leave over a third of this screen black: the picture fills it smoothly."),
                       ctx.BackBuffer, kVolumeColour);
    DrawLink(ctx, kKeysLink, ctx.Tr("Keys (K)"), Rgb{0, 51, 153});
    DrawLink(ctx, kLanguageLink, LanguageName(ctx.Texts.Language()) + std::string(" (L)"), Rgb{0, 51, 153});
}

// Changes a volume by a step and keeps it, with a click at the new level to hear it by.
void ChangeVolume(MainWindow& form, bool music, int32_t step) {
    int32_t& volume = music ? form.Choices.musicVolume : form.Choices.effectsVolume;
    // With the volume at 100, another plus gives 110 clamped to 100. That equals the old value, so
    // the early return skips applying, saving and redrawing.
    const int32_t changed = std::clamp(volume + step, 0, 100);
    if (changed == volume) return;
    volume = changed;
    // The new level is applied to the sound first, then saved, then the screen is invalidated so
    // DrawVolume shows it.
    form.ApplyVolumes();
    form.SaveChoices();
    form.Invalidate();
}

// The next language of the list, kept for the next start too.
void NextLanguage(MainWindow& form) {
    const std::vector<LanguageChoice>& all = LanguageChoices();
    // at ends as the current language's index, or as all.size() if the current code is not in the
    // list.
    size_t at = 0;
    while (at < all.size() && form.ctx.Texts.Language() != all[at].code) ++at;
    // Each other entry is tried in turn, wrapping round, ending with the current one. With three
    // languages and the current one at index 1, the order is 2, 0, then 1. A language SetLanguage
    // refuses is skipped. If all are refused, Choices.language stays as it was but is still saved.
    for (size_t tried = 1; tried <= all.size(); ++tried) {
        const LanguageChoice& next = all[(at + tried) % all.size()];
        if (form.ctx.Texts.SetLanguage(next.code)) {
            form.Choices.language = next.code;
            break;
        }
    }
    form.SaveChoices();
    form.Invalidate();
}

void OpenKeys(MainWindow& form) {
    // The key page is reset to its defaults so that the keys screen always opens fresh.
    form.Keys = KeyPage{};
    form.ctx.ScreenState = scrKeys;
}

bool Key(MainWindow& form, uint32_t, uint8_t code) {
    OptionButtonGroup* opt = form.ctx.OptionControls.get();
    // Without the option controls, every key is ignored.
    if (!opt) return true;
    // K, L and the volume keys act only while the name field is not editing, so those letters can
    // be typed into the name.
    if (code == dik::K && !opt->PlayerNameField->Editing) {
        OpenKeys(form);
        return false;
    }
    if (!opt->PlayerNameField->Editing) {
        if (code == dik::L) {
            NextLanguage(form);
            return true;
        }
        // = and numpad + raise a volume, while - and numpad - lower it. Any other key gives 0 and
        // falls through to the navigation below.
        const int32_t step = code == dik::EQUALS || code == dik::ADD        ? kVolumeStep
                             : code == dik::MINUS || code == dik::SUBTRACT ? -kVolumeStep
                                                                           : 0;
        if (step != 0) {
            // A volume key changes the volume of the row whose toggle has focus. On the other
            // controls it is taken and does nothing.
            if (opt->Current == kMusicOn || opt->Current == kMusicOff) ChangeVolume(form, true, step);
            else if (opt->Current == kSoundOn || opt->Current == kSoundOff) ChangeVolume(form, false, step);
            return true;
        }
    }
    if (code == dik::UP) opt->MoveUp();
    else if (code == dik::DOWN) opt->MoveDown();
    else if (code == dik::LEFT || code == dik::RIGHT) {
        // Only the three two-sided toggles, values 0..5, answer Left and Right.
        if (opt->Current >= kWindowed && opt->Current <= kSoundOff) {
            // Left picks a toggle's first side, right its second.
            opt->Clicked = true;
            // Worked through: focus on music off (3) with Left gives 3 / 2 * 2 + 0 = 2, music on.
            // Right on windowed (0) gives 1, full screen.
            opt->Current = static_cast<int8_t>(opt->Current / 2 * 2 + (code == dik::RIGHT ? 1 : 0));
            // Clicked and Current are set first because Choose acts only when Clicked is set and
            // switches on Current.
            form.HandleChoice();
        }
    } else if (code == dik::RETURN || code == dik::SPACE) {
        opt->PressCurrent([&form] { form.HandleChoice(); });
    } else if (code == dik::ESCAPE) {
        // Escape behaves like the Back control, which saves the configuration and returns to the
        // main menu.
        opt->Clicked = true;
        opt->Current = kBack;
        form.HandleChoice();
    } else if (IsCharacterKey(code)) {
        // Backspace reaches the name only while the field is editing.
        if (opt->PlayerNameField->Editing && code == dik::BACK) opt->PlayerNameField->Backspace();
    }
    return true;
}

bool Choose(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    OptionButtonGroup& o = *ctx.OptionControls;
    // Link and volume clicks count only when no control was clicked and the pointer hovers over
    // the window.
    if (!o.Clicked && ctx.MouseHover && ctx.Ui.PointerIn(kKeysLink)) {
        OpenKeys(form);
        return true;
    }
    if (!o.Clicked && ctx.MouseHover) {
        // Both rows' minus and plus are tested, so a click anywhere on one of the four rectangles
        // changes exactly that volume.
        for (const bool music : {true, false}) {
            const VolumeRow& row = music ? kMusicVolume : kEffectsVolume;
            if (ctx.Ui.PointerIn(row.down)) ChangeVolume(form, music, -kVolumeStep);
            if (ctx.Ui.PointerIn(row.up)) ChangeVolume(form, music, kVolumeStep);
        }
        if (ctx.Ui.PointerIn(kLanguageLink)) NextLanguage(form);
    }
    if (o.Clicked) {
        switch (o.Current) {
            case kWindowed: form.SetWindowedMode(true); break;
            case kFullScreen: form.SetWindowedMode(false); break;
            case kMusicOn:
                // Each toggle's On flag is kept in step with the setting it shows. Switching music
                // on starts the same track that LeaveWatching plays for the menus.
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
            // A click on the name field switches editing on or off. While it is on, Key passes K,
            // L and the volume keys through as text.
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
