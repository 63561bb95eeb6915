#include "platform/sdl/RendererChoice.h"

#include <strings.h>

#include <filesystem>
#include <string_view>

namespace bw {

bool HasGpuDevice(const std::string& devDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto anyStartingWith = [&ec](const fs::path& dir, std::string_view prefix) {
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().starts_with(prefix)) return true;
        return false;
    };
    const fs::path dev(devDir);
    return anyStartingWith(dev / "dri", "renderD") || anyStartingWith(dev / "dri", "card") ||
           fs::exists(dev / "nvidia0", ec);
}

bool OpenGlWouldRunOnCpu(bool rendererNamed, bool gpuDevice, const char* libglAlwaysSoftware) {
    if (rendererNamed) return false;
    if (!gpuDevice) return true;
    if (!libglAlwaysSoftware || !*libglAlwaysSoftware) return false;
    for (const char* no : {"0", "n", "no", "f", "false"})
        if (strcasecmp(libglAlwaysSoftware, no) == 0) return false;
    return true;
}

}  // namespace bw
