// The drawing surface an image can be painted onto with a stretching DIB blit: implemented by the conversion
// service's metafile writer, which records the blit as one bitmap record.
#pragma once

#include <cstdint>

#include "image/WinBitmap.h"

// Stretch mode that drops eliminated pixel rows and columns instead of blending them.
constexpr int32_t kStretchColorOnColor = 3;
// The colour table of the DIB holds RGBQUAD entries.
constexpr uint32_t kDibRgbColors = 0;
// Raster operation that copies the source onto the destination.
constexpr uint32_t kRopSourceCopy = 0x00CC0020;

class ImageDrawTarget {
 public:
  virtual ~ImageDrawTarget() = default;

  // Sets how pixels are dropped or repeated when a blit changes the size; returns the previous mode.
  virtual int32_t SetStretchBltMode(int32_t mode) = 0;

  // Copies the source rectangle (sx, sy, sw, sh) of a packed DIB (info is its header and palette, bits its
  // first pixel row) into the destination rectangle (dx, dy, dw, dh) with the raster operation rop.
  // Returns the number of rows copied, or 0 on failure.
  virtual int32_t StretchDIBits(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw,
                                int32_t sh, const void* bits, const BITMAPINFO* info, uint32_t usage,
                                uint32_t rop) = 0;
};
