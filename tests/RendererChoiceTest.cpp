/*
 * Tests the pure decisions behind choosing how SDL presents frames: whether OpenGL would end up
 * running on the CPU, the ordered list of present paths to try for each video driver, and GPU
 * detection from device nodes under a given folder. Each test is a table of inputs and expected
 * answers, so adding a case needs only one more row.
 */
#include "platform/sdl/RendererChoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace bw {
namespace {

// A renderer the user named always gives false. Otherwise an environment value of "1" or "true",
// in any letter case, gives true, and any other value, including empty, falls back to whether a
// GPU was found.
TEST(RendererChoice, SoftwareOnlyWhereOpenGlCouldNotUseAGpu) {
    struct Case { bool named, gpu; const char* env; bool cpu; const char* what; } cases[] = {
        {false, false, nullptr, true, "no GPU device"},
        {false, true, nullptr, false, "a GPU: OpenGL is tried"},
        {true, false, nullptr, false, "a renderer named by the user is SDL's to pick"},
        {false, true, "1", true, "Mesa told to rasterise in software"},
        {false, true, "true", true, "the same in words"},
        {false, true, "0", false, "told not to"},
        {false, true, "FALSE", false, "Mesa reads the words in any case"},
        {false, true, "no", false, "no"},
        {false, true, "", false, "set but empty"},
        {true, true, "1", false, "named wins over the variable"},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenGlWouldRunOnCpu(c.named, c.gpu, c.env), c.cpu) << c.what;
}

// Expected plans depend on the driver. Under Wayland and KMSDRM the plans use TextureWindowPixels;
// in the other cases they use WindowPixels, and the OpenGL path is dropped when it would run on
// the CPU.
TEST(RendererChoice, EveryPathIsTriedUntilOneWorks) {
    using enum PresentPath;
    struct Case { bool named, glOnCpu; const char* driver; std::vector<PresentPath> plan; const char* what; } cases[] = {
        {false, false, "x11", {GpuRenderer, WindowPixels, SoftwareRenderer, AnyRenderer}, "a GPU under X11"},
        {false, true, "x11", {WindowPixels, SoftwareRenderer, AnyRenderer}, "no GPU: OpenGL last"},
        {true, false, "x11", {GpuRenderer, WindowPixels, SoftwareRenderer, AnyRenderer}, "named renderer first"},
        {false, true, "wayland", {AnyRenderer, TextureWindowPixels, SoftwareRenderer},
         "Wayland has no pixels of its own: OpenGL on the CPU is the way"},
        {false, false, "wayland", {GpuRenderer, AnyRenderer, TextureWindowPixels, SoftwareRenderer}, "Wayland with a GPU"},
        {false, true, "KMSDRM", {AnyRenderer, TextureWindowPixels, SoftwareRenderer}, "no window system"},
        {false, true, "offscreen", {WindowPixels, SoftwareRenderer, AnyRenderer}, "asked for by name"},
    };
    for (const Case& c : cases) {
        const std::vector<PresentPath> plan = PresentPlan(c.named, c.glOnCpu, c.driver);
        EXPECT_EQ(plan, c.plan) << c.what;
        // SDL settles the window surface's kind at the first one asked for: a second kind never works.
        EXPECT_FALSE(std::count(plan.begin(), plan.end(), WindowPixels) &&
                     std::count(plan.begin(), plan.end(), TextureWindowPixels))
            << c.what;
    }
}

TEST(RendererChoice, GpuDeviceNodes) {
    namespace fs = std::filesystem;
    // A temporary folder stands in for the device folder, so each case can lay out its own nodes.
    const fs::path root = fs::path(::testing::TempDir()) / "renderer-choice";
    struct Case { const char* nodes[2]; bool gpu; } cases[] = {
        {{nullptr, nullptr}, false},             // no /dev/dri at all
        {{"dri/by-path/x", nullptr}, false},    // a folder with no device in it
        {{"dri/renderD128", nullptr}, true},
        {{"dri/card0", nullptr}, true},          // display-only drivers have no render node
        {{"nvidia0", nullptr}, true},
        {{"null", "dri/controlD64"}, false},
    };
    for (const Case& c : cases) {
        // Clearing the folder before each case keeps one case's nodes from being seen by the next.
        fs::remove_all(root);
        fs::create_directories(root);
        for (const char* node : c.nodes) {
            if (!node) continue;
            fs::create_directories((root / node).parent_path());
            // Each node is an ordinary one-byte file, so these cases show HasGpuDevice judging by
            // the names it finds.
            std::ofstream(root / node).put('\0');
        }
        EXPECT_EQ(HasGpuDevice(root.string()), c.gpu) << (c.nodes[0] ? c.nodes[0] : "empty");
    }
    // Removes the folder left behind by the last case.
    fs::remove_all(root);
}

}  // namespace
}  // namespace bw
