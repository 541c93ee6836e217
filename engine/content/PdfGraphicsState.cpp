/*
 * Keeps the drawing state for one page: a transform built from resolution, page box and rotation,
 * plus colour spaces, patterns, transfer functions, dash, line and text settings, the current path
 * and point, and a device-space clip box. States form a stack through savedState. Save pushes a
 * copy that takes over the path; Restore hands the path and current point back down and deletes
 * the top. Each state owns its colour spaces, patterns, transfer functions and dash array, and
 * owns its path only while ownsPath_ is set. The clip is one axis-aligned box that clips only
 * shrink.
 */
#include "engine/content/PdfGraphicsState.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/CheckedAlloc.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/PdfObjectReading.h"
#include "engine/content/PdfPath.h"
#include "engine/content/PdfPattern.h"

namespace {

// The transform's inverse determinant; a singular transform gives infinity rather than a division by zero.
double InverseDeterminant(const double m[6]) {
  double det = m[0] * m[3] - m[1] * m[2];
  return det == 0.0 ? INFINITY : 1.0 / det;
}

// Applies the PDF matrix [a b c d e f] as x' = a·x + c·y + e and y' = b·x + d·y + f.
void Transform(const double m[6], double x, double y, double* tx, double* ty) {
  *tx = x * m[0] + y * m[2] + m[4];
  *ty = x * m[1] + y * m[3] + m[5];
}

// Grows a bounding box to hold (x, y).
void AddToBox(double x, double y, double* xMin, double* yMin, double* xMax, double* yMax) {
  if (x < *xMin) *xMin = x;
  if (x > *xMax) *xMax = x;
  if (y < *yMin) *yMin = y;
  if (y > *yMax) *yMax = y;
}

// Bounding box of the rectangle's four corners mapped through m.
void TransformedRectBox(const double m[6], double x0, double y0, double x1, double y1, double* xMin, double* yMin,
                        double* xMax, double* yMax) {
  // All four corners are mapped because a rotated or skewed transform can put any of them at an
  // extreme.
  double tx, ty;
  Transform(m, x0, y0, &tx, &ty);
  *xMin = *xMax = tx;
  *yMin = *yMax = ty;
  Transform(m, x1, y0, &tx, &ty);
  AddToBox(tx, ty, xMin, yMin, xMax, yMax);
  Transform(m, x0, y1, &tx, &ty);
  AddToBox(tx, ty, xMin, yMin, xMax, yMax);
  Transform(m, x1, y1, &tx, &ty);
  AddToBox(tx, ty, xMin, yMin, xMax, yMax);
}

const char* const kBlendModeNames[17] = {
    "Normal",     "Compatible", "Multiply",   "Screen",     "Overlay",    "Darken",
    "Lighten",    "ColorDodge", "ColorBurn",  "HardLight",  "SoftLight",  "Difference",
    "Exclusion",  "Hue",        "Saturation", "Color",      "Luminosity",
};
// Compatible shares code 0 with Normal, so each later name's code is its index minus one.
const int32_t kBlendModeCodes[17] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

PdfGraphicsState::PdfGraphicsState(double hDPIArg, double vDPIArg, const PdfRect* box, int32_t rotateArg,
                                   bool upsideDown)
    : hDPI(hDPIArg), vDPI(vDPIArg), pageBox(*box), rotate(rotateArg) {
  const double kx = hDPI / 72.0;
  const double ky = vDPI / 72.0;
  const double x1 = box->x1, y1 = box->y1, x2 = box->x2, y2 = box->y2;
  const bool u = upsideDown;
  if (rotate == 90) {
    ctm[0] = 0;
    ctm[1] = u ? ky : -ky;
    ctm[2] = kx;
    ctm[3] = 0;
    ctm[4] = -kx * y1;
    ctm[5] = u ? -ky * x1 : ky * x2;
  } else if (rotate == 180) {
    ctm[0] = -kx;
    ctm[1] = 0;
    ctm[2] = 0;
    ctm[3] = u ? ky : -ky;
    ctm[4] = kx * x2;
    ctm[5] = u ? -ky * y1 : ky * y2;
  } else if (rotate == 270) {
    ctm[0] = 0;
    ctm[1] = u ? -ky : ky;
    ctm[2] = -kx;
    ctm[3] = 0;
    ctm[4] = kx * y2;
    ctm[5] = u ? ky * x2 : -ky * x1;
  } else {
    // Any rotation other than 90, 180 or 270 is treated as none. Upside down, the box corner (x1,
    // y2) maps to (0, 0) and y grows downward; otherwise (x1, y1) maps to (0, 0). At 144 DPI, kx
    // is 2.
    ctm[0] = kx;
    ctm[1] = 0;
    ctm[2] = 0;
    ctm[3] = u ? -ky : ky;
    ctm[4] = -kx * x1;
    ctm[5] = u ? ky * y2 : -ky * y1;
  }
  // A quarter turn swaps the box's sides, so the width comes from its y extent.
  if (rotate == 90 || rotate == 270) {
    pageWidth = kx * (y2 - y1);
    pageHeight = ky * (x2 - x1);
  } else {
    pageWidth = kx * (x2 - x1);
    pageHeight = ky * (y2 - y1);
  }
  // The clip starts as the whole page in device space.
  clipMaxX = pageWidth;
  clipMaxY = pageHeight;
  // All three are made before any is handed over: a throwing constructor runs no destructor.
  auto fill = std::make_unique<PdfDeviceGrayColorSpace>();
  auto stroke = std::make_unique<PdfDeviceGrayColorSpace>();
  auto emptyPath = std::make_unique<PdfPath>();
  fillColorSpace = fill.release();
  strokeColorSpace = stroke.release();
  path = emptyPath.release();
  ownsPath_ = true;
}

PdfGraphicsState::PdfGraphicsState(const PdfGraphicsState* o, bool copyPath)
    : hDPI(o->hDPI),
      vDPI(o->vDPI),
      pageBox(o->pageBox),
      pageWidth(o->pageWidth),
      pageHeight(o->pageHeight),
      rotate(o->rotate),
      fillColorSpace(nullptr),
      strokeColorSpace(nullptr),
      fillColor(o->fillColor),
      strokeColor(o->strokeColor),
      blendMode(o->blendMode),
      fillOpacity(o->fillOpacity),
      strokeOpacity(o->strokeOpacity),
      fillOverprint(o->fillOverprint),
      strokeOverprint(o->strokeOverprint),
      overprintMode(o->overprintMode),
      lineWidth(o->lineWidth),
      dashLength(o->dashLength),
      dashPhase(o->dashPhase),
      flatness(o->flatness),
      lineJoin(o->lineJoin),
      lineCap(o->lineCap),
      miterLimit(o->miterLimit),
      strokeAdjust(o->strokeAdjust),
      font(o->font),
      fontSize(o->fontSize),
      charSpacing(o->charSpacing),
      wordSpacing(o->wordSpacing),
      horizontalScaling(o->horizontalScaling),
      leading(o->leading),
      rise(o->rise),
      renderMode(o->renderMode),
      textClipStroke(o->textClipStroke),
      path(nullptr),
      currentX(o->currentX),
      currentY(o->currentY),
      lineStartX(o->lineStartX),
      lineStartY(o->lineStartY),
      clipMinX(o->clipMinX),
      clipMinY(o->clipMinY),
      clipMaxX(o->clipMaxX),
      clipMaxY(o->clipMaxY),
      savedState(nullptr),
      ownsPath_(false) {
  std::memcpy(ctm, o->ctm, sizeof ctm);
  std::memcpy(textMatrix, o->textMatrix, sizeof textMatrix);
  // Owned objects are cloned one by one; should a clone throw, the destructor frees what was made.
  try {
    if (o->fillColorSpace) fillColorSpace = o->fillColorSpace->Clone();
    if (o->strokeColorSpace) strokeColorSpace = o->strokeColorSpace->Clone();
    if (o->fillPattern) fillPattern = o->fillPattern->Clone();
    if (o->strokePattern) strokePattern = o->strokePattern->Clone();
    for (int i = 0; i < 4; ++i) {
      if (o->transfer[i]) transfer[i] = o->transfer[i]->Clone();
    }
    // A dash array is copied only with a positive length. Otherwise the length becomes 0, keeping
    // dashLength zero exactly when dashArray is null.
    if (dashLength > 0 && o->dashArray) {
      dashArray = CheckedAllocArrayOf<double>(dashLength);
      std::memcpy(dashArray, o->dashArray, sizeof(double) * dashLength);
    } else {
      dashLength = 0;
    }
    // Without copyPath the pointer is shared and ownsPath_ stays false, so this copy never deletes
    // a path it did not make.
    if (copyPath && o->path) {
      path = o->path->Copy();
      ownsPath_ = true;
    } else {
      path = o->path;
    }
    // A copy of a state below the top of a stack (which holds no path) starts an empty one of its own.
    if (!path) {
      path = std::make_unique<PdfPath>().release();
      ownsPath_ = true;
    }
  } catch (...) {
    // Frees what the try block made so far before the exception goes on, since no destructor runs
    // for it.
    FreeOwned();
    throw;
  }
}

PdfGraphicsState::~PdfGraphicsState() { FreeOwned(); }

// Each pointer is nulled after it is freed, so a repeated call frees nothing twice.
void PdfGraphicsState::FreeOwned() {
  delete fillColorSpace;
  delete strokeColorSpace;
  delete fillPattern;
  delete strokePattern;
  for (PdfFunction*& f : transfer) {
    delete f;
    f = nullptr;
  }
  CheckedFree(dashArray);
  if (ownsPath_) delete path;
  fillColorSpace = strokeColorSpace = nullptr;
  fillPattern = strokePattern = nullptr;
  dashArray = nullptr;
  path = nullptr;
  ownsPath_ = false;
}

PdfGraphicsState* PdfGraphicsState::Save() {
  // The new top shares this state's path pointer. Ownership then moves up, and this state drops
  // its path, so only the top of the stack holds one.
  PdfGraphicsState* top = std::make_unique<PdfGraphicsState>(this, false).release();
  top->ownsPath_ = ownsPath_;
  top->savedState = this;
  path = nullptr;
  ownsPath_ = false;
  return top;
}

PdfGraphicsState* PdfGraphicsState::Restore() {
  PdfGraphicsState* below = savedState;
  // The bottom of the stack has nothing below it and is returned unchanged.
  if (!below) return this;
  // The lower state's old path is deleted only when it owns it and it differs from the top's, so a
  // path still in use is never freed.
  if (below->ownsPath_ && below->path != path) delete below->path;
  below->path = path;
  below->ownsPath_ = ownsPath_;
  below->currentX = currentX;
  below->currentY = currentY;
  below->lineStartX = lineStartX;
  below->lineStartY = lineStartY;
  // Clearing the top's path before delete this keeps its destructor from freeing the path just
  // handed down. Every other field reverts to the lower state's values, and callers must use only
  // the returned pointer.
  path = nullptr;
  ownsPath_ = false;
  delete this;
  return below;
}

// Each setter takes ownership of its argument and deletes the object it replaces.
void PdfGraphicsState::SetFillColorSpace(PdfColorSpace* space) {
  delete fillColorSpace;
  fillColorSpace = space;
}

void PdfGraphicsState::SetStrokeColorSpace(PdfColorSpace* space) {
  delete strokeColorSpace;
  strokeColorSpace = space;
}

void PdfGraphicsState::SetFillPattern(PdfPattern* pattern) {
  delete fillPattern;
  fillPattern = pattern;
}

void PdfGraphicsState::SetStrokePattern(PdfPattern* pattern) {
  delete strokePattern;
  strokePattern = pattern;
}

void PdfGraphicsState::SetTransfer(PdfFunction* funcs[4]) {
  for (int i = 0; i < 4; ++i) {
    // A slot given its own current function keeps it rather than deleting it.
    if (transfer[i] != funcs[i]) delete transfer[i];
    transfer[i] = funcs[i];
  }
}

void PdfGraphicsState::SetDash(double* array, int32_t length, double phase) {
  // The state takes the array and later frees it with CheckedFree. A length of 0 or less frees the
  // array and leaves no dash.
  if (array != dashArray) CheckedFree(dashArray);
  dashArray = length > 0 ? array : nullptr;
  if (length <= 0 && array) CheckedFree(array);
  dashLength = length > 0 ? length : 0;
  dashPhase = phase;
}

void PdfGraphicsState::ClearPath() {
  // The new path is made before the old one is deleted, so a failing allocation leaves the state
  // unchanged.
  auto emptyPath = std::make_unique<PdfPath>();
  if (ownsPath_) delete path;
  path = emptyPath.release();
  ownsPath_ = true;
}

void PdfGraphicsState::ClampTransform() {
  for (double& v : ctm) {
    if (v > kPdfMaxTransformEntry) {
      v = kPdfMaxTransformEntry;
    } else if (!(v >= -kPdfMaxTransformEntry)) {
      v = -kPdfMaxTransformEntry;
    }
  }
}

void PdfGraphicsState::SetTransform(double a, double b, double c, double d, double e, double f) {
  ctm[0] = a;
  ctm[1] = b;
  ctm[2] = c;
  ctm[3] = d;
  ctm[4] = e;
  ctm[5] = f;
  ClampTransform();
}

void PdfGraphicsState::ConcatTransform(double a, double b, double c, double d, double e, double f) {
  // The given matrix applies before the current one: new = [a b c d e f] × ctm, so e and f are
  // carried through the old transform.
  const double c0 = ctm[0], c1 = ctm[1], c2 = ctm[2], c3 = ctm[3], c4 = ctm[4], c5 = ctm[5];
  ctm[0] = a * c0 + b * c2;
  ctm[1] = a * c1 + b * c3;
  ctm[2] = c * c0 + d * c2;
  ctm[3] = c * c1 + d * c3;
  ctm[4] = e * c0 + f * c2 + c4;
  ctm[5] = e * c1 + f * c3 + c5;
  ClampTransform();
}

void PdfGraphicsState::ShiftTransform(double tx, double ty) {
  ctm[4] += tx;
  ctm[5] += ty;
  clipMinX += tx;
  clipMinY += ty;
  clipMaxX += tx;
  clipMaxY += ty;
}

double PdfGraphicsState::TransformedFontSize() const {
  // Maps the text-space vector (0, fontSize) through the text matrix and the transform. With an
  // identity text matrix, fontSize 12 and a 2× transform, the result is 24.
  const double x = fontSize * textMatrix[2];
  const double y = fontSize * textMatrix[3];
  const double dx = x * ctm[0] + y * ctm[2];
  const double dy = x * ctm[1] + y * ctm[3];
  return std::sqrt(dx * dx + dy * dy);
}

void PdfGraphicsState::FontTransform(double* m11, double* m12, double* m21, double* m22) const {
  // Multiplies the linear parts of the text matrix and the transform, scaled by fontSize; both
  // translations are left out.
  const double* tm = textMatrix;
  *m11 = (tm[0] * ctm[0] + tm[1] * ctm[2]) * fontSize;
  *m12 = (tm[0] * ctm[1] + tm[1] * ctm[3]) * fontSize;
  *m21 = (tm[2] * ctm[0] + tm[3] * ctm[2]) * fontSize;
  *m22 = (tm[2] * ctm[1] + tm[3] * ctm[3]) * fontSize;
}

void PdfGraphicsState::GetUserClipBox(double* xMin, double* yMin, double* xMax, double* yMax) const {
  const double det = InverseDeterminant(ctm);
  // The affine inverse of ctm maps the clip corners back to user space, where they are boxed
  // again. A singular ctm makes every entry infinite or NaN.
  const double inv[6] = {ctm[3] * det,
                         -ctm[1] * det,
                         -ctm[2] * det,
                         ctm[0] * det,
                         (ctm[2] * ctm[5] - ctm[3] * ctm[4]) * det,
                         (ctm[1] * ctm[4] - ctm[0] * ctm[5]) * det};
  TransformedRectBox(inv, clipMinX, clipMinY, clipMaxX, clipMaxY, xMin, yMin, xMax, yMax);
}

void PdfGraphicsState::IntersectClip(double xMin, double yMin, double xMax, double yMax) {
  // Each side only moves inward, so a box that misses the clip leaves min above max.
  if (xMin > clipMinX) clipMinX = xMin;
  if (yMin > clipMinY) clipMinY = yMin;
  if (xMax < clipMaxX) clipMaxX = xMax;
  if (yMax < clipMaxY) clipMaxY = yMax;
}

bool PdfGraphicsState::PathDeviceBox(double* xMin, double* yMin, double* xMax, double* yMax) const {
  *xMin = *yMin = *xMax = *yMax = 0;
  if (!path || path->count == 0) return false;
  bool first = true;
  for (int32_t i = 0; i < path->count; ++i) {
    const PdfSubpath* sub = path->subpaths[i];
    for (int32_t j = 0; j < sub->count; ++j) {
      double tx, ty;
      Transform(ctm, sub->x[j], sub->y[j], &tx, &ty);
      if (first) {
        *xMin = *xMax = tx;
        *yMin = *yMax = ty;
        first = false;
      } else {
        AddToBox(tx, ty, xMin, yMin, xMax, yMax);
      }
    }
  }
  return true;
}

void PdfGraphicsState::ClipToPathBox() {
  double xMin, yMin, xMax, yMax;
  // The return value is ignored, so an empty path intersects the clip with the zero box.
  PathDeviceBox(&xMin, &yMin, &xMax, &yMax);
  IntersectClip(xMin, yMin, xMax, yMax);
}

void PdfGraphicsState::ClipToStrokeBox() {
  double xMin, yMin, xMax, yMax;
  PathDeviceBox(&xMin, &yMin, &xMax, &yMax);
  // Half the line width, scaled by the larger transform entry on each axis: width 2 under a 3×
  // transform widens each side by 3.
  const double wx = 0.5 * lineWidth * std::fmax(std::fabs(ctm[0]), std::fabs(ctm[2]));
  const double wy = 0.5 * lineWidth * std::fmax(std::fabs(ctm[1]), std::fabs(ctm[3]));
  IntersectClip(xMin - wx, yMin - wy, xMax + wx, yMax + wy);
}

void PdfGraphicsState::ClipToRect(double xMin, double yMin, double xMax, double yMax) {
  double bx0, by0, bx1, by1;
  // The user-space rectangle is boxed in device space, which covers more than the rectangle when
  // the transform rotates.
  TransformedRectBox(ctm, xMin, yMin, xMax, yMax, &bx0, &by0, &bx1, &by1);
  IntersectClip(bx0, by0, bx1, by1);
}

void PdfGraphicsState::TextShift(double tx, double ty) {
  // tx and ty are text-space offsets moved through the text matrix's linear part; Shift below adds
  // its offsets as given.
  currentX += tx * textMatrix[0] + ty * textMatrix[2];
  currentY += tx * textMatrix[1] + ty * textMatrix[3];
}

void PdfGraphicsState::Shift(double dx, double dy) {
  currentX += dx;
  currentY += dy;
}

namespace {

// The code of a blend-mode name, or -1.
int32_t BlendModeCode(const char* name) {
  for (int i = 0; i < 17; ++i) {
    if (!std::strcmp(name, kBlendModeNames[i])) return kBlendModeCodes[i];
  }
  return -1;
}

}  // namespace

bool PdfGraphicsState::ParseBlendMode(const PdfValue* value, int32_t* mode) {
  if (value->IsName()) {
    const int32_t code = BlendModeCode(value->GetName());
    if (code < 0) return false;
    *mode = code;
    return true;
  }
  if (value->IsArray()) {
    const PdfArray* array = value->GetArray();
    // The first recognised name wins, so [/Foo /Multiply] gives code 1. A non-name element met
    // first fails, and an array with no recognised name, empty included, gives kBlendNormal.
    for (int32_t i = 0; i < array->GetLength(); ++i) {
      PdfValue item;
      array->Get(i, &item);
      if (!item.IsName()) return false;
      const int32_t code = BlendModeCode(item.GetName());
      if (code >= 0) {
        *mode = code;
        return true;
      }
    }
    *mode = kBlendNormal;
    return true;
  }
  return false;
}

#ifdef VELLUMOR_VALIDATE
void PdfGraphicsState::Validate() const {
  // Built only with VELLUMOR_VALIDATE; checks the colour space, dash and path ownership rules that
  // the constructors, SetDash, Save and Restore keep.
  assert(fillColorSpace && strokeColorSpace);
  assert(dashLength >= 0 && (dashLength == 0) == (dashArray == nullptr));
  // Only the top of a stack holds a path; states below it have handed theirs up.
  assert(path != nullptr || !ownsPath_);
  if (path) path->Validate();
}
#endif
