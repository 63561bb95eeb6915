// The options' Keys page: each action with its keys, and its pad buttons while a pad is plugged
// in; Return and then a key (or a pad button) binds it too, "Defaults" takes every added one away.
// Each change is written to brinewatch.ini at once.
#include <cstdio>

#include "draw/PackSlots.h"

#include "draw/ShadowText.h"
#include "platform/Input.h"
#include "resources/PlayerIni.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/screens/Screens.h"

namespace bw {

namespace {

constexpr Rgb kOrange{255, 153, 0}, kDarkBlue{0, 51, 153}, kRed{200, 0, 0};
constexpr Rgb kStripe{0xD4, 0xDB, 0xE4};
// Row i starts at y 180 + 25·i; row 3, for example, starts at 255. Choose turns a click's y back
// into a row this way.
constexpr int32_t kRowTop = 180, kRowHeight = 25, kLabelX = 70, kKeysX = 260, kRowRight = 755;
// With a pad, its buttons take the right of each row; the keys keep what is left of it.
constexpr int32_t kPadX = 530;
// Space kept between a column's text and the next column.
constexpr int32_t kColumnGap = 12;
// Hit-tested for clicks, and highlighted while the pointer is over it.
constexpr Rect kBackButton{19, 558, 143, 582};

// The rows: every action, then "Defaults".
size_t RowCount() { return KeyActions().size() + 1; }
// The Defaults row is the one just past the last action.
bool OnDefaults(const KeyPage& page) { return page.selected == KeyActions().size(); }

// Named keys get translated labels; any other key takes DikName's name.
std::string KeyLabel(const AppContext& ctx, uint8_t key) {
    switch (key) {
        case dik::RCONTROL: return ctx.Tr("Right Ctrl");
        case dik::LCONTROL: return ctx.Tr("Left Ctrl");
        case dik::ESCAPE: return ctx.Tr("Escape");
        case dik::RETURN: return ctx.Tr("Return");
        case dik::SPACE: return ctx.Tr("Space");
        case dik::LEFT: return ctx.Tr("Left");
        case dik::RIGHT: return ctx.Tr("Right");
        case dik::UP: return ctx.Tr("Up");
        case dik::DOWN: return ctx.Tr("Down");
        default: return DikName(key);
    }
}

std::string KeysText(const AppContext& ctx, const std::vector<uint8_t>& keys) {
    std::string text;
    // Labels are joined with ", "; an empty list gives an empty string.
    for (uint8_t key : keys) text += (text.empty() ? "" : ", ") + KeyLabel(ctx, key);
    return text;
}

std::string ButtonLabel(const AppContext& ctx, PadButton button) {
    switch (button) {
        case PadButton::A: return "A";
        case PadButton::B: return "B";
        case PadButton::X: return "X";
        case PadButton::Y: return "Y";
        case PadButton::Back: return ctx.Tr("Back button");
        case PadButton::Guide: return ctx.Tr("Guide");
        case PadButton::Start: return ctx.Tr("Start");
        case PadButton::LeftStick: return ctx.Tr("Left stick");
        case PadButton::RightStick: return ctx.Tr("Right stick");
        case PadButton::LeftShoulder: return "LB";
        case PadButton::RightShoulder: return "RB";
        // The row says which way.
        case PadButton::DpadUp: case PadButton::DpadDown: case PadButton::DpadLeft: case PadButton::DpadRight:
            return ctx.Tr("D-pad");
        // Count is not a real button and falls through to an empty label.
        case PadButton::Count: break;
    }
    return "";
}

std::string ButtonsText(const AppContext& ctx, const std::vector<PadButton>& buttons) {
    std::string text;
    for (PadButton b : buttons) text += (text.empty() ? "" : ", ") + ButtonLabel(ctx, b);
    return text;
}

// A row's usual ones, and those added, after a plus.
std::string Listing(const std::string& usual, const std::string& added) {
    // Example: usual "A" and added "B" give "A  +  B". With no usual ones the result is "+  B",
    // and with nothing added it is just "A".
    if (added.empty()) return usual;
    return usual.empty() ? "+  " + added : usual + "  +  " + added;
}

// The text at its size, or narrower down to three quarters, or cut with an ellipsis: never past
// maxWidth.
void Text(AppContext& ctx, int32_t x, int32_t y, int32_t h, int32_t w, std::string text, Rgb colour,
          int32_t maxWidth = kRowRight - kLabelX) {
    // The glyph width shrinks one step at a time while it stays above three quarters of w.
    // Example: w 11 tries 10 and 9, then stops at 8, because 8·4 = 32 is not above 33.
    int32_t width = w;
    const auto fits = [&] { return ShadowTextExtent(ctx.Fonts, h, width, text).cx <= maxWidth; };
    while (!fits() && width * 4 > w * 3) --width;
    // Then whole characters are cut: any earlier ellipsis and one more character, then trailing
    // spaces, before a new ellipsis is added. This repeats until the text fits or one character is
    // left.
    while (!fits() && text.size() > 1) {
        if (text.ends_with("\x85")) text.pop_back();
        text.pop_back();
        while (!text.empty() && text.back() == ' ') text.pop_back();
        text += "\x85";  // the ellipsis in the font's Windows-1252
    }
    DrawShadowText(ctx.Fonts, x, y, h, width, text, ctx.BackBuffer, colour);
}

void Draw(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    KeyPage& page = form.Keys;
    const bool pad = ctx.platform.display.PadPresent();
    // Remembers whether the pad column was drawn, so Still can see when a pad comes or goes.
    page.drewPad = pad;
    DrawPlainPanel(ctx, ctx.Tr("Keys"));
    const std::vector<KeyAction>& actions = KeyActions();
    // With a pad, the keys column ends 12 pixels before the pad column, at 518.
    const int32_t keysRight = pad ? kPadX - kColumnGap : kRowRight;
    if (pad) {
        // The columns' names in the title band, over their columns.
        constexpr Rgb kBandText{240, 240, 240};
        Text(ctx, kKeysX, kPlainPanelY + 14, 20, 10, ctx.Tr("Keyboard"), kBandText, keysRight - kKeysX);
        Text(ctx, kPadX, kPlainPanelY + 14, 20, 10, ctx.Tr("Pad"), kBandText, kRowRight - kPadX);
    }
    for (size_t i = 0; i < RowCount(); ++i) {
        const int32_t y = kRowTop + kRowHeight * int32_t(i);
        // Even rows get a light stripe behind them.
        if (i % 2 == 0) {
            const Rect stripe{40, y - 1, 760, y + kRowHeight - 1};
            ctx.BackBuffer.BltColorFill(&stripe, kStripe.Pixel());
        }
        const Rgb colour = i == page.selected ? kOrange : kDarkBlue;
        if (i == page.selected) Text(ctx, kLabelX - 24, y, 22, 11, ">", colour);
        if (i == actions.size()) {
            Text(ctx, kLabelX, y, 22, 11, ctx.Tr("Defaults"), colour);
            continue;
        }
        Text(ctx, kLabelX, y, 22, 11, ctx.Tr(actions[i].label), colour, kKeysX - kColumnGap - kLabelX);
        const uint8_t code = actions[i].code;
        // The selected row shows the prompt instead of its keys until a key or pad button ends the
        // wait.
        if (page.waiting && i == page.selected) {
            Text(ctx, kKeysX, y, 22, 11,
                 pad ? ctx.Tr("Press a key or a pad button (Escape: keep as it is)")
                     : ctx.Tr("Press a key (Escape: keep as it is)"),
                 colour, kRowRight - kKeysX);
            continue;
        }
        Text(ctx, kKeysX, y, 22, 11,
             Listing(KeysText(ctx, UsualKeys(code)), KeysText(ctx, BoundKeys(form.PlayerKeys, code))), colour,
             keysRight - kKeysX);
        if (pad) {
            const std::string buttons = Listing(ButtonsText(ctx, UsualPadButtons(code)),
                                                ButtonsText(ctx, BoundPadButtons(form.PlayerPad, code)));
            Text(ctx, kPadX, y, 22, 11, buttons, colour, kRowRight - kPadX);
        }
    }
    Text(ctx, kLabelX, 486, 16, 8,
         pad ? ctx.Tr("Return, then a key or a pad button, adds it to an action; Delete takes the added ones away")
             : ctx.Tr("Return, then a key, adds it to an action; Delete takes the added keys away"),
         kDarkBlue);
    // A fault note is red; other notes are dark blue.
    if (!page.note.empty()) Text(ctx, kLabelX, 508, 16, 8, page.note, page.noteIsFault ? kRed : kDarkBlue);
    if (ctx.MouseHover && ctx.Ui.PointerIn(kBackButton))
        DrawImage(ctx, kUiBackButton, kBackButton.Left, kBackButton.Top);
}

void Save(MainWindow& form, const std::string& done) {
    KeyPage& page = form.Keys;
    const std::string path = form.PlayerIniPath();
    // Writes all key and pad bindings to the player ini. Success shows the done note.
    if (const auto saved = SavePlayerKeys(path, form.PlayerKeys, form.PlayerPad)) {
        page.note = done;
        page.noteIsFault = false;
    } else {
        // In use for this run all the same; the note says it will not last.
        page.note = saved.error().OnScreen(form.ctx.Texts);
        page.noteIsFault = true;
        std::fprintf(stderr, "Brinewatch: %s\n", saved.error().message().c_str());
    }
}

// Resetting the page clears the selection, the wait and the note, so the next visit starts at the
// top.
void Leave(MainWindow& form) {
    form.Keys = KeyPage{};
    form.ctx.ScreenState = scrOptions;
}

// Says what binding name (a key, or a pad button) to the chosen action did, and saves.
void Report(MainWindow& form, const std::string& name, const BindResult& result, bool padButton) {
    KeyPage& page = form.Keys;
    const AppContext& ctx = form.ctx;
    const char* label = ctx.Tr(KeyActions()[page.selected].label);
    // Bound and Moved save and report the change. AlreadyUsual and Refused only set a note, and
    // nothing is saved.
    switch (result.kind) {
        case BindResult::Kind::Bound: Save(form, FillIn(ctx.Tr("{} added to {}"), {name, label})); break;
        case BindResult::Kind::Moved:
            Save(form, FillIn(ctx.Tr("{} moved from {} to {}"),
                              {name, ctx.Tr(result.from ? result.from->label : "another action"), label}));
            break;
        case BindResult::Kind::AlreadyUsual:
            page.note = FillIn(
                padButton ? ctx.Tr("{} is a usual button of {} already") : ctx.Tr("{} is a usual key of {} already"),
                {name, label});
            page.noteIsFault = false;
            break;
        case BindResult::Kind::Refused:
            page.note = FillIn(ctx.Tr("{} stays with {}: its usual action cannot be taken away"),
                               {name, ctx.Tr(result.from       ? result.from->label
                                             : padButton ? "the previous weapon"
                                                         : "the display switch")});
            page.noteIsFault = true;
            break;
    }
}

void Bind(MainWindow& form, uint8_t key) {
    // The pressed key is bound to the action selected on the page.
    const uint8_t code = KeyActions()[form.Keys.selected].code;
    Report(form, KeyLabel(form.ctx, key), BindKey(form.PlayerKeys, key, code), false);
}

// While the page waits, the pad holds nothing: its press reaches only here.
void PadPress(MainWindow& form, uint32_t, int32_t button) {
    KeyPage& page = form.Keys;
    // A press is ignored unless the page is waiting and the index names a real button. The wait
    // ends before the binding is reported.
    if (!page.waiting || button < 0 || button >= int32_t(kPadButtons)) return;
    page.waiting = false;
    const PadButton b = PadButton(button);
    const uint8_t code = KeyActions()[page.selected].code;
    const std::string name = FillIn(form.ctx.Tr("Pad {}"), {ButtonLabel(form.ctx, b)});
    Report(form, name, BindPadButton(form.PlayerPad, b, code), true);
}

bool Key(MainWindow& form, uint32_t, uint8_t code) {
    KeyPage& page = form.Keys;
    // While waiting, every key ends the wait. Escape keeps the action as it is and clears the
    // note. Any other key, even Return, is bound.
    if (page.waiting) {
        page.waiting = false;
        if (code == dik::ESCAPE) page.note.clear();
        else Bind(form, code);
        return false;
    }
    switch (code) {
        // Up and Down wrap through all rows, Defaults included. For example, Up on the first row
        // selects Defaults.
        case dik::UP: page.selected = page.selected == 0 ? RowCount() - 1 : page.selected - 1; break;
        case dik::DOWN: page.selected = (page.selected + 1) % RowCount(); break;
        // Return and Space go through HandleChoice, which reaches Choose here.
        case dik::RETURN: case dik::SPACE: form.HandleChoice(); return false;
        case dik::DELETE: case dik::BACK:
            // On the Defaults row, Delete and Backspace do nothing.
            if (OnDefaults(page)) break;
            // Binding each added key back to itself, and each added pad button to 0, takes them
            // off this action. The result is then saved.
            for (uint8_t key : BoundKeys(form.PlayerKeys, KeyActions()[page.selected].code))
                form.PlayerKeys.Bind(key, key);
            for (PadButton b : BoundPadButtons(form.PlayerPad, KeyActions()[page.selected].code))
                form.PlayerPad.Bind(b, 0);
            Save(form, FillIn(form.ctx.Tr("Only the usual keys for {}"), {form.ctx.Tr(KeyActions()[page.selected].label)}));
            break;
        case dik::ESCAPE: Leave(form); return false;
        default: break;
    }
    return true;
}

bool Choose(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    KeyPage& page = form.Keys;
    if (ctx.MouseHover) {
        // A click: the back button, or a row, which is then chosen as Return would.
        if (ctx.Ui.PointerIn(kBackButton)) {
            Leave(form);
            return true;
        }
        // Example: MouseY 262 gives (262 − 180) / 25 = row 3.
        const int32_t row = (ctx.MouseY - kRowTop) / kRowHeight;
        // The y < kRowTop check must stay separate, because the division truncates toward zero: y
        // 170 would otherwise give row 0. Clicks outside x 40 to 760 are ignored.
        if (ctx.MouseY < kRowTop || row >= int32_t(RowCount()) || ctx.MouseX < kLabelX - 30 || ctx.MouseX > 760)
            return false;
        page.selected = size_t(row);
    }
    // Defaults drops every added key and pad button at once and saves. Any other row starts
    // waiting for a key.
    if (OnDefaults(page)) {
        ClearBindings(form.PlayerKeys);
        form.PlayerPad = PadMap();
        Save(form, form.ctx.Tr("Every action has its usual keys only again"));
    } else {
        page.waiting = true;
        page.note.clear();
    }
    return true;
}

// Still until a pad comes or goes: its column shows or goes without any input.
bool Still(const MainWindow& form) { return form.Keys.drewPad == form.ctx.platform.display.PadPresent(); }

}  // namespace

// PadPress routes pad presses to this page while it is the current screen.
const ScreenHandlers kKeysScreen{
    .Draw = Draw, .Key = Key, .Choose = Choose, .RefusesClose = false, .Still = Still, .PadPress = PadPress};

}  // namespace bw
