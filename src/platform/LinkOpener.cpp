#include "platform/LinkOpener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace bw {

XdgLinkOpener::XdgLinkOpener(std::string program)
    : program_(std::move(program)), children_(std::make_shared<Children>()) {}

bool XdgLinkOpener::WaitUntilEnded(std::chrono::milliseconds limit) {
    std::unique_lock lock(children_->mutex);
    return children_->ended.wait_for(lock, limit, [&] { return children_->running == 0; });
}

void XdgLinkOpener::Open(const std::string& target) {
    if (target.empty() || target.find('\0') != std::string::npos) return;
    // xdg-open takes a leading '-' as an option and knows no "--"; a relative path can say "./".
    const std::string argument = target[0] == '-' ? "./" + target : target;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return;
    }
    // The opener must not read the game's terminal; it gets a clean signal setup (the game's
    // libraries may block or ignore signals such as SIGPIPE).
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* argv[] = {const_cast<char*>(program_.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, program_.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return;  // no opener: the result is ignored

    {
        std::lock_guard lock(children_->mutex);
        ++children_->running;
    }
    const auto ended = [](Children& c) {
        std::lock_guard lock(c.mutex);
        --c.running;
        c.ended.notify_all();
    };
    try {
        std::thread([pid, children = children_, ended] {
            while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
            }
            ended(*children);
        }).detach();
    } catch (...) {
        // Without a thread the child stays a zombie until the game exits; harmless.
        ended(*children_);
    }
}

}  // namespace bw
