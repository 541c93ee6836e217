/*
 * Holds the lookups over the static standard-font tables and the counted building of their width
 * hashes. Aliases are found by binary search, records by a linear name comparison, and substitutes
 * by an index derived from flags. A width goes through the record's hash when one is built, and
 * falls back to scanning the entries otherwise. InitStandardFontWidthTables and
 * FreeStandardFontWidthTables run in pairs under one mutex: only the first Init builds the tables,
 * and only the Free that drops the count to zero deletes them.
 */
#include "engine/fonts/PdfStandardFonts.h"

#include <cstring>
#include <mutex>

namespace {

// How many settings objects hold the width tables, and the lock over it.
int32_t gWidthTableUsers = 0;
std::mutex gWidthTableMutex;

}  // namespace

// Maps substitute indices onto the record order. For example, index 1 (fixed pitch, italic) points
// to record 3, Courier-Oblique, and index 8 (serif) points to record 12, Times-Roman.
PdfStandardFont* const kStandardFontSubstitutes[kStandardFontSubstituteCount] = {
    &kStandardFonts[0],  &kStandardFonts[3],  &kStandardFonts[1], &kStandardFonts[2],
    &kStandardFonts[4],  &kStandardFonts[7],  &kStandardFonts[5], &kStandardFonts[6],
    &kStandardFonts[12], &kStandardFonts[11], &kStandardFonts[9], &kStandardFonts[10],
};

// The settings object registers a font file under each standard name, so these names find the substitutes.
const char* const kStandardFontSubstituteNames[kStandardFontSubstituteCount] = {
    "Courier",        "Courier-Oblique",       "Courier-Bold", "Courier-BoldOblique", "Helvetica",  "Helvetica-Oblique",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Times-Roman",  "Times-Italic",        "Times-Bold", "Times-BoldItalic",
};

const PdfStandardFontAlias* FindStandardFontAlias(const char* name) {
  if (name == nullptr) return nullptr;
  int32_t lo = 0;
  int32_t hi = kStandardFontAliasCount;
  // The loop keeps alias[lo] <= name < alias[hi], with hi one past the end at first. It stops when
  // hi - lo is 1, which leaves lo as the only candidate, and the final strcmp confirms it. A name
  // that sorts before every alias leaves lo at 0 and fails that comparison.
  while (hi - lo > 1) {
    int32_t mid = (lo + hi) / 2;
    if (std::strcmp(name, kStandardFontAliases[mid].alias) < 0) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return std::strcmp(name, kStandardFontAliases[lo].alias) == 0 ? &kStandardFontAliases[lo] : nullptr;
}

PdfStandardFont* FindStandardFont(const char* name) {
  if (name == nullptr) return nullptr;
  for (PdfStandardFont& font : kStandardFonts) {
    if (std::strcmp(font.name, name) == 0) return &font;
  }
  return nullptr;
}

int32_t StandardFontSubstituteIndex(int32_t flags) {
  // Fixed pitch wins over serif. For example, flags 0x40042 have serif, bold and italic set, which
  // gives 4*2 + 2 + 1 = 11, and entry 11 is Times-BoldItalic.
  int32_t family = (flags & 0x1) ? 0 : (flags & 0x2) ? 2 : 1;
  int32_t bold = (flags & 0x40000) ? 1 : 0;
  int32_t italic = (flags & 0x40) ? 1 : 0;
  return 4 * family + 2 * bold + italic;
}

bool LookupStandardFontWidth(const PdfStandardFont* font, const char* glyphName, unsigned short* width) {
  if (font->widths != nullptr) return font->widths->Lookup(glyphName, width);
  for (int32_t i = 0; i < font->widthEntryCount; ++i) {
    if (std::strcmp(font->widthEntries[i].name, glyphName) == 0) {
      *width = font->widthEntries[i].width;
      return true;
    }
  }
  return false;
}

void InitStandardFontWidthTables() {
  std::lock_guard<std::mutex> guard(gWidthTableMutex);
  // The post-increment means only the call that finds no users builds the tables; later calls only
  // count.
  if (gWidthTableUsers++ > 0) return;
  try {
    for (PdfStandardFont& font : kStandardFonts) {
      font.widths = new PdfStandardFontWidths(font.widthEntries, font.widthEntryCount);
    }
  } catch (...) {
    for (PdfStandardFont& font : kStandardFonts) {
      delete font.widths;
      font.widths = nullptr;
    }
    --gWidthTableUsers;
    throw;
  }
}

void FreeStandardFontWidthTables() {
  std::lock_guard<std::mutex> guard(gWidthTableMutex);
  // A Free with no registered users does nothing, and the tables go only when the last user
  // leaves.
  if (gWidthTableUsers <= 0 || --gWidthTableUsers > 0) return;
  for (PdfStandardFont& font : kStandardFonts) {
    delete font.widths;
    font.widths = nullptr;
  }
}
