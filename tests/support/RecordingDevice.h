// An output device that draws nothing and logs every call it receives, one line per call, so that tests can
// check what the interpreter sends without a rasteriser.
//
// Line format: the operation name, then space-separated key=value fields in a fixed order. Numbers are
// printed with %.6g (negative zero as 0); lists as [a b c]; colour components as their 16.16 integers;
// byte strings as <hex>; Unicode values as [hex ...]; a stream reference as ref=NUM,GEN or ref=none.
// Paths print as path=[M x y L x y C x1 y1 x2 y2 x3 y3 Z ...] in user space, with the CTM beside them;
// a soft-mask backdrop prints its components up to the last non-zero one.
// Image data is consumed like the base device does for inline images, and for every image the number of
// bytes read and their FNV-1a hash are logged as data=COUNT:HASH.
//
// Capability queries answer from public fields and are logged only when logQueries is set.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/content/PdfOutputDevice.h"

class RecordingDevice : public PdfOutputDevice {
 public:
  RecordingDevice() = default;

  // The lines logged so far, and all of them joined with newlines (with a final newline).
  const std::vector<std::string>& Lines() const { return lines_; }
  std::string Text() const;
  void Clear() { lines_.clear(); }
  // Also writes each line to this file as it is logged (null to stop).
  void EchoTo(FILE* file) { echo_ = file; }

  // Answers of the capability queries and of the operations that return a result.
  bool topDown = true;
  bool glyphCalls = true;
  bool tilesPatterns = false;
  bool drawsShadings = false;
  bool formsByReference = false;
  bool type3Glyphs = true;
  bool clipsType3 = false;
  bool nonText = true;
  bool charCounts = false;
  bool acceptPage = true;
  bool shadingResult = false;
  bool type3GlyphResult = false;
  bool logQueries = false;

  bool IsTopDown() override;
  bool UsesGlyphCalls() override;
  bool TilesPatternsItself() override;
  bool DrawsShadingsItself() override;
  bool DrawsFormsByReference() override;
  bool InterpretsType3Glyphs() override;
  bool ClipsToType3Glyphs() override;
  bool WantsNonText() override;
  bool WantsCharCounts() override;

  void SetDefaultTransform(const double m[6]) override;
  bool AcceptsPage(PdfPage* page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, int sliceX,
                   int sliceY, int sliceW, int sliceH, bool printing, PdfAbortCheck abortCheck,
                   void* abortData) override;
  void BeginPage(int pageNumber, PdfGraphicsState* state) override;
  void EndPage() override;
  void Flush() override;
  void DeviceToUser(double dx, double dy, double* ux, double* uy) override;
  void UserToDevice(double ux, double uy, int* dx, int* dy) override;

  void SaveState(PdfGraphicsState* state) override;
  void RestoreState(PdfGraphicsState* state) override;
  void UpdateAll(PdfGraphicsState* state) override;
  void UpdateTransform(PdfGraphicsState* state, double m11, double m12, double m21, double m22, double m31,
                       double m32) override;
  void UpdateDash(PdfGraphicsState* state) override;
  void UpdateFlatness(PdfGraphicsState* state) override;
  void UpdateLineJoin(PdfGraphicsState* state) override;
  void UpdateLineCap(PdfGraphicsState* state) override;
  void UpdateMiterLimit(PdfGraphicsState* state) override;
  void UpdateLineWidth(PdfGraphicsState* state) override;
  void UpdateStrokeAdjust(PdfGraphicsState* state) override;
  void UpdateFillColorSpace(PdfGraphicsState* state) override;
  void UpdateStrokeColorSpace(PdfGraphicsState* state) override;
  void UpdateFillColor(PdfGraphicsState* state) override;
  void UpdateStrokeColor(PdfGraphicsState* state) override;
  void UpdateBlendMode(PdfGraphicsState* state) override;
  void UpdateFillOpacity(PdfGraphicsState* state) override;
  void UpdateStrokeOpacity(PdfGraphicsState* state) override;
  void UpdateFillOverprint(PdfGraphicsState* state) override;
  void UpdateStrokeOverprint(PdfGraphicsState* state) override;
  void UpdateOverprintMode(PdfGraphicsState* state) override;
  void UpdateTransfer(PdfGraphicsState* state) override;
  void UpdateFont(PdfGraphicsState* state) override;
  void UpdateTextMatrix(PdfGraphicsState* state) override;
  void UpdateCharSpacing(PdfGraphicsState* state) override;
  void UpdateRenderMode(PdfGraphicsState* state) override;
  void UpdateRise(PdfGraphicsState* state) override;
  void UpdateWordSpacing(PdfGraphicsState* state) override;
  void UpdateHorizontalScaling(PdfGraphicsState* state) override;
  void UpdateTextPosition(PdfGraphicsState* state) override;
  void ShiftText(PdfGraphicsState* state, double shift) override;
  void SaveTextPosition(PdfGraphicsState* state) override;
  void RestoreTextPosition(PdfGraphicsState* state) override;

  void StrokePath(PdfGraphicsState* state) override;
  void FillPath(PdfGraphicsState* state) override;
  void FillPathEvenOdd(PdfGraphicsState* state) override;
  void FillTilingPattern(PdfGraphicsState* state, PdfContentInterpreter* interpreter, PdfValue* patternContent,
                         int paintType, PdfDictionary* resources, const double matrix[6], const double bbox[4],
                         int x0, int y0, int x1, int y1, double xStep, double yStep) override;
  bool FillFunctionShading(PdfGraphicsState* state, PdfFunctionShading* shading) override;
  bool FillAxialShading(PdfGraphicsState* state, PdfAxialShading* shading) override;
  bool FillRadialShading(PdfGraphicsState* state, PdfRadialShading* shading) override;
  void ClipToPath(PdfGraphicsState* state) override;
  void ClipToPathEvenOdd(PdfGraphicsState* state) override;
  void ClipToStrokedPath(PdfGraphicsState* state) override;

  void BeginTextOperator(PdfGraphicsState* state) override;
  void EndTextOperator(PdfGraphicsState* state) override;
  void BeginString(PdfGraphicsState* state, ByteString* s) override;
  void EndString(PdfGraphicsState* state) override;
  void DrawGlyph(PdfGraphicsState* state, double x, double y, double dx, double dy, double originX,
                 double originY, uint32_t code, int byteCount, const uint32_t* unicode, int unicodeCount) override;
  void DrawString(PdfGraphicsState* state, ByteString* s) override;
  bool BeginType3Glyph(PdfGraphicsState* state, double x, double y, double dx, double dy, uint32_t code,
                       const uint32_t* unicode, int unicodeCount) override;
  void EndType3Glyph(PdfGraphicsState* state) override;
  void EndTextObject(PdfGraphicsState* state) override;
  void AddCharCount(int n) override;
  void BeginActualText(PdfGraphicsState* state, const uint32_t* unicode, int count) override;
  void EndActualText(PdfGraphicsState* state) override;

  void DrawImageMask(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height, bool invert,
                     bool inlineImage) override;
  void SetSoftMaskFromImageMask(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                                bool invert, bool inlineImage) override;
  void DrawImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                 PdfImageSampleMap* colorMap, const int* maskColors, bool inlineImage) override;
  void DrawMaskedImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                       PdfImageSampleMap* colorMap, PdfStream* maskStr, int maskWidth, int maskHeight,
                       bool maskInvert) override;
  void DrawSoftMaskedImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                           PdfImageSampleMap* colorMap, PdfStream* maskStr, int maskWidth, int maskHeight,
                           PdfImageSampleMap* maskColorMap) override;

  void SetType3GlyphWidth(PdfGraphicsState* state, double wx, double wy) override;
  void SetType3GlyphBounds(PdfGraphicsState* state, double wx, double wy, double llx, double lly, double urx,
                           double ury) override;
  void DrawFormByReference(int objectNumber, int generation) override;
  void PassPostScriptXObject(PdfStream* psStream, PdfStream* level1Stream) override;

  void BeginTransparencyGroup(PdfGraphicsState* state, const double bbox[4], PdfColorSpace* blendingColorSpace,
                              bool isolated, bool knockout, bool forSoftMask) override;
  void EndTransparencyGroup(PdfGraphicsState* state) override;
  void PaintTransparencyGroup(PdfGraphicsState* state, const double bbox[4]) override;
  void SetSoftMask(PdfGraphicsState* state, const double bbox[4], bool alpha, PdfFunction* transferFunction,
                   PdfColor* backdropColor) override;
  void ClearSoftMask(PdfGraphicsState* state) override;
  void UnusedHook(void* p) override;
  void SetInShading(bool inShading) override;
  bool FillTriangleMeshShading(PdfGraphicsState* state, PdfTriangleMeshShading* shading) override;
  bool FillPatchMeshShading(PdfGraphicsState* state, PdfPatchMeshShading* shading) override;

  // Formatting helpers, shared with tests that build expected lines.
  static std::string Number(double v);
  static std::string Numbers(const double* v, int count);

 private:
  void Log(const std::string& line);
  void LogPath(const char* op, PdfGraphicsState* state);
  bool Query(const char* name, bool answer);

  std::vector<std::string> lines_;
  FILE* echo_ = nullptr;
};
