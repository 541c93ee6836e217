/*
 * Plays metafile drawing records onto a picture through a MetafileCanvas. It keeps a drawing state
 * (pen, brush, font, mapping, world transform, clip, current position) that can be pushed and
 * popped, and objects that live in numbered slots. Coordinates pass through Full() from logical
 * units to picture pixels, and the results become CanvasShapes that are filled or stroked. While a
 * path is open, Draw gathers figures into path_ instead of painting them, and ClipPath later uses
 * them up. The clip mask is shared by pointer between state_, saved states and the canvas: each
 * change loads state_.clip into the canvas, combines, and stores the new pointer back, paid for
 * from a pixel budget.
 */
#include "image/MetafilePlayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// Each clip change costs width times height from clipBudget_, so this allows 400 whole-picture
// mask builds before further clip changes are skipped.
constexpr int64_t kClipBudgetPictures = 400;  // whole-picture clip changes one playback may make
// Saves beyond this many are not pushed.
constexpr size_t kMaxSavedStates = 4096;
constexpr size_t kMaxTextLength = 8192;
// PatternBrush turns larger tiles into a hollow brush.
constexpr int64_t kMaxPatternPixels = int64_t{1} << 20;  // brush patterns are small tiles
// Draw drops a shape that would push the open path past this many points, and Polyline stops
// expanding Beziers at this size.
constexpr size_t kMaxPathPoints = size_t{1} << 22;

// Maps NaN and infinities to 0 so the clamps below always get a real number.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Segments for a curve of the given extent in pixels.
int Segments(double extent, double turns) {
  // Grows with the square root of the size and with the fraction of a full turn, kept within 4 to
  // 720. For example, extent 100 with one turn gives ceil(10 * 6) = 60 segments, and a quarter
  // turn gives 15.
  const double n = std::ceil(std::sqrt(std::max(0.0, Finite(extent))) * 6 * std::fabs(Finite(turns)));
  return static_cast<int>(std::clamp(n, 4.0, 720.0));
}

// Appends points for t = 1/n through 1, so p0 itself is not added and must already end the
// caller's figure. n is the control polygon's length over 3, kept within 4 to 128: a length of 60
// gives 20 points.
void AddBezier(std::vector<CanvasPoint>& out, CanvasPoint p0, CanvasPoint p1, CanvasPoint p2, CanvasPoint p3) {
  const double extent = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                        std::hypot(p3.x - p2.x, p3.y - p2.y);
  const int n = static_cast<int>(std::clamp(Finite(extent) / 3, 4.0, 128.0));
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

// Hatch, solid and pattern brushes as the stock table has them.
constexpr uint8_t kStockGrays[5] = {255, 192, 128, 64, 0};

}  // namespace

MetafilePlayer::MetafilePlayer(PixImage& picture, double pixelsPerMmX, double pixelsPerMmY, const int32_t* escape)
    : picture_(picture),
      canvas_(picture),
      escape_(escape),
      pixelsPerMmX_(pixelsPerMmX),
      pixelsPerMmY_(pixelsPerMmY),
      clipBudget_(kClipBudgetPictures * int64_t{picture.GetWidth()} * picture.GetHeight()) {
  // Starts with a black pen and a white brush.
  state_.pen.color = 0;
  state_.brush.color = 0xFFFFFF;
}

MetafilePlayer::~MetafilePlayer() = default;

// The world transform applies first, then the window-to-viewport page map, then base_. In the wmf_
// case the window extent is stretched over the whole picture: window 0,0 with extent 1000 by 500
// on a 2000 by 1000 picture gives a scale of 2 and no offset.
CanvasMatrix MetafilePlayer::Full() const {
  const State& s = state_;
  double sx = 1, sy = 1;
  CanvasMatrix page;
  if (wmf_) {
    sx = s.windowW != 0 ? picture_.GetWidth() / s.windowW : 1;
    sy = s.windowH != 0 ? picture_.GetHeight() / s.windowH : 1;
    page = {sx, 0, 0, sy, -s.windowX * sx, -s.windowY * sy};
    return base_.After(page.After(s.world));
  }
  // Fixed modes scale by pixels per millimetre times 0.1, 0.01, 0.254, 0.0254 or 25.4/1440 mm per
  // unit, with y negated so logical y runs upward. The default case keeps one unit per pixel.
  switch (s.mapMode) {
    case 2: sx = pixelsPerMmX_ * 0.1, sy = -pixelsPerMmY_ * 0.1; break;
    case 3: sx = pixelsPerMmX_ * 0.01, sy = -pixelsPerMmY_ * 0.01; break;
    case 4: sx = pixelsPerMmX_ * 0.254, sy = -pixelsPerMmY_ * 0.254; break;
    case 5: sx = pixelsPerMmX_ * 0.0254, sy = -pixelsPerMmY_ * 0.0254; break;
    case 6: sx = pixelsPerMmX_ * 25.4 / 1440, sy = -pixelsPerMmY_ * 25.4 / 1440; break;
    case 7:
    case 8:
      // A zero window extent falls back to a scale of 1 rather than dividing by zero.
      sx = s.windowW != 0 ? s.viewW / s.windowW : 1;
      sy = s.windowH != 0 ? s.viewH / s.windowH : 1;
      // Mode 7 uses the smaller magnitude on both axes and keeps each sign: sx 2 and sy -3 become
      // 2 and -2.
      if (s.mapMode == 7) {
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    default: break;
  }
  // Sends the window origin to the viewport origin: x maps to viewX + (x - windowX) * sx.
  page = {sx, 0, 0, sy, s.viewX - s.windowX * sx, s.viewY - s.windowY * sy};
  return base_.After(page.After(s.world));
}

// True when Full has no rotation or shear, so boxes stay boxes in picture pixels.
bool MetafilePlayer::AxisAligned() const {
  const CanvasMatrix m = Full();
  return m.b == 0 && m.c == 0;
}

CanvasPoint MetafilePlayer::Logical(CanvasPoint device) const {
  CanvasMatrix inverse;
  // When Full cannot be inverted, the current position is returned unchanged.
  return Full().Invert(&inverse) ? inverse.Apply(device) : state_.position;
}

// Accepts slots below 65536. Growing the table marks the skipped slots free, and the slot taken is
// reset even if it held an object.
MetafilePlayer::Object* MetafilePlayer::NewObject(uint32_t slot) {
  if (slot >= 65536) return nullptr;
  if (objects_.size() <= slot) {
    for (size_t i = objects_.size(); i < slot; ++i) freeSlots_.insert(static_cast<uint32_t>(i));
    objects_.resize(slot + 1);
  }
  freeSlots_.erase(slot);
  objects_[slot] = Object{};
  return &objects_[slot];
}

// Stock numbers 0 to 4 give grey solid brushes, 5 a hollow brush (style 1), 6 and 7 white and
// black pens, and 8 a null pen (style 5). 10 to 17 except 15 reset the font to a fixed face. Any
// other number changes nothing.
void MetafilePlayer::SelectStock(uint32_t stock) {
  if (stock <= 4) {
    state_.brush = Brush{0, uint32_t{kStockGrays[stock]} * 0x010101u, 0, nullptr};
  } else if (stock == 5) {
    state_.brush = Brush{1, 0, 0, nullptr};
  } else if (stock == 6 || stock == 7) {
    state_.pen = Pen{0, 0, stock == 6 ? 0xFFFFFFu : 0u, {}};
  } else if (stock == 8) {
    state_.pen = Pen{5, 0, 0, {}};
  } else if (stock >= 10 && stock <= 17 && stock != 15) {
    state_.font = MetafileFont{};
    state_.font.face = (stock == 10 || stock == 11 || stock == 16) ? u"Courier New" : u"Arial";
  }
}

void MetafilePlayer::Select(uint32_t index) {
  // The high bit marks a stock object. An index past the table, or a slot that is free or holds
  // another kind, leaves the state as it is.
  if (index & 0x80000000u) return SelectStock(index & 0x7FFFFFFFu);
  if (index >= objects_.size()) return;
  // The object is copied into state_, so a later Delete of the slot does not change what is
  // selected.
  const Object& o = objects_[index];
  if (o.kind == ObjectKind::kPen)
    state_.pen = o.pen;
  else if (o.kind == ObjectKind::kBrush)
    state_.brush = o.brush;
  else if (o.kind == ObjectKind::kFont)
    state_.font = o.font;
}

void MetafilePlayer::Delete(uint32_t index) {
  // A slot that is already free is not inserted into freeSlots_ again.
  if (index >= objects_.size() || objects_[index].kind == ObjectKind::kFree) return;
  objects_[index] = Object{};
  freeSlots_.insert(index);
}

void MetafilePlayer::SaveState() {
  if (saved_.size() < kMaxSavedStates) saved_.push_back(state_);
}

std::shared_ptr<const PixImage> MetafilePlayer::Dib(const uint8_t* info, uint64_t infoBytes, const uint8_t* bits,
                                                    uint64_t bitsBytes) const {
  // A header shorter than 12 bytes is refused before anything is copied.
  if (infoBytes < 12) return nullptr;
  // CreateFromDib takes one block, so the header and the bits are joined into a single buffer.
  std::vector<uint8_t> packed(info, info + infoBytes);
  packed.insert(packed.end(), bits, bits + bitsBytes);
  auto image = std::make_shared<PixImage>();
  if (!image->CreateFromDib(packed.data(), static_cast<int64_t>(packed.size()))) return nullptr;
  return image;
}

// Copies the image into a 24-bit tile with bytes ordered blue, green, red. A missing image, more
// than kMaxPatternPixels pixels, or a failed Create gives a hollow brush instead.
MetafilePlayer::Brush MetafilePlayer::PatternBrush(const std::shared_ptr<const PixImage>& dib) {
  // Held as 24 bits, the one depth the canvas tiles from.
  auto pattern = std::make_shared<PixImage>();
  if (!dib || int64_t{dib->GetWidth()} * dib->GetHeight() > kMaxPatternPixels ||
      !pattern->Create(static_cast<uint32_t>(dib->GetWidth()), static_cast<uint32_t>(dib->GetHeight()), 24, 0))
    return Brush{1, 0, 0, nullptr};
  for (int32_t y = 0; y < dib->GetHeight(); ++y) {
    uint8_t* row = pattern->GetBits(static_cast<uint32_t>(y));
    for (int32_t x = 0; x < dib->GetWidth(); ++x) {
      const RGBQUAD c = dib->GetPixelColorUnchecked(x, y, false);
      row[3 * x] = c.rgbBlue, row[3 * x + 1] = c.rgbGreen, row[3 * x + 2] = c.rgbRed;
    }
  }
  return Brush{3, 0, 0, std::move(pattern)};
}

// Style 2 becomes a hatch whose gaps are filled with the background colour when backMode is 2.
// Style 3 with a tile becomes a pattern. Every other style, hollow included, comes out solid, so
// callers must skip hollow brushes themselves.
CanvasPaint MetafilePlayer::BrushPaint(const Brush& brush) const {
  CanvasPaint paint;
  paint.color = brush.color;
  paint.rop2 = state_.rop2;
  if (brush.style == 2) {
    paint.kind = CanvasPaint::Kind::kHatch;
    paint.hatch = brush.hatch;
    paint.opaqueBack = state_.backMode == 2;
    paint.back = state_.backColor;
  } else if (brush.style == 3 && brush.pattern) {
    paint.kind = CanvasPaint::Kind::kPattern;
    paint.pattern = brush.pattern;
  }
  return paint;
}

void MetafilePlayer::FillWithBrush(const CanvasShape& shape, bool evenOdd, const Brush& brush) {
  // A hollow brush fills nothing.
  if (brush.style == 1) return;
  canvas_.Fill(shape, evenOdd, BrushPaint(brush));
}

void MetafilePlayer::StrokeWithPen(const CanvasShape& lines) {
  const Pen& pen = state_.pen;
  // The low nibble picks the dash style and bit 16 marks a geometric pen. Bits 8 to 11 give the
  // cap and bits 12 to 15 give the join.
  const uint32_t style = pen.style & 0xF;
  // The null pen draws nothing.
  if (style == 5) return;
  CanvasStroke stroke;
  stroke.width = DeviceLength(pen.width);
  const bool geometric = (pen.style & 0x10000) != 0;
  stroke.cap = static_cast<int32_t>((pen.style >> 8) & 0xF);
  stroke.join = static_cast<int32_t>((pen.style >> 12) & 0xF);
  if (!geometric && (pen.style & 0xFF00) == 0) stroke.cap = 0, stroke.join = 0;
  stroke.miterLimit = state_.miterLimit;
  // Built-in dashes scale with the width only above 1.5 pixels. A width of 4 with style 1 gives
  // dashes 72 on and 24 off, while width 1 gives 18 and 6.
  const double unit = std::max(1.0, stroke.width > 1.5 ? stroke.width : 1.0);
  static const std::vector<double> kStyles[] = {{}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
  if (style >= 1 && style <= 4) {
    for (double d : kStyles[style]) stroke.dashes.push_back(d * unit);
  } else if (style == 7) {
    // User dashes are converted to picture lengths and kept at 0.5 pixels or more.
    for (double d : pen.dashes) stroke.dashes.push_back(std::max(0.5, DeviceLength(d)));
  } else if (style == 8) {
    stroke.dashes = {1, 1};
  }
  // Pixel centres: a one-pixel line at y = 3 covers row 3.
  CanvasShape shifted = lines;
  for (CanvasFigure& f : shifted)
    for (CanvasPoint& p : f.points) p = {p.x + 0.5, p.y + 0.5};
  // Strokes use only the pen colour and the state's ROP2; the brush plays no part.
  CanvasPaint paint;
  paint.color = pen.color;
  paint.rop2 = state_.rop2;
  canvas_.Stroke(shifted, stroke, paint);
}

void MetafilePlayer::Draw(CanvasShape shape, bool fill, bool stroke, bool continues) {
  // Inside a path bracket nothing is painted. When the call continues an open figure and brings
  // one figure, its points extend the last path figure without their first point, which repeats
  // the current position.
  if (pathOpen_) {
    size_t points = 0;
    for (const CanvasFigure& f : shape) points += f.points.size();
    for (const CanvasFigure& f : path_) points += f.points.size();
    // The whole shape is dropped if the path would go over the point cap.
    if (points > kMaxPathPoints) return;
    if (continues && figureOpen_ && !path_.empty() && shape.size() == 1) {
      const auto& pts = shape[0].points;
      path_.back().points.insert(path_.back().points.end(), pts.begin() + (pts.empty() ? 0 : 1), pts.end());
    } else {
      for (CanvasFigure& f : shape) path_.push_back(std::move(f));
    }
    // Only a continuing call that leaves an unclosed figure lets the next continuing call append
    // to it.
    figureOpen_ = continues && !path_.empty() && !path_.back().closed;
    return;
  }
  if (fill) {
    // Filling marks every figure closed before the stroke runs, so a filled outline is also
    // stroked closed. winding false selects even-odd.
    for (CanvasFigure& f : shape) f.closed = true;
    FillWithBrush(shape, !state_.winding, state_.brush);
  }
  if (stroke) StrokeWithPen(shape);
}

void MetafilePlayer::MoveTo(double x, double y) {
  state_.position = {x, y};
  // The next continuing call starts a new path figure here.
  figureOpen_ = false;
}

// With fromPosition, the current position is put first and afterwards moves to the last point
// used. Bezier input takes points in threes after the first, and leftover points are ignored. With
// 8 Bezier points, used is 1 + 7 / 3 * 3 = 7, so the position becomes pts[6].
void MetafilePlayer::Polyline(const std::vector<CanvasPoint>& logical, bool closed, bool fromPosition, bool bezier) {
  CanvasFigure f;
  f.closed = closed;
  std::vector<CanvasPoint> pts;
  if (fromPosition) pts.push_back(state_.position);
  pts.insert(pts.end(), logical.begin(), logical.end());
  if (pts.empty()) return;
  std::vector<CanvasPoint> device;
  for (const CanvasPoint& p : pts) device.push_back(Device(p.x, p.y));
  if (bezier) {
    f.points.push_back(device[0]);
    // Segment k uses device points 3k to 3k + 3. The loop stops once the figure reaches
    // kMaxPathPoints.
    for (size_t i = 1; i + 2 < device.size() && f.points.size() < kMaxPathPoints; i += 3)
      AddBezier(f.points, device[i - 1], device[i], device[i + 1], device[i + 2]);
  } else {
    f.points = std::move(device);
  }
  if (fromPosition) {
    // The current point moves to the last point used.
    const size_t used = bezier ? 1 + (pts.size() - 1) / 3 * 3 : pts.size();
    state_.position = pts[used - 1];
  }
  CanvasShape shape;
  shape.push_back(std::move(f));
  Draw(std::move(shape), closed, true, fromPosition);
}

// All polygons go into one shape, so the fill rule works across them and overlapping polygons can
// cut holes.
void MetafilePlayer::PolyPolygon(const std::vector<std::vector<CanvasPoint>>& polygons) {
  CanvasShape shape;
  for (const auto& polygon : polygons) {
    CanvasFigure f;
    f.closed = true;
    for (const CanvasPoint& p : polygon) f.points.push_back(Device(p.x, p.y));
    shape.push_back(std::move(f));
  }
  Draw(std::move(shape), true, true);
}

// Kind 0 is a rectangle, 1 an ellipse, 2 a rounded rectangle whose corner size is a0, and 3 to 6
// are arcs from the direction of a0 to that of a1. Kind 3 stays open, 5 adds the centre, and 6 is
// open and starts from the current position. Kind 4 is closed without a centre.
void MetafilePlayer::BoxShape(int kind, double l, double t, double r, double b, double a0x, double a0y, double a1x,
                              double a1y) {
  CanvasMatrix frame;  // from the shape's space to the picture
  CanvasPoint start{a0x, a0y}, end{a1x, a1y};
  double cornerW = a0x, cornerH = a0y;
  const CanvasMatrix full = Full();
  // Without rotation or shear the box is built in picture pixels and frame stays the identity.
  // Otherwise it is built in logical units and frame maps it.
  if (AxisAligned()) {
    // In picture pixels, where the right and bottom edges are left out.
    const CanvasPoint p = full.Apply({l, t}), q = full.Apply({r, b});
    l = std::min(p.x, q.x);
    // The right and bottom edges step in by one: l 0, r 10 gives r 9, and the half-pixel shift of
    // a one-pixel stroke then covers columns 0 through 9. The max calls below stop an empty box
    // from turning inside out.
    r = std::max(p.x, q.x) - 1;
    t = std::min(p.y, q.y);
    b = std::max(p.y, q.y) - 1;
    r = std::max(r, l);
    b = std::max(b, t);
    start = full.Apply(start);
    end = full.Apply(end);
    cornerW *= std::fabs(full.a);
    cornerH *= std::fabs(full.d);
  } else {
    frame = full;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
  }
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  const double extent = full.Scale() * (rx + ry) + 1;
  // Angles run counterclockwise on screen, hence the negated sine with y pointing down.
  auto at = [&](double angle) { return CanvasPoint{cx + rx * std::cos(angle), cy - ry * std::sin(angle)}; };
  CanvasFigure f;
  f.closed = kind != 3 && kind != 6;
  if (kind == 0) {
    f.points = {{l, t}, {r, t}, {r, b}, {l, b}};
  } else if (kind == 1) {
    const int n = Segments(extent, 1);
    for (int i = 0; i < n; ++i) f.points.push_back(at(2 * kPi * i / n));
  } else if (kind == 2) {
    // Corner ellipses have half the given corner size as radii, capped at half the box. Quarter
    // arcs of n + 1 points run counterclockwise from the top-right corner.
    const double ex = std::min(std::fabs(cornerW) / 2, rx), ey = std::min(std::fabs(cornerH) / 2, ry);
    const int n = Segments(extent, 0.25);
    const CanvasPoint centres[4] = {{r - ex, t + ey}, {l + ex, t + ey}, {l + ex, b - ey}, {r - ex, b - ey}};
    for (int corner = 0; corner < 4; ++corner)
      for (int i = 0; i <= n; ++i) {
        const double angle = kPi / 2 * (corner + static_cast<double>(i) / n);
        f.points.push_back({centres[corner].x + ex * std::cos(angle), centres[corner].y - ey * std::sin(angle)});
      }
  } else {
    // Scaling the offsets by the other axis's radius gives the ellipse's own parameter angle for
    // the direction of the point, not its plain polar angle.
    const double from = std::atan2(-(start.y - cy) * rx, (start.x - cx) * ry);
    const double to = std::atan2(-(end.y - cy) * rx, (end.x - cx) * ry);
    double sweep = to - from;
    // Clockwise arcs get a sweep in [-2π, 0) and counterclockwise arcs one in (0, 2π], so equal
    // start and end points draw the full ellipse.
    if (state_.clockwise) {
      if (sweep >= 0) sweep -= 2 * kPi;
    } else if (sweep <= 0) {
      sweep += 2 * kPi;
    }
    // For the pie the centre comes first, so closing the figure draws both radii.
    if (kind == 5) f.points.push_back({cx, cy});
    const int n = Segments(extent, sweep / (2 * kPi));
    for (int i = 0; i <= n; ++i) f.points.push_back(at(from + sweep * i / n));
  }
  for (CanvasPoint& p : f.points) p = frame.Apply(p);
  CanvasShape shape;
  if (kind == 6) {
    // Arc-to first joins the current position to the arc, then moves the position to the arc's
    // end, mapped back into logical units.
    f.points.insert(f.points.begin(), Device(state_.position.x, state_.position.y));
    if (!f.points.empty()) state_.position = Logical(f.points.back());
  }
  shape.push_back(std::move(f));
  const bool closedShape = kind != 3 && kind != 6;
  Draw(std::move(shape), closedShape, true, kind == 6);
}

// Angles are degrees, counterclockwise. The sweep is clamped to ten turns either way. Polyline
// from the current position adds the line to the arc's start and leaves the position at its end.
void MetafilePlayer::AngleArc(double cx, double cy, double radius, double start, double sweep) {
  if (!std::isfinite(start) || !std::isfinite(sweep) || !std::isfinite(radius)) return;
  sweep = std::clamp(sweep, -3600.0, 3600.0);
  std::vector<CanvasPoint> pts;
  const int n = Segments(DeviceLength(radius), sweep / 360);
  for (int i = 0; i <= n; ++i) {
    const double angle = (start + sweep * i / n) * kPi / 180;
    pts.push_back({cx + radius * std::cos(angle), cy - radius * std::sin(angle)});
  }
  Polyline(pts, false, true, false);
}

void MetafilePlayer::PolyDraw(const std::vector<CanvasPoint>& points, const uint8_t* types) {
  CanvasShape shape;
  CanvasPoint position = state_.position;
  auto start = [&](CanvasPoint at) {
    CanvasFigure f;
    f.points.push_back(Device(at.x, at.y));
    shape.push_back(std::move(f));
  };
  start(position);
  for (size_t i = 0; i < points.size(); ++i) {
    // Types masked to 6 mean a move for 6 and a Bezier for 4 that uses this point and the next
    // two; anything else is a line. A Bezier without two points after it is drawn as a line. types
    // must hold one entry per point.
    const uint8_t type = types[i] & 6;
    if (type == 6) {
      start(points[i]);
    } else if (type == 4 && i + 2 < points.size()) {
      std::vector<CanvasPoint> curve;
      AddBezier(curve, shape.back().points.back(), Device(points[i].x, points[i].y),
                Device(points[i + 1].x, points[i + 1].y), Device(points[i + 2].x, points[i + 2].y));
      shape.back().points.insert(shape.back().points.end(), curve.begin(), curve.end());
      i += 2;
    } else {
      shape.back().points.push_back(Device(points[i].x, points[i].y));
    }
    position = points[std::min(i, points.size() - 1)];
    // Bit 1 closes the figure and starts a new one at the same point, so later lines continue from
    // there.
    if (types[std::min(i, points.size() - 1)] & 1) {
      shape.back().closed = true;
      start(position);
    }
  }
  state_.position = position;
  // The figures go to Draw as a stroke that does not continue any open path figure.
  Draw(std::move(shape), false, true);
}

// Fills exactly the pixel under the mapped point with a plain copy paint, ignoring the state's
// ROP2 and brush.
void MetafilePlayer::SetPixel(double x, double y, uint32_t color) {
  const CanvasPoint p = Device(x, y);
  const double px = std::floor(p.x), py = std::floor(p.y);
  CanvasShape shape(1);
  shape[0].closed = true;
  shape[0].points = {{px, py}, {px + 1, py}, {px + 1, py + 1}, {px, py + 1}};
  CanvasPaint paint;
  paint.color = color;
  canvas_.Fill(shape, false, paint);
}

// Corners come in opposite pairs, and an odd last corner is ignored. Each corner is mapped on its
// own, so a rotated mapping gives parallelograms. The nonzero rule keeps overlapping rectangles
// from cancelling.
void MetafilePlayer::FillRects(const std::vector<CanvasPoint>& corners, const Brush& brush) {
  CanvasShape shape;
  for (size_t i = 0; i + 1 < corners.size(); i += 2) {
    const CanvasPoint a = corners[i], b = corners[i + 1];
    CanvasFigure f;
    f.closed = true;
    for (CanvasPoint p : {a, CanvasPoint{b.x, a.y}, b, CanvasPoint{a.x, b.y}}) f.points.push_back(Device(p.x, p.y));
    shape.push_back(std::move(f));
  }
  FillWithBrush(shape, false, brush);
}

void MetafilePlayer::ClipRect(double l, double t, double r, double b, bool exclude) {
  const int64_t cost = canvas_.Width() * canvas_.Height();
  // Once the budget cannot pay for one more mask, the clip stays unchanged.
  if (clipBudget_ < cost) return;
  clipBudget_ -= cost;
  CanvasShape shape(1);
  shape[0].closed = true;
  for (CanvasPoint p : {CanvasPoint{l, t}, CanvasPoint{r, t}, CanvasPoint{r, b}, CanvasPoint{l, b}})
    shape[0].points.push_back(Device(p.x, p.y));
  // The canvas may still hold another clip, so state_.clip is loaded before combining.
  canvas_.SetClip(state_.clip);
  canvas_.CombineClip(shape, false, exclude ? MetafileCanvas::kClipDiff : MetafileCanvas::kClipAnd);
  state_.clip = canvas_.GetClip();
}

void MetafilePlayer::ClipPath(int32_t mode) {
  const int64_t cost = canvas_.Width() * canvas_.Height();
  // A bad mode or a spent budget skips the combine, but the path is still thrown away and the
  // bracket closed.
  if (mode >= 1 && mode <= 5 && clipBudget_ >= cost) {
    clipBudget_ -= cost;
    canvas_.SetClip(state_.clip);
    canvas_.CombineClip(path_, !state_.winding, static_cast<MetafileCanvas::ClipMode>(mode));
    state_.clip = canvas_.GetClip();
  }
  path_.clear();
  pathOpen_ = false;
}

void MetafilePlayer::RestoreState(int32_t which) {
  const int64_t count = static_cast<int64_t>(saved_.size());
  // A negative which counts back from the newest save and a positive one is 1-based. With three
  // saves, -1 picks index 2 and 2 picks index 1. Restoring also drops that entry and every later
  // one.
  const int64_t index = which < 0 ? count + which : int64_t{which} - 1;
  if (which == 0 || index < 0 || index >= count) return;
  state_ = saved_[static_cast<size_t>(index)];
  saved_.resize(static_cast<size_t>(index));
  canvas_.SetClip(state_.clip);
}

void MetafilePlayer::Text(double x, double y, const std::u32string& text, const std::vector<double>& dx,
                          uint32_t options, const double* rect) {
  const uint32_t align = state_.textAlign;
  // With bit 1 of the alignment, drawing starts at the current position, which afterwards moves
  // past the string.
  if (align & 1) x = state_.position.x, y = state_.position.y;
  // Option 2 paints the rectangle in the background colour with a copy mix, even if layout then
  // fails.
  if (rect && (options & 2)) {
    Brush back{0, state_.backColor, 0, nullptr};
    const int32_t rop2 = state_.rop2;
    state_.rop2 = 13;
    FillRects({{rect[0], rect[1]}, {rect[2], rect[3]}}, back);
    state_.rop2 = rop2;
  }
  MetafileTextLayout layout;
  if (text.empty() || text.size() > kMaxTextLength || !text_.Layout(state_.font, text, dx, &layout)) return;
  const CanvasMatrix full = Full();
  // A mapping that mirrors the picture makes the determinant negative; flipping the y axis of
  // place keeps glyphs upright.
  const double flip = full.a * full.d - full.b * full.c < 0 ? -1 : 1;
  // Escapement is in tenths of a degree.
  const double angle = state_.font.escapement * kPi / 1800;
  const double cs = std::cos(angle), sn = std::sin(angle);
  // Text space (y down) to logical units: turned by the escapement, upright on the picture.
  const CanvasMatrix place{cs, -sn * flip, sn, cs * flip, x, y};
  double ox = 0, oy = 0;
  // Both bits 2 and 4 centre the text: an advance of 100 gives ox -50. Bit 2 alone right-aligns
  // it.
  if ((align & 6) == 6)
    ox = -layout.advance / 2;
  else if (align & 2)
    ox = -layout.advance;
  // Bits 8 and 16 together put the baseline at y, bit 8 alone the bottom of the cell, and neither
  // the top, so glyphs move down by the ascent.
  if ((align & 24) == 24)
    oy = 0;
  else if (align & 8)
    oy = -layout.descent;
  else
    oy = layout.ascent;
  const CanvasMatrix toPicture = full.After(place.After(CanvasMatrix{1, 0, 0, 1, ox, oy}));
  if (align & 1) state_.position = place.Apply({ox + layout.advance, 0});
  // Text clipping applies only to this string: the canvas clip is restored at the end and
  // state_.clip is never changed.
  const MetafileCanvas::Clip saved = canvas_.GetClip();
  if (rect && (options & 4)) ClipText(full, rect);
  CanvasPaint paint;
  // The opaque cell is skipped when option 2 has already painted the background.
  if (state_.backMode == 2 && !(rect && (options & 2))) {
    CanvasShape cell(1);
    cell[0].closed = true;
    for (CanvasPoint p : {CanvasPoint{0, -layout.ascent}, CanvasPoint{layout.advance, -layout.ascent},
                          CanvasPoint{layout.advance, layout.descent}, CanvasPoint{0, layout.descent}})
      cell[0].points.push_back(toPicture.Apply(p));
    paint.color = state_.backColor;
    canvas_.Fill(cell, false, paint);
  }
  for (CanvasFigure& f : layout.glyphs)
    for (CanvasPoint& p : f.points) p = toPicture.Apply(p);
  // Glyphs are filled in the text colour with a copy mix, whatever the state's ROP2.
  paint.color = state_.textColor;
  canvas_.Fill(layout.glyphs, false, paint);
  canvas_.SetClip(saved);
}

void MetafilePlayer::ClipText(const CanvasMatrix& full, const double* rect) {
  CanvasFigure box;
  box.closed = true;
  for (CanvasPoint p : {CanvasPoint{rect[0], rect[1]}, CanvasPoint{rect[2], rect[1]}, CanvasPoint{rect[2], rect[3]},
                        CanvasPoint{rect[0], rect[3]}})
    box.points.push_back(full.Apply(p));
  // Strings are often clipped to one rectangle after another under the same clip: the mask made for the last
  // string serves again, so that a page of text does not build a whole-picture mask per string.
  const MetafileCanvas::Clip& current = canvas_.GetClip();
  // The cache matches by clip pointer identity and exact box corners, so any new mask under the
  // string starts a fresh build.
  if (textClip_ && current == textClipUnder_ && box.points == textClipBox_) {
    canvas_.SetClip(textClip_);
    return;
  }
  const int64_t cost = canvas_.Width() * canvas_.Height();
  if (clipBudget_ < cost) return;
  clipBudget_ -= cost;
  textClipUnder_ = current;
  textClipBox_ = box.points;
  canvas_.CombineClip(CanvasShape{std::move(box)}, false, MetafileCanvas::kClipAnd);
  textClip_ = canvas_.GetClip();
}

// 0x00 and 0xFF fill black and white, 0x55 inverts the destination (ROP2 6, R2_NOT), and 0x5A
// applies the brush with XOR (ROP2 7). 0xAA changes nothing. Every other code copies the brush,
// and a hollow brush draws nothing.
void MetafilePlayer::PatternBlit(double x, double y, double w, double h, uint32_t rop) {
  CanvasShape shape(1);
  shape[0].closed = true;
  for (CanvasPoint p : {CanvasPoint{x, y}, CanvasPoint{x + w, y}, CanvasPoint{x + w, y + h}, CanvasPoint{x, y + h}})
    shape[0].points.push_back(Device(p.x, p.y));
  CanvasPaint paint = BrushPaint(state_.brush);
  switch (rop) {
    case 0x00: paint = CanvasPaint{}, paint.color = 0; break;
    case 0xFF: paint = CanvasPaint{}, paint.color = 0xFFFFFF; break;
    case 0x55: paint = CanvasPaint{}, paint.rop2 = 6; break;
    case 0x5A: paint.rop2 = 7; break;
    case 0xAA: return;
    default:
      if (state_.brush.style == 1) return;
      paint.rop2 = 13;
      break;
  }
  canvas_.Fill(shape, false, paint);
}

void MetafilePlayer::Blit(const std::shared_ptr<const PixImage>& source, double dx, double dy, double dw, double dh,
                          double sx, double sy, double sw, double sh, uint32_t rop) {
  // A zero or non-finite source-to-destination ratio makes the call do nothing.
  if (!source || sw == 0 || sh == 0 || !std::isfinite(dw / sw) || !std::isfinite(dh / sh)) return;
  // Maps source pixels to logical units: dx 10, dw 200, sx 0 and sw 100 give a scale of 2 and an
  // offset of 10. Opposite signs of dw and sw mirror the image.
  const CanvasMatrix local{dw / sw, 0, 0, dh / sh, dx - sx * dw / sw, dy - sy * dh / sh};
  // The source rectangle is put in order, and the canvas receives only the low eight bits of rop.
  canvas_.Blit(*source, std::min(sx, sx + sw), std::min(sy, sy + sh), std::max(sx, sx + sw), std::max(sy, sy + sh),
               Full().After(local), static_cast<uint8_t>(rop));
}
