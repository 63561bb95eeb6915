#pragma once
// Pixel routines that a blit cannot do: mirror copies, rotated sprites and clipped blits.
#include <cstdint>

#include "draw/Types.h"

namespace bw {

class Surface;

void MirrorSurface(Surface& source, Surface& destination, const TRect* sourceRect = nullptr,
                   const TRect* destinationRect = nullptr);
void DrawRotated(Surface& source, Surface& destination, TPoint centre, long double angle, uint16_t width,
                 uint16_t height, uint16_t x, uint16_t y);
void DrawRotatedPart(Surface& source, Surface& destination, TPoint centre, long double angle, uint16_t sourceLeft,
                     uint16_t sourceTop, uint16_t width, uint16_t height, uint16_t x, uint16_t y);
void ClippedBlit(Surface& source, Surface& destination, TRect sourceRect, int16_t x, int16_t y);

}  // namespace bw
