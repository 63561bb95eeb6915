/*
 * Makes the present decisions without touching SDL. The device check and Mesa's variable feed
 * OpenGlWouldRunOnCpu, and its answer plus the video driver gives PresentPlan's ordered list;
 * PresentPathName labels each path.
 */
#include "platform/sdl/RendererChoice.h"

#include <strings.h>

#include <filesystem>
#include <string_view>

namespace bw {

bool HasGpuDevice(const std::string& devDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A missing or unreadable directory sets ec and counts as no match.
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
    // Unset or empty means hardware; the comparison ignores case, so "FALSE" counts as off.
    if (!libglAlwaysSoftware || !*libglAlwaysSoftware) return false;
    for (const char* no : {"0", "n", "no", "f", "false"})
        if (strcasecmp(libglAlwaysSoftware, no) == 0) return false;
    return true;
}

std::vector<PresentPath> PresentPlan(bool rendererNamed, bool openGlOnCpu, std::string_view videoDriver) {
    using enum PresentPath;
    std::vector<PresentPath> plan;
    // The GPU renderer leads only when named or on real hardware. With x11 and no GPU the plan is
    // window pixels, software renderer, other renderers.
    if (rendererNamed || !openGlOnCpu) plan.push_back(GpuRenderer);
    const bool ownPixels = videoDriver == "x11" || videoDriver == "offscreen" || videoDriver == "dummy";
    if (ownPixels) plan.insert(plan.end(), {WindowPixels, SoftwareRenderer, AnyRenderer});
    else plan.insert(plan.end(), {AnyRenderer, TextureWindowPixels, SoftwareRenderer});
    return plan;
}

const char* PresentPathName(PresentPath path) {
    switch (path) {
    case PresentPath::GpuRenderer: return "accelerated renderer";
    case PresentPath::WindowPixels: return "window pixels";
    case PresentPath::SoftwareRenderer: return "software renderer";
    case PresentPath::AnyRenderer: return "other renderers";
    case PresentPath::TextureWindowPixels: return "window texture";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

}  // namespace bw
