// Pictures for the image mask and image tests: rows served through the rasteriser's callbacks, and the
// check that a transformed picture shows the right source cell at every device pixel well inside one.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/raster/RasterImageSource.h"

namespace rastertest {

struct Picture {
  int32_t w = 0, h = 0, comps = 1;
  bool hasAlpha = false;
  std::vector<uint8_t> color;  // w x comps bytes a row
  std::vector<uint8_t> alpha;  // w bytes a row
  int32_t available = INT_MAX;  // rows the source has
  int32_t delivered = 0;        // rows handed out
  int32_t asked = 0;            // calls

  Picture(int32_t width, int32_t height, int32_t components = 1, bool withAlpha = false)
      : w(width), h(height), comps(components), hasAlpha(withAlpha) {
    color.assign(static_cast<size_t>(w) * h * comps, 0);
    if (withAlpha) alpha.assign(static_cast<size_t>(w) * h, 255);
  }
  uint8_t& At(int32_t x, int32_t y, int32_t c = 0) { return color[(static_cast<size_t>(y) * w + x) * comps + c]; }
  uint8_t& AlphaAt(int32_t x, int32_t y) { return alpha[static_cast<size_t>(y) * w + x]; }

  static bool MaskRow(void* data, uint8_t* row) {
    Picture* p = static_cast<Picture*>(data);
    ++p->asked;
    if (p->delivered >= p->h || p->delivered >= p->available) return false;
    std::memcpy(row, &p->color[static_cast<size_t>(p->delivered) * p->w], static_cast<size_t>(p->w));
    ++p->delivered;
    return true;
  }
  static bool ImageRow(void* data, uint8_t* colorRow, uint8_t* alphaRow) {
    Picture* p = static_cast<Picture*>(data);
    ++p->asked;
    if (p->delivered >= p->h || p->delivered >= p->available) return false;
    const size_t rowBytes = static_cast<size_t>(p->w) * p->comps;
    std::memcpy(colorRow, &p->color[p->delivered * rowBytes], rowBytes);
    if (p->hasAlpha) std::memcpy(alphaRow, &p->alpha[static_cast<size_t>(p->delivered) * p->w], p->w);
    ++p->delivered;
    return true;
  }
};

// For every device pixel in [0, width) x [0, height) whose centre maps through the inverse of m into the
// unit square at least `margin` device pixels away from any source cell's border, calls
// check(x, y, cellX, cellY). Returns how many pixels were checked.
inline int32_t ForInteriorPixels(const double m[6], int32_t w, int32_t h, int32_t width, int32_t height,
                                 double margin, const std::function<void(int32_t, int32_t, int32_t, int32_t)>& check) {
  const double det = m[0] * m[3] - m[1] * m[2];
  const double cellW = std::hypot(m[0], m[1]) / w, cellH = std::hypot(m[2], m[3]) / h;
  int32_t n = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double dx = x + 0.5 - m[4], dy = y + 0.5 - m[5];
      const double u = (m[3] * dx - m[2] * dy) / det, v = (-m[1] * dx + m[0] * dy) / det;
      const double fu = u * w, fv = v * h;
      if (fu < 0 || fv < 0 || fu >= w || fv >= h) continue;
      const double du = fu - std::floor(fu), dv = fv - std::floor(fv);
      if (std::min(du, 1 - du) * cellW < margin || std::min(dv, 1 - dv) * cellH < margin) continue;
      check(x, y, static_cast<int32_t>(fu), static_cast<int32_t>(fv));
      ++n;
    }
  }
  return n;
}

}  // namespace rastertest
