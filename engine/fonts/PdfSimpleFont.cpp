/*
 * Builds a simple 8-bit font from its font dictionary. The constructor finds a standard-font alias
 * and reads descriptor metrics, the font matrix and, for Type 3, the glyph procedures. It then
 * runs ReadEncoding to fill names_ for the 256 codes, BuildToUnicode to derive a to-Unicode map
 * from those names, and ReadWidths to fill widths_, falling back to standard widths looked up by
 * name. Both later steps read names_, so the order is needed. DecodeNextChar takes one byte per
 * code, and BuildCodeToGlyphMap turns names and encoding into TrueType glyph indices. Each names_
 * entry points either into a static encoding table or at a copy marked in ownedNames_.
 */
#include "engine/fonts/PdfSimpleFont.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/fonts/FontFileCff.h"
#include "engine/fonts/FontFileTables.h"
#include "engine/fonts/FontFileTrueType.h"
#include "engine/fonts/FontFileType1.h"
#include "engine/fonts/PdfStandardFonts.h"
#include "engine/fonts/PdfToUnicodeMap.h"

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Names like "Gc5" or "c5": glyphs named by their code in hexadecimal (at least one digit a letter).
bool LooksLikeHexName(const char* name, size_t n) {
  if (n == 3)
    return IsLetter(name[0]) && IsHexDigit(name[1]) && IsHexDigit(name[2]) &&
           (IsHexLetter(name[1]) || IsHexLetter(name[2]));
  if (n == 2) return IsHexDigit(name[0]) && IsHexDigit(name[1]) && (IsHexLetter(name[0]) || IsHexLetter(name[1]));
  return false;
}

// The leading hexadecimal digits of s (at most 8), or -1 when there are none.
int64_t LeadingHex(const char* s) {
  int64_t v = 0;
  int32_t n = 0;
  for (; n < 8 && IsHexDigit(s[n]); ++n) {
    char c = s[n];
    // OR-ing 0x20 lowercases A to F, so both cases give 10 to 15.
    v = v * 16 + (IsDecimalDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return n > 0 ? v : -1;
}

// The leading decimal digits of s (stopping before they could overflow).
int64_t LeadingDecimal(const char* s) {
  int64_t v = 0;
  // Ten digits at most keep the value well inside int64_t.
  for (int32_t n = 0; n < 10 && IsDecimalDigit(s[n]); ++n) v = v * 10 + (s[n] - '0');
  return v;
}

// The Unicode value a numeric glyph name stands for, or -1 when no reading applies.
int64_t NumericNameValue(const char* name, bool hexNames) {
  size_t n = std::strlen(name);
  if (hexNames && n == 3 && IsLetter(name[0]) && IsHexDigit(name[1]) && IsHexDigit(name[2])) {
    return LeadingHex(name + 1);
  }
  if (hexNames && n == 2 && IsHexDigit(name[0]) && IsHexDigit(name[1])) return LeadingHex(name);
  if (!hexNames && n >= 2 && n <= 4 && IsDecimalDigit(name[0]) && IsDecimalDigit(name[1])) {
    return LeadingDecimal(name);
  }
  if (n >= 3 && n <= 5 && IsDecimalDigit(name[1]) && IsDecimalDigit(name[2])) return LeadingDecimal(name + 1);
  if (n >= 4 && n <= 6 && IsDecimalDigit(name[2]) && IsDecimalDigit(name[3])) return LeadingDecimal(name + 2);
  if (n >= 7 && std::strncmp(name, "uni", 3) == 0 && IsHexDigit(name[3]) && IsHexDigit(name[4]) &&
      IsHexDigit(name[5]) && IsHexDigit(name[6])) {
    return LeadingHex(name + 3);
  }
  return -1;
}

// The kinds of cmap subtable a TrueType program may offer.
struct CmapChoice {
  int unicode = -1;
  int macRoman = -1;
  int symbol = -1;
};

}  // namespace

PdfSimpleFont::PdfSimpleFont(PdfXrefTable* xref, const char* tag, int32_t num, int32_t gen, ByteString* name,
                             PdfFontKind kind, PdfRef embeddedRef, PdfDictionary* fontDict)
    : PdfFont(tag, num, gen, name, kind, embeddedRef) {
  try {
    // Standard font by alias (the name without spaces) and its metrics.
    const PdfStandardFont* record = nullptr;
    // Spaces are removed before the alias lookup, so "Times New Roman" is looked up as
    // "TimesNewRoman".
    if (name_ != nullptr) {
      ByteString compact;
      for (int32_t i = 0; i < name_->GetLength(); ++i) {
        if (name_->GetChar(i) != ' ') compact.AppendChar(name_->GetChar(i));
      }
      standardAlias_ = FindStandardFontAlias(compact.GetData());
      if (standardAlias_ != nullptr) record = FindStandardFont(standardAlias_->standardName);
    }
    // Applied before ReadFontDescriptor and again after it when nothing is embedded. A
    // non-embedded standard font thus keeps the record's metrics, scaled by 0.001, while an
    // embedded one keeps the descriptor's.
    auto takeRecordMetrics = [this, record]() {
      ascent_ = record->ascent * 0.001;
      descent_ = record->descent * 0.001;
      for (int32_t i = 0; i < 4; ++i) bbox_[i] = record->bbox[i] * 0.001;
    };
    if (record != nullptr) takeRecordMetrics();
    ReadFontDescriptor(xref, fontDict);
    if (record != nullptr && embeddedRef_.num < 0) takeRecordMetrics();

    PdfValue v;
    // Entries that are missing or not numbers leave fontMatrix_ as it was.
    if (fontDict->Lookup("FontMatrix", &v, 0)->IsArray()) {
      PdfArray* a = v.GetArray();
      for (int32_t i = 0; i < 6 && i < a->GetLength(); ++i) {
        PdfValue x;
        if (a->Get(i, &x)->IsNumber()) fontMatrix_[i] = x.GetNumber();
      }
    }

    if (kind_ == PdfFontKind::kType3) {
      if (fontDict->Lookup("FontBBox", &v, 0)->IsArray()) {
        PdfArray* a = v.GetArray();
        for (int32_t i = 0; i < 4 && i < a->GetLength(); ++i) {
          PdfValue x;
          // Type 3 bounding boxes are taken unscaled, replacing any descriptor values.
          if (a->Get(i, &x)->IsNumber()) bbox_[i] = x.GetNumber();
        }
      }
      // Freed when not a dictionary, so GetCharProc and GetType3Resources see no value instead of
      // a wrong type.
      if (fontDict->Lookup("CharProcs", &charProcs_, 0)->IsDictionary() == false) charProcs_.Free();
      if (fontDict->Lookup("Resources", &resources_, 0)->IsDictionary() == false) resources_.Free();
    }

    // ReadEncoding must fill names_ first: BuildToUnicode and the fallback widths of ReadWidths
    // both look glyphs up by those names.
    ReadEncoding(xref, fontDict, record);
    BuildToUnicode(fontDict);
    ReadWidths(fontDict, record);
    // Set only after every step has finished without throwing.
    ok_ = true;
  } catch (...) {
    FreeMembers();  // the destructor does not run for a constructor that throws
    throw;
  }
}

PdfSimpleFont::~PdfSimpleFont() { FreeMembers(); }

// Runs on a partly built font as well, so it frees only names that ownedNames_ marks and a
// non-null toUnicode_; static table names are left alone.
void PdfSimpleFont::FreeMembers() {
  for (int32_t i = 0; i < 256; ++i) {
    if (ownedNames_[i]) CheckedFree(const_cast<char*>(names_[i]));
  }
  if (toUnicode_ != nullptr) toUnicode_->Release();
}

void PdfSimpleFont::SetOwnedName(int32_t code, const char* name) {
  // Copying before freeing the old name keeps the call correct even when name is the current
  // names_[code].
  char* copy = DuplicateCString(name);
  if (ownedNames_[code]) CheckedFree(const_cast<char*>(names_[code]));
  names_[code] = copy;
  ownedNames_[code] = 1;
}

void PdfSimpleFont::ReadEncoding(PdfXrefTable* xref, PdfDictionary* fontDict, const PdfStandardFont* record) {
  const char* const* base = nullptr;
  bool baseFromFile = false;
  PdfValue encoding;
  fontDict->Lookup("Encoding", &encoding, 0);
  PdfValue baseName;
  if (encoding.IsDictionary()) {
    encoding.GetDictionary()->Lookup("BaseEncoding", &baseName, 0);
  } else if (encoding.IsName()) {
    encoding.Copy(&baseName);
  }
  // Encoding may be a bare name or a dictionary's BaseEncoding; only these three names set
  // hasEncoding_, and usesMacRoman_ later steers BuildCodeToGlyphMap.
  if (baseName.IsName("MacRomanEncoding")) {
    base = kMacRomanEncoding;
    hasEncoding_ = true;
    usesMacRoman_ = true;
  } else if (baseName.IsName("MacExpertEncoding")) {
    base = kMacExpertEncoding;
    hasEncoding_ = true;
  } else if (baseName.IsName("WinAnsiEncoding")) {
    base = kWinAnsiEncoding;
    hasEncoding_ = true;
  }

  // The built-in encoding of an embedded Type 1 or CFF program; the parser borrows the buffer.
  uint8_t* buffer = nullptr;
  std::unique_ptr<FontFileType1> type1;
  std::unique_ptr<FontFileCff> cff;
  struct BufferFree {
    uint8_t** p;
    ~BufferFree() { CheckedFree(*p); }
  } bufferFree{&buffer};
  if ((kind_ == PdfFontKind::kType1 || kind_ == PdfFontKind::kType1C) && embeddedRef_.num >= 0) {
    int32_t length = 0;
    buffer = ReadEmbeddedFontFile(xref, &length);
    if (buffer != nullptr && length > 0) {
      const char* programName = nullptr;
      const char* const* programEncoding = nullptr;
      if (kind_ == PdfFontKind::kType1) {
        type1.reset(FontFileType1::FromMemory(buffer, length));
        if (type1) {
          programName = type1->GetName();
          programEncoding = type1->GetEncoding();
        }
      } else {
        cff.reset(FontFileCff::FromMemory(buffer, length));
        if (cff) {
          programName = cff->GetName();
          programEncoding = cff->GetEncoding();
        }
      }
      // The embedded program's own name replaces any earlier one.
      if (programName != nullptr) {
        ByteString* copy = new ByteString(programName);
        delete embeddedName_;
        embeddedName_ = copy;
      }
      if (base == nullptr && programEncoding != nullptr) {
        base = programEncoding;
        // Names from the program are copied through SetOwnedName below, since the parser holding
        // them is gone once this function returns.
        baseFromFile = true;
      }
    }
  }

  if (base == nullptr) {
    // A non-embedded standard font uses its record's encoding. Otherwise TrueType falls back to
    // WinAnsi without setting hasEncoding_, which sends BuildCodeToGlyphMap to the direct-code
    // route, and all other kinds use the standard encoding.
    if (embeddedRef_.num < 0 && record != nullptr) {
      base = record->encoding;
      hasEncoding_ = true;
    } else if (kind_ == PdfFontKind::kTrueType) {
      base = kWinAnsiEncoding;
    } else {
      base = kFontStandardEncoding;
    }
  }
  for (int32_t i = 0; i < 256; ++i) {
    // A null entry leaves names_[i] as it was.
    if (base[i] == nullptr) continue;
    if (baseFromFile) {
      SetOwnedName(i, base[i]);
    } else {
      names_[i] = base[i];
    }
  }
  // An embedded CFF program with its own encoding gets its unassigned codes filled from the
  // standard encoding.
  if (kind_ == PdfFontKind::kType1C && embeddedRef_.num >= 0 && baseFromFile) {
    for (int32_t i = 0; i < 256; ++i) {
      if (names_[i] == nullptr) names_[i] = kFontStandardEncoding[i];
    }
  }

  PdfValue differences;
  // An integer sets the next code and each name takes it and advances; [32 /space /exclam 65 /A]
  // sets codes 32, 33 and 65. Codes outside 0 to 255 are skipped but still advance, and names are
  // copied because each item is freed after its turn.
  if (encoding.IsDictionary() && encoding.GetDictionary()->Lookup("Differences", &differences, 0)->IsArray()) {
    hasEncoding_ = true;
    PdfArray* a = differences.GetArray();
    int64_t code = 0;
    for (int32_t i = 0; i < a->GetLength(); ++i) {
      PdfValue item;
      a->Get(i, &item);
      if (item.IsInt()) {
        code = item.GetInt();
      } else if (item.IsName()) {
        if (code >= 0 && code <= 255) SetOwnedName(static_cast<int32_t>(code), item.GetName());
        ++code;
      }
    }
  }
}

void PdfSimpleFont::BuildToUnicode(PdfDictionary* fontDict) {
  PdfGlobalSettings* settings = PdfGlobalSettings::Current();
  uint32_t unicode[256] = {};
  bool missingNames = false;
  bool hexNames = false;
  // ".notdef" never counts as missing. One hex-looking missing name switches every numeric reading
  // below to hexadecimal.
  for (int32_t code = 0; code < 256; ++code) {
    const char* name = names_[code];
    if (name == nullptr) continue;
    int32_t u = settings != nullptr ? settings->LookupGlyphUnicode(name) : 0;
    unicode[code] = u > 0 ? static_cast<uint32_t>(u) : 0;
    if (unicode[code] == 0 && std::strcmp(name, ".notdef") != 0) {
      missingNames = true;
      if (LooksLikeHexName(name, std::strlen(name))) hexNames = true;
    }
  }
  if (missingNames && settings != nullptr) {
    // Numeric reading takes precedence; identity mapping applies only when numeric reading is off.
    // Identity then fills every code still 0, including codes with no name.
    if (settings->IsNumericGlyphNameMappingEnabled()) {
      for (int32_t code = 0; code < 256; ++code) {
        const char* name = names_[code];
        if (name == nullptr || unicode[code] != 0 || std::strcmp(name, ".notdef") == 0) continue;
        int64_t value = NumericNameValue(name, hexNames);
        if (value >= 0 && value <= 0xFFFF) unicode[code] = static_cast<uint32_t>(value);
      }
    } else if (settings->IsUnmappedCodeIdentityEnabled()) {
      for (int32_t code = 0; code < 256; ++code) {
        if (unicode[code] == 0) unicode[code] = static_cast<uint32_t>(code);
      }
    }
  }
  toUnicode_ = PdfToUnicodeMap::Make8Bit(unicode);
  ReadToUnicodeMap(fontDict, 8, toUnicode_);

  // A configured remap turns the values into others; codes whose first value it lacks lose their mapping.
  if (name_ == nullptr || settings == nullptr) return;
  PdfToUnicodeMap* remap = settings->AcquireFontUnicodeRemap(name_);
  if (remap == nullptr) return;
  // The remap is keyed on each code's first value only. On a throw both the acquired remap and the
  // partial map are released; on success the old map is released and replaced.
  const uint32_t zeros[256] = {};
  PdfToUnicodeMap* remapped = nullptr;
  try {
    remapped = PdfToUnicodeMap::Make8Bit(zeros);
    for (uint32_t code = 0; code < 256; ++code) {
      uint32_t values[kMaxUnicodeValues];
      if (toUnicode_->Lookup(code, values, kMaxUnicodeValues) < 1) continue;
      uint32_t mapped[kMaxUnicodeValues];
      int32_t n = remap->Lookup(values[0], mapped, kMaxUnicodeValues);
      if (n > 0) remapped->SetMapping(code, mapped, n);
    }
  } catch (...) {
    remap->Release();
    if (remapped != nullptr) remapped->Release();
    throw;
  }
  remap->Release();
  toUnicode_->Release();
  toUnicode_ = remapped;
}

void PdfSimpleFont::ReadWidths(PdfDictionary* fontDict, const PdfStandardFont* record) {
  // Codes without a width get missingWidth_ scaled by 0.001.
  for (double& w : widths_) w = missingWidth_ * 0.001;
  PdfValue v;
  int32_t firstChar = 0;
  int32_t lastChar = 255;
  if (fontDict->Lookup("FirstChar", &v, 0)->IsInt()) firstChar = v.GetInt();
  if (firstChar < 0 || firstChar > 255) firstChar = 0;
  if (fontDict->Lookup("LastChar", &v, 0)->IsInt()) lastChar = v.GetInt();
  if (lastChar < 0 || lastChar > 255) lastChar = 255;
  // Type 3 widths are in glyph space and scale by the matrix's first entry. Other fonts use 0.001,
  // so a width of 500 becomes 0.5.
  double scale = kind_ == PdfFontKind::kType3 ? fontMatrix_[0] : 0.001;

  PdfValue widths;
  if (fontDict->Lookup("Widths", &widths, 0)->IsArray()) {
    PdfArray* a = widths.GetArray();
    // Fixed pitch is assumed and then cleared when any width differs from firstChar's by more than
    // 0.00001.
    flags_ |= kFlagFixedPitch;
    // A short array trims lastChar: FirstChar 32 with 10 entries stops at 41, and an empty array
    // runs no codes.
    if (a->GetLength() < lastChar - firstChar + 1) lastChar = firstChar + a->GetLength() - 1;
    for (int32_t code = firstChar; code <= lastChar; ++code) {
      PdfValue w;
      if (!a->Get(code - firstChar, &w)->IsNumber()) continue;
      widths_[code] = w.GetNumber() * scale;
      double d = widths_[code] - widths_[firstChar];
      if (d > 0.00001 || d < -0.00001) flags_ &= ~kFlagFixedPitch;
    }
    return;
  }
  // Without Widths, a standard record, or else the substitute for GetSubstituteIndex, supplies
  // widths by glyph name; the space width goes to code 32 even when that code has no name.
  if (record == nullptr) record = kStandardFontSubstitutes[GetSubstituteIndex()];
  unsigned short w;
  if (LookupStandardFontWidth(record, "space", &w)) widths_[32] = w * 0.001;
  for (int32_t code = 0; code < 256; ++code) {
    if (names_[code] != nullptr && LookupStandardFontWidth(record, names_[code], &w)) widths_[code] = w * 0.001;
  }
}

// Exactly one byte per code, returned as the count consumed, or 0 at the end. Only horizontal
// advance comes from widths_, and dy and the origin stay 0.
int32_t PdfSimpleFont::DecodeNextChar(const unsigned char* bytes, int32_t length, uint32_t* code, uint32_t* unicode,
                                      int32_t capacity, int32_t* unicodeCount, double* dx, double* dy, double* originX,
                                      double* originY) {
  if (length <= 0) {
    *code = 0;
    *unicodeCount = 0;
    *dx = *dy = *originX = *originY = 0;
    return 0;
  }
  *code = bytes[0];
  *unicodeCount = toUnicode_->Lookup(bytes[0], unicode, capacity);
  *dx = widths_[bytes[0]];
  *dy = *originX = *originY = 0;
  return 1;
}

PdfValue* PdfSimpleFont::GetCharProc(int32_t code, PdfValue* out) const {
  // The procedure is found by the code's glyph name, so codes without a name or a CharProcs
  // dictionary get null.
  if (code >= 0 && code < 256 && names_[code] != nullptr && charProcs_.IsDictionary()) {
    return charProcs_.GetDictionary()->Lookup(names_[code], out, 0);
  }
  return out->InitNull();
}

PdfDictionary* PdfSimpleFont::GetType3Resources() const {
  return resources_.IsDictionary() ? resources_.GetDictionary() : nullptr;
}

int* PdfSimpleFont::BuildCodeToGlyphMap(const FontFileTrueType* file) const {
  int* map = CheckedAllocArrayOf<int>(256);
  for (int32_t i = 0; i < 256; ++i) map[i] = 0;
  CmapChoice c;
  // (3,1) and platform 0 tables overwrite the Unicode slot as they appear. (3,10) is taken only
  // while the slot is still empty, and a later table of the first two kinds replaces it.
  for (int i = 0; i < file->GetCmapCount(); ++i) {
    int platform = file->GetCmapPlatform(i);
    int encoding = file->GetCmapEncoding(i);
    // Windows full-repertoire Unicode (3, 10) serves where the font has no (3, 1) table; (3, 1) is preferred.
    if ((platform == 3 && encoding == 1) || platform == 0 || (platform == 3 && encoding == 10 && c.unicode < 0)) {
      c.unicode = i;
    }
    if (platform == 1 && encoding == 0) c.macRoman = i;
    if (platform == 3 && encoding == 0) c.symbol = i;
  }
  enum class Use { kDirect, kMacRomanNames, kUnicode } use = Use::kDirect;
  int cmap = 0;
  bool symbolic = (flags_ & kFlagSymbolic) != 0;
  bool embedded = embeddedRef_.num >= 0;
  if (hasEncoding_) {
    if (usesMacRoman_ && c.macRoman >= 0) {
      use = Use::kMacRomanNames;
      cmap = c.macRoman;
    } else if ((!symbolic || !embedded) && c.unicode >= 0) {
      use = Use::kUnicode;
      cmap = c.unicode;
    } else if (symbolic && c.symbol >= 0) {
      cmap = c.symbol;
    } else if (symbolic) {
      cmap = c.macRoman >= 0 ? c.macRoman : 0;
    } else if (c.macRoman >= 0) {
      use = Use::kMacRomanNames;
      cmap = c.macRoman;
    }
  } else {
    // Without an encoding, codes go straight to the symbol table, else MacRoman, else the first
    // subtable.
    cmap = c.symbol >= 0 ? c.symbol : c.macRoman >= 0 ? c.macRoman : 0;
  }

  PdfGlobalSettings* settings = PdfGlobalSettings::Current();
  for (int32_t code = 0; code < 256; ++code) {
    const char* name = names_[code];
    switch (use) {
      case Use::kMacRomanNames: {
        if (name == nullptr) {
          map[code] = -1;
        } else if (int32_t mac = settings ? settings->LookupMacRomanCode(name) : 0) {
          map[code] = file->MapCodeToGlyph(cmap, mac);
        }
        break;
      }
      case Use::kUnicode: {
        int32_t u = (name != nullptr && settings != nullptr) ? settings->LookupGlyphUnicode(name) : 0;
        uint32_t value;
        if (u > 0) {
          map[code] = file->MapCodeToGlyph(cmap, u);
        } else if (toUnicode_->Lookup(static_cast<uint32_t>(code), &value, 1) > 0) {
          map[code] = file->MapCodeToGlyph(cmap, static_cast<int>(value));
        } else {
          map[code] = -1;
        }
        break;
      }
      case Use::kDirect: {
        map[code] = file->MapCodeToGlyph(cmap, code);
        // A miss is retried at 0xF000 plus the code, the private-use range where symbol subtables
        // commonly keep their glyphs.
        if (map[code] == 0) map[code] = file->MapCodeToGlyph(cmap, 0xF000 + code);
        break;
      }
    }
  }
  for (int32_t code = 0; code < 256; ++code) {
    // Every code still at 0 or -1 that has a name gets a last try by glyph name.
    if (map[code] <= 0 && names_[code] != nullptr) map[code] = file->MapNameToGlyph(names_[code]);
  }
  return map;
}
