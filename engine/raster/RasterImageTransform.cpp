/*
 * Maps a picture's unit square through a 2x3 matrix m onto device pixels and works out which part
 * of the scaled picture a drawing needs. The constructor keeps the four mapped corners, their
 * bounding box, the scaled size and the inverse that takes a device pixel centre back to a scaled
 * pixel; VisibleBox and ScaledWindow use that inverse to bound the window to compute, and Bands
 * splits the parallelogram into up to three row ranges between a left and a right edge.
 * PlaceUpright and VisibleUpright handle the case without rotation or shear straight from m. The
 * RasterMappedPicture callbacks read, for each device pixel, one pixel of the scaled bitmap
 * through WindowPixel.
 */
#include "engine/raster/RasterImageTransform.h"

#include <cmath>

#include "engine/raster/RasterBitmap.h"

namespace {

// A scaled length from two device coordinates of one edge, in the rounding of the transform.
int32_t Extent(const RasterImageTransform& t, double from, double delta) {
  // Lower takes the smaller end of the edge and Upper the larger one, whichever way delta points.
  const int64_t e = delta >= 0 ? int64_t{t.Upper(from + delta)} - t.Lower(from)
                               : int64_t{t.Upper(from)} - t.Lower(from + delta);
  // At least 1, so an edge of no length still yields one scaled pixel and the constructor never
  // divides by zero.
  return static_cast<int32_t>(std::clamp<int64_t>(e, 1, 2 * int64_t{kRasterIntLimit}));
}

}  // namespace

bool RasterImageTransform::IsDrawable(const double m[6]) {
  for (int32_t i = 0; i < 6; ++i) {
    if (!std::isfinite(m[i])) return false;
  }
  // A near-zero determinant collapses the picture to a line or point, which has no inverse.
  return std::fabs(m[0] * m[3] - m[2] * m[1]) >= 0.000001;
}

bool RasterImageTransform::PlaceUpright(const double m[6], bool glyphMode, Upright* out) {
  // Only a picture with positive width and no rotation or shear takes this path; a negative m[3]
  // is a vertical flip.
  if (!(m[0] > 0 && m[1] == 0 && m[2] == 0 && m[3] != 0)) return false;
  out->flipped = m[3] < 0;
  out->x0 = Lower(m[4], glyphMode);
  out->x1 = Upper(m[0] + m[4], glyphMode);
  // When flipped, m[3] + m[5] is the smaller y and m[5] the larger, so y0 stays below y1.
  out->y0 = Lower(out->flipped ? m[3] + m[5] : m[5], glyphMode);
  out->y1 = Upper(out->flipped ? m[5] : m[3] + m[5], glyphMode);
  // x1 and y1 are exclusive; a side that rounds to nothing still covers one pixel.
  if (out->x0 >= out->x1) out->x1 = out->x0 + 1;
  if (out->y0 >= out->y1) out->y1 = out->y0 + 1;
  return true;
}

bool RasterImageTransform::VisibleUpright(const Upright& u, int32_t bx0, int32_t by0, int32_t bx1, int32_t by1,
                                          int32_t* vx0, int32_t* vy0, RasterScaleWindow* window) {
  // The bounds bx0..bx1 and by0..by1 are inclusive, hence u.x1 - 1 and u.y1 - 1.
  const int32_t x0 = std::max(u.x0, bx0), x1 = std::min(u.x1 - 1, bx1);
  const int32_t y0 = std::max(u.y0, by0), y1 = std::min(u.y1 - 1, by1);
  if (x0 > x1 || y0 > y1) return false;
  *vx0 = x0;
  *vy0 = y0;
  window->x0 = x0 - u.x0;
  window->x1 = x1 - u.x0 + 1;
  if (u.flipped) {
    // Scaled row s lands on device row y1 - 1 - s once the rows are reversed.
    window->y0 = u.y1 - 1 - y1;
    // Example: u.y1 = 20 with visible device rows 12..15 gives window rows [4, 8); scaled row 4
    // lands on 15 and 7 on 12.
    window->y1 = u.y1 - y0;
  } else {
    window->y0 = y0 - u.y0;
    window->y1 = y1 - u.y0 + 1;
  }
  return true;
}

bool RasterImageTransform::VisibleBox(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1, int32_t box[4],
                                      RasterScaleWindow* window) const {
  if (!invertible_) return false;
  // The box starts one pixel before xMin_ and yMin_ and its bounds are inclusive.
  box[0] = std::max(bx0, xMin_ - 1);
  box[1] = std::max(by0, yMin_ - 1);
  box[2] = std::min(bx1, xMax_);
  box[3] = std::min(by1, yMax_);
  if (box[0] > box[2] || box[1] > box[3]) return false;
  *window = ScaledWindow(box[0], box[1], box[2], box[3]);
  // A window more than 8 times the box's pixels and above 4194304 pixels is refused, though box
  // and window have already been filled in.
  const int64_t boxPixels = (int64_t{box[2]} - box[0] + 1) * (int64_t{box[3]} - box[1] + 1);
  const int64_t windowPixels = int64_t{window->Width()} * window->Height();
  return windowPixels <= std::max<int64_t>(8 * boxPixels, int64_t{1} << 22);
}

RasterImageTransform::RasterImageTransform(const double m[6], bool glyphMode) : glyphMode_(glyphMode) {
  m4_ = m[4];
  m5_ = m[5];
  // Corners 0..3 are the images of (0,0), (0,1), (1,1) and (1,0) of the unit square, in order
  // around the parallelogram.
  cx_[0] = m[4];
  cy_[0] = m[5];
  cx_[1] = m[2] + m[4];
  cy_[1] = m[3] + m[5];
  cx_[2] = m[0] + m[2] + m[4];
  cy_[2] = m[1] + m[3] + m[5];
  cx_[3] = m[0] + m[4];
  cy_[3] = m[1] + m[5];

  xMin_ = Lower(cx_[0]);
  yMin_ = Lower(cy_[0]);
  xMax_ = Upper(cx_[0]);
  yMax_ = Upper(cy_[0]);
  for (int32_t i = 1; i < 4; ++i) {
    xMin_ = std::min(xMin_, Lower(cx_[i]));
    xMax_ = std::max(xMax_, Upper(cx_[i]));
    yMin_ = std::min(yMin_, Lower(cy_[i]));
    yMax_ = std::max(yMax_, Upper(cy_[i]));
  }

  // scaledW_ is the larger device extent, in x or in y, of the edge along which the picture's x
  // runs; scaledH_ likewise for its y.
  scaledW_ = std::max(Extent(*this, m[4], m[0]), Extent(*this, m[5], m[1]));
  scaledH_ = std::max(Extent(*this, m[4], m[2]), Extent(*this, m[5], m[3]));

  // r is m with each unit edge divided into scaled pixels; with no shear, scaledW_ equal to m[0]
  // and scaledH_ equal to m[3], r is the identity.
  const double r00 = m[0] / scaledW_, r01 = m[1] / scaledW_;
  const double r10 = m[2] / scaledH_, r11 = m[3] / scaledH_;
  const double det = r00 * r11 - r01 * r10;
  // When this fails VisibleBox returns false, so nothing reads the inverse.
  invertible_ = std::fabs(det) >= 0.000001;
  if (invertible_) {
    ir00_ = r11 / det;
    ir01_ = -r01 / det;
    ir10_ = -r10 / det;
    ir11_ = r00 / det;
  }
}

void RasterImageTransform::ScaledPixel(int32_t x, int32_t y, int32_t* xx, int32_t* yy) const {
  // Takes the pixel centre relative to the picture origin and multiplies it, as a row vector, by
  // the inverse of r to get scaled column and row, clamped into the picture.
  const double dx = x + 0.5 - m4_, dy = y + 0.5 - m5_;
  *xx = std::clamp(RasterFloorToInt(dx * ir00_ + dy * ir10_), 0, scaledW_ - 1);
  *yy = std::clamp(RasterFloorToInt(dx * ir01_ + dy * ir11_), 0, scaledH_ - 1);
}

RasterScaleWindow RasterImageTransform::ScaledWindow(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
  // The mapping is affine and floor and clamp keep order, so the corners give the extremes.
  RasterScaleWindow w;
  const int32_t xs[2] = {x0, x1}, ys[2] = {y0, y1};
  for (int32_t i = 0; i < 4; ++i) {
    int32_t xx, yy;
    ScaledPixel(xs[i & 1], ys[i >> 1], &xx, &yy);
    // x1 and y1 come out exclusive, one past the largest scaled pixel reached.
    if (i == 0 || xx < w.x0) w.x0 = xx;
    if (i == 0 || xx + 1 > w.x1) w.x1 = xx + 1;
    if (i == 0 || yy < w.y0) w.y0 = yy;
    if (i == 0 || yy + 1 > w.y1) w.y1 = yy + 1;
  }
  return w;
}

RasterImageTransform::Edge RasterImageTransform::MakeEdge(int32_t first, int32_t second) const {
  Edge e;
  first &= 3;
  second &= 3;
  e.x0 = cx_[first];
  e.y0 = cy_[first];
  const double dy = cy_[second] - cy_[first];
  // slope is the change of x per unit of y, 0 for a horizontal edge or one without a finite value.
  e.slope = dy != 0 ? (cx_[second] - cx_[first]) / dy : 0;
  if (!std::isfinite(e.slope)) e.slope = 0;
  return e;
}

int32_t RasterImageTransform::Bands(Band bands[3], bool* narrow) const {
  const double* x = cx_;
  const double* y = cy_;
  auto at = [](int32_t k) { return k & 3; };
  // The top corner.
  int32_t i = y[2] <= y[3] ? 2 : 3;
  if (y[1] <= y[i]) i = 1;
  if (y[0] < y[i] || (y[0] == y[i] && i != 3)) i = 0;
  // i2 is the corner opposite the top one and i1, i3 are the two side corners.
  const int32_t i1 = at(i + 1), i2 = at(i + 2), i3 = at(i + 3);
  *narrow = false;

  if (y[i] == y[i1]) {
    // A flat top: one band.
    Band& b = bands[0];
    // Rows are inclusive, from the top down to the row before Upper of the opposite corner; a is
    // the left edge and b the right.
    b.y0 = Lower(y[i]);
    b.y1 = Upper(y[i2]) - 1;
    if (x[i] < x[i1]) {
      b.a = MakeEdge(i, i3);
      b.b = MakeEdge(i1, i2);
    } else {
      b.a = MakeEdge(i1, i2);
      b.b = MakeEdge(i, i3);
    }
    // A band of a single row is widened by one row and reported through narrow.
    if (b.y0 == b.y1) {
      ++b.y1;
      *narrow = true;
    }
    return 1;
  }

  // Band 0 runs from the top corner to the higher side corner, band 1 on to the lower side corner
  // and band 2 on to the bottom; each side moves to its lower edge past its side corner.
  const bool leftIsNext = x[i1] < x[i3];
  bands[0].y0 = Lower(y[i]);
  bands[2].y1 = Upper(y[i2]) - 1;
  if (leftIsNext) {
    bands[0].a = MakeEdge(i, i1);
    bands[0].b = MakeEdge(i, i3);
    bands[2].a = MakeEdge(i1, i2);
    bands[2].b = MakeEdge(i3, i2);
  } else {
    bands[0].a = MakeEdge(i, i3);
    bands[0].b = MakeEdge(i, i1);
    bands[2].a = MakeEdge(i3, i2);
    bands[2].b = MakeEdge(i1, i2);
  }
  if (y[i1] < y[i3]) {
    bands[1].y0 = Lower(y[i1]);
    bands[2].y0 = Upper(y[i3]);
    if (leftIsNext) {
      bands[1].a = MakeEdge(i1, i2);
      bands[1].b = MakeEdge(i, i3);
    } else {
      bands[1].a = MakeEdge(i, i3);
      bands[1].b = MakeEdge(i1, i2);
    }
  } else {
    bands[1].y0 = Lower(y[i3]);
    bands[2].y0 = Upper(y[i1]);
    if (leftIsNext) {
      bands[1].a = MakeEdge(i, i1);
      bands[1].b = MakeEdge(i3, i2);
    } else {
      bands[1].a = MakeEdge(i3, i2);
      bands[1].b = MakeEdge(i, i1);
    }
  }
  bands[0].y1 = bands[1].y0 - 1;
  bands[1].y1 = bands[2].y0 - 1;
  // When the whole shape spans one row, the middle band gets one more row and narrow is set.
  if (bands[0].y0 == bands[2].y1) {
    ++bands[1].y1;
    *narrow = true;
  }
  return 3;
}

// Maps device pixel (x, y) through WindowPixel into the computed window and returns that byte of
// the scaled mask.
uint8_t RasterMappedPicture::MaskShape(void* data, int32_t x, int32_t y) {
  const RasterMappedPicture* m = static_cast<const RasterMappedPicture*>(data);
  int32_t wx, wy;
  m->t->WindowPixel(x, y, m->window, &wx, &wy);
  return m->scaled->GetData()[static_cast<int64_t>(wy) * m->scaled->GetRowSize() + wx];
}

uint8_t RasterMappedPicture::ImageShape(void* data, int32_t x, int32_t y) {
  RasterMappedPicture* m = static_cast<RasterMappedPicture*>(data);
  int32_t wx, wy;
  m->t->WindowPixel(x, y, m->window, &wx, &wy);
  const RasterBitmap* s = m->scaled;
  // Colour bytes sit comps per pixel in rows of GetRowSize bytes, while the alpha plane has rows
  // of exactly GetWidth bytes.
  const uint8_t* p = s->GetData() + static_cast<int64_t>(wy) * s->GetRowSize() + static_cast<int64_t>(wx) * m->comps;
  for (int32_t i = 0; i < m->comps && i < 3; ++i) m->color[i] = p[i];  // comps is 1 or 3
  const uint8_t* alpha = s->GetAlphaPlane();
  // Without an alpha plane each pixel counts as fully covered.
  return alpha ? alpha[static_cast<int64_t>(wy) * s->GetWidth() + wx] : 255;
}

uint8_t RasterMappedPicture::BackedImageShape(void* data, int32_t x, int32_t y) {
  RasterMappedPicture* m = static_cast<RasterMappedPicture*>(data);
  int32_t wx, wy;
  m->t->WindowPixel(x, y, m->window, &wx, &wy);
  // Window rows from backedRows on return 0 coverage, so they are not drawn and the page under
  // them stays as it was.
  return wy < m->backedRows ? ImageShape(data, x, y) : 0;
}
