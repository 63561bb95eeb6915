#pragma once
// A whole shell on the headless platform, for the shell's tests.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestFonts.h"
#include "draw/ShadowText.h"
#include "platform/HeadlessPlatform.h"
#include "resources/SoundSystem.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"

namespace bw::testing {

// A world with a real form in a scratch folder of its own (removed again on destruction), whose
// score upload counts calls and answers sendResult instead of reaching a server.
struct ShellWorld {
    // fonts: the text engine the shell draws with (one without a font draws no text); texts: the
    // player's language (none: English).
    explicit ShellWorld(const std::string& name, FontEngine& fonts = SharedFonts(), ITranslator* texts = nullptr)
        : fonts_(fonts), texts_(texts) {
        dir = std::filesystem::temp_directory_path() / ("bw_shell_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        form = std::make_unique<MainWindow>(ctx, (dir / "Config.cfg").string());
        form->SendScore = [this] {
            ++sends;
            return sendResult;
        };
    }
    ~ShellWorld() {
        form.reset();
        std::filesystem::remove_all(dir);
    }
    void Start() { form->Create(); }
    // Presses and releases keys as one batch (at most four) and runs the input step.
    void Keys(std::initializer_list<uint8_t> codes) {
        for (uint8_t c : codes) {
            hp.platform.keyboard.OnKey(c, true);
            hp.platform.keyboard.OnKey(c, false);
        }
        form->ProcessInput();
    }
    // A mouse click at (x, y): the move, then the button, as the window reports them.
    void Click(int32_t x, int32_t y) {
        form->PointerMoved(x, y);
        form->MouseButtonDown(0);
    }
    int CountPlays(int index) const {
        int n = 0;
        for (const auto& c : sound.calls)
            if (c.kind == RecordingSoundSystem::Call::Play && c.index == index) ++n;
        return n;
    }
    void NewGame(int8_t state) {
        BeginGame(ctx);
        ctx.CurrentGame->State = state;
        ctx.ScreenState = scrGame;
    }

    std::filesystem::path dir;
    HeadlessPlatform hp;
    RecordingSoundSystem sound;
    FontEngine& fonts_;
    ITranslator* texts_;
    AppContext ctx{WithTexts(), sound, fonts_};
    std::unique_ptr<MainWindow> form;
    SendScoreResult sendResult = SendScoreResult::Sent;
    int sends = 0;

private:
    Platform& WithTexts() {
        hp.platform.texts = texts_;
        return hp.platform;
    }
};

}  // namespace bw::testing
