/*
 * Implements a test output device that turns each overridden device call into one text line stored
 * in lines_, optionally echoed to a file, and draws nothing. Helpers in the anonymous namespace
 * format each kind of argument: colour spaces, functions, hex bytes, code points, colour
 * components, object refs and sample maps. The static Number and Numbers format numeric fields,
 * and every line goes through Log. Capability queries go through Query and return the matching
 * public field, and calls that must return a value return acceptPage, shadingResult or
 * type3GlyphResult. Image calls read their stream through the base class's ReadImageData while the
 * line is built, and log a byte count with a hash.
 */
#include "RecordingDevice.h"

#include <cstdint>

#include "base/ByteString.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfImageSampleMap.h"
#include "engine/content/PdfPath.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfValue.h"

namespace {

// Maps the space's Mode() value by position into kNames, so the 11 entries must stay in the order
// of that enum's values; a null space prints "none".
const char* SpaceName(const PdfColorSpace* space) {
  if (!space) return "none";
  static const char* const kNames[] = {"DeviceGray", "CalGray",  "DeviceRGB",  "CalRGB",  "DeviceCMYK", "Lab",
                                       "ICCBased",   "Indexed",  "Separation", "DeviceN", "Pattern"};
  const int mode = static_cast<int>(space->Mode());
  // Values outside 0..10 print "unknown" instead of indexing past the table.
  return mode >= 0 && mode < 11 ? kNames[mode] : "unknown";
}

// Gives a lowercase label for the function's kind, or "none" for a null function.
const char* FunctionName(const PdfFunction* f) {
  if (!f) return "none";
  switch (f->Kind()) {
    case PdfFunctionType::kIdentity:
      return "identity";
    case PdfFunctionType::kSampled:
      return "sampled";
    case PdfFunctionType::kExponential:
      return "exponential";
    case PdfFunctionType::kStitching:
      return "stitching";
    case PdfFunctionType::kPostScript:
      return "postscript";
  }
  // Reached only when Kind() returns a value none of the cases list.
  return "unknown";
}

std::string Int(int64_t v) { return std::to_string(v); }
// Flags print as "1" or "0" so lines stay short and compare exactly.
std::string Bool(bool b) { return b ? "1" : "0"; }

// Emits two lowercase digits per byte, high nibble first, inside angle brackets; for example the
// bytes 0x0A, 0xFF give "<0aff>", and a length of 0 gives "<>".
std::string Hex(const unsigned char* data, int64_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s = "<";
  for (int64_t i = 0; i < length; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s + ">";
}

std::string Bytes(const ByteString* s) {
  // A null string prints "<>", the same as an empty one.
  return s ? Hex(reinterpret_cast<const unsigned char*>(s->GetData()), s->GetLength()) : "<>";
}

// Prints each code point in unpadded hex, space-separated; for example {0x41, 0x20AC} gives "[41
// 20ac]". A null array or a count of 0 gives "[]".
std::string Unicode(const uint32_t* u, int count) {
  std::string s = "[";
  char buf[16];
  for (int i = 0; u && i < count; ++i) {
    // Sixteen bytes hold a space, up to eight hex digits for a 32-bit value and the terminator.
    std::snprintf(buf, sizeof buf, i ? " %x" : "%x", u[i]);
    s += buf;
  }
  return s + "]";
}

std::string Components(const PdfColor* color, int count) {
  std::string s = "[";
  // The count is capped at kPdfMaxColorComponents, so a larger count cannot read past c[]; a null
  // colour prints "[]".
  for (int i = 0; color && i < count && i < kPdfMaxColorComponents; ++i) {
    if (i) s += " ";
    s += Int(color->c[i]);
  }
  return s + "]";
}

std::string Ref(const PdfValue* ref) {
  // Anything that is not an indirect reference, including null, prints "none"; a reference prints
  // as "num,gen", for example "12,0".
  if (!ref || !ref->IsRef()) return "none";
  const PdfRef r = ref->GetRef();
  return Int(r.num) + "," + Int(r.gen);
}

// Reads an image's data as the base device does for inline images and gives "COUNT:HASH" (FNV-1a) of it.
std::string ConsumeData(PdfStream* str, int width, int height, int64_t bitsPerPixel) {
  // A null stream reads nothing and logs data=none.
  if (!str) return "none";
  // 2166136261 and 16777619 are the 32-bit FNV-1a offset basis and prime; each byte is XORed in
  // before the multiply, and unsigned arithmetic wraps mod 2^32.
  uint32_t hash = 2166136261u;
  // A capture-free lambda, so it can be passed as a plain callback; the running hash reaches it
  // through the context pointer.
  auto sink = [](void* context, const uint8_t* bytes, int count) {
    uint32_t* h = static_cast<uint32_t*>(context);
    for (int i = 0; i < count; ++i) *h = (*h ^ bytes[i]) * 16777619u;
  };
  // The returned count goes out unchanged, so a negative count from ReadImageData would show as
  // such.
  const int64_t count = PdfOutputDevice::ReadImageData(str, width, height, bitsPerPixel, sink, &hash);
  char buf[32];
  // The hash is zero-padded to eight hex digits, giving for example "4096:0a1b2c3d".
  std::snprintf(buf, sizeof buf, ":%08x", hash);
  return Int(count) + buf;
}

// Components up to the last non-zero one (at least one).
int UsedComponents(const PdfColor* color) {
  // Starts at 1 so an all-zero or null colour still prints one component; for example c = {5, 0,
  // 7, 0, ...} leaves n = 3.
  int n = 1;
  for (int i = 0; color && i < kPdfMaxColorComponents; ++i) {
    if (color->c[i]) n = i + 1;
  }
  return n;
}

// Bits per pixel is components times bits per component, widened to 64 bits before multiplying;
// for example 3 components of 8 bits give 24, and a null map gives 0.
int64_t MapBits(const PdfImageSampleMap* map) {
  return map ? int64_t(map->componentCount) * map->bits : 0;
}

std::string MapFields(const PdfImageSampleMap* map) {
  // Keeps the same three fields for a null map so lines keep a fixed shape.
  if (!map) return "space=none comps=0 bits=0";
  return std::string("space=") + SpaceName(map->colorSpace) + " comps=" + Int(map->componentCount) +
         " bits=" + Int(map->bits);
}

}  // namespace

std::string RecordingDevice::Number(double v) {
  // -0.0 compares equal to 0, so this assignment turns it into +0 before formatting.
  if (v == 0) v = 0;  // no "-0"
  char buf[40];
  // %.6g keeps six significant digits: 0.5 prints "0.5", and 1234567 prints "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string RecordingDevice::Numbers(const double* v, int count) {
  std::string s = "[";
  // A null array prints "[]" whatever the count is.
  for (int i = 0; v && i < count; ++i) {
    if (i) s += " ";
    s += Number(v[i]);
  }
  return s + "]";
}

std::string RecordingDevice::Text() const {
  std::string s;
  // Each line is followed by "\n", including the last; with no lines the result is empty.
  for (const std::string& line : lines_) s += line + "\n";
  return s;
}

void RecordingDevice::Log(const std::string& line) {
  lines_.push_back(line);
  // The line is stored before it is echoed, so Lines() stays complete whether or not echo_ is set.
  if (echo_) std::fprintf(echo_, "%s\n", line.c_str());
}

bool RecordingDevice::Query(const char* name, bool answer) {
  // The answer is returned unchanged; logQueries only decides whether a "name -> 1/0" line is
  // recorded.
  if (logQueries) Log(std::string(name) + " -> " + Bool(answer));
  return answer;
}

void RecordingDevice::LogPath(const char* op, PdfGraphicsState* state) {
  // The path points are printed as stored, with the CTM beside them, so tests can check both
  // without the device converting anything.
  std::string s = std::string(op) + " ctm=" + Numbers(state->ctm, 6) + " path=[";
  const PdfPath* path = state->path;
  bool first = true;
  // Puts a separator before every item except the first, so the list has no leading or trailing
  // space.
  auto add = [&](const std::string& t) {
    if (!first) s += " ";
    s += t;
    first = false;
  };
  // A null path prints "path=[]". Each subpath opens with M at its first point.
  for (int32_t i = 0; path && i < path->count; ++i) {
    const PdfSubpath* sub = path->subpaths[i];
    add("M " + Number(sub->x[0]) + " " + Number(sub->y[0]));
    for (int32_t j = 1; j < sub->count;) {
      // A point flagged as a curve starts a cubic only if two more points follow. For example,
      // points p0..p3 with curve[1] set give "M p0 C p1 p2 p3". If fewer points remain, the point
      // prints as L.
      if (sub->curve[j] && j + 2 < sub->count) {
        add("C " + Number(sub->x[j]) + " " + Number(sub->y[j]) + " " + Number(sub->x[j + 1]) + " " +
            Number(sub->y[j + 1]) + " " + Number(sub->x[j + 2]) + " " + Number(sub->y[j + 2]));
        j += 3;
      } else {
        add("L " + Number(sub->x[j]) + " " + Number(sub->y[j]));
        ++j;
      }
    }
    // Z follows the subpath's last segment only when it is marked closed.
    if (sub->closed) add("Z");
  }
  Log(s + "]");
}

// Each capability query answers from the public field of the same meaning, so a test sets the
// field before running the interpreter.
bool RecordingDevice::IsTopDown() { return Query("IsTopDown", topDown); }
bool RecordingDevice::UsesGlyphCalls() { return Query("UsesGlyphCalls", glyphCalls); }
bool RecordingDevice::TilesPatternsItself() { return Query("TilesPatternsItself", tilesPatterns); }
bool RecordingDevice::DrawsShadingsItself() { return Query("DrawsShadingsItself", drawsShadings); }
bool RecordingDevice::DrawsFormsByReference() { return Query("DrawsFormsByReference", formsByReference); }
bool RecordingDevice::InterpretsType3Glyphs() { return Query("InterpretsType3Glyphs", type3Glyphs); }
bool RecordingDevice::ClipsToType3Glyphs() { return Query("ClipsToType3Glyphs", clipsType3); }
bool RecordingDevice::WantsNonText() { return Query("WantsNonText", nonText); }
bool RecordingDevice::WantsCharCounts() { return Query("WantsCharCounts", charCounts); }

void RecordingDevice::SetDefaultTransform(const double m[6]) {
  Log("SetDefaultTransform m=" + Numbers(m, 6));
  // Logged first, then passed to the base implementation, so the base behaviour is kept apart from
  // the extra line.
  PdfOutputDevice::SetDefaultTransform(m);
}

bool RecordingDevice::AcceptsPage(PdfPage*, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                                  int sliceX, int sliceY, int sliceW, int sliceH, bool printing, PdfAbortCheck,
                                  void*) {
  // The page and the abort callback are not logged; the return value is acceptPage, and it appears
  // after "->".
  Log("AcceptsPage dpi=" + Number(hDPI) + "," + Number(vDPI) + " rotate=" + Int(rotate) +
      " mediabox=" + Bool(useMediaBox) + " crop=" + Bool(crop) + " slice=" + Int(sliceX) + "," + Int(sliceY) +
      "," + Int(sliceW) + "," + Int(sliceH) + " printing=" + Bool(printing) + " -> " + Bool(acceptPage));
  return acceptPage;
}

void RecordingDevice::BeginPage(int pageNumber, PdfGraphicsState* state) {
  Log("BeginPage page=" + Int(pageNumber) + " size=" + Number(state->pageWidth) + "," +
      Number(state->pageHeight));
}
void RecordingDevice::EndPage() { Log("EndPage"); }
void RecordingDevice::Flush() { Log("Flush"); }

void RecordingDevice::DeviceToUser(double dx, double dy, double* ux, double* uy) {
  // The base conversion runs first because it fills the outputs that the line then reports.
  PdfOutputDevice::DeviceToUser(dx, dy, ux, uy);
  Log("DeviceToUser " + Number(dx) + " " + Number(dy) + " -> " + Number(*ux) + " " + Number(*uy));
}

void RecordingDevice::UserToDevice(double ux, double uy, int* dx, int* dy) {
  PdfOutputDevice::UserToDevice(ux, uy, dx, dy);
  // Device coordinates here are integers, so they print with Int rather than Number.
  Log("UserToDevice " + Number(ux) + " " + Number(uy) + " -> " + Int(*dx) + " " + Int(*dy));
}

void RecordingDevice::SaveState(PdfGraphicsState*) { Log("SaveState"); }
void RecordingDevice::RestoreState(PdfGraphicsState* state) {
  Log("RestoreState ctm=" + Numbers(state->ctm, 6));
}

void RecordingDevice::UpdateAll(PdfGraphicsState* state) {
  Log("UpdateAll");
  // The base runs after the UpdateAll line is logged, so any calls it makes appear after that
  // line.
  PdfOutputDevice::UpdateAll(state);
}

void RecordingDevice::UpdateTransform(PdfGraphicsState* state, double m11, double m12, double m21, double m22,
                                      double m31, double m32) {
  const double m[6] = {m11, m12, m21, m22, m31, m32};
  // Logs both the matrix passed in and the state's ctm at the time of the call.
  Log("UpdateTransform m=" + Numbers(m, 6) + " ctm=" + Numbers(state->ctm, 6));
}

void RecordingDevice::UpdateDash(PdfGraphicsState* state) {
  // The dash array length comes from dashLength, so an empty dash prints "dash=[]".
  Log("UpdateDash dash=" + Numbers(state->dashArray, state->dashLength) + " phase=" + Number(state->dashPhase));
}
void RecordingDevice::UpdateFlatness(PdfGraphicsState* state) {
  Log("UpdateFlatness flatness=" + Int(state->flatness));
}
void RecordingDevice::UpdateLineJoin(PdfGraphicsState* state) { Log("UpdateLineJoin join=" + Int(state->lineJoin)); }
void RecordingDevice::UpdateLineCap(PdfGraphicsState* state) { Log("UpdateLineCap cap=" + Int(state->lineCap)); }
void RecordingDevice::UpdateMiterLimit(PdfGraphicsState* state) {
  Log("UpdateMiterLimit limit=" + Number(state->miterLimit));
}
void RecordingDevice::UpdateLineWidth(PdfGraphicsState* state) {
  Log("UpdateLineWidth width=" + Number(state->lineWidth));
}
void RecordingDevice::UpdateStrokeAdjust(PdfGraphicsState* state) {
  Log("UpdateStrokeAdjust adjust=" + Int(state->strokeAdjust));
}
void RecordingDevice::UpdateFillColorSpace(PdfGraphicsState* state) {
  Log(std::string("UpdateFillColorSpace space=") + SpaceName(state->fillColorSpace));
}
void RecordingDevice::UpdateStrokeColorSpace(PdfGraphicsState* state) {
  Log(std::string("UpdateStrokeColorSpace space=") + SpaceName(state->strokeColorSpace));
}
void RecordingDevice::UpdateFillColor(PdfGraphicsState* state) {
  // The component count comes from the fill colour space; with no space it is 0 and the colour
  // prints as "[]".
  const int n = state->fillColorSpace ? state->fillColorSpace->ComponentCount() : 0;
  Log(std::string("UpdateFillColor space=") + SpaceName(state->fillColorSpace) +
      " color=" + Components(&state->fillColor, n) + " pattern=" + Bool(state->fillPattern != nullptr));
}
void RecordingDevice::UpdateStrokeColor(PdfGraphicsState* state) {
  // Uses the stroke colour space's component count, in the same way as the fill colour.
  const int n = state->strokeColorSpace ? state->strokeColorSpace->ComponentCount() : 0;
  Log(std::string("UpdateStrokeColor space=") + SpaceName(state->strokeColorSpace) +
      " color=" + Components(&state->strokeColor, n) + " pattern=" + Bool(state->strokePattern != nullptr));
}
void RecordingDevice::UpdateBlendMode(PdfGraphicsState* state) {
  Log("UpdateBlendMode mode=" + Int(state->blendMode));
}
void RecordingDevice::UpdateFillOpacity(PdfGraphicsState* state) {
  Log("UpdateFillOpacity opacity=" + Number(state->fillOpacity));
}
void RecordingDevice::UpdateStrokeOpacity(PdfGraphicsState* state) {
  Log("UpdateStrokeOpacity opacity=" + Number(state->strokeOpacity));
}
void RecordingDevice::UpdateFillOverprint(PdfGraphicsState* state) {
  Log("UpdateFillOverprint overprint=" + Int(state->fillOverprint));
}
void RecordingDevice::UpdateStrokeOverprint(PdfGraphicsState* state) {
  Log("UpdateStrokeOverprint overprint=" + Int(state->strokeOverprint));
}
void RecordingDevice::UpdateOverprintMode(PdfGraphicsState* state) {
  Log("UpdateOverprintMode mode=" + Int(state->overprintMode));
}
void RecordingDevice::UpdateTransfer(PdfGraphicsState* state) {
  // Prints all four transfer slots in order, each as a kind label or "none".
  Log(std::string("UpdateTransfer functions=[") + FunctionName(state->transfer[0]) + " " +
      FunctionName(state->transfer[1]) + " " + FunctionName(state->transfer[2]) + " " +
      FunctionName(state->transfer[3]) + "]");
}
void RecordingDevice::UpdateFont(PdfGraphicsState* state) {
  // The font itself is not described, only whether one is set.
  Log(std::string("UpdateFont font=") + (state->font ? "set" : "none") + " size=" + Number(state->fontSize));
}
void RecordingDevice::UpdateTextMatrix(PdfGraphicsState* state) {
  Log("UpdateTextMatrix tm=" + Numbers(state->textMatrix, 6));
}
void RecordingDevice::UpdateCharSpacing(PdfGraphicsState* state) {
  Log("UpdateCharSpacing spacing=" + Number(state->charSpacing));
}
void RecordingDevice::UpdateRenderMode(PdfGraphicsState* state) {
  Log("UpdateRenderMode mode=" + Int(state->renderMode));
}
void RecordingDevice::UpdateRise(PdfGraphicsState* state) { Log("UpdateRise rise=" + Number(state->rise)); }
void RecordingDevice::UpdateWordSpacing(PdfGraphicsState* state) {
  Log("UpdateWordSpacing spacing=" + Number(state->wordSpacing));
}
void RecordingDevice::UpdateHorizontalScaling(PdfGraphicsState* state) {
  Log("UpdateHorizontalScaling scale=" + Number(state->horizontalScaling));
}
void RecordingDevice::UpdateTextPosition(PdfGraphicsState* state) {
  Log("UpdateTextPosition x=" + Number(state->currentX) + " y=" + Number(state->currentY));
}
void RecordingDevice::ShiftText(PdfGraphicsState*, double shift) { Log("ShiftText shift=" + Number(shift)); }
void RecordingDevice::SaveTextPosition(PdfGraphicsState*) { Log("SaveTextPosition"); }
void RecordingDevice::RestoreTextPosition(PdfGraphicsState*) { Log("RestoreTextPosition"); }

// Stroke, fill and clip calls all share LogPath and differ only in the operation name.
void RecordingDevice::StrokePath(PdfGraphicsState* state) { LogPath("StrokePath", state); }
void RecordingDevice::FillPath(PdfGraphicsState* state) { LogPath("FillPath", state); }
void RecordingDevice::FillPathEvenOdd(PdfGraphicsState* state) { LogPath("FillPathEvenOdd", state); }

void RecordingDevice::FillTilingPattern(PdfGraphicsState*, PdfContentInterpreter*, PdfValue*, int paintType,
                                        PdfDictionary* resources, const double matrix[6], const double bbox[4],
                                        int x0, int y0, int x1, int y1, double xStep, double yStep) {
  // The interpreter and pattern content are ignored; resources are logged only as present or
  // absent, and the tile range and steps appear as given.
  Log("FillTilingPattern paint=" + Int(paintType) + " resources=" + Bool(resources != nullptr) +
      " matrix=" + Numbers(matrix, 6) + " bbox=" + Numbers(bbox, 4) + " tiles=" + Int(x0) + "," + Int(y0) + "," +
      Int(x1) + "," + Int(y1) + " step=" + Number(xStep) + "," + Number(yStep));
}

bool RecordingDevice::FillFunctionShading(PdfGraphicsState*, PdfFunctionShading*) {
  // Every shading call returns shadingResult, which is false by default.
  Log("FillFunctionShading -> " + Bool(shadingResult));
  return shadingResult;
}
bool RecordingDevice::FillAxialShading(PdfGraphicsState*, PdfAxialShading*) {
  Log("FillAxialShading -> " + Bool(shadingResult));
  return shadingResult;
}
bool RecordingDevice::FillRadialShading(PdfGraphicsState*, PdfRadialShading*) {
  Log("FillRadialShading -> " + Bool(shadingResult));
  return shadingResult;
}

void RecordingDevice::ClipToPath(PdfGraphicsState* state) { LogPath("ClipToPath", state); }
void RecordingDevice::ClipToPathEvenOdd(PdfGraphicsState* state) { LogPath("ClipToPathEvenOdd", state); }
void RecordingDevice::ClipToStrokedPath(PdfGraphicsState* state) { LogPath("ClipToStrokedPath", state); }

void RecordingDevice::BeginTextOperator(PdfGraphicsState*) { Log("BeginTextOperator"); }
void RecordingDevice::EndTextOperator(PdfGraphicsState*) { Log("EndTextOperator"); }
// The string bytes are logged as hex so that any byte, including zero, is visible.
void RecordingDevice::BeginString(PdfGraphicsState*, ByteString* s) { Log("BeginString s=" + Bytes(s)); }
void RecordingDevice::EndString(PdfGraphicsState*) { Log("EndString"); }

void RecordingDevice::DrawGlyph(PdfGraphicsState*, double x, double y, double dx, double dy, double originX,
                                double originY, uint32_t code, int byteCount, const uint32_t* unicode,
                                int unicodeCount) {
  // The character code prints in decimal, while its Unicode values print in hex.
  Log("DrawGlyph at=" + Number(x) + "," + Number(y) + " advance=" + Number(dx) + "," + Number(dy) +
      " origin=" + Number(originX) + "," + Number(originY) + " code=" + Int(code) + " bytes=" + Int(byteCount) +
      " unicode=" + Unicode(unicode, unicodeCount));
}

void RecordingDevice::DrawString(PdfGraphicsState*, ByteString* s) { Log("DrawString s=" + Bytes(s)); }

bool RecordingDevice::BeginType3Glyph(PdfGraphicsState*, double x, double y, double dx, double dy,
                                      uint32_t code, const uint32_t* unicode, int unicodeCount) {
  // The returned type3GlyphResult is logged after "->" and then returned to the caller.
  Log("BeginType3Glyph at=" + Number(x) + "," + Number(y) + " advance=" + Number(dx) + "," + Number(dy) +
      " code=" + Int(code) + " unicode=" + Unicode(unicode, unicodeCount) + " -> " + Bool(type3GlyphResult));
  return type3GlyphResult;
}

void RecordingDevice::EndType3Glyph(PdfGraphicsState*) { Log("EndType3Glyph"); }
void RecordingDevice::EndTextObject(PdfGraphicsState*) { Log("EndTextObject"); }
void RecordingDevice::AddCharCount(int n) { Log("AddCharCount n=" + Int(n)); }
void RecordingDevice::BeginActualText(PdfGraphicsState*, const uint32_t* unicode, int count) {
  Log("BeginActualText text=" + Unicode(unicode, count));
}
void RecordingDevice::EndActualText(PdfGraphicsState*) { Log("EndActualText"); }

void RecordingDevice::DrawImageMask(PdfGraphicsState*, PdfValue* ref, PdfStream* str, int width, int height,
                                    bool invert, bool inlineImage) {
  // Image masks are read as one bit per pixel; the data is read while the line is built, so each
  // call reads its stream.
  Log("DrawImageMask ref=" + Ref(ref) + " size=" + Int(width) + "x" + Int(height) + " invert=" + Bool(invert) +
      " inline=" + Bool(inlineImage) + " data=" + ConsumeData(str, width, height, 1));
}

void RecordingDevice::SetSoftMaskFromImageMask(PdfGraphicsState*, PdfValue* ref, PdfStream* str, int width,
                                               int height, bool invert, bool inlineImage) {
  // Reads the stream the same way as DrawImageMask, so both calls log comparable data fields.
  Log("SetSoftMaskFromImageMask ref=" + Ref(ref) + " size=" + Int(width) + "x" + Int(height) +
      " invert=" + Bool(invert) + " inline=" + Bool(inlineImage) + " data=" + ConsumeData(str, width, height, 1));
}

void RecordingDevice::DrawImage(PdfGraphicsState*, PdfValue* ref, PdfStream* str, int width, int height,
                                PdfImageSampleMap* colorMap, const int* maskColors, bool inlineImage) {
  std::string mask = "none";
  // Mask colours print only when both the array and the sample map are present; otherwise the
  // field is "none".
  if (maskColors && colorMap) {
    mask = "[";
    // Prints one min/max pair per component, capped at the component limit; for example a
    // 3-component map prints 6 values.
    for (int i = 0; i < 2 * colorMap->componentCount && i < 2 * kPdfMaxColorComponents; ++i) {
      if (i) mask += " ";
      mask += Int(maskColors[i]);
    }
    mask += "]";
  }
  // Image data is read at MapBits bits per pixel, so a null map reads with 0 bits per pixel.
  Log("DrawImage ref=" + Ref(ref) + " size=" + Int(width) + "x" + Int(height) + " " + MapFields(colorMap) +
      " maskcolors=" + mask + " inline=" + Bool(inlineImage) +
      " data=" + ConsumeData(str, width, height, MapBits(colorMap)));
}

void RecordingDevice::DrawMaskedImage(PdfGraphicsState*, PdfValue* ref, PdfStream* str, int width, int height,
                                      PdfImageSampleMap* colorMap, PdfStream*, int maskWidth, int maskHeight,
                                      bool maskInvert) {
  // Only the main image stream is read and hashed; the mask stream is not read, and only its size
  // and invert flag are logged.
  Log("DrawMaskedImage ref=" + Ref(ref) + " size=" + Int(width) + "x" + Int(height) + " " + MapFields(colorMap) +
      " mask=" + Int(maskWidth) + "x" + Int(maskHeight) + " maskinvert=" + Bool(maskInvert) +
      " data=" + ConsumeData(str, width, height, MapBits(colorMap)));
}

void RecordingDevice::DrawSoftMaskedImage(PdfGraphicsState*, PdfValue* ref, PdfStream* str, int width,
                                          int height, PdfImageSampleMap* colorMap, PdfStream*, int maskWidth,
                                          int maskHeight, PdfImageSampleMap* maskColorMap) {
  // The soft mask logs its size and the bits of its own sample map, or 0 when it has none; its
  // stream is not read.
  Log("DrawSoftMaskedImage ref=" + Ref(ref) + " size=" + Int(width) + "x" + Int(height) + " " +
      MapFields(colorMap) + " smask=" + Int(maskWidth) + "x" + Int(maskHeight) + " smaskbits=" +
      Int(maskColorMap ? maskColorMap->bits : 0) + " data=" + ConsumeData(str, width, height, MapBits(colorMap)));
}

void RecordingDevice::SetType3GlyphWidth(PdfGraphicsState*, double wx, double wy) {
  Log("SetType3GlyphWidth w=" + Number(wx) + "," + Number(wy));
}

void RecordingDevice::SetType3GlyphBounds(PdfGraphicsState*, double wx, double wy, double llx, double lly,
                                          double urx, double ury) {
  // The corner values are packed into an array so the bbox prints in the same list form as other
  // boxes.
  const double box[4] = {llx, lly, urx, ury};
  Log("SetType3GlyphBounds w=" + Number(wx) + "," + Number(wy) + " bbox=" + Numbers(box, 4));
}

void RecordingDevice::DrawFormByReference(int objectNumber, int generation) {
  // The form is identified only by its object and generation numbers.
  Log("DrawFormByReference ref=" + Int(objectNumber) + "," + Int(generation));
}

void RecordingDevice::PassPostScriptXObject(PdfStream*, PdfStream* level1Stream) {
  // Only records whether a level 1 stream came with the call; neither stream is read.
  Log("PassPostScriptXObject level1=" + Bool(level1Stream != nullptr));
}

void RecordingDevice::BeginTransparencyGroup(PdfGraphicsState*, const double bbox[4],
                                             PdfColorSpace* blendingColorSpace, bool isolated, bool knockout,
                                             bool forSoftMask) {
  // A null blending colour space prints "none", through SpaceName.
  Log("BeginTransparencyGroup bbox=" + Numbers(bbox, 4) + " space=" + SpaceName(blendingColorSpace) +
      " isolated=" + Bool(isolated) + " knockout=" + Bool(knockout) + " softmask=" + Bool(forSoftMask));
}

void RecordingDevice::EndTransparencyGroup(PdfGraphicsState*) { Log("EndTransparencyGroup"); }

void RecordingDevice::PaintTransparencyGroup(PdfGraphicsState*, const double bbox[4]) {
  Log("PaintTransparencyGroup bbox=" + Numbers(bbox, 4));
}

void RecordingDevice::SetSoftMask(PdfGraphicsState*, const double bbox[4], bool alpha,
                                  PdfFunction* transferFunction, PdfColor* backdropColor) {
  // The backdrop is trimmed to its last non-zero component, for example "[5 0 7]". A null backdrop
  // prints "[]", because Components stops on null even though UsedComponents gives 1.
  Log("SetSoftMask bbox=" + Numbers(bbox, 4) + " alpha=" + Bool(alpha) +
      " transfer=" + FunctionName(transferFunction) + " backdrop=" + Components(backdropColor, UsedComponents(backdropColor)));
}

void RecordingDevice::ClearSoftMask(PdfGraphicsState*) { Log("ClearSoftMask"); }
// Logs the call and ignores its argument.
void RecordingDevice::UnusedHook(void*) { Log("UnusedHook"); }
// Logs the flag as it arrives; nothing else is kept.
void RecordingDevice::SetInShading(bool inShading) { Log("SetInShading on=" + Bool(inShading)); }
bool RecordingDevice::FillTriangleMeshShading(PdfGraphicsState*, PdfTriangleMeshShading*) {
  // Mesh shadings return shadingResult, like the function, axial and radial shading calls.
  Log("FillTriangleMeshShading -> " + Bool(shadingResult));
  return shadingResult;
}
bool RecordingDevice::FillPatchMeshShading(PdfGraphicsState*, PdfPatchMeshShading*) {
  Log("FillPatchMeshShading -> " + Bool(shadingResult));
  return shadingResult;
}
