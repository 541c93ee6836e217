// The geometry of an image mask or image under a rotating or shearing transform: its device corners and
// pixel bounds, the size it is scaled to before it is mapped, the mapping from device pixels back into the
// scaled picture, and the rows and spans of device pixels the parallelogram covers.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/raster/RasterImageSource.h"
#include "engine/raster/RasterTypes.h"

class RasterBitmap;

class RasterImageTransform {
 public:
  // m maps the unit square to device space. Glyph mode rounds pixel bounds to the nearest pixel edge.
  RasterImageTransform(const double m[6], bool glyphMode);

  // Pixel rounding: plain mode covers every pixel a coordinate touches (floor, floor + 1); glyph mode the
  // pixels whose centres lie inside (ceil(v + 0.5) - 1 for both).
  static int32_t Lower(double v, bool glyphMode) {
    return glyphMode ? RasterCeilToInt(v + 0.5) - 1 : RasterFloorToInt(v);
  }
  static int32_t Upper(double v, bool glyphMode) {
    return glyphMode ? RasterCeilToInt(v + 0.5) - 1 : RasterFloorToInt(v) + 1;
  }
  int32_t Lower(double v) const { return Lower(v, glyphMode_); }
  int32_t Upper(double v) const { return Upper(v, glyphMode_); }

  // True for a transform whose determinant is a usable number (at least 0.000001 in size, all entries
  // finite); anything else draws nothing.
  static bool IsDrawable(const double m[6]);

  // An upright (m0 > 0, m1 = m2 = 0, m3 > 0) or vertically flipped (m3 < 0) picture covers the device pixels
  // [x0, x1) x [y0, y1), at least one in each direction. False for any other transform.
  struct Upright {
    int32_t x0, y0, x1, y1;
    bool flipped;
  };
  static bool PlaceUpright(const double m[6], bool glyphMode, Upright* out);
  // The part of an upright picture inside the device box bx0..bx1 x by0..by1 (inclusive, the drawable part
  // of the clip): its top-left device pixel (vx0, vy0) and the window of the scaled picture that lands
  // there (rows counted before any flip). False when nothing is visible.
  static bool VisibleUpright(const Upright& u, int32_t bx0, int32_t by0, int32_t bx1, int32_t by1, int32_t* vx0,
                             int32_t* vy0, RasterScaleWindow* window);

  // The device box the spans are cut to: the pixel bounds (one pixel wider all round, for the rules that
  // widen thin pictures) inside bx0..bx1 x by0..by1, written to box (x0, y0, x1, y1 inclusive), and the window
  // of the scaled picture its pixels show. False when nothing is visible, when the transform cannot be
  // inverted, or when the window would be far larger than the box: a nearly singular transform can spread
  // a few device pixels over a huge stretch of the scaled picture, and such a picture is not drawn.
  bool VisibleBox(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1, int32_t box[4],
                  RasterScaleWindow* window) const;

  // The pixel bounds [xMin, xMax) x [yMin, yMax) of the four corners.
  int32_t XMin() const { return xMin_; }
  int32_t YMin() const { return yMin_; }
  int32_t XMax() const { return xMax_; }
  int32_t YMax() const { return yMax_; }
  // The size the picture is scaled to: the larger device extent of each of its edges, at least 1.
  int32_t ScaledWidth() const { return scaledW_; }
  int32_t ScaledHeight() const { return scaledH_; }
  // False when the scaled picture cannot be mapped back (near-singular transform).
  bool IsInvertible() const { return invertible_; }

  // The scaled pixel that device pixel (x, y) shows, clamped into the scaled picture.
  void ScaledPixel(int32_t x, int32_t y, int32_t* xx, int32_t* yy) const;
  // The pixel of a window of the scaled picture that device pixel (x, y) shows, clamped into the window.
  void WindowPixel(int32_t x, int32_t y, const RasterScaleWindow& window, int32_t* wx, int32_t* wy) const {
    int32_t xx, yy;
    ScaledPixel(x, y, &xx, &yy);
    *wx = std::clamp(xx - window.x0, 0, window.Width() - 1);
    *wy = std::clamp(yy - window.y0, 0, window.Height() - 1);
  }
  // The part of the scaled picture that device pixels x0..x1, y0..y1 (inclusive) show.
  RasterScaleWindow ScaledWindow(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;

  // Device rows of the parallelogram, cut into at most three bands between a left and a right edge. narrow
  // is set when a band had to be widened so that a thin picture still covers a row.
  struct Edge {
    double x0 = 0, y0 = 0;  // first corner
    double slope = 0;       // dx / dy, 0 for a flat edge
  };
  struct Band {
    int32_t y0 = 0, y1 = -1;  // rows, inclusive
    Edge a, b;                // left and right edge
  };
  int32_t Bands(Band bands[3], bool* narrow) const;
  // Whether Bands widens the picture.
  bool IsNarrow() const {
    Band bands[3];
    bool narrow = false;
    Bands(bands, &narrow);
    return narrow;
  }

  // Calls span(xa, xb, y) for each device row of the parallelogram inside [bx0, bx1] x [by0, by1] with its
  // covered pixels xa..xb - 1 cut to that box (rows left empty are skipped). narrow as for Bands.
  template <typename SpanFn>
  void ForEachSpan(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1, bool* narrow, SpanFn span) const {
    Band bands[3];
    const int32_t count = Bands(bands, narrow);
    for (int32_t i = 0; i < count; ++i) {
      const Band& band = bands[i];
      const int32_t y0 = std::max(band.y0, by0), y1 = std::min(band.y1, by1);
      for (int32_t y = y0; y <= y1; ++y) {
        int32_t xa = Lower(band.a.x0 + (y + 0.5 - band.a.y0) * band.a.slope);
        int32_t xb = Upper(band.b.x0 + (y + 0.5 - band.b.y0) * band.b.slope);
        if (xa == xb) ++xb;
        xa = std::max(xa, bx0);
        xb = std::min(xb, bx1 + 1);
        if (xa < xb) span(xa, xb, y);
      }
    }
  }

 private:
  Edge MakeEdge(int32_t first, int32_t second) const;

  bool glyphMode_;
  double m4_, m5_;
  double cx_[4], cy_[4];  // corners: (0, 0), (0, 1), (1, 1), (1, 0) of the unit square
  int32_t xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;
  int32_t scaledW_ = 1, scaledH_ = 1;
  bool invertible_ = false;
  double ir00_ = 0, ir01_ = 0, ir10_ = 0, ir11_ = 0;
};

// What the mapped path reads for each device pixel: the window of the scaled mask or image, and for images
// the pipe's colour, which the lookup fills.
struct RasterMappedPicture {
  const RasterImageTransform* t = nullptr;
  const RasterBitmap* scaled = nullptr;
  RasterScaleWindow window;
  int32_t comps = 1;
  uint8_t color[3] = {0, 0, 0};
  int32_t backedRows = 0;  // window rows, from the top in source order, that hold delivered data

  // The coverage byte of a mask, or the alpha (255 without alpha plane) of an image after loading its colour.
  static uint8_t MaskShape(void* data, int32_t x, int32_t y);
  static uint8_t ImageShape(void* data, int32_t x, int32_t y);
  // As ImageShape, and 0 in the window rows from backedRows on.
  static uint8_t BackedImageShape(void* data, int32_t x, int32_t y);
};
