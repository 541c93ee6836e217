// The font of every 8-bit kind (Type 1, Type 1C, OpenType, TrueType, Type 3, unknown): 256 glyph names from
// the encoding, a code-to-Unicode map and 256 advance widths, plus the Type 3 glyph procedures and the
// code-to-glyph map of TrueType programs.
#pragma once

#include <cstdint>

#include "engine/document/PdfValue.h"
#include "engine/fonts/PdfFont.h"

class FontFileTrueType;
struct PdfStandardFont;
struct PdfStandardFontAlias;

class PdfSimpleFont : public PdfFont {
 public:
  // Takes name over (may be null).
  PdfSimpleFont(PdfXrefTable* xref, const char* tag, int32_t num, int32_t gen, ByteString* name, PdfFontKind kind,
                PdfRef embeddedRef, PdfDictionary* fontDict);
  ~PdfSimpleFont() override;

  bool IsCidFont() const override { return false; }
  int32_t GetWritingMode() const override { return 0; }
  // Always one byte.
  int32_t DecodeNextChar(const unsigned char* bytes, int32_t length, uint32_t* code, uint32_t* unicode,
                         int32_t capacity, int32_t* unicodeCount, double* dx, double* dy, double* originX,
                         double* originY) override;

  // The glyph procedure of a Type 3 code (resolved) into out, else null.
  PdfValue* GetCharProc(int32_t code, PdfValue* out) const;
  // The Type 3 Resources dictionary, or null.
  PdfDictionary* GetType3Resources() const;
  // A new array of 256 glyph indices of file (free with CheckedFree) chosen by the encoding and flags.
  int* BuildCodeToGlyphMap(const FontFileTrueType* file) const;

  const char* const* GetNames() const { return names_; }
  bool HasEncoding() const { return hasEncoding_; }
  bool UsesMacRoman() const { return usesMacRoman_; }
  const double* GetWidths() const { return widths_; }
  // The font's map, without a new reference.
  PdfToUnicodeMap* GetToUnicode() const { return toUnicode_; }
  const PdfStandardFontAlias* GetStandardAlias() const { return standardAlias_; }

 private:
  void SetOwnedName(int32_t code, const char* name);
  void FreeMembers();
  void ReadEncoding(PdfXrefTable* xref, PdfDictionary* fontDict, const PdfStandardFont* record);
  void BuildToUnicode(PdfDictionary* fontDict);
  void ReadWidths(PdfDictionary* fontDict, const PdfStandardFont* record);

  const PdfStandardFontAlias* standardAlias_ = nullptr;
  const char* names_[256] = {};
  uint8_t ownedNames_[256] = {};
  PdfToUnicodeMap* toUnicode_ = nullptr;
  bool hasEncoding_ = false;
  bool usesMacRoman_ = false;
  double widths_[256] = {};
  PdfValue charProcs_;
  PdfValue resources_;
};
