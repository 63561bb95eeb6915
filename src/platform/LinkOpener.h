#pragma once
// Opens a link or a file with the desktop's opener. The result is not reported.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace bw {

// Opens the pages and files the menus link to. An interface so that tests and headless runs
// record the request instead of starting a browser.
class ILinkOpener {
public:
    virtual ~ILinkOpener() = default;
    virtual void Open(const std::string& target) = 0;
};

// xdg-open through posix_spawnp with an argument vector; never a shell string. The child is
// reaped by a detached thread so the game neither blocks nor leaves zombies. The program name
// can be replaced (tests put a recording script there).
class XdgLinkOpener final : public ILinkOpener {
public:
    explicit XdgLinkOpener(std::string program = "xdg-open");
    void Open(const std::string& target) override;
    // Waits until every opener this object started has ended; false when one still runs after
    // `limit`. Tests use it to know that nothing more will happen.
    bool WaitUntilEnded(std::chrono::milliseconds limit);

private:
    struct Children {
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
    };
    std::string program_;
    std::shared_ptr<Children> children_;  // shared with the reaping threads, which may outlive us
};

// Remembers what was asked for (headless runs and tests).
class RecordingLinkOpener final : public ILinkOpener {
public:
    void Open(const std::string& target) override { opened.push_back(target); }
    std::vector<std::string> opened;
};

}  // namespace bw
