// Colour spaces: eleven kinds behind one abstract class. A space knows its component count, the colour a
// colour operator installs with it, the default decode ranges of its images, and how to turn a colour into
// gray, RGB or CMYK (device formulas; ICC profiles are never read).
#pragma once

#include <cstdint>
#include <memory>

#include "base/ByteString.h"
#include "engine/content/PdfColor.h"
#include "engine/document/PdfValue.h"

class PdfArray;
class PdfFunction;

enum class PdfColorSpaceMode : int32_t {
  kDeviceGray = 0,
  kCalGray = 1,
  kDeviceRgb = 2,
  kCalRgb = 3,
  kDeviceCmyk = 4,
  kLab = 5,
  kIccBased = 6,
  kIndexed = 7,
  kSeparation = 8,
  kDeviceN = 9,
  kPattern = 10,
};

// Colour spaces nest (bases, alternates, underlying spaces) at depths 0 to this value.
constexpr int kPdfMaxColorSpaceDepth = 8;

// Process colourants painted by a space, for overprint.
enum : int32_t {
  kPdfOverprintCyan = 1,
  kPdfOverprintMagenta = 2,
  kPdfOverprintYellow = 4,
  kPdfOverprintBlack = 8,
  kPdfOverprintAll = 15,
};

class PdfColorSpace {
 public:
  PdfColorSpace() = default;
  virtual ~PdfColorSpace() = default;
  PdfColorSpace(const PdfColorSpace&) = delete;
  PdfColorSpace& operator=(const PdfColorSpace&) = delete;

  // A new, independent deep copy (sub-spaces, functions, names and tables copied too).
  virtual PdfColorSpace* Clone() const = 0;
  virtual PdfColorSpaceMode Mode() const = 0;
  // Conversions take the components as they are and deliver results clamped to 0..65536.
  virtual void ToGray(const PdfColor* color, PdfColorComponent* gray) const = 0;
  virtual void ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const = 0;
  virtual void ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const = 0;
  virtual int32_t ComponentCount() const = 0;
  // The colour a colour-space operator installs with a new space (only the first components are written).
  virtual void DefaultColor(PdfColor* out) const = 0;
  // Image decode defaults: sample s decodes to low + s × range / maxValue. The base gives 0 and 1.
  virtual void DefaultRanges(double low[kPdfMaxColorComponents], double range[kPdfMaxColorComponents],
                             int32_t maxValue) const;
  // True only for separation and DeviceN spaces that name no colourant but None.
  virtual bool IsNonMarking() const { return false; }

  // Builds a space from a name or a colour-space array; null (after a report) when it cannot. depth is 0 for
  // a top-level space; nested spaces are parsed at depth + 1, and depths above 8 are refused.
  static PdfColorSpace* Parse(const PdfValue* value, int depth);

  int32_t overprintMask = kPdfOverprintAll;
};

class PdfDeviceGrayColorSpace : public PdfColorSpace {
 public:
  PdfColorSpace* Clone() const override { return std::make_unique<PdfDeviceGrayColorSpace>().release(); }
  PdfColorSpaceMode Mode() const override { return PdfColorSpaceMode::kDeviceGray; }
  void ToGray(const PdfColor* color, PdfColorComponent* gray) const override;
  void ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const override;
  void ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const override;
  int32_t ComponentCount() const override { return 1; }
  void DefaultColor(PdfColor* out) const override { out->c[0] = 0; }
};

class PdfCalGrayColorSpace : public PdfDeviceGrayColorSpace {
 public:
  PdfColorSpace* Clone() const override;
  PdfColorSpaceMode Mode() const override { return PdfColorSpaceMode::kCalGray; }
  static PdfColorSpace* Parse(const PdfArray* array, int depth);

  // Stored and copied; the conversions use the device formulas.
  double whitePoint[3] = {1, 1, 1};
  double blackPoint[3] = {0, 0, 0};
  double gamma = 1;
};

class PdfDeviceRgbColorSpace : public PdfColorSpace {
 public:
  PdfColorSpace* Clone() const override { return std::make_unique<PdfDeviceRgbColorSpace>().release(); }
  PdfColorSpaceMode Mode() const override { return PdfColorSpaceMode::kDeviceRgb; }
  void ToGray(const PdfColor* color, PdfColorComponent* gray) const override;
  void ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const override;
  void ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const override;
  int32_t ComponentCount() const override { return 3; }
  void DefaultColor(PdfColor* out) const override;
};

class PdfCalRgbColorSpace : public PdfDeviceRgbColorSpace {
 public:
  PdfColorSpace* Clone() const override;
  PdfColorSpaceMode Mode() const override { return PdfColorSpaceMode::kCalRgb; }
  // Gray uses the 0.299 / 0.587 / 0.114 weights where device RGB uses 0.3 / 0.59 / 0.11.
  void ToGray(const PdfColor* color, PdfColorComponent* gray) const override;
  static PdfColorSpace* Parse(const PdfArray* array, int depth);

  double whitePoint[3] = {1, 1, 1};
  double blackPoint[3] = {0, 0, 0};
  double gamma[3] = {1, 1, 1};
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class PdfDeviceCmykColorSpace : public PdfColorSpace {
 public:
  PdfColorSpace* Clone() const override { return std::make_unique<PdfDeviceCmykColorSpace>().release(); }
  PdfColorSpaceMode Mode() const override { return PdfColorSpaceMode::kDeviceCmyk; }
  void ToGray(const PdfColor* color, PdfColorComponent* gray) const override;
  void ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const override;
  void ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const override;
  int32_t ComponentCount() const override { return 4; }
  void DefaultColor(PdfColor* out) const override;
};

class PdfLabColorSpace : public PdfColorSpace {
 public:
  PdfLabColorSpace();
  PdfColorSpace* Clone() const override;
  PdfColorSpaceMode Mode() const override { return PdfColorSpaceMode::kLab; }
  void ToGray(const PdfColor* color, PdfColorComponent* gray) const override;
  void ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const override;
  void ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const override;
  int32_t ComponentCount() const override { return 3; }
  void DefaultColor(PdfColor* out) const override;
  void DefaultRanges(double low[kPdfMaxColorComponents], double range[kPdfMaxColorComponents],
                     int32_t maxValue) const override;
  static PdfColorSpace* Parse(const PdfArray* array, int depth);
  // Recomputes kR, kG, kB from the white point.
  void ComputeScales();

  double whitePoint[3] = {1, 1, 1};
  double blackPoint[3] = {0, 0, 0};
  double aMin = -100, aMax = 100, bMin = -100, bMax = 100;
  double kR = 1, kG = 1, kB = 1;
};

class PdfIccBasedColorSpace : public PdfColorSpace {
 public:
  // Takes ownership of the alternate space.
  PdfIccBasedColorSpace(int32_t n, PdfColorSpace* alternate, PdfRef profileRef);
  ~PdfIccBasedColorSpace() override;
  PdfColorSpace* Clone() const override;
  PdfColorSpaceMode Mode() const override { return PdfColorSpaceMode::kIccBased; }
  void ToGray(const PdfColor* color, PdfColorComponent* gray) const override;
  void ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const override;
  void ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const override;
  int32_t ComponentCount() const override { return componentCount; }
  void DefaultColor(PdfColor* out) const override;
  void DefaultRanges(double low[kPdfMaxColorComponents], double range[kPdfMaxColorComponents],
                     int32_t maxValue) const override;
  static PdfColorSpace* Parse(const PdfArray* array, int depth);

  int32_t componentCount;  // N, 1 to 4
  PdfColorSpace* alternate;
  double rangeMin[4] = {0, 0, 0, 0};
  double rangeMax[4] = {1, 1, 1, 1};
  PdfRef profileRef;  // 0 0 when the profile was not given by reference
};

class PdfIndexedColorSpace : public PdfColorSpace {
 public:
  // Takes ownership of the base space and of the lookup table (from CheckedAlloc; may be null when the table
  // is empty). The table holds (highIndex + 1) × base components bytes.
  PdfIndexedColorSpace(PdfColorSpace* base, int32_t highIndex, uint8_t* lookup);
  ~PdfIndexedColorSpace() override;
  PdfColorSpace* Clone() const override;
  PdfColorSpaceMode Mode() const override { return PdfColorSpaceMode::kIndexed; }
  void ToGray(const PdfColor* color, PdfColorComponent* gray) const override;
  void ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const override;
  void ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const override;
  int32_t ComponentCount() const override { return 1; }
  void DefaultColor(PdfColor* out) const override { out->c[0] = 0; }
  void DefaultRanges(double low[kPdfMaxColorComponents], double range[kPdfMaxColorComponents],
                     int32_t maxValue) const override;
  static PdfColorSpace* Parse(const PdfArray* array, int depth);

  // The base colour of an index. The index is clamped to 0..highIndex; an empty table gives all zeros.
  void MapToBase(const PdfColor* color, PdfColor* baseColor) const;

  PdfColorSpace* base;
  int32_t highIndex;  // -1 when the lookup data ended inside the first entry
  uint8_t* lookup;
};

class PdfSeparationColorSpace : public PdfColorSpace {
 public:
  // Takes ownership of the alternate and the tint function.
  PdfSeparationColorSpace(const ByteString* name, PdfColorSpace* alternate, PdfFunction* tintFunction);
  ~PdfSeparationColorSpace() override;
  PdfColorSpace* Clone() const override;
  PdfColorSpaceMode Mode() const override { return PdfColorSpaceMode::kSeparation; }
  void ToGray(const PdfColor* color, PdfColorComponent* gray) const override;
  void ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const override;
  void ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const override;
  int32_t ComponentCount() const override { return 1; }
  void DefaultColor(PdfColor* out) const override { out->c[0] = kPdfColorOne; }
  bool IsNonMarking() const override { return nonMarking; }
  static PdfColorSpace* Parse(const PdfArray* array, int depth);

  ByteString colorantName;
  PdfColorSpace* alternate;
  PdfFunction* tintFunction;
  bool nonMarking = false;
};

class PdfDeviceNColorSpace : public PdfColorSpace {
 public:
  // Takes ownership of the alternate and the tint function; the names are copied.
  PdfDeviceNColorSpace(int32_t n, const ByteString* const* names, PdfColorSpace* alternate,
                       PdfFunction* tintFunction);
  ~PdfDeviceNColorSpace() override;
  PdfColorSpace* Clone() const override;
  PdfColorSpaceMode Mode() const override { return PdfColorSpaceMode::kDeviceN; }
  void ToGray(const PdfColor* color, PdfColorComponent* gray) const override;
  void ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const override;
  void ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const override;
  int32_t ComponentCount() const override { return componentCount; }
  void DefaultColor(PdfColor* out) const override;
  bool IsNonMarking() const override { return nonMarking; }
  static PdfColorSpace* Parse(const PdfArray* array, int depth);

  int32_t componentCount;  // 0 to 32
  std::unique_ptr<ByteString> colorantNames[kPdfMaxColorComponents];
  PdfColorSpace* alternate;
  PdfFunction* tintFunction;
  bool nonMarking = true;
};

class PdfPatternColorSpace : public PdfColorSpace {
 public:
  // Takes ownership of the underlying space of uncoloured patterns (may be null).
  explicit PdfPatternColorSpace(PdfColorSpace* under);
  ~PdfPatternColorSpace() override;
  PdfColorSpace* Clone() const override;
  PdfColorSpaceMode Mode() const override { return PdfColorSpaceMode::kPattern; }
  void ToGray(const PdfColor* color, PdfColorComponent* gray) const override;
  void ToRgb(const PdfColor* color, PdfColorComponent rgb[3]) const override;
  void ToCmyk(const PdfColor* color, PdfColorComponent cmyk[4]) const override;
  int32_t ComponentCount() const override { return 0; }
  // A pattern space leaves the colour as it was.
  void DefaultColor(PdfColor*) const override {}
  void DefaultRanges(double*, double*, int32_t) const override {}
  static PdfColorSpace* Parse(const PdfArray* array, int depth);

  PdfColorSpace* under;
};

// Whether a path or text in this space is painted with a pattern (null is no space at all).
inline bool IsPatternColorSpace(const PdfColorSpace* space) {
  return space && space->Mode() == PdfColorSpaceMode::kPattern;
}
