// The complete graphics state of the imaging model as the interpreter keeps it: transform, colours, line,
// transparency and text parameters, the path under construction, the current point and a coarse clip box.
// States form a stack through savedState; output devices read the fields directly.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/content/PdfColor.h"
#include "engine/document/PdfRect.h"

class PdfColorSpace;
class PdfFont;
class PdfFunction;
class PdfPath;
class PdfPattern;
class PdfValue;

// Blend modes in the order of the PDF standard; the raster device indexes its blend table with them.
enum PdfBlendMode : int32_t {
  kBlendNormal = 0,
  kBlendMultiply = 1,
  kBlendScreen = 2,
  kBlendOverlay = 3,
  kBlendDarken = 4,
  kBlendLighten = 5,
  kBlendColorDodge = 6,
  kBlendColorBurn = 7,
  kBlendHardLight = 8,
  kBlendSoftLight = 9,
  kBlendDifference = 10,
  kBlendExclusion = 11,
  kBlendHue = 12,
  kBlendSaturation = 13,
  kBlendColor = 14,
  kBlendLuminosity = 15,
};

// CTM entries are kept within ±this value.
constexpr double kPdfMaxTransformEntry = 1e10;

class PdfGraphicsState {
 public:
  // The initial state of a page: the CTM maps the page box, rotated, to device pixels at the resolution.
  // upsideDown is the device's IsTopDown answer.
  PdfGraphicsState(double hDPI, double vDPI, const PdfRect* pageBox, int32_t rotate, bool upsideDown);
  // A deep copy with savedState null. Without copyPath the copy borrows the source's path object (it
  // does not delete it); Save uses this and then moves the path's ownership to the new top state.
  PdfGraphicsState(const PdfGraphicsState* other, bool copyPath);
  ~PdfGraphicsState();
  PdfGraphicsState(const PdfGraphicsState&) = delete;
  PdfGraphicsState& operator=(const PdfGraphicsState&) = delete;

  PdfGraphicsState* Copy(bool copyPath) const { return std::make_unique<PdfGraphicsState>(this, copyPath).release(); }
  // Pushes a copy that continues the same path: the path belongs to the top of the stack, so the saved
  // state keeps no path until Restore hands it back.
  PdfGraphicsState* Save();
  // Pops: the saved state receives the path and the current point, this state is deleted and the saved one
  // returned. Without a saved state, returns this state unchanged.
  PdfGraphicsState* Restore();

  // Each setter deletes the old object and takes ownership of the new one.
  void SetFillColorSpace(PdfColorSpace* space);
  void SetStrokeColorSpace(PdfColorSpace* space);
  void SetFillPattern(PdfPattern* pattern);
  void SetStrokePattern(PdfPattern* pattern);
  void SetTransfer(PdfFunction* funcs[4]);
  // Takes ownership of an array from CheckedAlloc (null when length is 0).
  void SetDash(double* array, int32_t length, double phase);
  // Drops the path and starts an empty one.
  void ClearPath();

  // Replace, or pre-multiply, the CTM; entries are clamped to ±1e10 (NaN to -1e10).
  void SetTransform(double a, double b, double c, double d, double e, double f);
  void ConcatTransform(double a, double b, double c, double d, double e, double f);
  // Moves the CTM's translation and the clip box, for drawing into offset bitmaps.
  void ShiftTransform(double tx, double ty);

  // The device length of a vertical text-space vector of one font size.
  double TransformedFontSize() const;
  // Text matrix times CTM, scaled by the font size (horizontal scaling not included).
  void FontTransform(double* m11, double* m12, double* m21, double* m22) const;

  void GetUserClipBox(double* xMin, double* yMin, double* xMax, double* yMax) const;
  // Shrink the clip box to the device bounding box of the path (control points included), of the stroked
  // path, or of a user-space rectangle. An empty path has the box (0, 0, 0, 0).
  void ClipToPathBox();
  void ClipToStrokeBox();
  void ClipToRect(double xMin, double yMin, double xMax, double yMax);

  // Moves the current point by a text-space vector mapped through the text matrix's linear part.
  void TextShift(double tx, double ty);
  void Shift(double dx, double dy);

  // A blend-mode name, or an array whose first known name counts; false when the value gives none.
  static bool ParseBlendMode(const PdfValue* value, int32_t* mode);

#ifdef VELLUMOR_VALIDATE
  void Validate() const;
#endif

  double hDPI, vDPI;
  double ctm[6];
  PdfRect pageBox;
  double pageWidth, pageHeight;
  int32_t rotate;
  PdfColorSpace* fillColorSpace;
  PdfColorSpace* strokeColorSpace;
  PdfColor fillColor;
  PdfColor strokeColor;
  PdfPattern* fillPattern = nullptr;
  PdfPattern* strokePattern = nullptr;
  int32_t blendMode = kBlendNormal;
  double fillOpacity = 1.0, strokeOpacity = 1.0;
  int32_t fillOverprint = 0, strokeOverprint = 0;
  int32_t overprintMode = 0;
  PdfFunction* transfer[4] = {};  // red, green, blue, gray
  double lineWidth = 1.0;
  double* dashArray = nullptr;
  int32_t dashLength = 0;
  double dashPhase = 0;
  int32_t flatness = 1;
  int32_t lineJoin = 0, lineCap = 0;
  double miterLimit = 10.0;
  int32_t strokeAdjust = 0;
  PdfFont* font = nullptr;  // borrowed from the resource scope
  double fontSize = 0;
  double textMatrix[6] = {1, 0, 0, 1, 0, 0};
  double charSpacing = 0, wordSpacing = 0;
  double horizontalScaling = 1.0;
  double leading = 0, rise = 0;
  int32_t renderMode = 0;
  // While set, the outlines a clipping render mode collects are the glyphs' stroked outlines, and the glyphs
  // are not stroked: text stroked in a pattern colour is a clip that the stroke pattern then fills.
  int32_t textClipStroke = 0;
  PdfPath* path;  // null only in a state that lies below the top of a stack
  double currentX = 0, currentY = 0;  // text position in user space; the path keeps its own current point
  double lineStartX = 0, lineStartY = 0;
  double clipMinX = 0, clipMinY = 0, clipMaxX = 0, clipMaxY = 0;
  PdfGraphicsState* savedState = nullptr;

 private:
  void FreeOwned();
  void ClampTransform();
  void IntersectClip(double xMin, double yMin, double xMax, double yMax);
  // Device bounding box of every path point; false for an empty path.
  bool PathDeviceBox(double* xMin, double* yMin, double* xMax, double* yMax) const;

  bool ownsPath_;
};
