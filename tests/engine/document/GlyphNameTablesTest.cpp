// The generated glyph-name tables: they match what their generator makes from python3-fonttools today, and
// hold the rows the settings object relies on.
#include "engine/document/GlyphNameTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/support/TestSupport.h"

// Runs the generator from the source directory and compares its standard output byte for byte with
// the committed table source; a nonzero exit status stops the test before the comparison and
// prints the command.
TEST(GlyphNameTablesTest, CommittedFileIsWhatTheGeneratorWrites) {
  std::string generated;
  std::string command = "cd " + testsupport::SourceDir() +
                        " && /usr/bin/python3 tools/glyphtables/generate_glyph_tables.py --stdout";
  ASSERT_EQ(testsupport::RunCommand(command, &generated), 0) << command;
  std::vector<unsigned char> committed =
      testsupport::ReadFileBytes(testsupport::SourceDir() + "/engine/document/GlyphNameTables.cpp");
  EXPECT_EQ(generated, std::string(committed.begin(), committed.end()));
}

TEST(GlyphNameTablesTest, GlyphListCoversTheExpectedRangeWithoutDuplicates) {
  ASSERT_GT(kGlyphListSize, 4000);
  // The minimum starts above any 16-bit code point and the maximum at 0, so the first row sets
  // both; the two checks after the loop then pin the exact span.
  int minValue = 0x10000;
  int maxValue = 0;
  for (int32_t i = 0; i < kGlyphListSize; ++i) {
    ASSERT_NE(kGlyphList[i].name, nullptr);
    ASSERT_GT(kGlyphList[i].unicode, 0);
    minValue = std::min<int>(minValue, kGlyphList[i].unicode);
    maxValue = std::max<int>(maxValue, kGlyphList[i].unicode);
    // Sorted by name, so a repeated name would sit next to its twin.
    if (i > 0) {
      // The comparison must be strictly negative, so two equal adjacent names fail just as names
      // out of order do.
      EXPECT_LT(std::strcmp(kGlyphList[i - 1].name, kGlyphList[i].name), 0) << kGlyphList[i].name;
    }
  }
  EXPECT_EQ(minValue, 0x0001);
  EXPECT_EQ(maxValue, 0xFFE6);
}

TEST(GlyphNameTablesTest, MacRomanHasNamesForEveryPrintableCode) {
  int named = 0;
  for (int code = 0; code < 256; ++code) {
    // Codes 0 to 31 and 127 are the 33 control codes; exactly these must have null names, which
    // leaves 256 - 33 = 223 named codes.
    bool control = code < 32 || code == 127;
    EXPECT_EQ(kMacRomanGlyphNames[code] == nullptr, control) << code;
    if (!control) ++named;
  }
  EXPECT_EQ(named, 223);
  EXPECT_STREQ(kMacRomanGlyphNames[32], "space");
  EXPECT_STREQ(kMacRomanGlyphNames[65], "A");
  EXPECT_STREQ(kMacRomanGlyphNames[128], "Adieresis");
  EXPECT_STREQ(kMacRomanGlyphNames[255], "caron");
}
