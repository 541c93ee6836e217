// Pattern and shading fills: paths, strokes, text and masks painted with a tiling or shading pattern, and the
// sh operator. A device that draws a pattern or shading itself gets it whole; otherwise shadings are broken
// into small pieces of one colour, each an ordinary fill, subdivided only as far as the colours differ and the
// pieces are still larger than a device pixel, and never deeper than a fixed bound.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfPath.h"
#include "engine/content/PdfPattern.h"
#include "engine/content/PdfResourceScope.h"
#include "engine/content/PdfScopeExit.h"
#include "engine/content/PdfShading.h"
#include "engine/document/ReportError.h"

namespace {

constexpr int32_t kErrSyntax = 1;
constexpr double kPi = 3.14159265358979323846;
// Subdivision depth of function rectangles, mesh triangles and patches.
constexpr int32_t kMaxShadingDepth = 6;
// Pieces smaller than this in device pixels are not split further, whatever their colours.
constexpr double kMinPieceExtent = 1.5;
// Pieces one shading may be broken into when the device leaves it to the interpreter: a mesh of many
// triangles, each split to the depth bound, would otherwise make billions.
constexpr int64_t kMaxShadingPieces = int64_t(1) << 20;
// Cells one tiling fill may draw through the interpreter (a device that tiles itself bounds its own work).
constexpr int64_t kMaxInterpretedCells = 4096;
// Cell indices are kept within this range before they become ints.
constexpr double kMaxCellIndex = 1 << 30;

// (a, b, c, d, e, f) products with the first matrix applied first.
void Multiply(const double m[6], const double n[6], double out[6]) {
  // Row-vector convention. For example, m = translate by (10, 0) and n = scale by 2 give (2, 0, 0,
  // 2, 20, 0): the origin goes first to (10, 0) and then to (20, 0).
  const double r[6] = {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
                       m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
                       m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
  // Building the result in r first lets out be the same array as m or n, as in Multiply(t,
  // inverseCtm, t) below.
  std::copy(r, r + 6, out);
}

// False for a singular matrix.
bool Invert(const double m[6], double out[6]) {
  const double det = m[0] * m[3] - m[1] * m[2];
  // The negated comparison also rejects a NaN determinant.
  if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return false;
  const double r[6] = {m[3] / det,  -m[1] / det, -m[2] / det, m[0] / det, (m[2] * m[5] - m[3] * m[4]) / det,
                       (m[1] * m[4] - m[0] * m[5]) / det};
  std::copy(r, r + 6, out);
  // A finite determinant can still give an infinite or NaN translation; that counts as a failure
  // too, although out has already been written.
  return std::isfinite(r[4]) && std::isfinite(r[5]);
}

// Two colours are close when their first n components differ by at most 1/256.
bool Close(const PdfColor& a, const PdfColor& b, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    // The difference is taken in int64 so that subtracting two components cannot overflow; a gap
    // of more than 256 units means not close.
    if (std::abs(int64_t(a.c[k]) - b.c[k]) > 256) return false;
  }
  return true;
}

PdfColor Average(const PdfColor& a, const PdfColor& b, int32_t n) {
  PdfColor r = a;
  // Components past n keep the values of a.
  for (int32_t k = 0; k < n; ++k) r.c[k] = static_cast<PdfColorComponent>((int64_t(a.c[k]) + b.c[k]) / 2);
  return r;
}

// A double clamped into the int range of cell indices (NaN gives 0).
int32_t ClampIndex(double v) {
  // Only NaN compares unequal to itself. Clamping to ±2^30 keeps the cast to int32 defined for
  // infinite or huge quotients.
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::max(-kMaxCellIndex, std::min(kMaxCellIndex, v)));
}

// Ends an isolated state however the fill ends.
class IsolatedState {
 public:
  // The state returned by BeginIsolatedState is handed back on destruction, so every early return
  // from a fill restores the graphics state.
  explicit IsolatedState(PdfContentInterpreter* in) : in_(in), kept_(in->BeginIsolatedState()) {}
  ~IsolatedState() { in_->EndIsolatedState(kept_); }
  IsolatedState(const IsolatedState&) = delete;
  IsolatedState& operator=(const IsolatedState&) = delete;

 private:
  PdfContentInterpreter* in_;
  PdfGraphicsState* kept_;
};

// Brackets a shading paint for the device.
class InShading {
 public:
  // The device is told it is inside a shading for exactly the lifetime of this object.
  explicit InShading(PdfOutputDevice* device) : device_(device) { device_->SetInShading(true); }
  ~InShading() { device_->SetInShading(false); }
  InShading(const InShading&) = delete;
  InShading& operator=(const InShading&) = delete;

 private:
  PdfOutputDevice* device_;
};

}  // namespace

// ---- Entry points ----

void PdfContentInterpreter::FillPathWithPattern(bool evenOdd) {
  // Each of the four entry points does nothing when the device takes no non-text output or when no
  // pattern is set for that side; the flags passed on pick stroke or fill, even-odd and text clip.
  if (!device_->WantsNonText() || !state_->fillPattern) return;
  PaintPattern(state_->fillPattern, false, evenOdd, false);
}

void PdfContentInterpreter::StrokePathWithPattern() {
  if (!device_->WantsNonText() || !state_->strokePattern) return;
  PaintPattern(state_->strokePattern, true, false, false);
}

void PdfContentInterpreter::FillTextClipWithPattern() {
  if (!device_->WantsNonText() || !state_->fillPattern) return;
  PaintPattern(state_->fillPattern, false, false, true);
}

void PdfContentInterpreter::StrokeTextClipWithPattern() {
  if (!device_->WantsNonText() || !state_->strokePattern) return;
  PaintPattern(state_->strokePattern, true, false, true);
}

// Type 1 is a tiling pattern and type 2 a shading pattern; any other type is reported and paints
// nothing.
void PdfContentInterpreter::PaintPattern(PdfPattern* pattern, bool stroke, bool evenOdd, bool text) {
  if (pattern->patternType == 1) {
    PaintTilingPattern(static_cast<PdfTilingPattern*>(pattern), stroke, evenOdd, text);
  } else if (pattern->patternType == 2) {
    PaintShadingPattern(static_cast<PdfShadingPattern*>(pattern), stroke, evenOdd, text);
  } else {
    ReportError(kErrSyntax, Position(), "unknown pattern type {0:d}", pattern->patternType);
  }
}

// Hidden content skips the shading entirely. A shape-only Type 3 glyph paints the shading's area
// as plain coverage. Otherwise the paint runs in an isolated state whose clip and fill colour
// space ClipToShadingBox sets.
void PdfContentInterpreter::HandleShadingFill(const PdfValue* operands, int) {
  if (!contentVisible_) return;
  std::unique_ptr<PdfShading> shading(resources_->LookupShading(operands[0].GetName(), &meshBudget_));
  if (!shading) return;
  if (type3ShapeOnly_) {
    PaintShadingAsShape(shading.get());
    return;
  }
  IsolatedState isolated(this);
  ClipToShadingBox(shading.get());
  PaintShading(shading.get());
}

// The shading's area (its bbox, then whatever the device narrows it to) is filled as one rectangle
// in the current fill colour or pattern.
void PdfContentInterpreter::PaintShadingAsShape(PdfShading* shading) {
  IsolatedState isolated(this);
  ClipToShadingBounds(shading);
  // Where the device cannot tell the area, the box stands for it.
  device_->ClipToShadingArea(state_, shading);
  double xMin, yMin, xMax, yMax;
  state_->GetUserClipBox(&xMin, &yMin, &xMax, &yMax);
  // The negated comparisons also catch a NaN box; an empty clip paints nothing.
  if (!(xMin < xMax) || !(yMin < yMax)) return;
  AppendRectangle(xMin, yMin, xMax, yMax);
  if (IsPatternColorSpace(state_->fillColorSpace)) {
    FillPathWithPattern(false);
  } else {
    device_->FillPath(state_);
  }
  state_->ClearPath();
}

// ---- Tiling patterns ----

void PdfContentInterpreter::ClipToPatternArea(bool stroke, bool evenOdd, bool text) {
  // Confines the fill to the current path, the stroke outline or the text clip. The path is then
  // cleared, so later pieces do not inherit it.
  if (text) {
    // Text has set its clip already (of its glyphs, or of their stroked outlines).
  } else if (stroke) {
    state_->ClipToStrokeBox();
    device_->ClipToStrokedPath(state_);
  } else {
    state_->ClipToPathBox();
    if (evenOdd) {
      device_->ClipToPathEvenOdd(state_);
    } else {
      device_->ClipToPath(state_);
    }
  }
  state_->ClearPath();
}

void PdfContentInterpreter::PaintTilingPattern(PdfTilingPattern* pattern, bool stroke, bool evenOdd, bool text) {
  double m[6], im[6], inverseCtm[6], p[6];
  // m takes pattern space to the pattern's base space. p below is m followed by the inverse CTM,
  // so p composed with the current CTM gives back m; it is the matrix to draw cells under.
  Multiply(pattern->matrix, PatternBase(), m);
  // A pattern that a Type 3 shape is painted in (the text's colour) has its own colours.
  const bool shapeOnly = type3ShapeOnly_;
  // The cells are drawn with the shape-only flag off. PdfScopeExit puts the flag back on every
  // exit, including the early returns.
  type3ShapeOnly_ = false;
  const PdfScopeExit restoreShape([&] { type3ShapeOnly_ = shapeOnly; });
  const PdfColorSpace* space = stroke ? state_->strokeColorSpace : state_->fillColorSpace;
  // A singular pattern matrix or CTM paints nothing.
  if (!Invert(m, im) || !Invert(state_->ctm, inverseCtm)) return;
  Multiply(m, inverseCtm, p);
  // The pattern belongs to the state set aside below, which outlives the fill.
  PdfTilingPattern* tiling = pattern;
  const PdfColorSpace* under = IsPatternColorSpace(space) ? static_cast<const PdfPatternColorSpace*>(space)->under
                                                          : nullptr;
  // Only an uncoloured pattern (paintType 2) in a pattern space that has an underlying space gets
  // one. It is cloned before the isolated state replaces the colour spaces.
  std::unique_ptr<PdfColorSpace> underlying(under && tiling->paintType == 2 ? under->Clone() : nullptr);

  IsolatedState isolated(this);
  state_->SetFillPattern(nullptr);
  state_->SetStrokePattern(nullptr);
  // An uncoloured cell paints in the colour the pattern was selected with, so the side being
  // painted has its colour copied to the other side. A coloured cell sets its own colours, and
  // only placeholder DeviceGray spaces replace the pattern spaces.
  if (underlying) {
    state_->SetFillColorSpace(underlying->Clone());
    state_->SetStrokeColorSpace(underlying->Clone());
    device_->UpdateFillColorSpace(state_);
    device_->UpdateStrokeColorSpace(state_);
    if (stroke) {
      state_->fillColor = state_->strokeColor;
    } else {
      state_->strokeColor = state_->fillColor;
    }
    device_->UpdateFillColor(state_);
    device_->UpdateStrokeColor(state_);
  } else {
    state_->SetFillColorSpace(std::make_unique<PdfDeviceGrayColorSpace>().release());
    state_->SetStrokeColorSpace(std::make_unique<PdfDeviceGrayColorSpace>().release());
    device_->UpdateFillColorSpace(state_);
    device_->UpdateStrokeColorSpace(state_);
  }
  if (!stroke) {
    state_->lineWidth = 0;
    device_->UpdateLineWidth(state_);
  }
  ClipToPatternArea(stroke, evenOdd, text);
  // An empty clip after intersecting with the pattern area paints nothing.
  if (state_->clipMinX > state_->clipMaxX || state_->clipMinY > state_->clipMaxY) return;

  // The clip rectangle in pattern space.
  double pxMin = INFINITY, pyMin = INFINITY, pxMax = -INFINITY, pyMax = -INFINITY;
  // The four device-space corners of the clip box are taken through im. Their bounding box in
  // pattern space then covers every cell that can show.
  for (int32_t k = 0; k < 4; ++k) {
    const double dx = (k & 1) ? state_->clipMaxX : state_->clipMinX;
    const double dy = (k & 2) ? state_->clipMaxY : state_->clipMinY;
    const double x = im[0] * dx + im[2] * dy + im[4], y = im[1] * dx + im[3] * dy + im[5];
    pxMin = std::min(pxMin, x);
    pxMax = std::max(pxMax, x);
    pyMin = std::min(pyMin, y);
    pyMax = std::max(pyMax, y);
  }
  // A step of 0 (or one that is not a number) gives no lattice to tile with.
  const double sx = std::fabs(tiling->xStep), sy = std::fabs(tiling->yStep);
  // The negated comparisons also reject NaN steps.
  if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return;
  const double* b = tiling->bbox;
  // Cell i spans [b0 + i*sx, b2 + i*sx] and must overlap [pxMin, pxMax]; iEnd is exclusive. For
  // example, bbox (0, 0, 10, 10), sx = 10, pxMin = 25 and pxMax = 48 give iFirst = ceil(1.5) = 2
  // and iEnd = floor(4.8) + 1 = 5, so cells 2, 3 and 4 are drawn.
  const int32_t iFirst = ClampIndex(std::ceil((pxMin - b[2]) / sx));
  const int32_t iEnd = ClampIndex(std::floor((pxMax - b[0]) / sx) + 1);
  const int32_t jFirst = ClampIndex(std::ceil((pyMin - b[3]) / sy));
  const int32_t jEnd = ClampIndex(std::floor((pyMax - b[1]) / sy) + 1);
  PdfDictionary* resources = tiling->resources.IsDictionary() ? tiling->resources.GetDictionary() : nullptr;

  // A device that tiles itself gets the whole index range with no cell limit. tiledPattern_ names
  // the pattern while the device draws, and the outer name is restored afterwards.
  if (device_->TilesPatternsItself()) {
    // Named for the device while it draws this fill; a pattern inside the cell names its own.
    const PdfRef outer = tiledPattern_;
    tiledPattern_ = tiling->object;
    const PdfScopeExit restore([&] { tiledPattern_ = outer; });
    device_->FillTilingPattern(state_, this, &tiling->cellContent, tiling->paintType, resources, p, b, iFirst,
                               jFirst, iEnd, jEnd, sx, sy);
    return;
  }
  if (iEnd <= iFirst || jEnd <= jFirst) return;
  // Above 4096 cells nothing is drawn at all rather than only part of the lattice.
  if (int64_t(iEnd - iFirst) * (jEnd - jFirst) > kMaxInterpretedCells) return;
  for (int32_t j = jFirst; j < jEnd; ++j) {
    for (int32_t i = iFirst; i < iEnd; ++i) {
      const double tx = i * sx, ty = j * sy;
      // The cell matrix is a translation by (tx, ty) in pattern space followed by p, so only the
      // translation terms change. For example, p = identity, i = 2 and sx = 10 give e = 20.
      const double cell[6] = {p[0], p[1], p[2], p[3], tx * p[0] + ty * p[2] + p[4], tx * p[1] + ty * p[3] + p[5]};
      // The bbox b is passed with each cell, so each cell is drawn within it.
      DrawForm(&tiling->cellContent, resources, cell, b, false, false, nullptr, false, false, false, nullptr,
               nullptr);
    }
  }
}

// ---- Shading patterns and sh ----

void PdfContentInterpreter::PaintShadingPattern(PdfShadingPattern* pattern, bool stroke, bool evenOdd, bool text) {
  // The pattern belongs to the state set aside below, which outlives the fill.
  PdfShadingPattern* shaded = pattern;
  double inverseCtm[6], t[6];
  // Without a shading or with a singular CTM the fill paints nothing.
  if (!shaded->shading || !Invert(state_->ctm, inverseCtm)) return;

  IsolatedState isolated(this);
  ClipToPatternArea(stroke, evenOdd, text);
  Multiply(shaded->matrix, PatternBase(), t);
  // t becomes shading matrix × base × inverse CTM. Concatenating it turns user space into the
  // pattern's space, in which the shading's coordinates are given.
  Multiply(t, inverseCtm, t);
  state_->ConcatTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
  device_->UpdateTransform(state_, t[0], t[1], t[2], t[3], t[4], t[5]);
  PdfShading* shading = shaded->shading.get();
  ClipToShadingBox(shading);
  if (shading->backgroundSet) {
    // A budget of exactly one lets the single background fill through; PaintShading then sets the
    // real budget.
    shadingPiecesLeft_ = 1;
    double xMin, yMin, xMax, yMax;
    state_->GetUserClipBox(&xMin, &yMin, &xMax, &yMax);
    AppendRectangle(xMin, yMin, xMax, yMax);
    // The background is in the shading's colour space, installed by ClipToShadingBox.
    FillPieceWithColor(shading->background);
  }
  PaintShading(shading);
}

void PdfContentInterpreter::ClipToShadingBounds(const PdfShading* shading) {
  // Without a bbox the clip is left as it is.
  if (shading->bboxSet) {
    const double* b = shading->bbox;
    AppendRectangle(b[0], b[1], b[2], b[3]);
    state_->ClipToPathBox();
    device_->ClipToPath(state_);
    state_->ClearPath();
  }
}

void PdfContentInterpreter::ClipToShadingBox(const PdfShading* shading) {
  ClipToShadingBounds(shading);
  // Every piece is later filled as fillColor in this space, so it must be the shading's colour
  // space.
  state_->SetFillColorSpace(shading->colorSpace->Clone());
  device_->UpdateFillColorSpace(state_);
}

void PdfContentInterpreter::PaintShading(PdfShading* shading) {
  InShading bracket(device_);
  // The piece budget is reset for each shading, not shared across shadings. Shading types not
  // listed here paint nothing.
  shadingPiecesLeft_ = kMaxShadingPieces;
  switch (shading->shadingType) {
    case kShadingFunction:
      PaintFunctionShading(static_cast<PdfFunctionShading*>(shading));
      break;
    case kShadingAxial:
      PaintAxialShading(static_cast<PdfAxialShading*>(shading));
      break;
    case kShadingRadial:
      PaintRadialShading(static_cast<PdfRadialShading*>(shading));
      break;
    case kShadingFreeTriangles:
    case kShadingLatticeTriangles:
      PaintTriangleMeshShading(static_cast<PdfTriangleMeshShading*>(shading));
      break;
    case kShadingCoons:
    case kShadingTensor:
      PaintPatchMeshShading(static_cast<PdfPatchMeshShading*>(shading));
      break;
    default:
      break;
  }
}

void PdfContentInterpreter::FillPieceWithColor(const PdfColor& color) {
  // Once the budget is spent, each further piece has its path cleared unfilled so the next piece
  // starts empty. For example, a budget of 1 fills the first piece (budget 0) and drops the second
  // (budget −1).
  if (--shadingPiecesLeft_ < 0) {
    state_->ClearPath();
    return;
  }
  state_->fillColor = color;
  device_->UpdateFillColor(state_);
  device_->FillPath(state_);
  state_->ClearPath();
}

// Only the linear part of the CTM is applied, because the extent is a difference of coordinates.
// The result is the larger of the width and height of the points' box in device units; NaN gives
// 0, which counts as small enough to fill unsplit.
double PdfContentInterpreter::DeviceExtent(const double* x, const double* y, int32_t count) const {
  const double* m = state_->ctm;
  double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
  for (int32_t k = 0; k < count; ++k) {
    const double dx = m[0] * x[k] + m[2] * y[k], dy = m[1] * x[k] + m[3] * y[k];
    xMin = std::min(xMin, dx);
    xMax = std::max(xMax, dx);
    yMin = std::min(yMin, dy);
    yMax = std::max(yMax, dy);
  }
  const double extent = std::max(xMax - xMin, yMax - yMin);
  return extent == extent ? extent : 0;
}

// ---- Function-based shadings ----

void PdfContentInterpreter::PaintFunctionShading(PdfFunctionShading* shading) {
  // When the device declines, the interpreter subdivides the domain itself.
  if (device_->DrawsShadingsItself() && device_->FillFunctionShading(state_, shading)) return;
  PdfColor c[4];
  // The corner order, (x0, y0), (x0, y1), (x1, y0), (x1, y1), is the one PaintFunctionShadingRect
  // expects.
  shading->ColorAt(shading->x0, shading->y0, &c[0]);
  shading->ColorAt(shading->x0, shading->y1, &c[1]);
  shading->ColorAt(shading->x1, shading->y0, &c[2]);
  shading->ColorAt(shading->x1, shading->y1, &c[3]);
  PaintFunctionShadingRect(shading, shading->x0, shading->y0, shading->x1, shading->y1, c, 0);
}

void PdfContentInterpreter::PaintFunctionShadingRect(PdfFunctionShading* shading, double xa, double ya, double xb,
                                                     double yb, const PdfColor corners[4], int32_t depth) {
  // The recursion stops as soon as the piece budget is spent.
  if (shadingPiecesLeft_ <= 0) return;
  const int32_t n = shading->colorSpace->ComponentCount();
  const bool uniform = Close(corners[0], corners[1], n) && Close(corners[1], corners[2], n) &&
                       Close(corners[2], corners[3], n) && Close(corners[3], corners[0], n);
  const double xm = (xa + xb) / 2, ym = (ya + yb) / 2;
  const double* mat = shading->matrix;
  double px[4] = {xa, xb, xb, xa}, py[4] = {ya, ya, yb, yb};
  for (int32_t k = 0; k < 4; ++k) {
    const double x = px[k], y = py[k];
    // The domain corners are taken through the shading's matrix, so the path and the extent test
    // are in user space.
    px[k] = mat[0] * x + mat[2] * y + mat[4];
    py[k] = mat[1] * x + mat[3] * y + mat[5];
  }
  // At depth 0 close corners alone do not stop the split, so the middle of the domain is sampled
  // at least once. Each leaf is filled with the colour at its centre. The depth bound caps one
  // shading at 4^6 = 4096 pieces.
  if ((uniform && depth > 0) || depth == kMaxShadingDepth || DeviceExtent(px, py, 4) < kMinPieceExtent) {
    PdfColor c;
    shading->ColorAt(xm, ym, &c);
    PdfPath* path = state_->path;
    path->MoveTo(px[0], py[0]);
    for (int32_t k = 1; k < 4; ++k) path->LineTo(px[k], py[k]);
    path->Close();
    FillPieceWithColor(c);
    return;
  }
  PdfColor left, right, bottom, top, centre;
  shading->ColorAt(xa, ym, &left);
  shading->ColorAt(xb, ym, &right);
  shading->ColorAt(xm, ya, &bottom);
  shading->ColorAt(xm, yb, &top);
  shading->ColorAt(xm, ym, &centre);
  // Corner order: (xa, ya), (xa, yb), (xb, ya), (xb, yb).
  const PdfColor q0[4] = {corners[0], left, bottom, centre};
  const PdfColor q1[4] = {left, corners[1], centre, top};
  const PdfColor q2[4] = {bottom, centre, corners[2], right};
  const PdfColor q3[4] = {centre, top, right, corners[3]};
  // The four quarters take the corner colours already computed, so each level samples only five
  // new points.
  PaintFunctionShadingRect(shading, xa, ya, xm, ym, q0, depth + 1);
  PaintFunctionShadingRect(shading, xa, ym, xm, yb, q1, depth + 1);
  PaintFunctionShadingRect(shading, xm, ya, xb, ym, q2, depth + 1);
  PaintFunctionShadingRect(shading, xm, ym, xb, yb, q3, depth + 1);
}

// ---- Axial shadings ----

void PdfContentInterpreter::PaintAxialShading(PdfAxialShading* shading) {
  // s is the position along the axis: 0 at (x0, y0) and 1 at (x1, y1).
  if (device_->DrawsShadingsItself() && device_->FillAxialShading(state_, shading)) return;
  double xMin, yMin, xMax, yMax;
  state_->GetUserClipBox(&xMin, &yMin, &xMax, &yMax);
  const double x0 = shading->x0, y0 = shading->y0;
  const double dx = shading->x1 - x0, dy = shading->y1 - y0;
  // An axis shorter than 0.01 in both directions gives a range of just s = 0 and edges of zero
  // length.
  const bool degenerate = std::fabs(dx) < 0.01 && std::fabs(dy) < 0.01;
  const bool horizontal = std::fabs(dy) < std::fabs(dx);
  double sMin = 0, sMax = 0;
  if (!degenerate) {
    sMin = INFINITY;
    sMax = -INFINITY;
    const double len2 = dx * dx + dy * dy;
    for (int32_t k = 0; k < 4; ++k) {
      const double x = (k & 1) ? xMax : xMin, y = (k & 2) ? yMax : yMin;
      // The projection of a corner onto the axis. For example, for the axis from (0, 0) to (100,
      // 0), corner (250, 40) gives s = 2.5.
      const double s = ((x - x0) * dx + (y - y0) * dy) / len2;
      sMin = std::min(sMin, s);
      sMax = std::max(sMax, s);
    }
    // Beyond an end that is not extended, nothing is painted.
    if (sMin < 0 && !shading->extend0) sMin = 0;
    if (sMax > 1 && !shading->extend1) sMax = 1;
    if (!std::isfinite(sMin) || !std::isfinite(sMax)) return;
  }
  const int32_t n = shading->colorSpace->ComponentCount();
  auto colorOf = [&](double s, PdfColor* c) {
    // Outside [0, 1], which only an extended end reaches, the end value of t is used.
    const double t = s < 0 ? shading->t0 : s > 1 ? shading->t1 : shading->t0 + s * (shading->t1 - shading->t0);
    shading->ColorAt(t, c);
  };
  struct Edge {
    double ax, ay, bx, by;
  };
  // The strip boundary at s is the line through the axis point perpendicular to the axis, running
  // along (−dy, dx). u is chosen so it reaches across the clip box: for a mostly horizontal axis,
  // from yMin to yMax. For example, the axis (0, 0) to (100, 0) gives the vertical edge from (px,
  // yMin) to (px, yMax).
  auto edgeAt = [&](double s) {
    const double px = x0 + s * dx, py = y0 + s * dy;
    double u1 = 0, u2 = 0;
    if (!degenerate) {
      if (horizontal) {
        u1 = (yMin - py) / dx;
        u2 = (yMax - py) / dx;
      } else {
        u1 = -(xMin - px) / dy;
        u2 = -(xMax - px) / dy;
      }
    }
    const double lo = std::min(u1, u2), hi = std::max(u1, u2);
    return Edge{px - lo * dy, py + lo * dx, px - hi * dy, py + hi * dx};
  };
  // [sMin, sMax] is divided at up to 256 index steps. ta holds the s value at each index in use,
  // and next links each index to the next split point. A span longer than 64 indices is always
  // halved; a shorter one is halved until its far-end colour is close to c0 or it is one step
  // long. A uniform shading gives four strips: 0–64, 64–128, 128–192 and 192–256.
  double ta[257];
  int32_t next[257];
  ta[0] = sMin;
  ta[256] = sMax;
  next[0] = 256;
  PdfColor c0, c1;
  colorOf(sMin, &c0);
  c1 = c0;
  Edge edge0 = edgeAt(sMin);
  int32_t i = 0;
  while (i < 256) {
    int32_t j = next[i];
    while (j > i + 1) {
      if (j - i <= 64) {
        colorOf(ta[j], &c1);
        if (Close(c1, c0, n)) break;
      }
      const int32_t mid = (i + j) / 2;
      next[i] = mid;
      next[mid] = j;
      ta[mid] = (ta[i] + ta[j]) / 2;
      j = mid;
    }
    const Edge edge1 = edgeAt(ta[j]);
    PdfPath* path = state_->path;
    path->MoveTo(edge0.ax, edge0.ay);
    path->LineTo(edge0.bx, edge0.by);
    path->LineTo(edge1.bx, edge1.by);
    path->LineTo(edge1.ax, edge1.ay);
    path->Close();
    // Each strip is filled with the mean of its two end colours.
    FillPieceWithColor(Average(c0, c1, n));
    edge0 = edge1;
    c0 = c1;
    i = j;
  }
}

// ---- Radial shadings ----

void PdfContentInterpreter::PaintRadialShading(PdfRadialShading* shading) {
  if (device_->DrawsShadingsItself() && device_->FillRadialShading(state_, shading)) return;
  const double x0 = shading->x0, y0 = shading->y0, r0 = shading->r0;
  const double x1 = shading->x1, y1 = shading->y1, r1 = shading->r1;
  const double dx = x1 - x0, dy = y1 - y0, dr = r1 - r0;
  const double d = std::sqrt(dx * dx + dy * dy);
  // Nested means the centres coincide or one circle lies inside the other, so the shading is a
  // ring between circles. Otherwise it is a cone with outer tangent lines at angle alpha ± (theta
  // + π/2).
  const bool nested = d == 0 || (dr != 0 && std::fabs(dr) >= d);
  double theta = 0, alpha = 0;
  if (!nested) {
    theta = dr == 0 ? 0 : std::asin(dr / d);
    alpha = std::atan2(dy, dx);
  }
  double xMin, yMin, xMax, yMax;
  state_->GetUserClipBox(&xMin, &yMin, &xMax, &yMax);

  // A nested shading is painted only for s in [0, 1]; its extensions are drawn as separate fills
  // at the end.
  double sMin = 0, sMax = 1;
  if (!nested) {
    auto candidate = [](double num, double den, double* out) {
      if (!(std::fabs(den) > 1e-6)) return false;
      *out = num / den;
      return true;
    };
    double sA = 0, sB = 0, sC = 0, sD = 0;
    // Candidates A to D are the s values at which the circle's right, left, top or bottom extreme
    // reaches the far side of the clip box, so that circles beyond them lie wholly outside it. E
    // is where the radius reaches 0: r0 = 10 and r1 = 20 give sE = −1. F is where the radius
    // equals the box diagonal.
    const bool hasA = candidate(xMin - (x0 + r0), (x1 + r1) - (x0 + r0), &sA);
    const bool hasB = candidate(xMax - (x0 - r0), (x1 - r1) - (x0 - r0), &sB);
    const bool hasC = candidate(yMin - (y0 + r0), (y1 + r1) - (y0 + r0), &sC);
    const bool hasD = candidate(yMax - (y0 - r0), (y1 - r1) - (y0 - r0), &sD);
    const bool hasEF = std::fabs(dr) > 1e-6;
    const double sE = hasEF ? -r0 / dr : 0;
    const double sF = hasEF ? (std::sqrt((xMax - xMin) * (xMax - xMin) + (yMax - yMin) * (yMax - yMin)) - r0) / dr : 0;
    // An extended start runs back to the nearest of the applicable negative candidates (the
    // largest), so no circle that can still reach the box is cut off. The end is handled the same
    // way with the smallest candidate above 1.
    if (shading->extend0) {
      double best = -INFINITY;
      if (x0 < x1 && hasA && sA < 0) {
        best = std::max(best, sA);
      } else if (x0 > x1 && hasB && sB < 0) {
        best = std::max(best, sB);
      }
      if (y0 < y1 && hasC && sC < 0) {
        best = std::max(best, sC);
      } else if (y0 > y1 && hasD && sD < 0) {
        best = std::max(best, sD);
      }
      if (hasEF && sE < 0) best = std::max(best, sE);
      if (best > -INFINITY) sMin = best;
    }
    if (shading->extend1) {
      double best = INFINITY;
      if (x1 < x0 && hasA && sA > 1) {
        best = std::min(best, sA);
      } else if (x1 > x0 && hasB && sB > 1) {
        best = std::min(best, sB);
      }
      if (y1 < y0 && hasC && sC > 1) {
        best = std::min(best, sC);
      } else if (y1 > y0 && hasD && sD > 1) {
        best = std::min(best, sD);
      }
      if (hasEF && sF > 1) best = std::min(best, sF);
      if (best < INFINITY) sMax = best;
    }
    if (!std::isfinite(sMin) || !std::isfinite(sMax)) return;
  }

  const double* ctm = state_->ctm;
  // k sides keep each side within 0.1 device units of the circle. R = 10 gives acos(0.99) ≈
  // 0.1415, and π/0.1415 ≈ 22.2, so k = 22. Radii under one device unit use 3 sides, and NaN gives
  // 200.
  const double scale = std::max({std::fabs(ctm[0]), std::fabs(ctm[1]), std::fabs(ctm[2]), std::fabs(ctm[3])});
  const double bigR = scale * std::max(r0, r1);
  int32_t k = 3;
  if (bigR >= 1) {
    const double points = std::trunc(kPi / std::acos(1 - 0.1 / bigR));
    k = points == points ? static_cast<int32_t>(std::max(3.0, std::min(200.0, points))) : 200;
  }
  const int32_t n = shading->colorSpace->ComponentCount();
  auto colorOf = [&](double s, PdfColor* c) {
    double t = shading->t0 + s * (shading->t1 - shading->t0);
    // Clamped to the domain, whichever way round it is given.
    const double lo = std::min(shading->t0, shading->t1), hi = std::max(shading->t0, shading->t1);
    t = std::max(lo, std::min(hi, t));
    shading->ColorAt(t, c);
  };
  struct Circle {
    double x, y, r;
  };
  auto circleOf = [&](double s) { return Circle{x0 + s * dx, y0 + s * dy, r0 + s * dr}; };
  // direction −1 winds the circle the other way. A circle added inside an opposite-wound contour
  // leaves a hole, which makes the ring and the box-minus-circle fills below.
  auto addCircle = [&](const Circle& c, double direction) {
    PdfPath* path = state_->path;
    for (int32_t q = 0; q < k; ++q) {
      const double a = direction * 2 * kPi * q / k;
      const double px = c.x + c.r * std::cos(a), py = c.y + c.r * std::sin(a);
      if (q == 0) {
        path->MoveTo(px, py);
      } else {
        path->LineTo(px, py);
      }
    }
    path->Close();
  };
  auto pointAt = [](const Circle& c, double angle, double* px, double* py) {
    *px = c.x + c.r * std::cos(angle);
    *py = c.y + c.r * std::sin(angle);
  };

  int32_t ia = 0;
  Circle circleA = circleOf(sMin);
  PdfColor cA, cB;
  colorOf(sMin, &cA);
  do {
    // The same halving over 256 index steps: ib starts at 256 and moves halfway towards ia until
    // its colour is close to cA, with at least one halving, or until it is next to ia. A band
    // therefore spans at most 128 steps, so the first band ends at 128 or before.
    int32_t ib = 256;
    double sb = sMax;
    colorOf(sMax, &cB);
    if (256 - ia > 1) {
      do {
        if (Close(cB, cA, n) && ib < 256) break;
        ib = (ib + ia) / 2;
        sb = sMin + ib * (1.0 / 256) * (sMax - sMin);
        colorOf(sb, &cB);
      } while (ib - ia > 1);
    }
    const Circle circleB = circleOf(sb);
    if (nested) {
      addCircle(circleA, 1);
      addCircle(circleB, -1);
    } else {
      const double phi = alpha + theta + kPi / 2;
      const double back = alpha - theta - kPi / 2;
      PdfPath* path = state_->path;
      double px, py;
      // Each side is one closed outline. It starts at circle A's point at angle phi, runs along
      // part of circle B, and then returns along part of circle A from angle back. Together the
      // two sides cover the band between the consecutive circles.
      for (int32_t side = 0; side < 2; ++side) {
        pointAt(circleA, phi, &px, &py);
        path->MoveTo(px, py);
        for (int32_t q = 0; q < k; ++q) {
          const double a = side == 0 ? phi - (double(q) / k) * (2 * theta + kPi) : phi + (double(q) / k) * (kPi - 2 * theta);
          pointAt(circleB, a, &px, &py);
          path->LineTo(px, py);
        }
        for (int32_t q = 0; q < k; ++q) {
          const double a = side == 0 ? back + (double(q) / k) * (2 * theta - kPi) : back + (double(q) / k) * (2 * theta + kPi);
          pointAt(circleA, a, &px, &py);
          path->LineTo(px, py);
        }
        path->Close();
      }
    }
    FillPieceWithColor(Average(cA, cB, n));
    ia = ib;
    circleA = circleB;
    cA = cB;
  } while (ia < 256);
  if (!nested) return;

  // Nested circles: the inner disk and the outside of the outer circle, when extended.
  PdfColor c;
  // The smaller circle's disk is filled with its end colour when that end is extended.
  if ((shading->extend0 && r0 <= r1) || (shading->extend1 && r1 < r0)) {
    const bool first = shading->extend0 && r0 <= r1;
    shading->ColorAt(first ? shading->t0 : shading->t1, &c);
    addCircle(first ? Circle{x0, y0, r0} : Circle{x1, y1, r1}, 1);
    FillPieceWithColor(c);
  }
  // The clip box, wound opposite to the circle, minus the larger circle is filled with that
  // circle's end colour when that end is extended.
  if ((shading->extend0 && r0 > r1) || (shading->extend1 && r1 >= r0)) {
    const bool first = shading->extend0 && r0 > r1;
    shading->ColorAt(first ? shading->t0 : shading->t1, &c);
    PdfPath* path = state_->path;
    path->MoveTo(xMin, yMin);
    path->LineTo(xMin, yMax);
    path->LineTo(xMax, yMax);
    path->LineTo(xMax, yMin);
    path->Close();
    addCircle(first ? Circle{x0, y0, r0} : Circle{x1, y1, r1}, 1);
    FillPieceWithColor(c);
  }
}

// ---- Triangle meshes ----

void PdfContentInterpreter::PaintTriangleMeshShading(PdfTriangleMeshShading* shading) {
  // The device is asked first; if it declines, each triangle is fetched and subdivided here.
  if (device_->FillTriangleMeshShading(state_, shading)) return;
  const int32_t n = shading->colorSpace->ComponentCount();
  double x[3], y[3];
  PdfColor c[3];
  for (int32_t i = 0; i < shading->triangleCount; ++i) {
    shading->FetchTriangle(i, x, y, c);
    PaintShadedTriangle(x, y, c, n, 0);
  }
}

void PdfContentInterpreter::PaintShadedTriangle(const double x[3], const double y[3], const PdfColor c[3], int32_t n,
                                                int32_t depth) {
  if (shadingPiecesLeft_ <= 0) return;
  // A leaf is filled in its first vertex's colour. Each triangle can give up to 4^6 = 4096 pieces,
  // and the shared budget caps the mesh as a whole.
  if ((Close(c[0], c[1], n) && Close(c[1], c[2], n)) || depth == kMaxShadingDepth ||
      DeviceExtent(x, y, 3) < kMinPieceExtent) {
    PdfPath* path = state_->path;
    path->MoveTo(x[0], y[0]);
    path->LineTo(x[1], y[1]);
    path->LineTo(x[2], y[2]);
    path->Close();
    FillPieceWithColor(c[0]);
    return;
  }
  const double mx[3] = {(x[0] + x[1]) / 2, (x[1] + x[2]) / 2, (x[0] + x[2]) / 2};
  const double my[3] = {(y[0] + y[1]) / 2, (y[1] + y[2]) / 2, (y[0] + y[2]) / 2};
  // The midpoint colours are averages of the vertex colours, which interpolates the colours
  // linearly across the triangle.
  const PdfColor mc[3] = {Average(c[0], c[1], n), Average(c[1], c[2], n), Average(c[0], c[2], n)};
  // (p0, m01, m02), (m01, p1, m12), (m01, m12, m02), (m02, m12, p2).
  const double ax[4][3] = {{x[0], mx[0], mx[2]}, {mx[0], x[1], mx[1]}, {mx[0], mx[1], mx[2]}, {mx[2], mx[1], x[2]}};
  const double ay[4][3] = {{y[0], my[0], my[2]}, {my[0], y[1], my[1]}, {my[0], my[1], my[2]}, {my[2], my[1], y[2]}};
  const PdfColor ac[4][3] = {{c[0], mc[0], mc[2]}, {mc[0], c[1], mc[1]}, {mc[0], mc[1], mc[2]}, {mc[2], mc[1], c[2]}};
  for (int32_t q = 0; q < 4; ++q) PaintShadedTriangle(ax[q], ay[q], ac[q], n, depth + 1);
}

// ---- Patch meshes ----

void PdfContentInterpreter::PaintPatchMeshShading(PdfPatchMeshShading* shading) {
  if (device_->FillPatchMeshShading(state_, shading)) return;
  const int32_t count = shading->patchCount;
  // Larger meshes start deeper, leaving fewer levels before kMaxShadingDepth. For example, 100
  // patches start at 2, so each patch can be split four more times, into up to 256 pieces.
  const int32_t start = count > 128 ? 3 : count > 64 ? 2 : count > 16 ? 1 : 0;
  const int32_t n = shading->colorSpace->ComponentCount();
  for (int32_t i = 0; i < count; ++i) {
    // With functions, the stored corner values are parametric. They are turned into colours on a
    // copy, so the shading's own patches are left unchanged for later paints.
    if (shading->functions.count > 0) {
      PdfShadingPatch copy = shading->patches[i];
      for (int32_t a = 0; a < 2; ++a) {
        for (int32_t b = 0; b < 2; ++b) shading->CornerColor(shading->patches[i].color[a][b], &copy.color[a][b]);
      }
      PaintShadedPatch(&copy, n, start);
    } else {
      PaintShadedPatch(&shading->patches[i], n, start);
    }
  }
}

namespace {

// Splits the cubic p0..p3 at its middle into a0..a3 and b0..b3 (a3 = b0).
void SplitCubic(const double p[4], double a[4], double b[4]) {
  // De Casteljau split at t = 1/2. For example, p = {0, 0, 0, 8} gives a = {0, 0, 0, 1} and b =
  // {1, 2, 4, 8}; the curve's value at 1/2 is 8/8 = 1.
  const double p01 = (p[0] + p[1]) / 2, p12 = (p[1] + p[2]) / 2, p23 = (p[2] + p[3]) / 2;
  const double p012 = (p01 + p12) / 2, p123 = (p12 + p23) / 2;
  const double mid = (p012 + p123) / 2;
  a[0] = p[0];
  a[1] = p01;
  a[2] = p012;
  a[3] = mid;
  b[0] = mid;
  b[1] = p123;
  b[2] = p23;
  b[3] = p[3];
}

// Splits one coordinate grid of a patch into the four quarter grids: [0] at p00, [1] at p30, [2] at p03, [3] at
// p33.
void SplitGrid(const double v[4][4], double out[4][4][4]) {
  // Each row (fixed i) at its middle along j.
  double left[4][4], right[4][4];
  // left holds the j-halves nearer column 0 and right the halves nearer column 3. Splitting their
  // columns then gives the four quarters.
  for (int32_t i = 0; i < 4; ++i) SplitCubic(v[i], left[i], right[i]);
  // Then each column (fixed j) at its middle along i.
  for (int32_t j = 0; j < 4; ++j) {
    double col[4], a[4], b[4];
    for (int32_t i = 0; i < 4; ++i) col[i] = left[i][j];
    SplitCubic(col, a, b);
    for (int32_t i = 0; i < 4; ++i) {
      out[0][i][j] = a[i];
      out[1][i][j] = b[i];
    }
    for (int32_t i = 0; i < 4; ++i) col[i] = right[i][j];
    SplitCubic(col, a, b);
    for (int32_t i = 0; i < 4; ++i) {
      out[2][i][j] = a[i];
      out[3][i][j] = b[i];
    }
  }
}

}  // namespace

void PdfContentInterpreter::PaintShadedPatch(const PdfShadingPatch* patch, int32_t n, int32_t depth) {
  if (shadingPiecesLeft_ <= 0) return;
  const PdfColor(&c)[2][2] = patch->color;
  const bool uniform = Close(c[0][0], c[0][1], n) && Close(c[0][1], c[1][1], n) && Close(c[1][1], c[1][0], n) &&
                       Close(c[1][0], c[0][0], n);
  // A leaf is outlined by its four boundary cubics, running along row 0, then column 3, then row 3
  // and back along column 0, and filled in the colour at p00.
  if (uniform || depth >= kMaxShadingDepth || DeviceExtent(&patch->x[0][0], &patch->y[0][0], 16) < kMinPieceExtent) {
    const double(&x)[4][4] = patch->x;
    const double(&y)[4][4] = patch->y;
    PdfPath* path = state_->path;
    path->MoveTo(x[0][0], y[0][0]);
    path->CurveTo(x[0][1], y[0][1], x[0][2], y[0][2], x[0][3], y[0][3]);
    path->CurveTo(x[1][3], y[1][3], x[2][3], y[2][3], x[3][3], y[3][3]);
    path->CurveTo(x[3][2], y[3][2], x[3][1], y[3][1], x[3][0], y[3][0]);
    path->CurveTo(x[2][0], y[2][0], x[1][0], y[1][0], x[0][0], y[0][0]);
    path->Close();
    FillPieceWithColor(c[0][0]);
    return;
  }
  double xs[4][4][4], ys[4][4][4];
  SplitGrid(patch->x, xs);
  SplitGrid(patch->y, ys);
  // Edge midpoints and the centre.
  const PdfColor m0003 = Average(c[0][0], c[0][1], n), m0333 = Average(c[0][1], c[1][1], n);
  const PdfColor m3330 = Average(c[1][1], c[1][0], n), m3000 = Average(c[1][0], c[0][0], n);
  const PdfColor centre = Average(m3000, m0333, n);
  PdfShadingPatch sub;
  // Each quarter's corners match SplitGrid's order: quarter 0 at p00, 1 at p30, 2 at p03 and 3 at
  // p33.
  const PdfColor corners[4][2][2] = {{{c[0][0], m0003}, {m3000, centre}},
                                     {{m3000, centre}, {c[1][0], m3330}},
                                     {{m0003, c[0][1]}, {centre, m0333}},
                                     {{centre, m0333}, {m3330, c[1][1]}}};
  for (int32_t q = 0; q < 4; ++q) {
    std::memcpy(sub.x, xs[q], sizeof sub.x);
    std::memcpy(sub.y, ys[q], sizeof sub.y);
    for (int32_t a = 0; a < 2; ++a) {
      for (int32_t b = 0; b < 2; ++b) sub.color[a][b] = corners[q][a][b];
    }
    PaintShadedPatch(&sub, n, depth + 1);
  }
}
