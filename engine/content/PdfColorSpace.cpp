/*
 * Parses PDF colour-space values into PdfColorSpace objects and converts their colours to gray,
 * RGB and CMYK in 16.16 fixed point. PdfColorSpace::Parse dispatches on a name or on an array's
 * first name. Nested spaces (alternates, bases, underlying pattern spaces) recurse with depth + 1
 * up to kPdfMaxColorSpaceDepth. Composite spaces own their child space and tint function and
 * delete them in their destructors. Each Clone copies those parts deeply. Indexed, Separation,
 * DeviceN and ICC-based conversions first map the colour into the child space, then defer to it.
 * Half-built parts are held by unique_ptr or ParseParts until the owning object has been
 * constructed.
 */
#include "engine/content/PdfColorSpace.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "base/CheckedAlloc.h"
#include "base/CmykToRgb.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/PdfObjectReading.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"

namespace {

constexpr int kErrSyntax = 1;

// Widening to int64 lets callers compute kPdfColorOne - c without int32 overflow, even for extreme
// unclamped components.
int64_t Component(const PdfColor* color, int i) { return color->c[i]; }

void GrayToRgb(PdfColorComponent g, PdfColorComponent rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = ClampColorComponent(g);
}

// Gray component replacement: the common part of c, m and y moves to k. RGB all at 0.25 (16384)
// gives c = m = y = 49152, then k = 49152 and c = m = y = 0.
void RgbToCmyk(int64_t r, int64_t g, int64_t b, PdfColorComponent cmyk[4]) {
  const PdfColorComponent c = ClampColorComponent(kPdfColorOne - r);
  const PdfColorComponent m = ClampColorComponent(kPdfColorOne - g);
  const PdfColorComponent y = ClampColorComponent(kPdfColorOne - b);
  PdfColorComponent k = c < m ? c : m;
  if (y < k) k = y;
  cmyk[0] = c - k;
  cmyk[1] = m - k;
  cmyk[2] = y - k;
  cmyk[3] = k;
}

// 0 moved into [lo, hi]: lo when lo > 0, hi when hi < 0, else 0.
PdfColorComponent ZeroMovedInto(double lo, double hi) {
  // Used for default colours. Range [-100, 100] gives 0, and range [10, 50] gives 10 × 65536.
  return PdfColorComponentFromDouble(lo > 0 ? lo : (hi < 0 ? hi : 0.0));
}

// The alternate colour of a tint transform: the function's outputs scaled to components, unclamped; components
// the function does not produce are zero.
void TintToAlternate(PdfFunction* func, const PdfColor* color, int32_t inputs, const PdfColorSpace* alternate,
                     PdfColor* out) {
  // Only the first inputs components are passed to the function, as doubles where 65536 is 1.0;
  // the rest stay 0.
  double in[kPdfMaxColorComponents] = {};
  double outputs[kPdfMaxColorComponents] = {};
  for (int32_t i = 0; i < inputs && i < kPdfMaxColorComponents; ++i) in[i] = color->c[i] / 65536.0;
  func->Evaluate(in, outputs);
  // Outputs beyond the function's own count (func->n, capped at 32) are set to 0 instead of being
  // read.
  const int32_t produced = func->n < kPdfMaxColorComponents ? func->n : kPdfMaxColorComponents;
  const int32_t count = alternate->ComponentCount();
  for (int32_t j = 0; j < count && j < kPdfMaxColorComponents; ++j) {
    out->c[j] = j < produced ? PdfColorComponentFromDouble(outputs[j]) : 0;
  }
}

// A half-built space's parts, freed when a parse fails.
struct ParseParts {
  std::unique_ptr<PdfColorSpace> space;
  std::unique_ptr<PdfFunction> function;
};

// Builds a space that takes over the alternate and the tint function; should the construction throw, the
// parts still own them.
template <class Space, class... Args>
PdfColorSpace* TakeParts(ParseParts* parts, Args&&... args) {
  // The raw pointers are released only after make_unique has returned, so a throwing constructor
  // or allocation leaves them owned by parts and freed.
  auto s = std::make_unique<Space>(std::forward<Args>(args)..., parts->space.get(), parts->function.get());
  parts->space.release();
  parts->function.release();
  return s.release();
}

struct LookupTableFree {
  void operator()(uint8_t* p) const { CheckedFree(p); }
};
using LookupTable = std::unique_ptr<uint8_t[], LookupTableFree>;

const PdfDictionary* ParamDictionary(const PdfArray* array, PdfValue* holder) {
  // holder receives element 1 and keeps it alive, because the returned dictionary pointer points
  // into it.
  if (array->GetLength() < 2) {
    ReportError(kErrSyntax, -1, "colour space without parameters");
    return nullptr;
  }
  array->Get(1, holder);
  if (!holder->IsDictionary()) {
    ReportError(kErrSyntax, -1, "colour space parameters are not a dictionary");
    return nullptr;
  }
  return holder->GetDictionary();
}

// Returns 0 for any name other than the four process colourants, which callers treat as a spot
// colourant.
int32_t OverprintBit(const char* name) {
  if (!std::strcmp(name, "Cyan")) return kPdfOverprintCyan;
  if (!std::strcmp(name, "Magenta")) return kPdfOverprintMagenta;
  if (!std::strcmp(name, "Yellow")) return kPdfOverprintYellow;
  if (!std::strcmp(name, "Black")) return kPdfOverprintBlack;
  return 0;
}

}  // namespace

// ---- base and parse dispatch ----

void PdfColorSpace::DefaultRanges(double low[kPdfMaxColorComponents], double range[kPdfMaxColorComponents],
                                  int32_t) const {
  // The base rule maps every component to 0..1; the maxValue argument matters only to the indexed
  // override.
  const int32_t n = ComponentCount();
  for (int32_t i = 0; i < n && i < kPdfMaxColorComponents; ++i) {
    low[i] = 0;
    range[i] = 1;
  }
}

namespace {

PdfColorSpace* DeviceSpaceByName(const char* name) {
  std::unique_ptr<PdfColorSpace> space;
  // Short names G, RGB and CMYK are accepted too. Pattern here has no underlying space.
  if (!std::strcmp(name, "DeviceGray") || !std::strcmp(name, "G")) {
    space = std::make_unique<PdfDeviceGrayColorSpace>();
  } else if (!std::strcmp(name, "DeviceRGB") || !std::strcmp(name, "RGB")) {
    space = std::make_unique<PdfDeviceRgbColorSpace>();
  } else if (!std::strcmp(name, "DeviceCMYK") || !std::strcmp(name, "CMYK")) {
    space = std::make_unique<PdfDeviceCmykColorSpace>();
  } else if (!std::strcmp(name, "Pattern")) {
    space = std::make_unique<PdfPatternColorSpace>(nullptr);
  }
  return space.release();
}

}  // namespace

// The depth check bounds recursion through alternates, bases and pattern underlying spaces, so a
// self-referencing colour-space chain cannot recurse without limit.
PdfColorSpace* PdfColorSpace::Parse(const PdfValue* value, int depth) {
  if (depth > kPdfMaxColorSpaceDepth) {
    ReportError(kErrSyntax, -1, "colour spaces nested too deeply");
    return nullptr;
  }
  if (value->IsName()) {
    PdfColorSpace* space = DeviceSpaceByName(value->GetName());
    if (!space) ReportError(kErrSyntax, -1, "unknown colour space name");
    return space;
  }
  if (value->IsArray() && value->GetArray()->GetLength() >= 1) {
    const PdfArray* array = value->GetArray();
    PdfValue first;
    array->Get(0, &first);
    if (first.IsName()) {
      const char* name = first.GetName();
      // Pattern is tested before the device names because DeviceSpaceByName would build it without
      // its underlying space.
      if (!std::strcmp(name, "Pattern")) return PdfPatternColorSpace::Parse(array, depth);
      // A device name inside an array, such as [/DeviceRGB], gives the device space, and any
      // further elements are ignored.
      if (PdfColorSpace* device = DeviceSpaceByName(name)) return device;
      if (!std::strcmp(name, "CalGray")) return PdfCalGrayColorSpace::Parse(array, depth);
      if (!std::strcmp(name, "CalRGB")) return PdfCalRgbColorSpace::Parse(array, depth);
      if (!std::strcmp(name, "Lab")) return PdfLabColorSpace::Parse(array, depth);
      if (!std::strcmp(name, "ICCBased")) return PdfIccBasedColorSpace::Parse(array, depth);
      if (!std::strcmp(name, "Indexed") || !std::strcmp(name, "I")) {
        return PdfIndexedColorSpace::Parse(array, depth);
      }
      if (!std::strcmp(name, "Separation")) return PdfSeparationColorSpace::Parse(array, depth);
      if (!std::strcmp(name, "DeviceN")) return PdfDeviceNColorSpace::Parse(array, depth);
      ReportError(kErrSyntax, -1, "unknown colour space family");
      return nullptr;
    }
  }
  ReportError(kErrSyntax, -1, "bad colour space");
  return nullptr;
}

// ---- device gray and CalGray ----

void PdfDeviceGrayColorSpace::ToGray(const PdfColor* color, PdfColorComponent* gray) const {
  *gray = ClampColorComponent(Component(color, 0));
}

// GrayToRgb clamps the component, so out-of-range gray still yields 0..65536 in each channel.
void PdfDeviceGrayColorSpace::ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const {
  GrayToRgb(color->c[0], rgb);
}

void PdfDeviceGrayColorSpace::ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const {
  cmyk[0] = cmyk[1] = cmyk[2] = 0;
  // Gray maps to black ink only: gray 1.0 gives k = 0, gray 0 gives k = 65536.
  cmyk[3] = ClampColorComponent(kPdfColorOne - Component(color, 0));
}

PdfColorSpace* PdfCalGrayColorSpace::Clone() const {
  auto s = std::make_unique<PdfCalGrayColorSpace>();
  std::memcpy(s->whitePoint, whitePoint, sizeof whitePoint);
  std::memcpy(s->blackPoint, blackPoint, sizeof blackPoint);
  s->gamma = gamma;
  return s.release();
}

PdfColorSpace* PdfCalGrayColorSpace::Parse(const PdfArray* array, int) {
  PdfValue params;
  const PdfDictionary* dict = ParamDictionary(array, &params);
  if (!dict) return nullptr;
  auto s = std::make_unique<PdfCalGrayColorSpace>();
  LookupPdfNumberArray(dict, "WhitePoint", 3, s->whitePoint);
  LookupPdfNumberArray(dict, "BlackPoint", 3, s->blackPoint);
  LookupPdfNumber(dict, "Gamma", &s->gamma);
  return s.release();
}

// ---- device RGB and CalRGB ----

void PdfDeviceRgbColorSpace::ToGray(const PdfColor* color, PdfColorComponent* gray) const {
  *gray = RoundClampColorComponent(0.3 * color->c[0] + 0.59 * color->c[1] + 0.11 * color->c[2]);
}

// RGB (1, 0, 0) goes to gray via the weighted sum 0.3 × 65536 + 0.5, truncated to 19661.
void PdfDeviceRgbColorSpace::ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const {
  for (int i = 0; i < 3; ++i) rgb[i] = ClampColorComponent(Component(color, i));
}

void PdfDeviceRgbColorSpace::ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const {
  RgbToCmyk(Component(color, 0), Component(color, 1), Component(color, 2), cmyk);
}

// The default colour is black.
void PdfDeviceRgbColorSpace::DefaultColor(PdfColor* out) const { out->c[0] = out->c[1] = out->c[2] = 0; }

// Calibration data is not used; only the luminance weights differ from DeviceRGB.
void PdfCalRgbColorSpace::ToGray(const PdfColor* color, PdfColorComponent* gray) const {
  *gray = RoundClampColorComponent(0.299 * color->c[0] + 0.587 * color->c[1] + 0.114 * color->c[2]);
}

PdfColorSpace* PdfCalRgbColorSpace::Clone() const {
  auto s = std::make_unique<PdfCalRgbColorSpace>();
  std::memcpy(s->whitePoint, whitePoint, sizeof whitePoint);
  std::memcpy(s->blackPoint, blackPoint, sizeof blackPoint);
  std::memcpy(s->gamma, gamma, sizeof gamma);
  std::memcpy(s->matrix, matrix, sizeof matrix);
  return s.release();
}

PdfColorSpace* PdfCalRgbColorSpace::Parse(const PdfArray* array, int) {
  PdfValue params;
  const PdfDictionary* dict = ParamDictionary(array, &params);
  if (!dict) return nullptr;
  auto s = std::make_unique<PdfCalRgbColorSpace>();
  LookupPdfNumberArray(dict, "WhitePoint", 3, s->whitePoint);
  LookupPdfNumberArray(dict, "BlackPoint", 3, s->blackPoint);
  LookupPdfNumberArray(dict, "Gamma", 3, s->gamma);
  LookupPdfNumberArray(dict, "Matrix", 9, s->matrix);
  return s.release();
}

// ---- device CMYK ----

void PdfDeviceCmykColorSpace::ToGray(const PdfColor* color, PdfColorComponent* gray) const {
  // Gray is 1 - k minus the weighted c, m and y. With c = m = y = 0 and k = 0.5, the result is
  // 32768.
  const double c = color->c[0], m = color->c[1], y = color->c[2], k = color->c[3];
  *gray = RoundClampColorComponent(65536.0 - k - 0.3 * c - 0.59 * m - 0.11 * y);
}

void PdfDeviceCmykColorSpace::ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const {
  const double x[4] = {color->c[0] / 65536.0, color->c[1] / 65536.0, color->c[2] / 65536.0,
                       color->c[3] / 65536.0};
  double out[3];
  // The conversion runs in doubles in 0..1 and is scaled back with truncation and clamping.
  cmyk::ToRgb(x, out);
  for (int ch = 0; ch < 3; ++ch) rgb[ch] = TruncateClampColorComponent(out[ch] * 65536.0);
}

void PdfDeviceCmykColorSpace::ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const {
  for (int i = 0; i < 4; ++i) cmyk[i] = ClampColorComponent(Component(color, i));
}

void PdfDeviceCmykColorSpace::DefaultColor(PdfColor* out) const {
  out->c[0] = out->c[1] = out->c[2] = 0;
  // The default CMYK colour is full black ink, with k = 1.
  out->c[3] = kPdfColorOne;
}

// ---- Lab ----

namespace {

// CIE XYZ to linear RGB, rows R, G, B.
const double kXyzToRgb[3][3] = {
    {3.240449, -1.537136, -0.498531},
    {-0.969265, 1.876011, 0.041556},
    {0.055643, -0.204026, 1.057229},
};

// Inverse of the Lab companding function: a cube above the threshold, linear below it.
double LabInverse(double f) { return f >= 6.0 / 29.0 ? f * f * f : (f - 4.0 / 29.0) * (108.0 / 841.0); }

}  // namespace

PdfLabColorSpace::PdfLabColorSpace() { ComputeScales(); }

// Each RGB row is scaled so that the white point maps to exactly 1 in that channel. Must run again
// whenever whitePoint changes, as Parse does after reading it.
void PdfLabColorSpace::ComputeScales() {
  double k[3];
  for (int row = 0; row < 3; ++row) {
    const double d = kXyzToRgb[row][0] * whitePoint[0] + kXyzToRgb[row][1] * whitePoint[1] +
                     kXyzToRgb[row][2] * whitePoint[2];
    k[row] = SafeDivide(1.0, d, 0.0);
  }
  kR = k[0];
  kG = k[1];
  kB = k[2];
}

// kR, kG and kB are copied rather than recomputed, so they match the source even though the copy's
// constructor computed them for the default white point.
PdfColorSpace* PdfLabColorSpace::Clone() const {
  auto s = std::make_unique<PdfLabColorSpace>();
  std::memcpy(s->whitePoint, whitePoint, sizeof whitePoint);
  std::memcpy(s->blackPoint, blackPoint, sizeof blackPoint);
  s->aMin = aMin;
  s->aMax = aMax;
  s->bMin = bMin;
  s->bMax = bMax;
  s->kR = kR;
  s->kG = kG;
  s->kB = kB;
  return s.release();
}

void PdfLabColorSpace::ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const {
  const double L = color->c[0] / 65536.0, a = color->c[1] / 65536.0, b = color->c[2] / 65536.0;
  // L = 100 with a = b = 0 gives fx = fy = fz = 1, so X, Y and Z equal the white point and every
  // channel comes out at 1 after scaling.
  const double fy = (L + 16.0) / 116.0;
  const double fx = fy + a / 500.0;
  const double fz = fy - b / 200.0;
  const double X = LabInverse(fx) * whitePoint[0];
  const double Y = LabInverse(fy) * whitePoint[1];
  const double Z = LabInverse(fz) * whitePoint[2];
  const double scale[3] = {kR, kG, kB};
  for (int ch = 0; ch < 3; ++ch) {
    double v = (kXyzToRgb[ch][0] * X + kXyzToRgb[ch][1] * Y + kXyzToRgb[ch][2] * Z) * scale[ch];
    v = ClampDouble(v, 0.0, 1.0);
    // Linear RGB is clamped to 0..1, then a square root gives the output value, truncated to fixed
    // point.
    rgb[ch] = TruncateClampColorComponent(std::sqrt(v) * 65536.0);
  }
}

void PdfLabColorSpace::ToGray(const PdfColor* color, PdfColorComponent* gray) const {
  PdfColorComponent rgb[3];
  ToRgb(color, rgb);
  *gray = RoundClampColorComponent(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]);
}

void PdfLabColorSpace::ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const {
  PdfColorComponent rgb[3];
  ToRgb(color, rgb);
  RgbToCmyk(rgb[0], rgb[1], rgb[2], cmyk);
}

void PdfLabColorSpace::DefaultColor(PdfColor* out) const {
  out->c[0] = 0;
  // L starts at 0 (black); a and b start at 0 moved into their ranges.
  out->c[1] = ZeroMovedInto(aMin, aMax);
  out->c[2] = ZeroMovedInto(bMin, bMax);
}

void PdfLabColorSpace::DefaultRanges(double low[kPdfMaxColorComponents], double range[kPdfMaxColorComponents],
                                     int32_t) const {
  // L spans 0..100, and a and b span their Range entries, as opposed to the base 0..1.
  low[0] = 0;
  range[0] = 100;
  low[1] = aMin;
  range[1] = aMax - aMin;
  low[2] = bMin;
  range[2] = bMax - bMin;
}

PdfColorSpace* PdfLabColorSpace::Parse(const PdfArray* array, int) {
  PdfValue params;
  const PdfDictionary* dict = ParamDictionary(array, &params);
  if (!dict) return nullptr;
  auto s = std::make_unique<PdfLabColorSpace>();
  LookupPdfNumberArray(dict, "WhitePoint", 3, s->whitePoint);
  LookupPdfNumberArray(dict, "BlackPoint", 3, s->blackPoint);
  double r[4];
  if (LookupPdfNumberArray(dict, "Range", 4, r)) {
    s->aMin = r[0];
    s->aMax = r[1];
    s->bMin = r[2];
    s->bMax = r[3];
  }
  // Recomputed because WhitePoint may have changed after the constructor's computation.
  s->ComputeScales();
  return s.release();
}

// ---- ICC-based ----

PdfIccBasedColorSpace::PdfIccBasedColorSpace(int32_t n, PdfColorSpace* alt, PdfRef ref)
    : componentCount(n), alternate(alt), profileRef(ref) {}

PdfIccBasedColorSpace::~PdfIccBasedColorSpace() { delete alternate; }

PdfColorSpace* PdfIccBasedColorSpace::Clone() const {
  // The alternate is cloned separately and assigned after construction, so the copy owns its own
  // alternate.
  auto s = std::make_unique<PdfIccBasedColorSpace>(componentCount, nullptr, profileRef);
  s->alternate = alternate->Clone();
  std::memcpy(s->rangeMin, rangeMin, sizeof rangeMin);
  std::memcpy(s->rangeMax, rangeMax, sizeof rangeMax);
  return s.release();
}

void PdfIccBasedColorSpace::ToGray(const PdfColor* color, PdfColorComponent* gray) const {
  alternate->ToGray(color, gray);
}
void PdfIccBasedColorSpace::ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const {
  alternate->ToRgb(color, rgb);
}
void PdfIccBasedColorSpace::ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const {
  alternate->ToCmyk(color, cmyk);
}

void PdfIccBasedColorSpace::DefaultColor(PdfColor* out) const {
  // Each component starts at 0 moved into its Range entry.
  for (int32_t i = 0; i < componentCount; ++i) out->c[i] = ZeroMovedInto(rangeMin[i], rangeMax[i]);
}

void PdfIccBasedColorSpace::DefaultRanges(double low[kPdfMaxColorComponents],
                                          double range[kPdfMaxColorComponents], int32_t maxValue) const {
  // Ranges come from the alternate, for example 0..1 per component for an RGB alternate.
  alternate->DefaultRanges(low, range, maxValue);
}

PdfColorSpace* PdfIccBasedColorSpace::Parse(const PdfArray* array, int depth) {
  if (array->GetLength() < 2) {
    ReportError(kErrSyntax, -1, "ICCBased colour space without a profile");
    return nullptr;
  }
  // The profile's reference is kept when element 1 is indirect; a direct stream leaves {0, 0}.
  PdfRef ref = {0, 0};
  {
    PdfValue unresolved;
    array->GetUnresolved(1, &unresolved);
    if (unresolved.IsRef()) ref = unresolved.GetRef();
  }
  PdfValue profile;
  array->Get(1, &profile);
  if (!profile.IsStream()) {
    ReportError(kErrSyntax, -1, "ICCBased profile is not a stream");
    return nullptr;
  }
  const PdfDictionary* dict = profile.GetStream()->GetDictionary();
  PdfValue nValue;
  if (dict) dict->Lookup("N", &nValue, 0);
  if (!nValue.IsInt()) {
    ReportError(kErrSyntax, -1, "ICCBased profile without an integer N");
    return nullptr;
  }
  int32_t n = nValue.GetInt();
  // A space without components could not carry a colour; refuse it rather than pass it on.
  if (n < 1) {
    ReportError(kErrSyntax, -1, "ICCBased component count below 1");
    return nullptr;
  }
  // More than four components are reported and capped at 4, so rangeMin, rangeMax and the
  // eight-slot r buffer below are never overrun.
  if (n > 4) {
    ReportError(kErrSyntax, -1, "ICCBased component count above 4");
    n = 4;
  }
  std::unique_ptr<PdfColorSpace> alt;
  {
    PdfValue altValue;
    dict->Lookup("Alternate", &altValue, 0);
    // A missing or unparsable Alternate falls through to the device space chosen by n.
    if (!altValue.IsNull()) alt.reset(PdfColorSpace::Parse(&altValue, depth + 1));
  }
  // Two components have no device fallback, so n = 2 without a usable Alternate fails the parse.
  if (!alt) {
    if (n == 1) {
      alt = std::make_unique<PdfDeviceGrayColorSpace>();
    } else if (n == 3) {
      alt = std::make_unique<PdfDeviceRgbColorSpace>();
    } else if (n == 4) {
      alt = std::make_unique<PdfDeviceCmykColorSpace>();
    } else {
      ReportError(kErrSyntax, -1, "ICCBased space without a usable alternate");
      return nullptr;
    }
  }
  auto s = std::make_unique<PdfIccBasedColorSpace>(n, alt.get(), ref);
  alt.release();
  PdfValue rangeValue;
  dict->Lookup("Range", &rangeValue, 0);
  // Range is used only when it holds exactly 2n numbers; otherwise the ranges keep their defaults.
  if (rangeValue.IsArray() && rangeValue.GetArray()->GetLength() == 2 * n) {
    double r[8];
    if (ReadPdfNumbers(rangeValue.GetArray(), 2 * n, r)) {
      for (int32_t i = 0; i < n; ++i) {
        s->rangeMin[i] = r[2 * i];
        s->rangeMax[i] = r[2 * i + 1];
      }
    }
  }
  return s.release();
}

// ---- indexed ----

PdfIndexedColorSpace::PdfIndexedColorSpace(PdfColorSpace* baseSpace, int32_t high, uint8_t* table)
    : base(baseSpace), highIndex(high), lookup(table) {
  // An indexed space overprints like its base space.
  overprintMask = base->overprintMask;
}

PdfIndexedColorSpace::~PdfIndexedColorSpace() {
  delete base;
  CheckedFree(lookup);
}

PdfColorSpace* PdfIndexedColorSpace::Clone() const {
  // An empty table (highIndex -1) clones as zero bytes.
  const int32_t bytes = highIndex >= 0 ? (highIndex + 1) * base->ComponentCount() : 0;
  LookupTable table(static_cast<uint8_t*>(CheckedAlloc(bytes)));
  if (bytes > 0) std::memcpy(table.get(), lookup, bytes);
  std::unique_ptr<PdfColorSpace> baseCopy(base->Clone());
  auto s = std::make_unique<PdfIndexedColorSpace>(baseCopy.get(), highIndex, table.get());
  baseCopy.release();
  table.release();
  return s.release();
}

void PdfIndexedColorSpace::MapToBase(const PdfColor* color, PdfColor* baseColor) const {
  const int32_t n = base->ComponentCount();
  if (highIndex < 0 || !lookup) {
    for (int32_t j = 0; j < n && j < kPdfMaxColorComponents; ++j) baseColor->c[j] = 0;
    return;
  }
  // The index is the rounded component, clamped to 0..highIndex: 2.4 gives 2, and 300 with
  // highIndex 255 gives 255.
  int32_t index = RoundToInt32(color->c[0] / 65536.0);
  if (index < 0) index = 0;
  if (index > highIndex) index = highIndex;
  double low[kPdfMaxColorComponents], range[kPdfMaxColorComponents];
  // Each byte maps onto the base's default range: byte / 255 × range + low. For an RGB base, byte
  // 128 gives about 0.502, or 32896.
  base->DefaultRanges(low, range, highIndex);
  const uint8_t* entry = lookup + index * n;
  for (int32_t j = 0; j < n && j < kPdfMaxColorComponents; ++j) {
    baseColor->c[j] = PdfColorComponentFromDouble(entry[j] / 255.0 * range[j] + low[j]);
  }
}

void PdfIndexedColorSpace::ToGray(const PdfColor* color, PdfColorComponent* gray) const {
  PdfColor b;
  MapToBase(color, &b);
  base->ToGray(&b, gray);
}

void PdfIndexedColorSpace::ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const {
  PdfColor b;
  MapToBase(color, &b);
  base->ToRgb(&b, rgb);
}

void PdfIndexedColorSpace::ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const {
  PdfColor b;
  MapToBase(color, &b);
  base->ToCmyk(&b, cmyk);
}

void PdfIndexedColorSpace::DefaultRanges(double low[kPdfMaxColorComponents],
                                         double range[kPdfMaxColorComponents], int32_t maxValue) const {
  // The single index component spans 0..maxValue instead of 0..1.
  low[0] = 0;
  range[0] = maxValue;
}

PdfColorSpace* PdfIndexedColorSpace::Parse(const PdfArray* array, int depth) {
  if (array->GetLength() != 4) {
    ReportError(kErrSyntax, -1, "Indexed colour space needs four elements");
    return nullptr;
  }
  ParseParts parts;
  {
    PdfValue baseValue;
    array->Get(1, &baseValue);
    parts.space.reset(PdfColorSpace::Parse(&baseValue, depth + 1));
  }
  if (!parts.space) return nullptr;
  PdfValue hiValue;
  array->Get(2, &hiValue);
  // The high index must be an integer in 0..255.
  if (!hiValue.IsInt() || hiValue.GetInt() < 0 || hiValue.GetInt() > 255) {
    ReportError(kErrSyntax, -1, "Indexed colour space with a bad high index");
    return nullptr;
  }
  int32_t high = hiValue.GetInt();
  const int32_t n = parts.space->ComponentCount();
  // Each of the high + 1 entries has one byte per base component.
  const int32_t length = n * (high + 1);
  PdfValue data;
  array->Get(3, &data);
  LookupTable table;
  if (data.IsStream()) {
    table.reset(static_cast<uint8_t*>(CheckedAlloc(length)));
    PdfStream* str = data.GetStream();
    str->Reset();
    for (int32_t i = 0; i <= high; ++i) {
      bool ended = false;
      for (int32_t j = 0; j < n; ++j) {
        const int c = str->ReadChar();
        if (c < 0) {
          ReportError(kErrSyntax, -1, "Indexed lookup stream ends early");
          ended = true;
        }
        // Missing bytes are stored as 255, and the entry holding them is cut off by the lowered
        // high index below.
        table[i * n + j] = c < 0 ? 255 : static_cast<uint8_t>(c);
      }
      if (ended) {
        // Only entries that were read in full are kept. With n = 3 and a 100-byte stream, entry 33
        // runs short and high becomes 32. A stream that fails at entry 0 leaves high -1 and an
        // unusable table.
        high = i - 1;
        break;
      }
    }
    str->Close();
  } else if (data.IsString()) {
    const ByteString* s = data.GetString();
    if (s->GetLength() < length) {
      ReportError(kErrSyntax, -1, "Indexed lookup string too short");
      // A short string keeps only its complete entries. With n = 3 and 10 bytes, high becomes 2,
      // so 9 bytes are copied.
      high = n > 0 ? s->GetLength() / n - 1 : high;
    }
    // high can be -1 here, which gives a zero-byte table; MapToBase then yields zeros.
    const int32_t bytes = high >= 0 ? n * (high + 1) : 0;
    table.reset(static_cast<uint8_t*>(CheckedAlloc(bytes)));
    if (bytes > 0) std::memcpy(table.get(), s->GetData(), bytes);
  } else {
    ReportError(kErrSyntax, -1, "Indexed lookup is neither a stream nor a string");
    return nullptr;
  }
  auto space = std::make_unique<PdfIndexedColorSpace>(parts.space.get(), high, table.get());
  parts.space.release();
  table.release();
  return space.release();
}

// ---- separation ----

PdfSeparationColorSpace::PdfSeparationColorSpace(const ByteString* name, PdfColorSpace* alt, PdfFunction* func)
    : colorantName(name), alternate(alt), tintFunction(func) {
  // The colourant None marks nothing.
  nonMarking = !std::strcmp(colorantName.GetData(), "None");
  const int32_t bit = OverprintBit(colorantName.GetData());
  // A process colourant overprints only its own plate; any other name sets the whole mask.
  overprintMask = bit ? bit : kPdfOverprintAll;
}

PdfSeparationColorSpace::~PdfSeparationColorSpace() {
  delete alternate;
  delete tintFunction;
}

PdfColorSpace* PdfSeparationColorSpace::Clone() const {
  ParseParts parts;
  parts.space.reset(alternate->Clone());
  parts.function.reset(tintFunction->Clone());
  // The same TakeParts path as Parse guards the cloned alternate and function until the copy owns
  // them.
  return TakeParts<PdfSeparationColorSpace>(&parts, &colorantName);
}

void PdfSeparationColorSpace::ToGray(const PdfColor* color, PdfColorComponent* gray) const {
  PdfColor alt;
  // A separation has one tint input, so only component 0 goes to the tint function.
  TintToAlternate(tintFunction, color, 1, alternate, &alt);
  alternate->ToGray(&alt, gray);
}

void PdfSeparationColorSpace::ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const {
  PdfColor alt;
  TintToAlternate(tintFunction, color, 1, alternate, &alt);
  alternate->ToRgb(&alt, rgb);
}

void PdfSeparationColorSpace::ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const {
  PdfColor alt;
  TintToAlternate(tintFunction, color, 1, alternate, &alt);
  alternate->ToCmyk(&alt, cmyk);
}

namespace {

// Elements 2 and 3 of a separation or DeviceN array: the alternate space and the tint transform.
bool ParseAlternateAndTint(const PdfArray* array, int depth, ParseParts* parts) {
  // The alternate is parsed one level deeper. On failure, whatever parts already holds is freed by
  // its owner.
  PdfValue altValue;
  array->Get(2, &altValue);
  parts->space.reset(PdfColorSpace::Parse(&altValue, depth + 1));
  if (!parts->space) return false;
  PdfValue funcValue;
  array->Get(3, &funcValue);
  // The tint function is parsed with its own depth starting at 0, separate from the colour-space
  // depth.
  parts->function.reset(PdfFunction::Parse(&funcValue, 0));
  if (!parts->function) {
    ReportError(kErrSyntax, -1, "bad tint transform");
    return false;
  }
  return true;
}

}  // namespace

PdfColorSpace* PdfSeparationColorSpace::Parse(const PdfArray* array, int depth) {
  if (array->GetLength() != 4) {
    ReportError(kErrSyntax, -1, "Separation colour space needs four elements");
    return nullptr;
  }
  PdfValue nameValue;
  array->Get(1, &nameValue);
  if (!nameValue.IsName()) {
    ReportError(kErrSyntax, -1, "Separation colourant is not a name");
    return nullptr;
  }
  ParseParts parts;
  if (!ParseAlternateAndTint(array, depth, &parts)) return nullptr;
  // name lives until the constructor returns, since TakeParts passes its address.
  const ByteString name(nameValue.GetName());
  return TakeParts<PdfSeparationColorSpace>(&parts, &name);
}

// ---- DeviceN ----

PdfDeviceNColorSpace::PdfDeviceNColorSpace(int32_t n, const ByteString* const* names, PdfColorSpace* alt,
                                           PdfFunction* func)
    : componentCount(n), alternate(alt), tintFunction(func) {
  // The mask accumulates process-colourant bits. A spot name sets kPdfOverprintAll, and a later
  // process name ORs its bit onto that.
  overprintMask = 0;
  for (int32_t i = 0; i < n; ++i) {
    colorantNames[i] = std::make_unique<ByteString>(names[i]);
    const char* name = colorantNames[i]->GetData();
    // Any colourant other than None clears nonMarking.
    if (std::strcmp(name, "None")) nonMarking = false;
    const int32_t bit = OverprintBit(name);
    overprintMask = bit ? overprintMask | bit : kPdfOverprintAll;
  }
}

PdfDeviceNColorSpace::~PdfDeviceNColorSpace() {
  delete alternate;
  delete tintFunction;
}

PdfColorSpace* PdfDeviceNColorSpace::Clone() const {
  const ByteString* names[kPdfMaxColorComponents] = {};
  // Names are lent to the constructor from this object's own colorantNames.
  for (int32_t i = 0; i < componentCount; ++i) names[i] = colorantNames[i].get();
  ParseParts parts;
  parts.space.reset(alternate->Clone());
  parts.function.reset(tintFunction->Clone());
  return TakeParts<PdfDeviceNColorSpace>(&parts, componentCount, names);
}

void PdfDeviceNColorSpace::ToGray(const PdfColor* color, PdfColorComponent* gray) const {
  PdfColor alt;
  TintToAlternate(tintFunction, color, componentCount, alternate, &alt);
  alternate->ToGray(&alt, gray);
}

void PdfDeviceNColorSpace::ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const {
  PdfColor alt;
  TintToAlternate(tintFunction, color, componentCount, alternate, &alt);
  alternate->ToRgb(&alt, rgb);
}

void PdfDeviceNColorSpace::ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const {
  PdfColor alt;
  TintToAlternate(tintFunction, color, componentCount, alternate, &alt);
  alternate->ToCmyk(&alt, cmyk);
}

void PdfDeviceNColorSpace::DefaultColor(PdfColor* out) const {
  // The default DeviceN colour is full tint, 1.0 in every component.
  for (int32_t i = 0; i < componentCount; ++i) out->c[i] = kPdfColorOne;
}

PdfColorSpace* PdfDeviceNColorSpace::Parse(const PdfArray* array, int depth) {
  // A fifth element is allowed, but it is not read.
  if (array->GetLength() != 4 && array->GetLength() != 5) {
    ReportError(kErrSyntax, -1, "DeviceN colour space needs four or five elements");
    return nullptr;
  }
  PdfValue namesValue;
  array->Get(1, &namesValue);
  if (!namesValue.IsArray()) {
    ReportError(kErrSyntax, -1, "DeviceN colourants are not an array");
    return nullptr;
  }
  const PdfArray* namesArray = namesValue.GetArray();
  int32_t n = namesArray->GetLength();
  // More than 32 colourants are reported and cut to the first 32, the size of a PdfColor.
  if (n > kPdfMaxColorComponents) {
    ReportError(kErrSyntax, -1, "DeviceN with more than 32 colourants");
    n = kPdfMaxColorComponents;
  }
  // owned keeps the parsed names alive until construction finishes; names lends them as raw
  // pointers.
  std::unique_ptr<ByteString> owned[kPdfMaxColorComponents];
  const ByteString* names[kPdfMaxColorComponents] = {};
  for (int32_t i = 0; i < n; ++i) {
    PdfValue item;
    namesArray->Get(i, &item);
    if (!item.IsName()) {
      ReportError(kErrSyntax, -1, "DeviceN colourant is not a name");
      return nullptr;
    }
    owned[i] = std::make_unique<ByteString>(item.GetName());
    names[i] = owned[i].get();
  }
  ParseParts parts;
  if (!ParseAlternateAndTint(array, depth, &parts)) return nullptr;
  return TakeParts<PdfDeviceNColorSpace>(&parts, n, names);
}

// ---- pattern ----

PdfPatternColorSpace::PdfPatternColorSpace(PdfColorSpace* underlying) : under(underlying) {}

PdfPatternColorSpace::~PdfPatternColorSpace() { delete under; }

PdfColorSpace* PdfPatternColorSpace::Clone() const {
  std::unique_ptr<PdfColorSpace> u(under ? under->Clone() : nullptr);
  auto s = std::make_unique<PdfPatternColorSpace>(u.get());
  u.release();
  return s.release();
}

// The colour comes from the pattern, so a pattern-space colour converts to gray 0 and RGB black.
void PdfPatternColorSpace::ToGray(const PdfColor*, PdfColorComponent* gray) const { *gray = 0; }

void PdfPatternColorSpace::ToRgb(const PdfColor*, PdfColorComponent rgb[3]) const {
  rgb[0] = rgb[1] = rgb[2] = 0;
}

void PdfPatternColorSpace::ToCmyk(const PdfColor*, PdfColorComponent cmyk[4]) const {
  cmyk[0] = cmyk[1] = cmyk[2] = 0;
  cmyk[3] = kPdfColorOne;
}

PdfColorSpace* PdfPatternColorSpace::Parse(const PdfArray* array, int depth) {
  const int32_t length = array->GetLength();
  // The form is [/Pattern] or [/Pattern underlying].
  if (length != 1 && length != 2) {
    ReportError(kErrSyntax, -1, "Pattern colour space needs one or two elements");
    return nullptr;
  }
  std::unique_ptr<PdfColorSpace> underlying;
  if (length == 2) {
    PdfValue u;
    array->Get(1, &u);
    // A failed underlying space fails the whole pattern space rather than leaving it without one.
    underlying.reset(PdfColorSpace::Parse(&u, depth + 1));
    if (!underlying) return nullptr;
  }
  auto s = std::make_unique<PdfPatternColorSpace>(underlying.get());
  underlying.release();
  return s.release();
}
