// SDL back end of the platform layer: building the bundle and taking SDL down again.
#include "platform/sdl/SdlPlatform.h"

#include "platform/WrapText.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "BuildConfig.h"
#include "platform/UniqueFd.h"

namespace bw {

SdlPlatform::~SdlPlatform() {
    audio.Close();
    display.Shutdown();
    SDL_Quit();
}

namespace {

// SIGTERM, SIGINT and SIGHUP become a readable descriptor instead of asynchronous handlers, so
// the frame loop sees them as an event in any screen. Blocked before SDL starts any thread, so
// every thread inherits the mask; SDL's own handlers (which turn them into a close request the
// game may refuse) stay off.
sigset_t TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

UniqueFd TerminationSignalFd() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const sigset_t set = TerminationSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return {};
    UniqueFd fd(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // default action: ends at once
    return fd;
}

}  // namespace

Result<std::unique_ptr<SdlPlatform>, ErrorText> CreateSdlPlatform(StartupTiming* timing) {
    StartupTiming silent;
    StartupTiming& steps = timing ? *timing : silent;
    UniqueFd signalFd = TerminationSignalFd();
    // The compositor finds the desktop entry (name, icon) by the window's app_id. SDL 2.26 reads
    // it from the environment as the video driver starts; a value the user set is kept.
#ifdef SDL_HINT_APP_ID
    SDL_SetHint(SDL_HINT_APP_ID, kAppId);
#else
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", kAppId, 0);
#endif
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return Fail(ErrorText::Tr("cannot open the display: {}", {SDL_GetError()}));
    // Without a desktop SDL falls back to a driver whose window nobody can see; a player would
    // only find a silent process. Allowed when asked for by name (SDL_VIDEODRIVER).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") == 0 && !std::getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        return Fail(ErrorText::Tr(
            "cannot open the display: no desktop session found (DISPLAY and WAYLAND_DISPLAY are not set)", {}));
    }
    steps.Mark("SDL video");
    // Without pads the game is still played by keys and mouse.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "Brinewatch: no gamepads: %s\n", SDL_GetError());
    steps.Mark("gamepads");
    std::unique_ptr<SdlPlatform> p(new SdlPlatform());
    p->display.WatchTermination(std::move(signalFd));
    // On failure the destructor takes SDL down again.
    if (auto shown = p->display.Init(&steps); !shown) return Fail(shown.error());
    return p;
}

// The frame loop takes the keys from the window and asks for their sounds. On a machine full of
// busy processes an ordinary thread waits for a CPU behind every one of them, tens of milliseconds
// a slice, and a raised nice only helps within its own session's group. A low real-time slot
// (below the audio thread's) runs it as soon as input or its tick arrives; it takes a few
// milliseconds a frame and sleeps, and the guard drops it if it ever stops sleeping.
void KeepFrameLoopPrompt(SdlPlatform& sdl, bool realtime, StartupTiming* timing) {
    constexpr int kFrameLoopPriority = 2;
    PriorityCalls calls = SystemPriorityCalls(
        [] {
            SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
            return CurrentThreadSlot() != ThreadSlot::Normal;
        },
        [](int) {
            return SDL_LinuxSetThreadPriorityAndPolicy(Sint64(::gettid()), SDL_THREAD_PRIORITY_LOW, SCHED_RR) == 0;
        });
    // The nice at once: under load it also speeds the start-up's loading.
    const bool raised = calls.RaiseNice();
    if (timing) timing->Mark(std::string("game thread priority ") + (raised ? "raised" : "normal"));
    sdl.loopPriority = std::make_unique<LoopPriority>(std::move(calls), CurrentThreadSlot, kFrameLoopPriority, realtime);
    if (timing) sdl.loopPriority->Note = [timing](const std::string& what) { timing->Mark(what); };
    sdl.display.KeepPrompt(sdl.loopPriority.get());
}

void ReportStartError(const ErrorText& error, const ITranslator& texts) {
    std::fprintf(stderr, "Brinewatch: cannot start: %s\n", error.message().c_str());
    const std::string text =
        WrapText(ErrorText::Tr("Brinewatch cannot start: {}", {error}).In(texts), kMessageColumns);
    // The box runs a loop of its own, in a process SDL forks, where no frame loop reads the
    // signals. It is shown from a child in a process group of its own: SIGTERM, SIGINT or SIGHUP
    // ends that group, box and all, and then the game by the same signal. Nothing is unsaved
    // before the game has started.
    sigset_t wait = TerminationSignals();
    sigaddset(&wait, SIGCHLD);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &wait, &old);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        const sigset_t ends = TerminationSignals();
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &ends, nullptr);
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Brinewatch", text.c_str(), nullptr) != 0)
            std::fprintf(stderr, "Brinewatch: the message box could not be shown: %s\n", SDL_GetError());
        ::_exit(0);
    }
    if (child < 0) {
        // Fails quietly without a desktop; stderr has it.
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Brinewatch", text.c_str(), nullptr);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return;
    }
    ::setpgid(child, child);  // also here, so that the group exists before any kill below
    for (;;) {
        const int sig = ::sigwaitinfo(&wait, nullptr);
        if (sig < 0 && errno == EINTR) continue;
        if (sig == SIGCHLD) {
            if (::waitpid(child, nullptr, WNOHANG) == child) break;
            continue;
        }
        if (sig < 0) break;
        ::kill(-child, SIGTERM);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        // Ended as the signal ends a program, so that whoever sent it sees that.
        std::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(sig);
        ::_exit(128 + sig);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace bw
