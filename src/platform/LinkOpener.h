#pragma once
// Opens a link or a file with the desktop's opener. The result is not reported.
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
    explicit XdgLinkOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
    void Open(const std::string& target) override;

private:
    std::string program_;
};

// Remembers what was asked for (headless runs and tests).
class RecordingLinkOpener final : public ILinkOpener {
public:
    void Open(const std::string& target) override { opened.push_back(target); }
    std::vector<std::string> opened;
};

}  // namespace bw
