/*
 * Provides the copy and constant colour of the one solid source, and the default row fetch that
 * calls GetColor once per pixel.
 */
#include "engine/raster/RasterPattern.h"

std::unique_ptr<RasterPattern> RasterSolidColor::Copy() const { return std::make_unique<RasterSolidColor>(color_); }

void RasterSolidColor::GetColor(int32_t, int32_t, uint8_t* out) const {
  out[0] = color_[0];
  out[1] = color_[1];
  out[2] = color_[2];
}

void RasterPattern::GetColorRun(int32_t x, int32_t y, int32_t count, uint8_t* out) const {
  // Three bytes per pixel even for gray.
  for (int32_t i = 0; i < count; ++i) GetColor(x + i, y, out + 3 * static_cast<int64_t>(i));
}
