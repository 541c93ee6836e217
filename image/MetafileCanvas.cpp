/*
 * Fills and strokes vector shapes onto a 24-bit picture (three bytes per pixel, stored B, G, R)
 * with antialiased coverage, and draws transformed bitmap blits. Every fill goes through
 * Rasterize, which turns figures into edges, scans each pixel row and hands the covered span to a
 * sink: PaintSpan blends paint into the picture, while CombineClip writes the span into a mask
 * instead. Strokes become filled polygons (one quad per segment plus join and cap pieces, cut into
 * dashes first when dashed) and are filled nonzero. The clip mask, 0 to 255 per pixel, scales the
 * alpha of every painted and blitted pixel. Rasterize and Blit add to work_ and stop taking rows
 * once it reaches budget_.
 */
#include "image/MetafileCanvas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

constexpr int kSubRows = 4;   // coverage samples per pixel row; columns are exact areas
// Hold also maps NaN and infinities to 0, so the floor, ceil and int64 casts below always get
// defined values.
constexpr double kFar = 1e7;  // coordinates are held inside this, so sums and products stay finite

// SplitDashes stops after this many dash boundaries per figure and drops whatever is left of it.
constexpr size_t kMaxDashes = 1 << 20;
constexpr size_t kMaxStrokePoints = 1 << 21;  // longer lines are not stroked: their outline would not fit

// For example Hold(3e9) gives 1e7 and Hold(NaN) gives 0.
double Hold(double v) { return std::isfinite(v) ? std::clamp(v, -kFar, kFar) : 0.0; }

// One non-horizontal edge oriented downwards: x0 is x at the upper end y0, and slope is dx per
// unit of y. dir is +1 when the figure ran downwards and -1 when it ran upwards.
struct Edge {
  double x0, y0, y1, slope;
  int32_t dir;
};

// Binary raster operations by code; any code not listed, 13 included, copies the pen. The bits
// above 0xFFFFFF are masked off by the caller.
uint32_t Mix(int32_t rop2, uint32_t pen, uint32_t dest) {
  switch (rop2) {
    case 1: return 0;
    case 2: return ~(pen | dest);
    case 3: return dest & ~pen;
    case 4: return ~pen;
    case 5: return pen & ~dest;
    case 6: return ~dest;
    case 7: return pen ^ dest;
    case 8: return ~(pen & dest);
    case 9: return pen & dest;
    case 10: return ~(pen ^ dest);
    case 11: return dest;
    case 12: return dest | ~pen;
    case 14: return pen | ~dest;
    case 15: return pen | dest;
    case 16: return 0xFFFFFF;
    default: return pen;
  }
}

// Hatch lines repeat every 8 pixels. For example, style 2 sets pixels where x - y is a multiple of
// 8, and style 3 sets those where x + y leaves 7 when divided by 8.
bool HatchBit(int32_t style, int64_t x, int64_t y) {
  const bool horizontal = (y & 7) == 4, vertical = (x & 7) == 4;
  const bool forward = ((x - y) & 7) == 0, backward = ((x + y) & 7) == 7;
  switch (style) {
    case 0: return horizontal;
    case 1: return vertical;
    case 2: return forward;
    case 3: return backward;
    case 4: return horizontal || vertical;
    default: return forward || backward;
  }
}

void Blend(uint8_t* p, uint32_t color, uint32_t alpha) {
  const uint32_t c[3] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF};
  // Rounded mix: an alpha of 255 gives exactly c, and an alpha of 0 leaves the byte as it was.
  for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>((p[i] * (255 - alpha) + c[i] * alpha + 127) / 255);
}

// The picture's B, G, R bytes as 0xRRGGBB.
uint32_t Pixel(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16); }

// Points around a circle, counter-clockwise in picture space.
void AddCircle(CanvasShape& out, CanvasPoint c, double r) {
  // Radius 1 gives 8 points, radius 10 gives 40, and any radius of 16 or more gives 64.
  const int n = std::clamp(static_cast<int>(r * 4), 8, 64);
  CanvasFigure f;
  f.closed = true;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * i / n;
    f.points.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
  }
  out.push_back(std::move(f));
}

// Polygons of a stroke are filled nonzero, so each one goes in with the same orientation.
void AddPolygon(CanvasShape& out, std::initializer_list<CanvasPoint> points) {
  CanvasFigure f;
  f.closed = true;
  f.points.assign(points);
  // Twice the signed area (shoelace sum); a negative sum is reversed, so every stroke polygon
  // winds the same way and overlapping pieces add instead of cancelling.
  double area = 0;
  for (size_t i = 0; i < f.points.size(); ++i) {
    const CanvasPoint& p = f.points[i];
    const CanvasPoint& q = f.points[(i + 1) % f.points.size()];
    area += p.x * q.y - q.x * p.y;
  }
  if (area < 0) std::reverse(f.points.begin(), f.points.end());
  out.push_back(std::move(f));
}

// The dashes of a figure as open figures.
void SplitDashes(const CanvasFigure& figure, const std::vector<double>& dashes, CanvasShape& out) {
  std::vector<CanvasPoint> pts = figure.points;
  if (figure.closed && !pts.empty()) pts.push_back(pts.front());
  size_t dash = 0, pieces = 0;
  // dashes is not empty here: StrokeOutline only calls this when some dash is positive. left is
  // the length still owed to the current dash or gap.
  double left = dashes[0];
  bool on = true;
  CanvasFigure current;
  for (size_t i = 1; i < pts.size(); ++i) {
    CanvasPoint p = pts[i - 1];
    const CanvasPoint q = pts[i];
    double length = std::hypot(q.x - p.x, q.y - p.y);
    // Zero-length and non-finite segments are skipped, so a direction is never divided by zero.
    if (!(length > 0) || !std::isfinite(length)) continue;
    const double ux = (q.x - p.x) / length, uy = (q.y - p.y) / length;
    if (on && current.points.empty()) current.points.push_back(p);
    // Bounded: a dash is at least half a pixel long, and a line of more dashes than kMaxDashes stops there.
    while (length > left) {
      if (++pieces > kMaxDashes) return;
      p = {p.x + ux * left, p.y + uy * left};
      length -= left;
      if (on) {
        current.points.push_back(p);
        out.push_back(std::move(current));
        current = CanvasFigure{};
      } else {
        current.points.push_back(p);
      }
      on = !on;
      dash = (dash + 1) % dashes.size();
      left = dashes[dash];
    }
    left -= length;
    if (on) current.points.push_back(q);
  }
  if (on && current.points.size() > 1) out.push_back(std::move(current));
}

void OutlineFigure(const CanvasFigure& figure, const CanvasStroke& style, double half, CanvasShape& out) {
  // Points are held finite and repeats dropped, so that every segment below has a direction: a unit vector of
  // a zero-length or infinite segment would be NaN, which the rasteriser would place at the picture's corner.
  std::vector<CanvasPoint> pts;
  for (const CanvasPoint& point : figure.points) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) continue;
    const CanvasPoint p{Hold(point.x), Hold(point.y)};
    if (pts.empty() || std::hypot(p.x - pts.back().x, p.y - pts.back().y) > 1e-9) pts.push_back(p);
  }
  bool closed = figure.closed;
  if (closed && pts.size() > 2 && std::hypot(pts.front().x - pts.back().x, pts.front().y - pts.back().y) <= 1e-9)
    pts.pop_back();
  // A lone point is drawn only as a round dot of a wide round-capped pen. Cosmetic and other caps
  // draw nothing.
  if (pts.size() < 2) {
    if (pts.size() == 1 && !style.cosmetic && style.cap == 0) AddCircle(out, pts[0], half);
    return;
  }
  // A closed figure of two points would trace the same segment twice, so it is treated as open.
  if (pts.size() < 3) closed = false;
  auto unit = [](CanvasPoint a, CanvasPoint b) {
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    return CanvasPoint{(b.x - a.x) / l, (b.y - a.y) / l};
  };
  int32_t cap = style.cap, join = style.join;
  if (style.cosmetic) {
    // One-pixel lines: square ends, with the last pixel of an open line left out.
    cap = 1;
    join = 2;
    if (!closed) {
      const size_t last = pts.size() - 1;
      const CanvasPoint u = unit(pts[last - 1], pts[last]);
      const double l = std::hypot(pts[last].x - pts[last - 1].x, pts[last].y - pts[last - 1].y);
      const double back = std::min(1.0, l);
      if (l - back < 1e-9) {
        // A last segment of a pixel or less is all left out: the line ends at the point before it.
        if (last == 1) return;
        pts.pop_back();
      } else {
        pts[last] = {pts[last].x - u.x * back, pts[last].y - u.y * back};
      }
    }
  }
  const size_t n = pts.size();
  // Square caps lengthen both ends by half the width along the end segments, and the quads below
  // then cover them. Cap 2 adds nothing (flat).
  if (!closed && cap == 1) {
    const CanvasPoint u0 = unit(pts[0], pts[1]), u1 = unit(pts[n - 2], pts[n - 1]);
    pts[0] = {pts[0].x - u0.x * half, pts[0].y - u0.y * half};
    pts[n - 1] = {pts[n - 1].x + u1.x * half, pts[n - 1].y + u1.y * half};
  }
  const size_t segments = closed ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) {
    const CanvasPoint p = pts[i], q = pts[(i + 1) % n];
    const CanvasPoint u = unit(p, q);
    const CanvasPoint nrm{-u.y * half, u.x * half};
    AddPolygon(out, {{p.x + nrm.x, p.y + nrm.y},
                     {q.x + nrm.x, q.y + nrm.y},
                     {q.x - nrm.x, q.y - nrm.y},
                     {p.x - nrm.x, p.y - nrm.y}});
  }
  // Joins sit at interior points only, unless the figure is closed. Join 0 puts a circle at each
  // point, join 2 tries a miter and anything else bevels.
  for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
    const CanvasPoint a = pts[(i + n - 1) % n], b = pts[i], c = pts[(i + 1) % n];
    if (join == 0) {
      AddCircle(out, b, half);
      continue;
    }
    const CanvasPoint u1 = unit(a, b), u2 = unit(b, c);
    const double cross = u1.x * u2.y - u1.y * u2.x;
    const double side = cross > 0 ? -1 : 1;  // the outer side of the turn
    const CanvasPoint n1{-u1.y * half * side, u1.x * half * side}, n2{-u2.y * half * side, u2.x * half * side};
    const double dot = u1.x * u2.x + u1.y * u2.y;
    const CanvasPoint e1{b.x + n1.x, b.y + n1.y}, e2{b.x + n2.x, b.y + n2.y};
    // The ratio is miter length over half width, and dot is the cosine of the turn. A right angle
    // gives dot 0 and a ratio of 1.414, so it is mitred when miterLimit is at least that. A
    // near-reversal makes 1 + dot tiny and falls back to the bevel triangle.
    if (join == 2 && 1 + dot > 1e-9 && std::sqrt(2 / (1 + dot)) <= style.miterLimit) {
      const double k = 1 / (1 + dot);
      // The sum n1 + n2 has length half times the square root of 2(1 + dot); scaling it by k puts
      // the tip half times the ratio away from b.
      const CanvasPoint tip{b.x + (n1.x + n2.x) * k, b.y + (n1.y + n2.y) * k};
      AddPolygon(out, {b, e1, tip, e2});
    } else {
      AddPolygon(out, {b, e1, e2});
    }
  }
  if (!closed && cap == 0) {
    AddCircle(out, pts[0], half);
    AddCircle(out, pts[n - 1], half);
  }
}

}  // namespace

// With points mapped as x' = a x + c y + e and y' = b x + d y + f, the result maps by m first and
// then by this matrix.
CanvasMatrix CanvasMatrix::After(const CanvasMatrix& m) const {
  return {m.a * a + m.b * c, m.a * b + m.b * d,     m.c * a + m.d * c,
          m.c * b + m.d * d, m.e * a + m.f * c + e, m.e * b + m.f * d + f};
}

bool CanvasMatrix::Invert(CanvasMatrix* out) const {
  const double det = a * d - b * c;
  // Near-singular maps (determinant below 1e-12) are refused, so callers can skip drawing instead
  // of dividing by almost zero.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  out->a = d / det;
  out->b = -b / det;
  out->c = -c / det;
  out->d = a / det;
  out->e = (c * f - d * e) / det;
  out->f = (b * e - a * f) / det;
  return true;
}

double CanvasMatrix::Scale() const {
  // The square root of the area scale: a matrix that scales x by 2 and y by 8 gives 4.
  const double s = std::sqrt(std::fabs(a * d - b * c));
  return std::isfinite(s) ? s : 0.0;
}

MetafileCanvas::MetafileCanvas(PixImage& picture)
    : picture_(picture),
      bits_(picture.GetBits(0)),
      width_(picture.GetWidth()),
      height_(picture.GetHeight()),
      stride_(picture.GetEffectiveWidth()),
      coverage_(static_cast<size_t>(width_) + 2, 0.0f),
      carry_(static_cast<size_t>(width_) + 2, 0.0f),
      budget_(std::max<int64_t>(int64_t{1} << 26, 48 * width_ * height_)) {}

template <class Sink>
void MetafileCanvas::Rasterize(const CanvasShape& shape, bool evenOdd, Sink&& sink) {
  std::vector<Edge> edges;
  double top = kFar, bottom = -kFar;
  for (const CanvasFigure& f : shape) {
    const size_t n = f.points.size();
    for (size_t i = 0; i < n && n > 1; ++i) {
      CanvasPoint p = f.points[i], q = f.points[(i + 1) % n];
      p = {Hold(p.x), Hold(p.y)};
      q = {Hold(q.x), Hold(q.y)};
      if (p.y == q.y) continue;
      int32_t dir = 1;
      if (p.y > q.y) {
        std::swap(p, q);
        dir = -1;
      }
      // Edges are cut to ±kFar first and horizontal edges dropped; no scanline crosses them.
      edges.push_back({p.x, p.y, q.y, (q.x - p.x) / (q.y - p.y), dir});
      top = std::min(top, p.y);
      bottom = std::max(bottom, q.y);
    }
  }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.y0 < r.y0; });
  const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(top)));
  const int64_t y1 = std::min<int64_t>(height_, static_cast<int64_t>(std::ceil(bottom)));
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int32_t>> crossings;
  size_t next = 0;
  const float unit = 1.0f / kSubRows;
  const double right = static_cast<double>(width_);
  for (int64_t y = y0; y < y1 && work_ < budget_; ++y) {
    while (next < edges.size() && edges[next].y0 < static_cast<double>(y + 1)) active.push_back(&edges[next++]);
    std::erase_if(active, [y](const Edge* e) { return e->y1 <= static_cast<double>(y); });
    // Crossings are found and sorted kSubRows times a row.
    work_ += static_cast<int64_t>(active.size() * kSubRows * (1 + std::bit_width(active.size())));
    int64_t lo = width_, hi = -1;
    for (int s = 0; s < kSubRows; ++s) {
      // Row 10 samples at 10.125, 10.375, 10.625 and 10.875. The half-open test y0 <= sy < y1
      // counts a vertex shared by two edges once.
      const double sy = static_cast<double>(y) + (s + 0.5) / kSubRows;
      crossings.clear();
      for (const Edge* e : active)
        if (e->y0 <= sy && sy < e->y1) crossings.push_back({e->x0 + (sy - e->y0) * e->slope, e->dir});
      std::sort(crossings.begin(), crossings.end());
      int32_t winding = 0;
      for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].second;
        // Even-odd fills between crossings 0 and 1, 2 and 3, and so on. Nonzero fills wherever the
        // running sum of directions is not 0.
        const bool inside = evenOdd ? (i & 1) == 0 : winding != 0;
        if (!inside) continue;
        const double xa = std::clamp(crossings[i].first, 0.0, right);
        const double xb = std::clamp(crossings[i + 1].first, 0.0, right);
        if (xb <= xa) continue;
        const int64_t ia = static_cast<int64_t>(xa), ib = static_cast<int64_t>(xb);
        // End pixels get their exact covered width. Whole pixels between them are added through
        // carry_, a difference array that is summed once per row. For a span from 2.25 to 5.5,
        // pixel 2 gets 0.75 of a quarter and pixel 5 gets 0.5 of one; carry_[3] gets +0.25 and
        // carry_[5] gets -0.25, so pixels 3 and 4 each gain 0.25.
        if (ia == ib) {
          coverage_[ia] += static_cast<float>(xb - xa) * unit;
        } else {
          coverage_[ia] += static_cast<float>(ia + 1 - xa) * unit;
          carry_[ia + 1] += unit;
          carry_[ib] -= unit;
          coverage_[ib] += static_cast<float>(xb - ib) * unit;
        }
        lo = std::min(lo, ia);
        hi = std::max(hi, ib);
      }
    }
    if (hi < lo) continue;
    hi = std::min(hi, width_ - 1);
    work_ += hi - lo + 1;
    float run = 0;
    // The loop runs to hi + 1 so that a carry_ entry left at ib is cleared too. The min keeps
    // float rounding from passing a full pixel.
    for (int64_t x = lo; x <= hi + 1 && x <= width_; ++x) {
      run += carry_[x];
      carry_[x] = 0;
      coverage_[x] = std::min(1.0f, coverage_[x] + run);
    }
    sink(y, lo, hi + 1, coverage_.data());
    // Only the touched range is cleared, so the next row starts from zeros without clearing the
    // whole width.
    std::fill(coverage_.begin() + lo, coverage_.begin() + hi + 2, 0.0f);
  }
}

void MetafileCanvas::PaintSpan(int64_t y, int64_t x0, int64_t x1, const float* coverage, const CanvasPaint& paint) {
  uint8_t* row = Row(y);
  const uint8_t* clip = clip_ ? clip_->data() + y * width_ : nullptr;
  for (int64_t x = x0; x < x1; ++x) {
    float c = std::max(0.0f, coverage[x]);
    // Coverage is scaled by the clip mask, and a pixel rounding to alpha 0 is left untouched.
    if (clip) c *= clip[x] * (1.0f / 255);
    const uint32_t alpha = static_cast<uint32_t>(c * 255 + 0.5f);
    if (alpha == 0) continue;
    uint32_t color = paint.color;
    if (paint.kind == CanvasPaint::Kind::kHatch && !HatchBit(paint.hatch, x, y)) {
      // Clear hatch pixels are left alone unless the background is opaque, which paints them in
      // back.
      if (!paint.opaqueBack) continue;
      color = paint.back;
    } else if (paint.kind == CanvasPaint::Kind::kPattern) {
      const PixImage& p = *paint.pattern;
      const int64_t pw = p.GetWidth(), ph = p.GetHeight();
      // The pattern tiles from the picture's top left; its rows are stored bottom-up, so picture
      // row y reads stored row ph - 1 - y % ph. With ph 8, row 0 reads stored row 7.
      color = Pixel(p.GetBits(static_cast<uint32_t>(ph - 1 - y % ph)) + 3 * (x % pw));
    }
    uint8_t* p = row + 3 * x;
    Blend(p, Mix(paint.rop2, color, Pixel(p)) & 0xFFFFFF, alpha);
  }
}

void MetafileCanvas::Fill(const CanvasShape& shape, bool evenOdd, const CanvasPaint& paint) {
  // PaintSpan reads pattern pixels as three bytes each, so only 24-bit patterns are painted; any
  // other pattern draws nothing.
  if (paint.kind == CanvasPaint::Kind::kPattern && (!paint.pattern || paint.pattern->GetBpp() != 24)) return;
  Rasterize(shape, evenOdd,
            [&](int64_t y, int64_t x0, int64_t x1, const float* coverage) { PaintSpan(y, x0, x1, coverage, paint); });
}

CanvasShape MetafileCanvas::StrokeOutline(const CanvasShape& lines, const CanvasStroke& style) {
  CanvasShape out;
  CanvasStroke s = style;
  // Widths of 1.5 or less, and non-finite ones, become one-pixel cosmetic lines.
  if (!std::isfinite(s.width) || s.width <= 1.5) {
    s.width = 1;
    s.cosmetic = true;
  } else {
    s.cosmetic = false;
    s.width = std::min(s.width, kFar);
  }
  const double half = s.width / 2;
  bool dashed = false;
  for (double d : s.dashes) dashed |= d > 0;
  // After the check for any positive dash, each dash is raised to at least 0.5, so a zero entry
  // cannot stall SplitDashes.
  for (double& d : s.dashes) d = std::max(d, 0.5);
  size_t points = 0;
  for (const CanvasFigure& f : lines) points += f.points.size();
  if (points > kMaxStrokePoints) return out;
  for (const CanvasFigure& f : lines) {
    if (!dashed) {
      OutlineFigure(f, s, half, out);
      continue;
    }
    CanvasShape pieces;
    SplitDashes(f, s.dashes, pieces);
    CanvasStroke flat = s;
    // Dash pieces of a thin line keep their whole length: flat caps and no trimmed last pixel.
    if (s.cosmetic) flat.cosmetic = false, flat.cap = 2, flat.join = 2;
    for (const CanvasFigure& piece : pieces) OutlineFigure(piece, flat, half, out);
  }
  return out;
}

void MetafileCanvas::Stroke(const CanvasShape& lines, const CanvasStroke& style, const CanvasPaint& paint) {
  // Nonzero filling lets the overlapping quads, joins and caps of the outline merge instead of
  // punching holes.
  Fill(StrokeOutline(lines, style), false, paint);
}

void MetafileCanvas::CombineClip(const CanvasShape& shape, bool evenOdd, ClipMode mode) {
  const size_t pixels = static_cast<size_t>(width_ * height_);
  std::vector<uint8_t> shapeMask(pixels, 0);
  Rasterize(shape, evenOdd, [&](int64_t y, int64_t x0, int64_t x1, const float* coverage) {
    uint8_t* row = shapeMask.data() + y * width_;
    for (int64_t x = x0; x < x1; ++x) row[x] = static_cast<uint8_t>(std::max(0.0f, coverage[x]) * 255 + 0.5f);
  });
  // The copy mode replaces the clip. Other modes combine with the old mask, and no mask counts as
  // 255 everywhere.
  if (mode == kClipCopy) {
    clip_ = std::make_shared<const std::vector<uint8_t>>(std::move(shapeMask));
    return;
  }
  auto result = std::make_shared<std::vector<uint8_t>>(pixels);
  const uint8_t* old = clip_ ? clip_->data() : nullptr;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t a = old ? old[i] : 255, b = shapeMask[i];
    uint32_t v;
    switch (mode) {
      // And multiplies the masks, Or takes the larger value, Xor the difference, and any other
      // mode keeps the old value minus the shape: a = 255 and b = 128 give 128 for And and 127 for
      // the last.
      case kClipAnd: v = a * b / 255; break;
      case kClipOr: v = std::max(a, b); break;
      case kClipXor: v = a > b ? a - b : b - a; break;
      default: v = a * (255 - b) / 255; break;
    }
    (*result)[i] = static_cast<uint8_t>(v);
  }
  // A new mask is built rather than the old one changed, since the old one is held as const and
  // may be held elsewhere.
  clip_ = std::move(result);
}

void MetafileCanvas::Blit(const PixImage& source, double sx0, double sy0, double sx1, double sy1,
                          const CanvasMatrix& map, uint8_t rop) {
  CanvasMatrix inverse;
  if (!map.Invert(&inverse)) return;
  const int64_t sw = source.GetWidth(), sh = source.GetHeight();
  sx0 = std::max(sx0, 0.0);
  sy0 = std::max(sy0, 0.0);
  sx1 = std::min(sx1, static_cast<double>(sw));
  sy1 = std::min(sy1, static_cast<double>(sh));
  if (!(sx0 < sx1 && sy0 < sy1)) return;
  double left = kFar, top = kFar, right = -kFar, bottom = -kFar;
  // Only the bounding box of the four mapped corners is visited; pixels inside it that fall
  // outside the source rectangle are skipped one by one.
  for (CanvasPoint corner : {CanvasPoint{sx0, sy0}, {sx1, sy0}, {sx0, sy1}, {sx1, sy1}}) {
    const CanvasPoint p = map.Apply(corner);
    left = std::min(left, Hold(p.x));
    right = std::max(right, Hold(p.x));
    top = std::min(top, Hold(p.y));
    bottom = std::max(bottom, Hold(p.y));
  }
  const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(left)));
  const int64_t x1 = std::min<int64_t>(width_, static_cast<int64_t>(std::ceil(right)));
  const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(top)));
  const int64_t y1 = std::min<int64_t>(height_, static_cast<int64_t>(std::ceil(bottom)));
  for (int64_t y = y0; y < y1 && work_ < budget_; ++y) {
    uint8_t* row = Row(y);
    const uint8_t* clip = clip_ ? clip_->data() + y * width_ : nullptr;
    work_ += x1 - x0;
    for (int64_t x = x0; x < x1; ++x) {
      // Each pixel centre is mapped back into the source and takes the nearest source pixel.
      // Source rows are read flipped, and there is no edge antialiasing, only the clip's alpha.
      const CanvasPoint s = inverse.Apply({x + 0.5, y + 0.5});
      if (!(s.x >= sx0 && s.x < sx1 && s.y >= sy0 && s.y < sy1)) continue;
      const uint32_t alpha = clip ? clip[x] : 255;
      if (alpha == 0) continue;
      const RGBQUAD c =
          source.GetPixelColorUnchecked(static_cast<int64_t>(s.x), sh - 1 - static_cast<int64_t>(s.y), false);
      const uint32_t src = c.rgbBlue | (uint32_t{c.rgbGreen} << 8) | (uint32_t{c.rgbRed} << 16);
      uint8_t* p = row + 3 * x;
      const uint32_t dst = Pixel(p);
      uint32_t v;
      // Codes that involve only the source and the destination are honoured; any other code copies
      // the source.
      switch (rop) {
        case 0xEE: v = src | dst; break;
        case 0x88: v = src & dst; break;
        case 0x66: v = src ^ dst; break;
        case 0x44: v = src & ~dst; break;
        case 0x33: v = ~src; break;
        case 0xBB: v = ~src | dst; break;
        case 0x22: v = ~src & dst; break;
        default: v = src; break;
      }
      Blend(p, v & 0xFFFFFF, alpha);
    }
  }
}
