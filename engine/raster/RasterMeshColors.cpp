/*
 * Implements the mesh colour buffer in three steps. PaintTriangle rasterises each triangle by
 * pixel centres into pixels_, and sets a byte in painted_ for each pixel it writes. GetColor then
 * reads pixels_ back, optionally through the lookup table. PaintedArea turns painted_ into a path
 * of row runs in user space. Device coordinates are divided by scale_ on the way in and multiplied
 * by it on the way out.
 */
#include "engine/raster/RasterMeshColors.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest whole scale that brings width x height within the pixel bound.
int32_t ScaleFor(int64_t width, int64_t height) {
  int32_t scale = 1;
  while ((width + scale - 1) / scale * ((height + scale - 1) / scale) > RasterMeshColors::kMaxPixels) ++scale;
  return scale;
}

}  // namespace

RasterMeshColors::RasterMeshColors(int32_t x0, int32_t y0, int32_t width, int32_t height, int32_t components,
                                   int32_t outComponents)
    : x0_(x0),
      y0_(y0),
      scale_(ScaleFor(width, height)),
      width_((width + scale_ - 1) / scale_),
      height_((height + scale_ - 1) / scale_),
      components_(components),
      outComponents_(outComponents),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(components)),
      painted_(static_cast<size_t>(width) * static_cast<size_t>(height)) {}

std::unique_ptr<RasterPattern> RasterMeshColors::Copy() const {
  // The copy constructor is private, so make_unique cannot reach it and the object is built with
  // new inside the class.
  return std::unique_ptr<RasterPattern>(new RasterMeshColors(*this));
}

void RasterMeshColors::GetColor(int32_t x, int32_t y, uint8_t* out) const {
  // Integer division truncates, so device pixels 0 to scale - 1 past x0 share buffer column 0; any
  // position left of or beyond the box is pulled to the edge column.
  const int64_t px = std::clamp<int64_t>((int64_t(x) - x0_) / scale_, 0, width_ - 1);
  const int64_t py = std::clamp<int64_t>((int64_t(y) - y0_) / scale_, 0, height_ - 1);
  const uint8_t* p = &pixels_[static_cast<size_t>((py * width_ + px) * components_)];
  // With a table, the first stored byte is an index, and each entry spans outComponents_ bytes.
  if (!lookup_.empty()) p = &lookup_[static_cast<size_t>(p[0]) * static_cast<size_t>(outComponents_)];
  out[0] = p[0];
  if (outComponents_ == 3) {
    out[1] = p[1];
    out[2] = p[2];
  }
}

int64_t RasterMeshColors::PaintTriangle(const double dx[3], const double dy[3], const uint8_t* const color[3]) {
  // In the buffer's own pixels.
  double x[3], y[3];
  for (int32_t k = 0; k < 3; ++k) {
    x[k] = (dx[k] - x0_) / scale_;
    y[k] = (dy[k] - y0_) / scale_;
  }
  // Barycentric weights are affine in the pixel position: w_k(px, py) = a_k px + b_k py + c_k.
  const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  // det is twice the signed area in buffer pixels. A NaN fails the comparison, so degenerate and
  // non-finite triangles paint nothing.
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return 0;
  double a[3], b[3], c[3];
  for (int32_t k = 0; k < 3; ++k) {
    // Each weight is 1 at its own vertex and 0 along the opposite edge (vertices i and j), so the
    // three weights sum to 1 everywhere.
    const int32_t i = (k + 1) % 3, j = (k + 2) % 3;
    a[k] = (y[i] - y[j]) / det;
    b[k] = (x[j] - x[i]) / det;
    c[k] = (x[i] * y[j] - x[j] * y[i]) / det;
  }
  const double yMin = std::min({y[0], y[1], y[2]}), yMax = std::max({y[0], y[1], y[2]});
  const double xMin = std::min({x[0], x[1], x[2]}), xMax = std::max({x[0], x[1], x[2]});
  // Rows and columns whose pixel centres can lie inside, cut to the buffer.
  const int64_t rowFirst = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(std::max(yMin - 0.5, -1.0))));
  const int64_t rowLast =
      std::min<int64_t>(height_ - 1, static_cast<int64_t>(std::floor(std::min(yMax - 0.5, double(height_)))));
  const int64_t colFirst = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(std::max(xMin - 0.5, -1.0))));
  const int64_t colLast =
      std::min<int64_t>(width_ - 1, static_cast<int64_t>(std::floor(std::min(xMax - 0.5, double(width_)))));
  if (rowFirst > rowLast || colFirst > colLast) return 0;
  // The small negative tolerance lets centres exactly on an edge count as inside, so a centre on
  // an edge two triangles share is painted by both, and the later one wins.
  constexpr double kEdge = -1e-9;
  int64_t painted = 0;
  for (int64_t row = rowFirst; row <= rowLast; ++row) {
    const double py = static_cast<double>(row) + 0.5;
    // The columns where all three weights are at least 0: each weight cuts the row at one point.
    double lo = static_cast<double>(colFirst), hi = static_cast<double>(colLast);
    for (int32_t k = 0; k < 3; ++k) {
      const double base = b[k] * py + c[k];
      // a px + base >= 0 with px = col + x0 + 0.5.
      if (a[k] == 0) {
        // A weight that does not vary along the row is either inside for the whole row or outside
        // for all of it.
        if (base < kEdge) hi = lo - 1;
        continue;
      }
      // Solves a (col + 0.5) + base = kEdge for col. A rising weight bounds the run from the left
      // and a falling one from the right.
      const double cut = (kEdge - base) / a[k] - 0.5;
      if (a[k] > 0) {
        lo = std::max(lo, std::ceil(cut));
      } else {
        hi = std::min(hi, std::floor(cut));
      }
    }
    if (!(lo <= hi)) continue;
    const int64_t first = static_cast<int64_t>(lo), last = static_cast<int64_t>(hi);
    uint8_t* out = &pixels_[static_cast<size_t>((row * width_ + first) * components_)];
    uint8_t* mark = &painted_[static_cast<size_t>(row * width_ + first)];
    // The colour is affine along the row: each component steps by a constant from the first pixel on.
    const double px = static_cast<double>(first) + 0.5;
    const double w0 = a[0] * px + b[0] * py + c[0], w1 = a[1] * px + b[1] * py + c[1];
    double value[3], step[3];
    for (int32_t k = 0; k < components_; ++k) {
      const double c0 = color[0][k], c1 = color[1][k], c2 = color[2][k];
      // w2 = 1 - w0 - w1 is folded in. The + 0.5 makes the later truncation round, so 127.6
      // becomes 128.1 and is stored as 128. value and step hold three entries, so components_ is
      // at most 3.
      value[k] = c2 + w0 * (c0 - c2) + w1 * (c1 - c2) + 0.5;
      step[k] = a[0] * (c0 - c2) + a[1] * (c1 - c2);
    }
    for (int64_t col = first; col <= last; ++col) {
      for (int32_t k = 0; k < components_; ++k) {
        // Pixels on the edges lie a hair outside in rounding; the bytes stay within 0..255.
        const double v = value[k];
        *out++ = static_cast<uint8_t>(v <= 0 ? 0 : (v >= 255 ? 255 : v));
        value[k] += step[k];
      }
      *mark++ = 1;
    }
    painted += last - first + 1;
  }
  return painted;
}

std::unique_ptr<RasterPath> RasterMeshColors::PaintedArea(const double inverse[6], int64_t maxRuns) const {
  auto path = std::make_unique<RasterPath>();
  auto corner = [&](int64_t col, int64_t row, bool first) {
    const double x = x0_ + static_cast<double>(col) * scale_, y = y0_ + static_cast<double>(row) * scale_;
    const double ux = inverse[0] * x + inverse[2] * y + inverse[4], uy = inverse[1] * x + inverse[3] * y + inverse[5];
    if (first) {
      path->MoveTo(ux, uy);
    } else {
      path->LineTo(ux, uy);
    }
  };
  int64_t runs = 0;
  // runs counts across all rows and stops both loops. For example, with maxRuns 1, only the first
  // run of the first painted row is emitted.
  for (int64_t row = 0; row < height_ && runs < maxRuns; ++row) {
    const uint8_t* mark = &painted_[static_cast<size_t>(row * width_)];
    for (int64_t col = 0; col < width_ && runs < maxRuns;) {
      if (!mark[col]) {
        ++col;
        continue;
      }
      const int64_t first = col;
      while (col < width_ && mark[col]) ++col;
      corner(first, row, true);
      corner(col, row, false);
      corner(col, row + 1, false);
      corner(first, row + 1, false);
      path->Close(false);
      ++runs;
    }
  }
  return path;
}
