/*
 * Tests the parser of CFF font data in two ways: on fonts built byte by byte by fonttest::BuildCff
 * from a CffSpec, and on the CFF tables of OpenType fonts installed on the machine. Each test sets
 * fields of a spec, parses it, and checks what the parser reports. That covers the name, the
 * charset SIDs, the 256-entry encoding, CID-to-glyph maps, FD selection, Private DICT defaults and
 * Top DICT numbers. Malformed data must make FromMemory return null. The last test compares these
 * results with fontTools.
 */
#include "engine/fonts/FontFileCff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "FontTestSupport.h"
#include "base/CheckedAlloc.h"
#include "engine/fonts/FontFileTables.h"
#include "engine/fonts/FontFileTrueType.h"

using fonttest::Bytes;
using fonttest::CffSpec;

namespace {

// A parser with the bytes it borrows.
struct Parsed {
  // The buffer is held through a pointer so that the bytes the parser reads keep their address
  // when Parsed is moved out of Parse.
  std::unique_ptr<Bytes> bytes;
  std::unique_ptr<FontFileCff> cff;
  FontFileCff* operator->() const { return cff.get(); }
  FontFileCff& operator*() const { return *cff; }
  explicit operator bool() const { return cff != nullptr; }
  bool operator!=(std::nullptr_t) const { return cff != nullptr; }
};

Parsed Parse(const Bytes& b) {
  Parsed p{std::make_unique<Bytes>(b), nullptr};
  p.cff.reset(FontFileCff::FromMemory(p.bytes->data(), static_cast<int32_t>(p.bytes->size())));
  return p;
}

// A null name becomes "(null)", so comparing it with a std::string reports a mismatch instead of
// building a string from a null pointer.
std::string Text(const char* s) { return s ? s : "(null)"; }

std::vector<int> CidMap(const FontFileCff& cff) {
  int count = 0;
  // The map is indexed by CID and gives a glyph; the caller owns the block, which CidMap frees
  // after copying.
  int* map = cff.GetCidToGlyphMap(&count);
  std::vector<int> v(map, map + count);
  CheckedFree(map);
  return v;
}

TEST(FontFileCff, NameCharsetAndPredefinedEncodings) {
  CffSpec layout;
  layout.name = "Abc-Bold";
  layout.glyphs = 300;  // longer than ISOAdobe: the rest are SID 0
  auto cff = Parse(fonttest::BuildCff(layout));
  ASSERT_TRUE(cff);
  EXPECT_STREQ(cff->GetName(), "Abc-Bold");
  EXPECT_FALSE(cff->IsCidKeyed());
  EXPECT_EQ(cff->GetGlyphCount(), 300);
  // The predefined charset gives glyph i the SID i up to 228, and glyphs past that get 0, as 229
  // shows.
  EXPECT_EQ(cff->GetCharsetValue(228), 228);
  EXPECT_EQ(cff->GetCharsetValue(229), 0);
  EXPECT_EQ(cff->GetEncoding(), kFontStandardEncoding);
  EXPECT_STREQ(cff->GetEncoding()['A'], "A");
  int count = 7;
  // A font that is not CID-keyed has no CID map: the result is null, and count is overwritten from
  // 7 to 0.
  EXPECT_EQ(cff->GetCidToGlyphMap(&count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(cff->GetPrivateDict(0)->defaultWidthX, 500);
  EXPECT_EQ(cff->GetGlobalSubrBias(), 107);

  // An offset of 1 selects the predefined Expert charset and encoding in place of custom data.
  layout.charsetOffset = 1;
  layout.encodingOffset = 1;
  cff = Parse(fonttest::BuildCff(layout));
  ASSERT_TRUE(cff);
  EXPECT_EQ(cff->GetEncoding(), kFontExpertEncoding);
  EXPECT_EQ(cff->GetCharsetValue(2), 229);  // exclamsmall
  EXPECT_EQ(cff->GetCharsetValue(166), 0);

  // One stray byte before the data (white space from the embedding) changes nothing.
  Bytes shifted = fonttest::Concat({Bytes{' '}, fonttest::BuildCff(layout)});
  auto again = Parse(shifted);
  ASSERT_TRUE(again);
  EXPECT_STREQ(again->GetName(), "Abc-Bold");
  EXPECT_EQ(again->GetCharsetValue(2), 229);
}

TEST(FontFileCff, CustomCharsetsAndEncodings) {
  CffSpec layout;
  layout.glyphs = 6;
  layout.strings = {"g.alt", std::string(300, 'x')};
  // Format 1: glyphs 1..3 = SIDs 100..102; then glyph 4 = 391 (g.alt), glyph 5 = 392 (the long string).
  layout.charsetOffset = -1;
  layout.charset = {1, 0, 100, 2, 1, 135, 1};
  layout.encodingOffset = -1;
  // Format 0 with supplements: codes 65 and 66 for glyphs 1 and 2; code 66 is then given SID 34 ("A")... a
  // supplement replaces the code's name; code 200 named by SID 391.
  layout.encoding = {0x80, 2, 65, 66, 2, 66, 0, 34, 200, 1, 135};
  auto cff = Parse(fonttest::BuildCff(layout));
  ASSERT_TRUE(cff);
  EXPECT_EQ(cff->GetCharsetValue(1), 100);
  EXPECT_EQ(cff->GetCharsetValue(2), 101);
  EXPECT_EQ(cff->GetCharsetValue(3), 102);
  EXPECT_EQ(cff->GetCharsetValue(4), 391);
  EXPECT_EQ(cff->GetCharsetValue(5), 392);
  const char* const* enc = cff->GetEncoding();
  ASSERT_TRUE(enc);
  EXPECT_STREQ(enc[65], kCffStandardStrings[100]);
  EXPECT_STREQ(enc[66], "A");
  EXPECT_STREQ(enc[200], "g.alt");
  int named = 0;
  for (int i = 0; i < 256; ++i) named += enc[i] != nullptr;
  // Only codes 65, 66 and 200 are named; every other entry of the 256 stays null.
  EXPECT_EQ(named, 3);
  // SID 392 is the 300-character string, and MakeSidString returns at most 255 characters in a
  // block that the caller frees.
  char* longName = cff->MakeSidString(392);
  EXPECT_EQ(std::strlen(longName), 255u);  // cut
  CheckedFree(longName);
  // An SID with no string gives an empty string rather than null, and it still has to be freed.
  char* missing = cff->MakeSidString(5000);
  EXPECT_STREQ(missing, "");
  CheckedFree(missing);

  struct EncodingCase {
    const char* what;
    Bytes encoding;
    std::vector<std::pair<int, const char*>> named;  // the codes that get names
  };
  // With six glyphs, only glyphs 1 to 5 can take a name, so a format 0 list of nine codes names
  // just its first five. A format 1 range that runs past 255 keeps only the codes up to 255. An
  // unknown format still parses but names no code.
  const EncodingCase cases[] = {
      {"format 0, no codes", {0, 0}, {}},
      {"format 0, two codes", {0, 2, 65, 66}, {{65, "100"}, {66, "101"}}},
      {"format 0, more codes than glyphs", {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {{1, "100"}, {2, "101"}, {3, "102"}, {4, "g.alt"}, {5, "xxx"}}},
      {"format 1 ranges, codes above 255 passed over", {1, 2, 254, 2, 10, 5},
       {{254, "100"}, {255, "101"}, {10, "g.alt"}, {11, "xxx"}}},
      {"a code named twice keeps the later name", {0, 2, 65, 65}, {{65, "101"}}},
      {"unknown format", {5, 1, 65}, {}},
  };
  for (const EncodingCase& c : cases) {
    layout.encoding = c.encoding;
    auto font = Parse(fonttest::BuildCff(layout));
    ASSERT_TRUE(font) << c.what;
    const char* const* e = font->GetEncoding();
    ASSERT_TRUE(e) << c.what;
    int count = 0;
    for (int i = 0; i < 256; ++i) count += e[i] != nullptr;
    EXPECT_EQ(count, static_cast<int>(c.named.size())) << c.what;
    for (const auto& [code, name] : c.named) {
      // The expected names "100" to "102" are looked up in kCffStandardStrings, and "xxx" becomes
      // 255 x's, the length MakeSidString cuts to; any other name is compared as written.
      std::string want = std::strcmp(name, "100") == 0   ? kCffStandardStrings[100]
                         : std::strcmp(name, "101") == 0 ? kCffStandardStrings[101]
                         : std::strcmp(name, "102") == 0 ? kCffStandardStrings[102]
                         : std::strcmp(name, "xxx") == 0 ? std::string(255, 'x')
                                                         : name;
      EXPECT_EQ(Text(e[code]), want) << c.what << " code " << code;
    }
  }
}

TEST(FontFileCff, CidKeyedFonts) {
  CffSpec layout;
  layout.cid = true;
  layout.glyphs = 4;
  layout.fdCount = 2;
  // CIDs 1, 5 and 5 for glyphs 1, 2 and 3.
  layout.charsetOffset = -1;
  layout.charset = {0, 0, 1, 0, 5, 0, 5};
  layout.encodingOffset = -2;
  layout.fdSelect = {3, 0, 2, 0, 0, 0, 0, 2, 1, 0, 4};  // glyphs 0-1 FD 0, glyphs 2-3 FD 1
  auto cff = Parse(fonttest::BuildCff(layout));
  ASSERT_TRUE(cff);
  EXPECT_TRUE(cff->IsCidKeyed());
  EXPECT_EQ(cff->GetEncoding(), nullptr);
  // The map's size is the highest CID plus one: 5 + 1 = 6. CID 1 gives glyph 1. CID 5 is claimed
  // by both glyphs 2 and 3 and gives glyph 3, the later one. Unused CIDs map to 0.
  EXPECT_EQ(CidMap(*cff), (std::vector<int>{0, 1, 0, 0, 0, 3}));
  EXPECT_EQ(cff->GetFdIndex(1), 0);
  EXPECT_EQ(cff->GetFdIndex(2), 1);
  EXPECT_EQ(cff->GetPrivateDictCount(), 2);
  EXPECT_EQ(cff->GetPrivateDict(1)->defaultWidthX, 500);

  // ROS first makes the font CID-keyed even with an Encoding operator present: no encoding is built.
  layout.encodingOffset = 1;
  cff = Parse(fonttest::BuildCff(layout));
  ASSERT_TRUE(cff);
  EXPECT_EQ(cff->GetEncoding(), nullptr);

  struct FdSelectCase {
    const char* what;
    Bytes fdSelect;
    bool parses;
  };
  const FdSelectCase cases[] = {
      {"format 0", {0, 0, 1, 1, 0}, true},
      {"format 3 sentinel past the glyphs", {3, 0, 1, 0, 0, 0, 0, 5}, false},
      {"format 3 range running backwards", {3, 0, 2, 0, 2, 0, 0, 1, 1, 0, 4}, false},
      {"unknown format: every glyph in FD 0", {7}, true},
  };
  for (const FdSelectCase& c : cases) {
    layout.fdSelect = c.fdSelect;
    // The comparison goes through Parsed's operator!=; only the structural errors in format 3
    // tables reject the font.
    EXPECT_EQ(Parse(fonttest::BuildCff(layout)) != nullptr, c.parses) << c.what;
  }

  // Without an FDArray there is one Private DICT with its defaults.
  layout.fdSelect = {};
  layout.fdCount = 0;
  cff = Parse(fonttest::BuildCff(layout));
  ASSERT_TRUE(cff);
  EXPECT_EQ(cff->GetPrivateDictCount(), 1);
  // This default of 0 differs from the 500 that the FDArray Private DICTs gave above.
  EXPECT_EQ(cff->GetPrivateDict(0)->defaultWidthX, 0);
}

TEST(FontFileCff, DictNumbers) {
  CffSpec layout;
  // ItalicAngle as a real of 70 digits: only 63 characters are kept. UnderlinePosition -12.5e-1 in nibbles.
  Bytes real70{30};
  for (int i = 0; i < 35; ++i) real70.push_back(i == 0 ? 0x10 : 0x00);
  real70.push_back(0xFF);
  // UnderlinePosition's nibbles E1 2A 5C 1F read as minus, 1, 2, point, 5, E-, 1, end, giving
  // -12.5E-1 = -1.25.
  layout.topDictOpening = fonttest::Concat({real70, fonttest::CffOp(0x0C02), Bytes{30, 0xE1, 0x2A, 0x5C, 0x1F},
                                          fonttest::CffOp(0x0C03), Bytes{247, 0, 251, 0, 28, 0x80, 0, 139},
                                          fonttest::CffOp(5)});
  auto cff = Parse(fonttest::BuildCff(layout));
  ASSERT_TRUE(cff);
  EXPECT_DOUBLE_EQ(cff->GetTopDict().italicAngle, 1e62);
  EXPECT_DOUBLE_EQ(cff->GetTopDict().underlinePosition, -1.25);
  // The FontBBox operands use the short integer forms. 247 0 gives (247 - 247) * 256 + 0 + 108 =
  // 108, and 251 0 gives -108. 28 followed by 0x80 0x00 is a 16-bit -32768, and the single byte
  // 139 gives 139 - 139 = 0.
  EXPECT_EQ(cff->GetTopDict().fontBBox[0], 108);
  EXPECT_EQ(cff->GetTopDict().fontBBox[1], -108);
  EXPECT_EQ(cff->GetTopDict().fontBBox[2], -32768);
  EXPECT_EQ(cff->GetTopDict().fontBBox[3], 0);
  // firstOperator records the first operator of the Top DICT, which here follows the long real.
  EXPECT_EQ(cff->GetTopDict().firstOperator, 0x0C02);
}

TEST(FontFileCff, BrokenDataFails) {
  const Bytes good = fonttest::BuildCff(CffSpec());
  ASSERT_TRUE(Parse(good));
  EXPECT_FALSE(Parse({}));
  // Cutting the data anywhere, from inside the header to just before the last byte, must make
  // parsing fail.
  for (size_t cut : {size_t{3}, size_t{8}, good.size() / 2, good.size() - 1}) {
    EXPECT_FALSE(Parse(Bytes(good.begin(), good.begin() + static_cast<long>(cut)))) << cut;
  }
  CffSpec noCharStrings;
  noCharStrings.topDictOpening = fonttest::Concat({fonttest::CffInt(0), fonttest::CffOp(17)});
  // The later CharStrings operator wins; an offset of 0 alone fails.
  Bytes b = fonttest::Concat({Bytes{1, 0, 4, 4}, fonttest::CffIndex({Bytes{'x'}}),
                              fonttest::CffIndex({fonttest::Concat({fonttest::CffInt(0), fonttest::CffOp(17)})}),
                              fonttest::CffIndex({}), fonttest::CffIndex({})});
  EXPECT_FALSE(Parse(b));
}

// Names, charsets, encodings and CID maps against fontTools on name-keyed and CID-keyed fonts of this machine.
TEST(FontFileCff, AgreesWithFontTools) {
  struct Font {
    const char* path;
    int face;
  };
  const Font fonts[] = {
      {"/usr/share/fonts/opentype/urw-base35/D050000L.otf", 0},
      {"/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf", 0},
      {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf", 0},
      {"/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf", 0},
      {"/usr/share/texmf/fonts/opentype/public/lm/lmmonoltcond10-regular.otf", 0},
      {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
      {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 3},
  };
  for (const Font& f : fonts) {
    SCOPED_TRACE(f.path);
    // Each listed font must exist and hold CFF outlines; ASSERT ends the whole test at the first
    // that does not, so a machine lacking one of these fonts fails.
    std::unique_ptr<FontFileTrueType> otf(FontFileTrueType::FromFile(f.path, f.face));
    ASSERT_TRUE(otf);
    ASSERT_TRUE(otf->IsOpenTypeCff());
    const uint8_t* data = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(otf->GetCffTable(&data, &length));
    std::unique_ptr<FontFileCff> cff(FontFileCff::FromMemory(data, length));
    ASSERT_TRUE(cff);
    std::vector<int> map;
    if (cff->IsCidKeyed()) {
      map = CidMap(*cff);
      int count = 0;
      // For CID-keyed fonts, the map built through the OpenType wrapper must equal the one from
      // FontFileCff.
      int* viaTrueType = otf->GetCffCidToGlyphMap(&count);
      EXPECT_EQ(std::vector<int>(viaTrueType, viaTrueType + count), map);
      CheckedFree(viaTrueType);
    }
    // RunExpect gives each output line of the helper as a list of words, with the key in l[0] and
    // its values after it.
    auto lines = fonttest::RunExpect(std::string("cff ") + f.path + " " + std::to_string(f.face) + " 200");
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> codes(256);
    bool customEncoding = false;
    for (const auto& l : lines) {
      const std::string& key = l[0];
      if (key == "name") {
        EXPECT_EQ(Text(cff->GetName()), l[1]);
      } else if (key == "kind") {
        EXPECT_EQ(cff->IsCidKeyed(), l[1] == "cid");
      } else if (key == "glyphs") {
        EXPECT_EQ(cff->GetGlyphCount(), std::stoi(l[1]));
      } else if (key == "glyphname") {
        char* name = cff->MakeSidString(cff->GetCharsetValue(std::stoi(l[1])));
        EXPECT_EQ(std::string(name), l[2]) << "glyph " << l[1];
        CheckedFree(name);
      } else if (key == "cid") {
        EXPECT_EQ(cff->GetCharsetValue(std::stoi(l[1])), std::stoi(l[2])) << "glyph " << l[1];
      } else if (key == "mapsize") {
        EXPECT_EQ(static_cast<int>(map.size()), std::stoi(l[1]));
      } else if (key == "map") {
        size_t cid = std::stoul(l[1]);
        ASSERT_LT(cid, map.size());
        EXPECT_EQ(map[cid], std::stoi(l[2])) << "CID " << cid;
      } else if (key == "encoding") {
        // Any encoding line other than StandardEncoding is taken to mean the Expert encoding.
        EXPECT_EQ(cff->GetEncoding(), l[1] == "StandardEncoding" ? kFontStandardEncoding : kFontExpertEncoding);
      } else if (key == "code") {
        customEncoding = true;
        codes[std::stoul(l[1])] = l[2];
      }
    }
    if (customEncoding) {
      const char* const* enc = cff->GetEncoding();
      ASSERT_TRUE(enc);
      for (int code = 0; code < 256; ++code) {
        // A null entry counts as an empty name, so every code without a code line must be unnamed
        // in the parser's encoding too.
        EXPECT_EQ(enc[code] ? std::string(enc[code]) : std::string(), codes[code]) << "code " << code;
      }
    }
  }
}

}  // namespace
