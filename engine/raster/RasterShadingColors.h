// Colour sources for smooth shadings that the raster device fills itself: each device pixel's centre is
// taken back into the shading's space and its colour found from the shading's geometry (the parameter along
// an axis, the circle through the point, or a sampled grid over a function's domain) in a table made once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/raster/RasterPattern.h"

// What the three kinds share: the device-to-shading map and the colour table over the parameter 0..1.
class RasterShadingColors : public RasterPattern {
 public:
  // Colours in the table of the parameter 0..1.
  static constexpr int32_t kTableSize = 1024;

  // inverse maps device space to shading space; table holds at least two colours of `components` bytes
  // evenly over the parameter 0..1 (for the function kind, the grid's colours instead).
  RasterShadingColors(const double inverse[6], std::vector<uint8_t> table, int32_t components);
  bool IsStatic() const override { return false; }

 protected:
  void ToShading(int32_t x, int32_t y, double* sx, double* sy) const {
    const double px = x + 0.5, py = y + 0.5;
    *sx = inverse_[0] * px + inverse_[2] * py + inverse_[4];
    *sy = inverse_[1] * px + inverse_[3] * py + inverse_[5];
  }
  // The table's colour for the parameter s, limited to 0..1.
  void Lookup(double s, uint8_t* out) const;

  double inverse_[6];
  std::vector<uint8_t> table_;
  int32_t components_;
};

// Colour along the axis (x0, y0) -> (x0 + dx, y0 + dy).
class RasterAxialColors final : public RasterShadingColors {
 public:
  RasterAxialColors(const double inverse[6], std::vector<uint8_t> table, int32_t components, double x0, double y0,
                    double dx, double dy);
  std::unique_ptr<RasterPattern> Copy() const override;
  void GetColor(int32_t x, int32_t y, uint8_t* out) const override;

 private:
  double x0_, y0_, dx_, dy_, scale_;
};

// Colour of the circle with the largest parameter s in sLo..sHi that passes through the pixel.
class RasterRadialColors final : public RasterShadingColors {
 public:
  RasterRadialColors(const double inverse[6], std::vector<uint8_t> table, int32_t components, const double circles[6],
                     double sLo, double sHi);
  std::unique_ptr<RasterPattern> Copy() const override;
  void GetColor(int32_t x, int32_t y, uint8_t* out) const override;
  // The parameter for a point in shading space (exposed for tests).
  double ParameterAt(double px, double py) const;

 private:
  double x0_, y0_, r0_, dx_, dy_, dr_, a_, sLo_, sHi_;
};

// Colours of a function shading sampled on a grid over its domain and interpolated between samples.
class RasterFunctionColors final : public RasterShadingColors {
 public:
  // inverse maps device space to domain space; grid holds gridW x gridH colours over the domain rectangle.
  RasterFunctionColors(const double inverse[6], std::vector<uint8_t> grid, int32_t components, int32_t gridW,
                       int32_t gridH, const double domain[4]);
  std::unique_ptr<RasterPattern> Copy() const override;
  void GetColor(int32_t x, int32_t y, uint8_t* out) const override;

 private:
  int32_t gridW_, gridH_;
  double domain_[4];
};
