#pragma once
// Whether a machine can have OpenGL on a GPU at all, decided without loading OpenGL: loading it
// to ask maps Mesa's software rasteriser (tens of megabytes) for the rest of the run.
#include <string>

namespace bw {

// True when a GPU device node is there: a DRM card or render node, or NVIDIA's own device.
bool HasGpuDevice(const std::string& devDir = "/dev");

// True when OpenGL could only rasterise on the CPU, so that SDL's software renderer is the
// cheaper present: no GPU device, or Mesa told to rasterise in software (LIBGL_ALWAYS_SOFTWARE
// set to anything but 0, n, no, f or false, as Mesa reads it). A renderer the user named is left to SDL.
bool OpenGlWouldRunOnCpu(bool rendererNamed, bool gpuDevice, const char* libglAlwaysSoftware);

}  // namespace bw
