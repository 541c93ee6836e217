// The abstract drawing target of the page-content interpreter. Everything a page draws reaches the outside
// only through these 87 virtual operations, always in this order; the base also keeps the page's default
// transform and converts coordinates with it. Pointers passed in belong to the caller and are valid only
// during the call.
#pragma once

#include <cstdint>

class ByteString;
class PdfAxialShading;
class PdfColorSpace;
class PdfContentInterpreter;
class PdfDictionary;
class PdfFunction;
class PdfFunctionShading;
class PdfGraphicsState;
class PdfImageSampleMap;
class PdfPage;
class PdfRadialShading;
class PdfResourceScope;
class PdfShading;
class PdfTriangleMeshShading;
class PdfPatchMeshShading;
class PdfStream;
class PdfValue;
struct PdfColor;

// Asked between operators; a non-zero answer stops the interpreter.
typedef int (*PdfAbortCheck)(void* data);

class PdfOutputDevice {
 public:
  PdfOutputDevice() = default;
  PdfOutputDevice(const PdfOutputDevice&) = delete;
  PdfOutputDevice& operator=(const PdfOutputDevice&) = delete;

  // Capability queries, asked again at every use.
  virtual ~PdfOutputDevice() = default;
  virtual bool IsTopDown() = 0;
  virtual bool UsesGlyphCalls() = 0;
  virtual bool TilesPatternsItself() { return false; }
  virtual bool DrawsShadingsItself() { return false; }
  virtual bool DrawsFormsByReference() { return false; }
  virtual bool InterpretsType3Glyphs() = 0;
  // True when the device takes the shapes of Type 3 glyphs shown in render mode 7 into the text clip: text
  // in the clipping modes is then shown once in mode 7 and, for modes 4 to 6, first in mode 0 to 2 to paint.
  virtual bool ClipsToType3Glyphs() { return false; }
  virtual bool WantsNonText() { return true; }
  virtual bool WantsCharCounts() { return false; }

  // Page and coordinates.
  virtual void SetDefaultTransform(const double m[6]);
  virtual bool AcceptsPage(PdfPage* page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                           int sliceX, int sliceY, int sliceW, int sliceH, bool printing,
                           PdfAbortCheck abortCheck, void* abortData);
  virtual void BeginPage(int pageNumber, PdfGraphicsState* state);
  virtual void EndPage();
  virtual void Flush();
  virtual void DeviceToUser(double dx, double dy, double* ux, double* uy);
  // Rounds by truncating t + 0.5 toward zero (so -0.7 gives 0), saturating at the int range.
  virtual void UserToDevice(double ux, double uy, int* dx, int* dy);

  // State.
  virtual void SaveState(PdfGraphicsState* state);
  virtual void RestoreState(PdfGraphicsState* state);
  // Sends the 19 non-text state updates (each colour space before its colour), then UpdateFont.
  virtual void UpdateAll(PdfGraphicsState* state);
  virtual void UpdateTransform(PdfGraphicsState* state, double m11, double m12, double m21, double m22,
                               double m31, double m32);
  virtual void UpdateDash(PdfGraphicsState* state);
  virtual void UpdateFlatness(PdfGraphicsState* state);
  virtual void UpdateLineJoin(PdfGraphicsState* state);
  virtual void UpdateLineCap(PdfGraphicsState* state);
  virtual void UpdateMiterLimit(PdfGraphicsState* state);
  virtual void UpdateLineWidth(PdfGraphicsState* state);
  virtual void UpdateStrokeAdjust(PdfGraphicsState* state);
  virtual void UpdateFillColorSpace(PdfGraphicsState* state);
  virtual void UpdateStrokeColorSpace(PdfGraphicsState* state);
  virtual void UpdateFillColor(PdfGraphicsState* state);
  virtual void UpdateStrokeColor(PdfGraphicsState* state);
  virtual void UpdateBlendMode(PdfGraphicsState* state);
  virtual void UpdateFillOpacity(PdfGraphicsState* state);
  virtual void UpdateStrokeOpacity(PdfGraphicsState* state);
  virtual void UpdateFillOverprint(PdfGraphicsState* state);
  virtual void UpdateStrokeOverprint(PdfGraphicsState* state);
  virtual void UpdateOverprintMode(PdfGraphicsState* state);
  virtual void UpdateTransfer(PdfGraphicsState* state);

  // Text state.
  virtual void UpdateFont(PdfGraphicsState* state);
  virtual void UpdateTextMatrix(PdfGraphicsState* state);
  virtual void UpdateCharSpacing(PdfGraphicsState* state);
  virtual void UpdateRenderMode(PdfGraphicsState* state);
  virtual void UpdateRise(PdfGraphicsState* state);
  virtual void UpdateWordSpacing(PdfGraphicsState* state);
  virtual void UpdateHorizontalScaling(PdfGraphicsState* state);
  virtual void UpdateTextPosition(PdfGraphicsState* state);
  virtual void ShiftText(PdfGraphicsState* state, double shift);
  virtual void SaveTextPosition(PdfGraphicsState* state);
  virtual void RestoreTextPosition(PdfGraphicsState* state);

  // Paths, patterns, shadings and clips.
  virtual void StrokePath(PdfGraphicsState* state);
  virtual void FillPath(PdfGraphicsState* state);
  virtual void FillPathEvenOdd(PdfGraphicsState* state);
  virtual void FillTilingPattern(PdfGraphicsState* state, PdfContentInterpreter* interpreter,
                                 PdfValue* patternContent, int paintType, PdfDictionary* resources,
                                 const double matrix[6], const double bbox[4], int x0, int y0, int x1, int y1,
                                 double xStep, double yStep);
  // true = the device filled the shading; false = the interpreter fills it itself.
  virtual bool FillFunctionShading(PdfGraphicsState* state, PdfFunctionShading* shading);
  virtual bool FillAxialShading(PdfGraphicsState* state, PdfAxialShading* shading);
  virtual bool FillRadialShading(PdfGraphicsState* state, PdfRadialShading* shading);
  virtual void ClipToPath(PdfGraphicsState* state);
  virtual void ClipToPathEvenOdd(PdfGraphicsState* state);
  virtual void ClipToStrokedPath(PdfGraphicsState* state);

  // Text.
  virtual void BeginTextOperator(PdfGraphicsState* state);
  virtual void EndTextOperator(PdfGraphicsState* state);
  virtual void BeginString(PdfGraphicsState* state, ByteString* s);
  virtual void EndString(PdfGraphicsState* state);
  virtual void DrawGlyph(PdfGraphicsState* state, double x, double y, double dx, double dy, double originX,
                         double originY, uint32_t code, int byteCount, const uint32_t* unicode,
                         int unicodeCount);
  virtual void DrawString(PdfGraphicsState* state, ByteString* s);
  // The resource scope where the next Type 3 glyph is shown, told just before BeginType3Glyph: names that its
  // procedure does not find in the font's own resources are looked up there.
  virtual void SetType3GlyphScope(PdfResourceScope* scope);
  // true = the device drew the glyph itself and the glyph procedure is skipped.
  virtual bool BeginType3Glyph(PdfGraphicsState* state, double x, double y, double dx, double dy, uint32_t code,
                               const uint32_t* unicode, int unicodeCount);
  virtual void EndType3Glyph(PdfGraphicsState* state);
  virtual void EndTextObject(PdfGraphicsState* state);
  virtual void AddCharCount(int n);
  virtual void BeginActualText(PdfGraphicsState* state, const uint32_t* unicode, int count);
  virtual void EndActualText(PdfGraphicsState* state);

  // Images. The base image operations consume the data of inline images so that the content parser stays
  // positioned after it.
  virtual void DrawImageMask(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                             bool invert, bool inlineImage);
  virtual void SetSoftMaskFromImageMask(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width,
                                        int height, bool invert, bool inlineImage);
  virtual void DrawImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                         PdfImageSampleMap* colorMap, const int* maskColors, bool inlineImage);
  virtual void DrawMaskedImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                               PdfImageSampleMap* colorMap, PdfStream* maskStr, int maskWidth, int maskHeight,
                               bool maskInvert);
  virtual void DrawSoftMaskedImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width,
                                   int height, PdfImageSampleMap* colorMap, PdfStream* maskStr, int maskWidth,
                                   int maskHeight, PdfImageSampleMap* maskColorMap);

  // Type 3 glyphs, forms and PostScript.
  virtual void SetType3GlyphWidth(PdfGraphicsState* state, double wx, double wy);
  virtual void SetType3GlyphBounds(PdfGraphicsState* state, double wx, double wy, double llx, double lly,
                                   double urx, double ury);
  virtual void DrawFormByReference(int objectNumber, int generation);
  virtual void PassPostScriptXObject(PdfStream* psStream, PdfStream* level1Stream);

  // Transparency.
  virtual void BeginTransparencyGroup(PdfGraphicsState* state, const double bbox[4],
                                      PdfColorSpace* blendingColorSpace, bool isolated, bool knockout,
                                      bool forSoftMask);
  virtual void EndTransparencyGroup(PdfGraphicsState* state);
  virtual void PaintTransparencyGroup(PdfGraphicsState* state, const double bbox[4]);
  virtual void SetSoftMask(PdfGraphicsState* state, const double bbox[4], bool alpha,
                           PdfFunction* transferFunction, PdfColor* backdropColor);
  virtual void ClearSoftMask(PdfGraphicsState* state);
  // Called by nothing; it keeps its place in the order.
  virtual void UnusedHook(void* p);
  virtual void SetInShading(bool inShading);
  // Mesh shadings (types 4 to 7) offered whole: true when the device painted the mesh, false to have the
  // interpreter break it into pieces of one colour.
  virtual bool FillTriangleMeshShading(PdfGraphicsState* state, PdfTriangleMeshShading* shading);
  virtual bool FillPatchMeshShading(PdfGraphicsState* state, PdfPatchMeshShading* shading);
  // Clips to the area the shading paints (for a Type 3 glyph that is a shape, which paints that area in the
  // text's colour): false when the device cannot tell it, and the clip then stays as it was.
  virtual bool ClipToShadingArea(PdfGraphicsState* state, PdfShading* shading);

  // Resets str, reads what an image of width × height pixels of bitsPerPixel bits occupies (rows padded to
  // whole bytes; sizes computed in 64 bits) or less when the data end first, handing each block to sink when
  // one is given, and closes it. Returns the number of bytes read.
  typedef void (*ImageDataSink)(void* context, const uint8_t* bytes, int count);
  static int64_t ReadImageData(PdfStream* str, int width, int height, int64_t bitsPerPixel, ImageDataSink sink,
                               void* context);

  // Read access for the device's users.
  const double* DefaultTransform() const { return defaultTransform; }
  const double* DefaultInverse() const { return defaultInverse; }

 protected:
  // Unset (zero) until SetDefaultTransform.
  double defaultTransform[6] = {};
  double defaultInverse[6] = {};
};
