// The font of every Type0 (composite) font: a CMap turns string bytes into CIDs, a to-Unicode map gives their
// text, and W, DW, W2 and DW2 give horizontal and vertical metrics per CID; CIDFontType2 programs keep their
// CIDToGIDMap.
#pragma once

#include <cstdint>

#include "engine/fonts/PdfFont.h"

class PdfCMap;

// CIDs first..last advance by width (text space units).
struct PdfCidWidthRange {
  uint32_t first;
  uint32_t last;
  double width;
};

// CIDs first..last in vertical writing: advance height and position vector, text space units.
struct PdfCidVerticalRange {
  uint32_t first;
  uint32_t last;
  double height;
  double originX;
  double originY;
};

class PdfCidFont : public PdfFont {
 public:
  // Longest CIDToGIDMap read (CIDs are 16-bit values).
  static constexpr int32_t kMaxCidToGlyphLength = 65536;

  // Takes name over (may be null).
  PdfCidFont(PdfXrefTable* xref, const char* tag, int32_t num, int32_t gen, ByteString* name, PdfFontKind kind,
             PdfRef embeddedRef, PdfDictionary* fontDict);
  ~PdfCidFont() override;

  bool IsCidFont() const override { return true; }
  int32_t GetWritingMode() const override;
  // The code returned is the CID.
  int32_t DecodeNextChar(const unsigned char* bytes, int32_t length, uint32_t* code, uint32_t* unicode,
                         int32_t capacity, int32_t* unicodeCount, double* dx, double* dy, double* originX,
                         double* originY) override;

  // The to-Unicode map with one more reference (release it), or null.
  PdfToUnicodeMap* GetToUnicodeMap() const;
  // The collection of the font's CMap, or null without one.
  const ByteString* GetCollection() const;

  PdfCMap* GetCMap() const { return cmap_; }
  bool IsMapByCode() const { return mapByCode_; }
  const int* GetCidToGlyph() const { return cidToGlyph_; }
  int32_t GetCidToGlyphLength() const { return cidToGlyphLength_; }
  double GetDefaultWidth() const { return defaultWidth_; }
  double GetDefaultHeight() const { return defaultHeight_; }
  double GetDefaultOriginY() const { return defaultOriginY_; }
  int32_t GetWidthRangeCount() const { return widthCount_; }
  const PdfCidWidthRange* GetWidthRanges() const { return widths_; }
  int32_t GetVerticalRangeCount() const { return verticalCount_; }
  const PdfCidVerticalRange* GetVerticalRanges() const { return verticalMetrics_; }

 private:
  bool Build(PdfXrefTable* xref, PdfDictionary* fontDict);
  void FreeMembers();
  void ReadCidToGlyph(PdfDictionary* descendant);
  void ReadWidths(PdfDictionary* descendant);
  void ReadVerticalMetrics(PdfDictionary* descendant);

  ByteString* collection_ = nullptr;
  PdfCMap* cmap_ = nullptr;
  PdfToUnicodeMap* toUnicode_ = nullptr;
  bool mapByCode_ = true;
  double defaultWidth_ = 1.0;
  double defaultHeight_ = -1.0;
  double defaultOriginY_ = 0.88;
  PdfCidWidthRange* widths_ = nullptr;
  int32_t widthCount_ = 0;
  PdfCidVerticalRange* verticalMetrics_ = nullptr;
  int32_t verticalCount_ = 0;
  int* cidToGlyph_ = nullptr;
  int32_t cidToGlyphLength_ = 0;
};
