// The options' Keys page: each action with its keys; Return and then a key binds that key too,
// "Defaults" takes every added key away. Each change is written to brinewatch.ini at once.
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
constexpr int32_t kRowTop = 180, kRowHeight = 25, kLabelX = 70, kKeysX = 260;
constexpr Rect kBackButton{19, 558, 143, 582};

// The rows: every action, then "Defaults".
size_t RowCount() { return KeyActions().size() + 1; }
bool OnDefaults(const KeyPage& page) { return page.selected == KeyActions().size(); }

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
    for (uint8_t key : keys) text += (text.empty() ? "" : ", ") + KeyLabel(ctx, key);
    return text;
}

void Text(AppContext& ctx, int32_t x, int32_t y, int32_t h, int32_t w, const std::string& text, Rgb colour) {
    DrawShadowText(ctx.Fonts, x, y, h, w, text, ctx.BackBuffer, colour);
}

void Draw(MainWindow& form, uint32_t) {
    AppContext& ctx = form.ctx;
    KeyPage& page = form.Keys;
    DrawPlainPanel(ctx, ctx.Tr("Keys"));
    const std::vector<KeyAction>& actions = KeyActions();
    for (size_t i = 0; i < RowCount(); ++i) {
        const int32_t y = kRowTop + kRowHeight * int32_t(i);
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
        Text(ctx, kLabelX, y, 22, 11, ctx.Tr(actions[i].label), colour);
        std::string keys = KeysText(ctx, UsualKeys(actions[i].code));
        const std::vector<uint8_t> added = BoundKeys(form.PlayerKeys, actions[i].code);
        if (!added.empty()) keys += "  +  " + KeysText(ctx, added);
        if (page.waiting && i == page.selected) keys = ctx.Tr("Press a key (Escape: keep as it is)");
        Text(ctx, kKeysX, y, 22, 11, keys, colour);
    }
    Text(ctx, kLabelX, 486, 16, 8, ctx.Tr("Return, then a key, adds it to an action; Delete takes the added keys away"),
         kDarkBlue);
    if (!page.note.empty()) Text(ctx, kLabelX, 508, 16, 8, page.note, page.noteIsFault ? kRed : kDarkBlue);
    if (ctx.MouseHover && ctx.Ui.PointerIn(kBackButton))
        DrawImage(ctx, kUiBackButton, kBackButton.Left, kBackButton.Top);
}

void Save(MainWindow& form, const std::string& done) {
    KeyPage& page = form.Keys;
    const std::string path = form.PlayerIniPath();
    if (const auto saved = SavePlayerKeys(path, form.PlayerKeys)) {
        page.note = done;
        page.noteIsFault = false;
    } else {
        // In use for this run all the same; the note says it will not last.
        page.note = saved.error().OnScreen(form.ctx.Texts);
        page.noteIsFault = true;
        std::fprintf(stderr, "Brinewatch: %s\n", saved.error().message().c_str());
    }
}

void Leave(MainWindow& form) {
    form.Keys = KeyPage{};
    form.ctx.ScreenState = scrOptions;
}

void Bind(MainWindow& form, uint8_t key) {
    KeyPage& page = form.Keys;
    const AppContext& ctx = form.ctx;
    const KeyAction& action = KeyActions()[page.selected];
    const std::string name = KeyLabel(ctx, key);
    const char* label = ctx.Tr(action.label);
    const BindResult result = BindKey(form.PlayerKeys, key, action.code);
    switch (result.kind) {
        case BindResult::Kind::Bound: Save(form, FillIn(ctx.Tr("{} added to {}"), {name, label})); break;
        case BindResult::Kind::Moved:
            Save(form, FillIn(ctx.Tr("{} moved from {} to {}"),
                              {name, ctx.Tr(result.from ? result.from->label : "another action"), label}));
            break;
        case BindResult::Kind::AlreadyUsual:
            page.note = FillIn(ctx.Tr("{} is a usual key of {} already"), {name, label});
            page.noteIsFault = false;
            break;
        case BindResult::Kind::Refused:
            page.note = FillIn(ctx.Tr("{} stays with {}: its usual action cannot be taken away"),
                               {name, ctx.Tr(result.from ? result.from->label : "the display switch")});
            page.noteIsFault = true;
            break;
    }
}

bool Key(MainWindow& form, uint32_t, uint8_t code) {
    KeyPage& page = form.Keys;
    if (page.waiting) {
        page.waiting = false;
        if (code == dik::ESCAPE) page.note.clear();
        else Bind(form, code);
        return false;
    }
    switch (code) {
        case dik::UP: page.selected = page.selected == 0 ? RowCount() - 1 : page.selected - 1; break;
        case dik::DOWN: page.selected = (page.selected + 1) % RowCount(); break;
        case dik::RETURN: case dik::SPACE: form.HandleChoice(); return false;
        case dik::DELETE: case dik::BACK:
            if (OnDefaults(page)) break;
            for (uint8_t key : BoundKeys(form.PlayerKeys, KeyActions()[page.selected].code))
                form.PlayerKeys.Bind(key, key);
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
        const int32_t row = (ctx.MouseY - kRowTop) / kRowHeight;
        if (ctx.MouseY < kRowTop || row >= int32_t(RowCount()) || ctx.MouseX < kLabelX - 30 || ctx.MouseX > 760)
            return false;
        page.selected = size_t(row);
    }
    if (OnDefaults(page)) {
        ClearBindings(form.PlayerKeys);
        Save(form, form.ctx.Tr("Every action has its usual keys only again"));
    } else {
        page.waiting = true;
        page.note.clear();
    }
    return true;
}

}  // namespace

const ScreenHandlers kKeysScreen{.Draw = Draw, .Key = Key, .Choose = Choose, .RefusesClose = false, .Still = AlwaysStill};

}  // namespace bw
