#pragma once
// Opens a link or a file with the desktop's opener. The result is not reported.
#include <string>
#include <vector>

namespace bw {

class ILinkOpener {
public:
    virtual ~ILinkOpener() = default;
    virtual void Open(const std::string& target) = 0;
};

// xdg-open through posix_spawnp with an argument vector; never a shell string.
class XdgLinkOpener final : public ILinkOpener {
public:
    void Open(const std::string& target) override;
};

// Remembers what was asked for (headless runs and tests).
class RecordingLinkOpener final : public ILinkOpener {
public:
    void Open(const std::string& target) override { opened.push_back(target); }
    std::vector<std::string> opened;
};

}  // namespace bw
