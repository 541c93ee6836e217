/*
 * Default bodies for the output device: most hooks do nothing, and the shading hooks and
 * BeginType3Glyph answer false, so a subclass overrides only what it draws. SetDefaultTransform
 * stores the page matrix and its inverse. DeviceToUser and UserToDevice read those arrays, so both
 * conversions give zeros until it has been called. The image hooks route through DrawImage or
 * DrawImageMask to ReadImageData. That function pulls an inline image's bytes off the stream so
 * the content parser resumes after them.
 */
#include "engine/content/PdfOutputDevice.h"

#include <cmath>

#include "engine/content/PdfImageSampleMap.h"
#include "engine/content/PdfNumbers.h"
#include "engine/document/PdfStream.h"

int64_t PdfOutputDevice::ReadImageData(PdfStream* str, int width, int height, int64_t bitsPerPixel,
                                       ImageDataSink sink, void* context) {
  // A null stream returns 0 without a Reset or Close.
  if (!str) return 0;
  int64_t total = 0;
  str->Reset();
  // Zero or negative sizes read nothing, but the stream is still reset and closed.
  if (width > 0 && height > 0 && bitsPerPixel > 0) {
    // Rows round up to whole bytes: width 10 at 1 bit gives (10 + 7) / 8 = 2 bytes, and at 24 bits
    // gives 30 bytes.
    const int64_t rowBytes = (int64_t(width) * bitsPerPixel + 7) / 8;
    // The product is formed only when it cannot exceed INT64_MAX; otherwise the target saturates
    // there and reading ends when the data do.
    int64_t remaining = rowBytes > INT64_MAX / height ? INT64_MAX : rowBytes * height;
    uint8_t buffer[4096];
    while (remaining > 0) {
      // Each read asks for at most the 4096-byte buffer, and less for the last block.
      const int chunk = remaining < int64_t(sizeof buffer) ? int(remaining) : int(sizeof buffer);
      const int got = str->ReadBlock(buffer, chunk);
      // A short stream ends the loop early; total then counts only what was read.
      if (got <= 0) break;
      if (sink) sink(context, buffer, got);
      total += got;
      remaining -= got;
    }
  }
  str->Close();
  return total;
}

// Keeps the page matrix [a b c d e f] and its affine inverse; for m = [2 0 0 2 10 20] the
// determinant is 4, its reciprocal 0.25, and the inverse [0.5 0 0 0.5 -5 -10].
void PdfOutputDevice::SetDefaultTransform(const double m[6]) {
  for (int i = 0; i < 6; ++i) defaultTransform[i] = m[i];
  const double d = m[0] * m[3] - m[1] * m[2];
  // A singular transform leaves a non-finite inverse, as 1/0 would in IEEE arithmetic.
  const double det = d == 0.0 ? INFINITY : 1.0 / d;
  defaultInverse[0] = m[3] * det;
  defaultInverse[1] = -m[1] * det;
  defaultInverse[2] = -m[2] * det;
  defaultInverse[3] = m[0] * det;
  defaultInverse[4] = (m[2] * m[5] - m[3] * m[4]) * det;
  defaultInverse[5] = (m[1] * m[4] - m[0] * m[5]) * det;
}

// The base accepts every page it is offered and ignores all arguments.
bool PdfOutputDevice::AcceptsPage(PdfPage*, double, double, int, bool, bool, int, int, int, int, bool,
                                  PdfAbortCheck, void*) {
  return true;
}

void PdfOutputDevice::BeginPage(int, PdfGraphicsState*) {}
void PdfOutputDevice::EndPage() {}
void PdfOutputDevice::Flush() {}

// Maps a device point back through the stored inverse; before SetDefaultTransform the zero entries
// give (0, 0).
void PdfOutputDevice::DeviceToUser(double dx, double dy, double* ux, double* uy) {
  const double* i = defaultInverse;
  *ux = dx * i[0] + dy * i[2] + i[4];
  *uy = dx * i[1] + dy * i[3] + i[5];
}

// With m = [2 0 0 2 10 20], user (3, 4) gives 16.5 and 28.5 before truncation, so device (16, 28);
// NaN coordinates give 0.
void PdfOutputDevice::UserToDevice(double ux, double uy, int* dx, int* dy) {
  const double* m = defaultTransform;
  *dx = SaturateToInt32(ux * m[0] + uy * m[2] + m[4] + 0.5);
  *dy = SaturateToInt32(ux * m[1] + uy * m[3] + m[5] + 0.5);
}

void PdfOutputDevice::SaveState(PdfGraphicsState*) {}
void PdfOutputDevice::RestoreState(PdfGraphicsState*) {}

// Neither UpdateTransform nor the text-state updates other than UpdateFont are sent. The calls are
// virtual, so each one reaches a subclass override.
void PdfOutputDevice::UpdateAll(PdfGraphicsState* state) {
  UpdateDash(state);
  UpdateFlatness(state);
  UpdateLineJoin(state);
  UpdateLineCap(state);
  UpdateMiterLimit(state);
  UpdateLineWidth(state);
  UpdateStrokeAdjust(state);
  UpdateFillColorSpace(state);
  UpdateFillColor(state);
  UpdateStrokeColorSpace(state);
  UpdateStrokeColor(state);
  UpdateBlendMode(state);
  UpdateFillOpacity(state);
  UpdateStrokeOpacity(state);
  UpdateFillOverprint(state);
  UpdateStrokeOverprint(state);
  UpdateOverprintMode(state);
  UpdateTransfer(state);
  UpdateFont(state);
}

// From here on, the state, text-state, path and clip hooks do nothing by default.
void PdfOutputDevice::UpdateTransform(PdfGraphicsState*, double, double, double, double, double, double) {}
void PdfOutputDevice::UpdateDash(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateFlatness(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateLineJoin(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateLineCap(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateMiterLimit(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateLineWidth(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateStrokeAdjust(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateFillColorSpace(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateStrokeColorSpace(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateFillColor(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateStrokeColor(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateBlendMode(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateFillOpacity(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateStrokeOpacity(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateFillOverprint(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateStrokeOverprint(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateOverprintMode(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateTransfer(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateFont(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateTextMatrix(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateCharSpacing(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateRenderMode(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateRise(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateWordSpacing(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateHorizontalScaling(PdfGraphicsState*) {}
void PdfOutputDevice::UpdateTextPosition(PdfGraphicsState*) {}
void PdfOutputDevice::ShiftText(PdfGraphicsState*, double) {}
void PdfOutputDevice::SaveTextPosition(PdfGraphicsState*) {}
void PdfOutputDevice::RestoreTextPosition(PdfGraphicsState*) {}

void PdfOutputDevice::StrokePath(PdfGraphicsState*) {}
void PdfOutputDevice::FillPath(PdfGraphicsState*) {}
void PdfOutputDevice::FillPathEvenOdd(PdfGraphicsState*) {}
void PdfOutputDevice::FillTilingPattern(PdfGraphicsState*, PdfContentInterpreter*, PdfValue*, int,
                                        PdfDictionary*, const double[6], const double[4], int, int, int, int,
                                        double, double) {}
bool PdfOutputDevice::FillFunctionShading(PdfGraphicsState*, PdfFunctionShading*) { return false; }
bool PdfOutputDevice::FillAxialShading(PdfGraphicsState*, PdfAxialShading*) { return false; }
bool PdfOutputDevice::FillRadialShading(PdfGraphicsState*, PdfRadialShading*) { return false; }
void PdfOutputDevice::ClipToPath(PdfGraphicsState*) {}
void PdfOutputDevice::ClipToPathEvenOdd(PdfGraphicsState*) {}
void PdfOutputDevice::ClipToStrokedPath(PdfGraphicsState*) {}

void PdfOutputDevice::BeginTextOperator(PdfGraphicsState*) {}
void PdfOutputDevice::EndTextOperator(PdfGraphicsState*) {}
void PdfOutputDevice::BeginString(PdfGraphicsState*, ByteString*) {}
void PdfOutputDevice::EndString(PdfGraphicsState*) {}
void PdfOutputDevice::DrawGlyph(PdfGraphicsState*, double, double, double, double, double, double, uint32_t,
                                int, const uint32_t*, int) {}
void PdfOutputDevice::DrawString(PdfGraphicsState*, ByteString*) {}
void PdfOutputDevice::SetType3GlyphScope(PdfResourceScope*) {}
// Answers false, so in the base the glyph procedure is always interpreted.
bool PdfOutputDevice::BeginType3Glyph(PdfGraphicsState*, double, double, double, double, uint32_t,
                                      const uint32_t*, int) {
  return false;
}
void PdfOutputDevice::EndType3Glyph(PdfGraphicsState*) {}
void PdfOutputDevice::EndTextObject(PdfGraphicsState*) {}
void PdfOutputDevice::AddCharCount(int) {}
void PdfOutputDevice::BeginActualText(PdfGraphicsState*, const uint32_t*, int) {}
void PdfOutputDevice::EndActualText(PdfGraphicsState*) {}

// An image mask is 1 bit per pixel; only inline data are drained, since an image XObject's data
// lie in a stream of their own.
void PdfOutputDevice::DrawImageMask(PdfGraphicsState*, PdfValue*, PdfStream* str, int width, int height, bool,
                                    bool inlineImage) {
  if (inlineImage) ReadImageData(str, width, height, 1, nullptr, nullptr);
}

// The call is virtual, so a device that overrides only DrawImageMask also receives soft masks made
// from image masks through it.
void PdfOutputDevice::SetSoftMaskFromImageMask(PdfGraphicsState* state, PdfValue* ref, PdfStream* str,
                                               int width, int height, bool invert, bool inlineImage) {
  DrawImageMask(state, ref, str, width, height, invert, inlineImage);
}

void PdfOutputDevice::DrawImage(PdfGraphicsState*, PdfValue*, PdfStream* str, int width, int height,
                                PdfImageSampleMap* colorMap, const int*, bool inlineImage) {
  if (!inlineImage) return;
  // Bits per pixel is components times bits per component, e.g. 3 × 8 = 24; a null colorMap gives
  // 0, so ReadImageData only resets and closes the stream.
  const int64_t bitsPerPixel = colorMap ? int64_t(colorMap->componentCount) * colorMap->bits : 0;
  ReadImageData(str, width, height, bitsPerPixel, nullptr, nullptr);
}

void PdfOutputDevice::DrawMaskedImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width,
                                      int height, PdfImageSampleMap* colorMap, PdfStream*, int, int, bool) {
  // Passes inlineImage false with no mask colours, so the base reads nothing; a device overriding
  // DrawImage receives masked images there as plain ones, with the mask ignored.
  DrawImage(state, ref, str, width, height, colorMap, nullptr, false);
}

void PdfOutputDevice::DrawSoftMaskedImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width,
                                          int height, PdfImageSampleMap* colorMap, PdfStream*, int, int,
                                          PdfImageSampleMap*) {
  // Forwards the same way as DrawMaskedImage; the soft-mask stream and its colour map are dropped.
  DrawImage(state, ref, str, width, height, colorMap, nullptr, false);
}

void PdfOutputDevice::SetType3GlyphWidth(PdfGraphicsState*, double, double) {}
void PdfOutputDevice::SetType3GlyphBounds(PdfGraphicsState*, double, double, double, double, double, double) {}
// The base drops forms drawn by reference and PostScript XObjects.
void PdfOutputDevice::DrawFormByReference(int, int) {}
void PdfOutputDevice::PassPostScriptXObject(PdfStream*, PdfStream*) {}

void PdfOutputDevice::BeginTransparencyGroup(PdfGraphicsState*, const double[4], PdfColorSpace*, bool, bool,
                                             bool) {}
void PdfOutputDevice::EndTransparencyGroup(PdfGraphicsState*) {}
void PdfOutputDevice::PaintTransparencyGroup(PdfGraphicsState*, const double[4]) {}
void PdfOutputDevice::SetSoftMask(PdfGraphicsState*, const double[4], bool, PdfFunction*, PdfColor*) {}
void PdfOutputDevice::ClearSoftMask(PdfGraphicsState*) {}
void PdfOutputDevice::UnusedHook(void*) {}
void PdfOutputDevice::SetInShading(bool) {}
bool PdfOutputDevice::FillTriangleMeshShading(PdfGraphicsState*, PdfTriangleMeshShading*) { return false; }
bool PdfOutputDevice::FillPatchMeshShading(PdfGraphicsState*, PdfPatchMeshShading*) { return false; }
bool PdfOutputDevice::ClipToShadingArea(PdfGraphicsState*, PdfShading*) { return false; }
