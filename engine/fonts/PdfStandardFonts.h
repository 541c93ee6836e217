// The engine's knowledge of the 14 standard fonts: their records (metrics, default encoding, widths), the
// alias names that mean them, the 12 substitutes chosen from descriptor flags, and the base encodings of
// simple fonts. All of it is read-only once the settings object has built the width tables.
#pragma once

#include <cstdint>

#include "engine/fonts/PdfStandardFontWidths.h"

constexpr int32_t kStandardFontCount = 14;
constexpr int32_t kStandardFontAliasCount = 65;
constexpr int32_t kStandardFontSubstituteCount = 12;

struct PdfStandardFont {
  const char* name;
  const char* const* encoding;  // the default base encoding: 256 glyph names, null where a code has none
  int16_t ascent;               // 1/1000 em
  int16_t descent;
  int16_t bbox[4];  // llx, lly, urx, ury
  const PdfStandardFontWidthEntry* widthEntries;
  int32_t widthEntryCount;
  PdfStandardFontWidths* widths;  // built by InitStandardFontWidthTables, null before
};

struct PdfStandardFontAlias {
  const char* alias;         // a font name without spaces
  const char* standardName;  // one of the 14 record names
};

// The records in order: Courier, its Bold, BoldOblique and Oblique, the same four of Helvetica, Symbol,
// Times-Bold, Times-BoldItalic, Times-Italic, Times-Roman, ZapfDingbats.
extern PdfStandardFont kStandardFonts[kStandardFontCount];
// Sorted by byte-wise comparison of the alias.
extern const PdfStandardFontAlias kStandardFontAliases[kStandardFontAliasCount];
// Indexed by 4 * family (0 fixed pitch, 1 sans serif, 2 serif) + 2 * bold + italic.
extern PdfStandardFont* const kStandardFontSubstitutes[kStandardFontSubstituteCount];
// The names under which the settings object finds each substitute's font file, in the same order.
extern const char* const kStandardFontSubstituteNames[kStandardFontSubstituteCount];

// Base encodings of simple fonts (StandardEncoding is kFontStandardEncoding of FontFileTables.h).
extern const char* const kMacRomanEncoding[256];
extern const char* const kWinAnsiEncoding[256];
extern const char* const kMacExpertEncoding[256];
extern const char* const kSymbolEncoding[256];
extern const char* const kZapfDingbatsEncoding[256];

// The alias row whose alias equals name byte for byte (binary search), or null.
const PdfStandardFontAlias* FindStandardFontAlias(const char* name);
// The record of a standard font name (exact comparison), or null.
PdfStandardFont* FindStandardFont(const char* name);
// The substitute index of descriptor flags: fixed pitch 0x1, serif 0x2, italic 0x40, force bold 0x40000.
int32_t StandardFontSubstituteIndex(int32_t flags);

// The width of a glyph of a record through its width table (a linear search before the tables are built).
bool LookupStandardFontWidth(const PdfStandardFont* font, const char* glyphName, unsigned short* width);

// Build and free the width tables of the 14 records; called by the settings object's constructor and
// destructor. Calls are counted, so the tables live while any settings object does (tests make several).
void InitStandardFontWidthTables();
void FreeStandardFontWidthTables();
