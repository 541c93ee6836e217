// The standard-font data: the records against the published metrics, the alias table's order and targets, the
// width tables and their lookups, the substitute table and the base encodings.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/fonts/FontFileTables.h"
#include "engine/fonts/PdfStandardFonts.h"

namespace {

TEST(PdfStandardFontsTest, RecordsCarryThePublishedMetrics) {
  struct Row {
    // The metrics are in thousandths. count is the number of width entries in the record.
    const char* name;
    int ascent, descent, llx, lly, urx, ury, count;
  } rows[] = {
      {"Courier", 629, -157, -23, -250, 715, 805, 315},     {"Helvetica-Bold", 718, -207, -170, -228, 1003, 962, 315},
      {"Symbol", 1010, -293, -180, -293, 1090, 1010, 190},  {"Times-Roman", 683, -217, -168, -218, 1000, 898, 315},
      {"ZapfDingbats", 820, -143, -1, -143, 981, 820, 202},
  };
  for (const Row& r : rows) {
    const PdfStandardFont* font = FindStandardFont(r.name);
    ASSERT_NE(font, nullptr) << r.name;
    EXPECT_EQ(font->ascent, r.ascent);
    EXPECT_EQ(font->descent, r.descent);
    EXPECT_EQ(font->bbox[0], r.llx);
    EXPECT_EQ(font->bbox[1], r.lly);
    EXPECT_EQ(font->bbox[2], r.urx);
    EXPECT_EQ(font->bbox[3], r.ury);
    EXPECT_EQ(font->widthEntryCount, r.count);
  }
  // Lookup needs the exact record name, so a family name alone finds nothing.
  EXPECT_EQ(FindStandardFont("Times"), nullptr);
  EXPECT_EQ(FindStandardFont("Symbol")->encoding, kSymbolEncoding);
  EXPECT_EQ(FindStandardFont("ZapfDingbats")->encoding, kZapfDingbatsEncoding);
  EXPECT_EQ(FindStandardFont("Courier-Oblique")->encoding, kFontStandardEncoding);
  // The records are in a fixed order, with ZapfDingbats at index 13.
  EXPECT_STREQ(kStandardFonts[13].name, "ZapfDingbats");
}

TEST(PdfStandardFontsTest, AliasesAreSortedAndMeanStandardFonts) {
  std::set<std::string> seen;
  for (int i = 0; i < kStandardFontAliasCount; ++i) {
    const PdfStandardFontAlias& row = kStandardFontAliases[i];
    if (i > 0) {
      // Aliases must be strictly ascending by strcmp, so duplicates fail too.
      EXPECT_LT(std::strcmp(kStandardFontAliases[i - 1].alias, row.alias), 0);
    }
    EXPECT_EQ(std::strchr(row.alias, ' '), nullptr);
    EXPECT_NE(FindStandardFont(row.standardName), nullptr) << row.standardName;
    // Each alias must find its own row, not just an equal one.
    EXPECT_EQ(FindStandardFontAlias(row.alias), &row);
    seen.insert(row.alias);
  }
  // Each standard font name must also appear once as an alias of itself.
  for (const PdfStandardFont& font : kStandardFonts) EXPECT_EQ(seen.count(font.name), 1u) << font.name;
  EXPECT_STREQ(FindStandardFontAlias("Arial,BoldItalic")->standardName, "Helvetica-BoldOblique");
  EXPECT_STREQ(FindStandardFontAlias("TimesNewRomanPSMT")->standardName, "Times-Roman");
  EXPECT_EQ(FindStandardFontAlias("Arial Bold"), nullptr);
  // These probe before the first alias and after the last one.
  EXPECT_EQ(FindStandardFontAlias("AAA"), nullptr);
  EXPECT_EQ(FindStandardFontAlias("zzz"), nullptr);
}

TEST(PdfStandardFontsTest, WidthTablesLookUpEveryGlyph) {
  InitStandardFontWidthTables();
  // A second init adds a user of the same tables. The two frees below show that the tables last
  // until each init has been matched.
  InitStandardFontWidthTables();  // a second user shares the tables
  for (const PdfStandardFont& font : kStandardFonts) {
    ASSERT_NE(font.widths, nullptr);
    for (int32_t i = 0; i < font.widthEntryCount; ++i) {
      unsigned short w = 0;
      EXPECT_TRUE(font.widths->Lookup(font.widthEntries[i].name, &w));
      EXPECT_EQ(w, font.widthEntries[i].width);
    }
    unsigned short untouched = 7;
    // A missed lookup returns false and leaves the output untouched.
    EXPECT_FALSE(font.widths->Lookup("no-such-glyph", &untouched));
    EXPECT_EQ(untouched, 7);
  }
  unsigned short w = 0;
  EXPECT_TRUE(FindStandardFont("Helvetica")->widths->Lookup("A", &w));
  EXPECT_EQ(w, 667);
  EXPECT_TRUE(FindStandardFont("Times-Roman")->widths->Lookup("space", &w));
  EXPECT_EQ(w, 250);
  EXPECT_TRUE(FindStandardFont("Courier-Bold")->widths->Lookup("Euro", &w));
  EXPECT_EQ(w, 600);
  EXPECT_TRUE(FindStandardFont("Symbol")->widths->Lookup("alpha", &w));
  EXPECT_EQ(w, 631);
  FreeStandardFontWidthTables();
  // After one free the tables remain, because the second init is still outstanding.
  EXPECT_NE(kStandardFonts[0].widths, nullptr);
  FreeStandardFontWidthTables();
  EXPECT_EQ(kStandardFonts[0].widths, nullptr);
  // Before the tables exist the record is searched directly.
  EXPECT_TRUE(LookupStandardFontWidth(FindStandardFont("Helvetica"), "A", &w));
  EXPECT_EQ(w, 667);
}

// Flags bits: 1 is fixed pitch, 2 serif, 4 symbolic, 0x40 italic and 0x40000 bold. The expected
// indexes fit a family base (Courier 0, Helvetica 4, Times 8) plus 2 for bold and 1 for italic.
// For example, fixed + italic + bold gives 0 + 2 + 1 = 3.
TEST(PdfStandardFontsTest, SubstitutesFollowTheDescriptorFlags) {
  struct Case {
    int32_t flags;
    int32_t index;
    const char* font;
  } cases[] = {
      {2, 8, "Times-Roman"},  // the default flags
      {0x1 | 0x40 | 0x40000, 3, "Courier-BoldOblique"},
      {0x6, 8, "Times-Roman"},  // symbolic plays no part
      {0, 4, "Helvetica"},
      {0x40000, 6, "Helvetica-Bold"},
      {0x2 | 0x40, 9, "Times-Italic"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StandardFontSubstituteIndex(c.flags), c.index) << c.flags;
    // The record table and the name table must agree at each index.
    EXPECT_STREQ(kStandardFontSubstitutes[c.index]->name, c.font);
    EXPECT_STREQ(kStandardFontSubstituteNames[c.index], c.font);
  }
}

TEST(PdfStandardFontsTest, BaseEncodings) {
  EXPECT_STREQ(kWinAnsiEncoding[0x80], "Euro");
  // WinAnsi and Standard differ at 0x27: quotesingle against quoteright.
  EXPECT_STREQ(kWinAnsiEncoding[0x27], "quotesingle");
  EXPECT_STREQ(kMacRomanEncoding[0x80], "Adieresis");
  // Mac Roman leaves 0x7F without a name.
  EXPECT_EQ(kMacRomanEncoding[0x7F], nullptr);
  EXPECT_STREQ(kFontStandardEncoding[0x27], "quoteright");
  EXPECT_STREQ(kSymbolEncoding[0x61], "alpha");
  EXPECT_STREQ(kZapfDingbatsEncoding[0x21], "a1");
  EXPECT_STREQ(kMacExpertEncoding[0x21], "exclamsmall");
}

}  // namespace
