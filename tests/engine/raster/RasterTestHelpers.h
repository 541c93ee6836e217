// Small builders and probes shared by the rasteriser tests.
#pragma once

#include <cstdint>
#include <array>
#include <initializer_list>
#include <vector>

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

// A closed circle of four Bezier quarter arcs, counterclockwise in y-up terms, from (cx + r, cy).
inline void Circle(RasterPath* path, double cx, double cy, double r) {
  const double k = 0.55228475 * r;
  path->MoveTo(cx + r, cy);
  path->CurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  path->CurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  path->CurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  path->CurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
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

#include <memory>

#include "engine/raster/RasterPattern.h"
#include "engine/raster/RasterRenderer.h"

namespace rastertest {

// A bitmap with its rasteriser, cleared to one colour and alpha.
struct Canvas {
  std::unique_ptr<RasterBitmap> bitmap;
  std::unique_ptr<RasterRenderer> renderer;

  Canvas(int32_t w, int32_t h, RasterPixelFormat format, bool alpha, bool antiAlias, uint8_t gray = 255,
         uint8_t alphaByte = 255) {
    bitmap = std::make_unique<RasterBitmap>(w, h, 1, format, alpha, true);
    renderer = std::make_unique<RasterRenderer>(bitmap.get(), antiAlias, nullptr);
    const uint8_t c[3] = {gray, gray, gray};
    renderer->Clear(c, alphaByte);
    renderer->ClearModifiedRegion();
  }
  RasterRenderer* operator->() const { return renderer.get(); }
  // Component i (gray, or R, G, B) of pixel (x, y).
  uint8_t At(int32_t x, int32_t y, int32_t i = 0) const {
    uint8_t c[3] = {0, 0, 0};
    bitmap->GetPixel(x, y, c);
    return c[i];
  }
  uint8_t Alpha(int32_t x, int32_t y) const { return bitmap->GetAlpha(x, y); }
  // The modified region as x min, y min, x max, y max.
  std::array<int32_t, 4> Region() const {
    std::array<int32_t, 4> r;
    renderer->GetModifiedRegion(&r[0], &r[1], &r[2], &r[3]);
    return r;
  }
  bool RegionEmpty() const {
    const std::array<int32_t, 4> r = Region();
    return r[0] > r[2] && r[1] > r[3];
  }
  // Bytes of the pixel rows and the alpha plane, for comparing two canvases.
  std::vector<uint8_t> Bytes() const {
    const size_t rows = static_cast<size_t>(bitmap->GetRowBytes()) * static_cast<size_t>(bitmap->GetHeight());
    std::vector<uint8_t> out(bitmap->GetRowsBase(), bitmap->GetRowsBase() + rows);
    if (const uint8_t* a = bitmap->GetAlphaPlane()) {
      out.insert(out.end(), a, a + static_cast<size_t>(bitmap->GetWidth()) * bitmap->GetHeight());
    }
    return out;
  }
  // Pixels whose first component differs from the background gray.
  int32_t CountInked(uint8_t background = 255) const {
    int32_t n = 0;
    for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
      for (int32_t x = 0; x < bitmap->GetWidth(); ++x) n += At(x, y) != background;
    }
    return n;
  }
};

inline std::unique_ptr<RasterPattern> Solid(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t c[3] = {r, g, b};
  return std::make_unique<RasterSolidColor>(c);
}

// A constant colour that claims to depend on the position: pipes must ask it per pixel through the
// general step, so it draws what a solid colour draws without any of the fast paths.
class PositionalColor final : public RasterPattern {
 public:
  explicit PositionalColor(const uint8_t c[3]) : c_{c[0], c[1], c[2]} {}
  std::unique_ptr<RasterPattern> Copy() const override { return std::make_unique<PositionalColor>(c_); }
  void GetColor(int32_t, int32_t, uint8_t* out) const override {
    out[0] = c_[0];
    out[1] = c_[1];
    out[2] = c_[2];
  }
  bool IsStatic() const override { return false; }

 private:
  uint8_t c_[3];
};

// A colour that really changes along x (gray = x mod 256).
class RampColor final : public RasterPattern {
 public:
  std::unique_ptr<RasterPattern> Copy() const override { return std::make_unique<RampColor>(); }
  void GetColor(int32_t x, int32_t, uint8_t* out) const override {
    out[0] = out[1] = out[2] = static_cast<uint8_t>(x & 0xFF);
  }
  bool IsStatic() const override { return false; }
};

// Axis-aligned rectangle path.
inline void Rect(RasterPath* path, double x0, double y0, double x1, double y1) {
  path->MoveTo(x0, y0);
  path->LineTo(x1, y0);
  path->LineTo(x1, y1);
  path->LineTo(x0, y1);
  path->Close(false);
}

}  // namespace rastertest
