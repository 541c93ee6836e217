/*
 * Gives each device pixel a colour for three shading kinds. The pixel centre is mapped back
 * through the inverse transform. The axial and radial kinds reduce that point to one parameter,
 * the projection onto the axis or the circle through the point, and pick the nearest entry of a
 * shared table. The function kind instead blends the four grid samples around the point. The
 * constructors work out once what every pixel reuses, and Copy duplicates the whole object, table
 * included.
 */
#include "engine/raster/RasterShadingColors.h"

#include <algorithm>
#include <cmath>
#include <utility>

RasterShadingColors::RasterShadingColors(const double inverse[6], std::vector<uint8_t> table, int32_t components)
    : table_(std::move(table)), components_(components) {
  std::copy(inverse, inverse + 6, inverse_);
}

void RasterShadingColors::Lookup(double s, uint8_t* out) const {
  // A NaN fails the test s > 0, so it takes the first entry.
  const double clamped = s > 0 ? (s < 1 ? s : 1) : 0;  // NaN gives 0
  const size_t entries = table_.size() / static_cast<size_t>(components_);
  // Rounds to the nearest entry: with 1024 entries, s = 0.5 gives 0.5 * 1023 + 0.5 = 512, so index
  // 512.
  const size_t i = static_cast<size_t>(clamped * static_cast<double>(entries - 1) + 0.5);
  const uint8_t* c = &table_[i * static_cast<size_t>(components_)];
  for (int32_t k = 0; k < components_; ++k) out[k] = c[k];
}

// ---- Axial ----

RasterAxialColors::RasterAxialColors(const double inverse[6], std::vector<uint8_t> table, int32_t components,
                                     double x0, double y0, double dx, double dy)
    : RasterShadingColors(inverse, std::move(table), components), x0_(x0), y0_(y0), dx_(dx), dy_(dy) {
  const double len2 = dx * dx + dy * dy;
  // A zero-length axis gives scale 0, so every pixel gets parameter 0, the first colour.
  scale_ = len2 > 0 ? 1 / len2 : 0;
}

std::unique_ptr<RasterPattern> RasterAxialColors::Copy() const { return std::make_unique<RasterAxialColors>(*this); }

void RasterAxialColors::GetColor(int32_t x, int32_t y, uint8_t* out) const {
  double sx, sy;
  ToShading(x, y, &sx, &sy);
  // The point's projection onto the axis over the axis's squared length: 0 at (x0, y0), 1 at its
  // far end.
  Lookup(((sx - x0_) * dx_ + (sy - y0_) * dy_) * scale_, out);
}

// ---- Radial ----

RasterRadialColors::RasterRadialColors(const double inverse[6], std::vector<uint8_t> table, int32_t components,
                                       const double circles[6], double sLo, double sHi)
    : RasterShadingColors(inverse, std::move(table), components),
      x0_(circles[0]),
      y0_(circles[1]),
      r0_(circles[2]),
      dx_(circles[3] - circles[0]),
      dy_(circles[4] - circles[1]),
      dr_(circles[5] - circles[2]),
      sLo_(sLo),
      sHi_(sHi) {
  // The quadratic's leading coefficient depends only on the circles, so it is kept for every
  // pixel.
  a_ = dx_ * dx_ + dy_ * dy_ - dr_ * dr_;
}

std::unique_ptr<RasterPattern> RasterRadialColors::Copy() const {
  return std::make_unique<RasterRadialColors>(*this);
}

double RasterRadialColors::ParameterAt(double px, double py) const {
  // |p - c(s)| = r(s) with c(s) = c0 + s d and r(s) = r0 + s dr: a s^2 - 2 b s + c = 0.
  const double qx = px - x0_, qy = py - y0_;
  const double b = qx * dx_ + qy * dy_ + r0_ * dr_;
  const double c = qx * qx + qy * qy - r0_ * r0_;
  auto usable = [&](double s) { return s >= sLo_ && s <= sHi_ && r0_ + s * dr_ >= 0; };
  // When a is negligible against the circles' own differences, the equation is linear, -2bs + c =
  // 0. The tiny addend keeps the bound positive when every difference is zero.
  if (std::fabs(a_) < 1e-12 * (dx_ * dx_ + dy_ * dy_ + dr_ * dr_ + 1e-300)) {
    // One root only: the circles touch in a point of the line they grow along.
    const double s = b != 0 ? c / (2 * b) : sLo_;
    return std::clamp(s, sLo_, sHi_);
  }
  const double disc = b * b - a_ * c;
  if (disc >= 0) {
    const double root = std::sqrt(disc);
    // The larger root is tried first, so the circle with the largest usable parameter wins. A root
    // counts only inside sLo..sHi and with a radius that is not negative.
    const double s1 = (b + root) / a_, s2 = (b - root) / a_;
    const double hi = std::max(s1, s2), lo = std::min(s1, s2);
    if (usable(hi)) return hi;
    if (usable(lo)) return lo;
  }
  // No circle of the range passes through the point (the rim of the outline): the nearest end.
  return std::clamp(b / a_, sLo_, sHi_);
}

void RasterRadialColors::GetColor(int32_t x, int32_t y, uint8_t* out) const {
  double sx, sy;
  ToShading(x, y, &sx, &sy);
  Lookup(ParameterAt(sx, sy), out);
}

// ---- Function ----

RasterFunctionColors::RasterFunctionColors(const double inverse[6], std::vector<uint8_t> grid, int32_t components,
                                           int32_t gridW, int32_t gridH, const double domain[4])
    : RasterShadingColors(inverse, std::move(grid), components), gridW_(gridW), gridH_(gridH) {
  std::copy(domain, domain + 4, domain_);
}

std::unique_ptr<RasterPattern> RasterFunctionColors::Copy() const {
  return std::make_unique<RasterFunctionColors>(*this);
}

void RasterFunctionColors::GetColor(int32_t x, int32_t y, uint8_t* out) const {
  double dx, dy;
  ToShading(x, y, &dx, &dy);
  // Grid position of the point, samples at the cell corners of a (gridW - 1) x (gridH - 1) lattice.
  const double w = domain_[2] - domain_[0], h = domain_[3] - domain_[1];
  double gx = w != 0 ? (dx - domain_[0]) / w * (gridW_ - 1) : 0;
  double gy = h != 0 ? (dy - domain_[1]) / h * (gridH_ - 1) : 0;
  gx = gx > 0 ? std::min(gx, double(gridW_ - 1)) : 0;
  gy = gy > 0 ? std::min(gy, double(gridH_ - 1)) : 0;
  // Capping at gridW - 2 keeps ix + 1 on the grid. For gridW = 5 and the domain 0..2, x = 1.3
  // gives gx = 2.6, so ix = 2 and fx = 0.6. At the right edge, gx = 4, so ix = 3 and fx = 1, which
  // picks sample 4 exactly.
  const int32_t ix = std::min(static_cast<int32_t>(gx), gridW_ - 2 < 0 ? 0 : gridW_ - 2);
  const int32_t iy = std::min(static_cast<int32_t>(gy), gridH_ - 2 < 0 ? 0 : gridH_ - 2);
  const double fx = std::clamp(gx - ix, 0.0, 1.0), fy = std::clamp(gy - iy, 0.0, 1.0);
  // A grid one sample wide or tall reuses that sample for both corners.
  const int32_t ix1 = std::min(ix + 1, gridW_ - 1), iy1 = std::min(iy + 1, gridH_ - 1);
  auto at = [&](int32_t i, int32_t j, int32_t k) {
    return double(table_[(static_cast<size_t>(j) * gridW_ + i) * static_cast<size_t>(components_) + k]);
  };
  for (int32_t k = 0; k < components_; ++k) {
    const double top = at(ix, iy, k) * (1 - fx) + at(ix1, iy, k) * fx;
    const double bottom = at(ix, iy1, k) * (1 - fx) + at(ix1, iy1, k) * fx;
    // Adding 0.5 before truncating rounds the blend to the nearest byte.
    out[k] = static_cast<uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
  }
}
