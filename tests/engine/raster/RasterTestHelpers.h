// Small builders and probes shared by the rasteriser tests.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterPath.h"
#include "engine/raster/RasterTypes.h"

namespace rastertest {

inline const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

// A closed polygon through the points x0, y0, x1, y1, ...
inline void Polygon(RasterPath* path, std::initializer_list<double> xy) {
  const double* p = xy.begin();
  path->MoveTo(p[0], p[1]);
  for (size_t i = 2; i + 1 < xy.size(); i += 2) path->LineTo(p[i], p[i + 1]);
  path->Close(false);
}

// Set samples (0..16) of pixel x in a 4-row anti-alias buffer.
inline int32_t Coverage(const RasterBitmap& buffer, int32_t x) {
  int32_t t = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const uint8_t b = buffer.GetData()[i * buffer.GetRowSize() + (x >> 1)];
    t += kRasterNibbleBits[(x & 1) ? (b & 0x0F) : (b >> 4)];
  }
  return t;
}

}  // namespace rastertest
