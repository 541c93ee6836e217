/*
 * Builds, once per image, a table of decoded colour components for every possible sample byte of
 * each component, so that pixels then convert by table lookups alone. The constructor checks the
 * space and the depth, then calls Build, which takes the Decode ranges or the space's defaults and
 * fills one table per component. For indexed and separation spaces Build adds a second set of
 * tables that already hold the base or alternate colour of each sample byte. ok is set only at the
 * very end of Build, so a map whose construction stopped early answers black from PixelToGray and
 * PixelToRgb.
 */
#include "engine/content/PdfImageSampleMap.h"

#include <cmath>

#include "base/CheckedAlloc.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfValue.h"
#include "engine/document/ReportError.h"
#include "engine/streams/PdfImageSampleReader.h"

namespace {

constexpr int32_t kErrSyntax = 1;

// The sample value a table index stands for: the index itself, or for 16-bit samples the high byte times
// 257 (so that 0xFF means 65535).
inline double SampleValue(int32_t bits, int32_t index) { return bits == 16 ? index * 257.0 : index; }

// Truncates toward zero and limits to lo..hi; NaN gives lo.
int32_t TruncateInto(double v, int32_t lo, int32_t hi) {
  // Written as !(v > lo) so that NaN, for which every comparison is false, falls to lo; for
  // example 3.7 gives 3, and -2 with lo 0 gives 0.
  if (!(v > lo)) return lo;
  if (v >= hi) return hi;
  return static_cast<int32_t>(v);
}

}  // namespace

PdfImageSampleMap::PdfImageSampleMap(int32_t bitsPerComponent, const PdfValue* decode, PdfColorSpace* space)
    : colorSpace(space), bits(bitsPerComponent) {
  // Without a space nothing is built and ok stays false.
  if (!space) return;
  if (!PdfImageSampleReader::IsSupportedDepth(bits)) {
    ReportError(kErrSyntax, -1, "image has {0:d} bits per component", bits);
    return;
  }
  Build(decode);
}

PdfImageSampleMap::~PdfImageSampleMap() {
  for (int32_t i = 0; i < kPdfMaxColorComponents; ++i) {
    CheckedFree(lookup[i]);
    CheckedFree(baseLookup[i]);
  }
  // Only colorSpace is owned; baseSpace points into it and is not deleted here.
  delete colorSpace;
}

void PdfImageSampleMap::Build(const PdfValue* decode) {
  const int32_t spaceCount = colorSpace->ComponentCount();
  if (spaceCount < 1 || spaceCount > kPdfMaxColorComponents) {
    ReportError(kErrSyntax, -1, "image colour space without components");
    return;
  }
  // The largest raw sample value, 255 for 8 bits; for 16 bits it is 65535, matching SampleValue's
  // high byte times 257, so byte 0xFF reaches the top of the decode range.
  const int32_t max = (1 << bits) - 1;  // bits is 1..16 here
  if (!decode || decode->IsNull() || decode->IsNone()) {
    componentCount = spaceCount;
    colorSpace->DefaultRanges(decodeLow, decodeRange, max);
  } else if (decode->IsArray()) {
    const PdfArray* array = decode->GetArray();
    // Two numbers per component; an odd trailing number is dropped by the integer division.
    componentCount = array->GetLength() / 2;
    if (componentCount < spaceCount) {
      ReportError(kErrSyntax, -1, "image Decode array too short");
      // With zero components no tables are built and ok stays false, so every pixel converts to
      // black.
      componentCount = 0;
      return;
    }
    if (componentCount > spaceCount) {
      ReportError(kErrSyntax, -1, "image Decode array too long");
      componentCount = spaceCount;
    }
    for (int32_t i = 0; i < componentCount; ++i) {
      PdfValue lo, hi;
      array->Get(2 * i, &lo);
      array->Get(2 * i + 1, &hi);
      if (!lo.IsNumber() || !hi.IsNumber()) {
        ReportError(kErrSyntax, -1, "image Decode array holds a non-number");
        // Returning here leaves ok false even though the earlier components' decodeLow and
        // decodeRange are already filled.
        return;
      }
      decodeLow[i] = lo.GetNumber();
      decodeRange[i] = hi.GetNumber() - lo.GetNumber();
    }
  } else {
    ReportError(kErrSyntax, -1, "bad image Decode entry");
    return;
  }

  const int32_t entries = SampleValueCount();
  for (int32_t i = 0; i < componentCount; ++i) {
    lookup[i] = CheckedAllocArrayOf<PdfColorComponent>(entries);
    for (int32_t s = 0; s < entries; ++s) {
      // Example: 8 bits, range 0..1, s = 128 gives 128 * 1 / 255 + 0, about 0.502, before
      // conversion to a colour component.
      lookup[i][s] = PdfColorComponentFromDouble(SampleValue(bits, s) * decodeRange[i] / max + decodeLow[i]);
    }
  }
  // Indexed and separation pixels carry one component, so their base tables are indexed by the
  // first sample byte alone; other modes leave baseSpace null and MapPixel reads the per-component
  // tables.
  const PdfColorSpaceMode mode = colorSpace->Mode();
  if (mode == PdfColorSpaceMode::kIndexed) {
    BuildIndexedBase();
  } else if (mode == PdfColorSpaceMode::kSeparation) {
    BuildSeparationBase();
  }
  ok = true;
}

void PdfImageSampleMap::BuildIndexedBase() {
  const PdfIndexedColorSpace* indexed = static_cast<const PdfIndexedColorSpace*>(colorSpace);
  baseSpace = indexed->base;
  baseComponentCount = baseSpace->ComponentCount();
  // The clamp keeps the base tables within the fixed-size arrays; the palette stride below still
  // uses the full component count.
  if (baseComponentCount > kPdfMaxColorComponents) baseComponentCount = kPdfMaxColorComponents;
  const int32_t high = indexed->highIndex;
  double low[kPdfMaxColorComponents] = {}, range[kPdfMaxColorComponents] = {};
  // The base space's default ranges, with the palette's high index as max; each palette byte is
  // then scaled from 0..255 into these ranges.
  baseSpace->DefaultRanges(low, range, high);
  const int32_t max = (1 << bits) - 1;
  const int32_t entries = SampleValueCount();
  for (int32_t k = 0; k < baseComponentCount; ++k) baseLookup[k] = CheckedAllocArrayOf<PdfColorComponent>(entries);
  for (int32_t s = 0; s < entries; ++s) {
    // A palette that holds no entry at all is never read: every index gives the base space's zeros.
    if (high < 0 || !indexed->lookup) {
      for (int32_t k = 0; k < baseComponentCount; ++k) baseLookup[k][s] = 0;
      continue;
    }
    // Adding 0.5 before truncating rounds to the nearest palette entry: a decoded 2.6 becomes 3.1
    // and selects entry 3, and TruncateInto then keeps the index within 0..high.
    const double v = SampleValue(bits, s) * decodeRange[0] / max + decodeLow[0] + 0.5;
    const int32_t index = TruncateInto(std::trunc(v), 0, high);
    const uint8_t* entry = indexed->lookup + static_cast<int64_t>(index) * baseSpace->ComponentCount();
    for (int32_t k = 0; k < baseComponentCount; ++k) {
      baseLookup[k][s] = PdfColorComponentFromDouble(entry[k] / 255.0 * range[k] + low[k]);
    }
  }
}

void PdfImageSampleMap::BuildSeparationBase() {
  const PdfSeparationColorSpace* separation = static_cast<const PdfSeparationColorSpace*>(colorSpace);
  baseSpace = separation->alternate;
  baseComponentCount = baseSpace->ComponentCount();
  if (baseComponentCount > kPdfMaxColorComponents) baseComponentCount = kPdfMaxColorComponents;
  const int32_t max = (1 << bits) - 1;
  const int32_t entries = SampleValueCount();
  for (int32_t k = 0; k < baseComponentCount; ++k) baseLookup[k] = CheckedAllocArrayOf<PdfColorComponent>(entries);
  for (int32_t s = 0; s < entries; ++s) {
    double in[kPdfMaxFunctionArity] = {}, out[kPdfMaxFunctionArity] = {};
    in[0] = SampleValue(bits, s) * decodeRange[0] / max + decodeLow[0];
    // Without a tint function out stays all zeros, so every sample gives the alternate space's
    // zero colour.
    if (separation->tintFunction) separation->tintFunction->Evaluate(in, out);
    for (int32_t k = 0; k < baseComponentCount; ++k) baseLookup[k][s] = PdfColorComponentFromDouble(out[k]);
  }
}

void PdfImageSampleMap::MapPixel(const uint8_t* pixel, PdfColor* color, const PdfColorSpace** space) const {
  if (baseSpace) {
    // Only pixel[0] is read, since the base tables already turn the single index or tint into a
    // full base colour.
    for (int32_t k = 0; k < baseComponentCount; ++k) color->c[k] = baseLookup[k][pixel[0]];
    *space = baseSpace;
  } else {
    for (int32_t i = 0; i < componentCount; ++i) color->c[i] = lookup[i][pixel[i]];
    *space = colorSpace;
  }
}

void PdfImageSampleMap::PixelToGray(const uint8_t* pixel, PdfColorComponent* gray) const {
  if (!ok) {
    *gray = 0;
    return;
  }
  PdfColor color;
  const PdfColorSpace* space;
  MapPixel(pixel, &color, &space);
  space->ToGray(&color, gray);
}

void PdfImageSampleMap::PixelToRgb(const uint8_t* pixel, PdfColorComponent rgb[3]) const {
  if (!ok) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  PdfColor color;
  const PdfColorSpace* space;
  MapPixel(pixel, &color, &space);
  space->ToRgb(&color, rgb);
}
