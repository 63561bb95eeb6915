#pragma once
// How frames reach the window, decided without loading OpenGL where possible: loading it to ask
// maps Mesa's software rasteriser (tens of megabytes) for the rest of the run.
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// True when a GPU device node is there: a DRM card or render node, or NVIDIA's own device.
bool HasGpuDevice(const std::string& devDir = "/dev");

// True when OpenGL could only rasterise on the CPU, so that SDL's software renderer is the
// cheaper present: no GPU device, or Mesa told to rasterise in software (LIBGL_ALWAYS_SOFTWARE
// set to anything but 0, n, no, f or false, as Mesa reads it). A renderer the user named is left to SDL.
bool OpenGlWouldRunOnCpu(bool rendererNamed, bool gpuDevice, const char* libglAlwaysSoftware);

// The ways SDL can show a frame in a window, each tried until one works.
enum class PresentPath {
    GpuRenderer,         // SDL's accelerated renderer; given up where OpenGL turns out to run on the CPU
    WindowPixels,        // the window system's own pixel buffer (X11's shared memory), no renderer
    SoftwareRenderer,    // SDL's software renderer, which draws into those same pixels
    AnyRenderer,         // each of SDL's other renderers in turn, kept even when OpenGL runs on the CPU
    TextureWindowPixels, // a window surface SDL backs with a renderer's texture (Wayland has no other)
};

// The paths to try, in order. SDL decides once per video driver whether window surfaces are
// backed by a texture, so a plan holds WindowPixels or TextureWindowPixels, never both: the
// first for drivers with pixels of their own (x11, offscreen, dummy), the second for the rest.
std::vector<PresentPath> PresentPlan(bool rendererNamed, bool openGlOnCpu, std::string_view videoDriver);

// "window pixels", "software renderer"... for messages.
const char* PresentPathName(PresentPath path);

}  // namespace bw
