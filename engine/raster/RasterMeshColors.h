// A colour source for mesh shadings: a device-pixel buffer over the mesh's box, into which the mesh's
// triangles are painted with colours interpolated across each one (later triangles over earlier ones). The
// rasteriser then fills the painted pixels through the usual pipe, clip and transparency included, taking
// each pixel's colour from here.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/raster/RasterPath.h"
#include "engine/raster/RasterPattern.h"

class RasterMeshColors final : public RasterPattern {
 public:
  // Over the device box x0, y0, width, height. Vertex colours: `components` bytes each (1 for gray or a table
  // index, 3 for R, G, B); the colours handed out have outComponents bytes. A box larger than kMaxPixels is
  // kept at a coarser resolution, one buffer pixel for a square of device pixels.
  RasterMeshColors(int32_t x0, int32_t y0, int32_t width, int32_t height, int32_t components,
                   int32_t outComponents);
  static constexpr int64_t kMaxPixels = int64_t(1) << 24;

  std::unique_ptr<RasterPattern> Copy() const override;
  // The pixel's colour; outside the buffer, the nearest pixel's.
  void GetColor(int32_t x, int32_t y, uint8_t* out) const override;
  bool IsStatic() const override { return false; }

  // Paints the pixels whose centres lie in the triangle (device coordinates), with colours interpolated
  // from the three vertices'. Returns the number of pixels painted.
  int64_t PaintTriangle(const double x[3], const double y[3], const uint8_t* const color[3]);
  // The pixels painted so far as a path of rectangles, one per run of a row, mapped into user space by
  // inverse (device to user); at most maxRuns of them.
  std::unique_ptr<RasterPath> PaintedArea(const double inverse[6], int64_t maxRuns) const;
  // Makes the stored values indices into a table of 256 colours (components bytes each), for meshes whose
  // vertices carry a parametric value that a function turns into a colour.
  void SetLookup(std::vector<uint8_t> table) { lookup_ = std::move(table); }

  int32_t GetX0() const { return x0_; }
  int32_t GetY0() const { return y0_; }
  // The buffer's size in its own pixels, and how many device pixels one of them spans each way.
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetScale() const { return scale_; }

 private:
  RasterMeshColors(const RasterMeshColors&) = default;

  int32_t x0_, y0_, scale_, width_, height_, components_, outComponents_;
  std::vector<uint8_t> pixels_;  // components_ bytes per pixel, rows top to bottom
  std::vector<uint8_t> painted_;
  std::vector<uint8_t> lookup_;
};
