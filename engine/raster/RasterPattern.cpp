#include "engine/raster/RasterPattern.h"

std::unique_ptr<RasterPattern> RasterSolidColor::Copy() const { return std::make_unique<RasterSolidColor>(color_); }

void RasterSolidColor::GetColor(int32_t, int32_t, uint8_t* out) const {
  out[0] = color_[0];
  out[1] = color_[1];
  out[2] = color_[2];
}
