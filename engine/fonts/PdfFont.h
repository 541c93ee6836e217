// A font of a page: the abstract base of the 8-bit fonts (PdfSimpleFont, Type 3 included) and of the
// composite CID-keyed fonts (PdfCidFont), with the kind decision, the font descriptor and the readers of the
// ToUnicode stream and of the embedded font file that both kinds share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/document/PdfValue.h"

class ByteString;
enum class FontFileFormat : int;
class PdfDictionary;
class PdfFontLocation;
class PdfGlobalSettings;
class PdfToUnicodeMap;
class PdfXrefTable;

// The kind of font program; values above 6 are CID-keyed fonts.
enum class PdfFontKind : int32_t {
  kUnknown = 0,
  kType1 = 1,           // Type 1 (also MMType1)
  kType1C = 2,          // Type 1 with a compact (CFF) program
  kType1COpenType = 3,  // 8-bit font with an OpenType-CFF program
  kType3 = 4,           // glyph procedures
  kTrueType = 5,
  kTrueTypeOpenType = 6,  // TrueType declared with an OpenType program
  kCidType0 = 7,
  kCidType0C = 8,  // CIDFontType0 with a CFF program
  kCidType0COpenType = 9,
  kCidType2 = 10,  // CIDFontType2 (TrueType outlines)
  kCidType2OpenType = 11,
};

inline bool IsCidFontKind(PdfFontKind kind) { return static_cast<int32_t>(kind) > 6; }

class PdfFont {
 public:
  // Descriptor flags this engine reads.
  static constexpr int32_t kFlagFixedPitch = 0x1;
  static constexpr int32_t kFlagSerif = 0x2;
  static constexpr int32_t kFlagSymbolic = 0x4;
  static constexpr int32_t kFlagItalic = 0x40;
  static constexpr int32_t kFlagForceBold = 0x40000;
  // Unicode values one character may give.
  static constexpr int32_t kMaxUnicodeValues = 8;

  // A new font for a resource font dictionary (the caller owns it; check IsOk): a PdfCidFont for the CID kinds,
  // else a PdfSimpleFont.
  static PdfFont* Create(PdfXrefTable* xref, const char* tag, int32_t num, int32_t gen, PdfDictionary* fontDict);
  // The kind from the dictionaries, checked against the embedded file, whose reference goes to *embeddedRef
  // ((-1, -1) when none).
  static PdfFontKind DetermineKind(PdfXrefTable* xref, PdfDictionary* fontDict, PdfRef* embeddedRef);

  virtual ~PdfFont();
  PdfFont(const PdfFont&) = delete;
  PdfFont& operator=(const PdfFont&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* p);

  virtual bool IsCidFont() const { return false; }
  // 0 horizontal, 1 vertical.
  virtual int32_t GetWritingMode() const { return 0; }
  // Decodes the character at the start of bytes (length > 0): its code (the CID for CID fonts), up to capacity
  // Unicode values, its advance (dx, dy) and its vertical origin. Returns the bytes it used.
  virtual int32_t DecodeNextChar(const unsigned char* bytes, int32_t length, uint32_t* code, uint32_t* unicode,
                                 int32_t capacity, int32_t* unicodeCount, double* dx, double* dy, double* originX,
                                 double* originY) = 0;

  // The kind of an identified font program; composite picks the CID kind where a format serves both.
  static PdfFontKind KindOfFileFormat(FontFileFormat format, bool composite);

  // Where the font's program is: embedded, a file by name, the standard font's file, an installed font, the
  // collection's file (CID fonts) or a substitute (simple fonts). A new location, or null when none exists
  // (Type 3 fonts always). psMode is 0 in every call.
  PdfFontLocation* LocateFont(PdfXrefTable* xref, int32_t psMode);
  // A location for a font file on disk when its identified kind fits the font; takes path over (deleting it
  // when the result is null).
  static PdfFontLocation* MakeExternalLocation(ByteString* path, bool cidFont);
  // The substitute for a font that is not embedded (4 x family + 2 x bold + italic): family from the
  // descriptor flags; bold from the force-bold flag, a FontWeight of 600 or more, or a name that says so
  // (Bold, Black, Demi, Heavy, Semibold); italic from the italic flag or a name with Italic or Oblique.
  int32_t GetSubstituteIndex() const;

  const ByteString* GetTag() const { return tag_; }
  PdfRef GetRef() const { return ref_; }
  const ByteString* GetName() const { return name_; }
  PdfFontKind GetKind() const { return kind_; }
  int32_t GetFlags() const { return flags_; }
  const ByteString* GetEmbeddedName() const { return embeddedName_; }
  PdfRef GetEmbeddedRef() const { return embeddedRef_; }
  const double* GetFontMatrix() const { return fontMatrix_; }
  const double* GetBBox() const { return bbox_; }
  double GetMissingWidth() const { return missingWidth_; }
  double GetAscent() const { return ascent_; }
  double GetDescent() const { return descent_; }
  bool IsOk() const { return ok_; }

  // Largest embedded font file read; larger ones are read up to it.
  static constexpr int32_t kMaxFontFileSize = 0x7FFFFFFF;

 protected:
  // Takes name over (may be null).
  PdfFont(const char* tag, int32_t num, int32_t gen, ByteString* name, PdfFontKind kind, PdfRef embeddedRef);

  // An installed TrueType face for a CID font that has no program of its own: a CJK face for CJK text,
  // else one of the substitute's family and style. Null when none is installed.
  PdfFontLocation* LocateCidSubstitute(PdfGlobalSettings* settings);
  // Reads dict's FontDescriptor: flags, FontName, MissingWidth, Ascent, Descent, FontBBox.
  void ReadFontDescriptor(PdfXrefTable* xref, PdfDictionary* dict);
  // The font's ToUnicode stream merged into existing (then existing is returned) or parsed into a new map;
  // null when there is no stream (existing is left alone).
  PdfToUnicodeMap* ReadToUnicodeMap(PdfDictionary* fontDict, int32_t bits, PdfToUnicodeMap* existing);
  // The embedded font file in a new CheckedAlloc block, or null (a reference that is not a stream also clears
  // the embedded reference).
  uint8_t* ReadEmbeddedFontFile(PdfXrefTable* xref, int32_t* length);

  ByteString* tag_ = nullptr;
  PdfRef ref_;
  ByteString* name_ = nullptr;
  PdfFontKind kind_;
  int32_t flags_ = 2;
  ByteString* embeddedName_ = nullptr;
  PdfRef embeddedRef_;
  double fontMatrix_[6] = {1, 0, 0, 1, 0, 0};
  double bbox_[4] = {0, 0, 0, 0};
  double missingWidth_ = 0;
  double weight_ = 0;  // the descriptor's FontWeight, 0 when not given
  double ascent_ = 0.95;
  double descent_ = -0.35;
  bool ok_ = false;
};
