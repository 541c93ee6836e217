// How an image's samples become colours: the image's colour space, sample depth and component count, with
// per-component tables of decoded values for every sample value, and for indexed and separation spaces the
// base colour of every sample value, so that pixels convert by table lookups.
#pragma once

#include <cstdint>

#include "engine/content/PdfColor.h"

class PdfColorSpace;
class PdfValue;

class PdfImageSampleMap {
 public:
  // An empty map (not ok); callers that only describe an image fill the leading fields themselves.
  PdfImageSampleMap() = default;
  // Takes ownership of the space (null gives a map that is not ok). decode is the image's Decode entry (null
  // or none for the defaults). Depths other than 1, 2, 4, 8 and 16 are refused. 16-bit samples arrive as
  // their high byte (as the image sample reader delivers them), so their tables hold 256 entries.
  PdfImageSampleMap(int32_t bits, const PdfValue* decode, PdfColorSpace* space);
  ~PdfImageSampleMap();
  PdfImageSampleMap(const PdfImageSampleMap&) = delete;
  PdfImageSampleMap& operator=(const PdfImageSampleMap&) = delete;

  // One pixel, one byte per component as the image sample reader delivers it, through the decode tables and
  // the colour space: gray, or R, G, B, each clamped to 0..65536. A map that is not ok gives black.
  void PixelToGray(const uint8_t* pixel, PdfColorComponent* gray) const;
  void PixelToRgb(const uint8_t* pixel, PdfColorComponent rgb[3]) const;

  // How many sample bytes a component can show: 2^bits, and 256 for 16-bit samples.
  int32_t SampleValueCount() const { return 1 << (bits < 8 ? bits : 8); }
  // The decoded value (16.16) of sample byte s of component i.

  PdfColorSpace* colorSpace = nullptr;  // owned
  int32_t bits = 0;                     // bits per component
  int32_t componentCount = 0;           // components per pixel
  bool ok = false;

  double decodeLow[kPdfMaxColorComponents] = {};
  double decodeRange[kPdfMaxColorComponents] = {};
  PdfColorComponent* lookup[kPdfMaxColorComponents] = {};  // per component, SampleValueCount() entries
  PdfColorSpace* baseSpace = nullptr;  // the indexed base or the separation alternate (borrowed), or null
  int32_t baseComponentCount = 0;
  PdfColorComponent* baseLookup[kPdfMaxColorComponents] = {};  // per base component, SampleValueCount() entries

 private:
  void Build(const PdfValue* decode);
  void BuildIndexedBase();
  void BuildSeparationBase();
  void MapPixel(const uint8_t* pixel, PdfColor* color, const PdfColorSpace** space) const;
};
