// CID fonts: the descendant, the collection and its failures, W, DW, W2 and DW2, vertical writing, the
// to-Unicode choices (stream, identity collections, configured collection files, remaps that must not leak
// into the shared map) and the CIDToGIDMap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/fonts/PdfCMap.h"
#include "engine/fonts/PdfCidFont.h"
#include "engine/fonts/PdfToUnicodeMap.h"
#include "tests/engine/fonts/PdfFontsTestSupport.h"

using fontstest::BuiltPdf;
using fontstest::ScopedSettings;
using fontstest::Str;
using fontstest::StreamObject;

namespace {

using fontstest::Decoded;

// Tests that may get a simple font instead of a CID font, as FontsThatCannotBeBuilt does, must go
// through base(), since operator-> casts without checking.
class Font : public fontstest::FontDocument {
 public:
  using FontDocument::FontDocument;
  PdfCidFont* operator->() const { return static_cast<PdfCidFont*>(FontDocument::Font()); }
  PdfFont* base() const { return FontDocument::Font(); }
};

// The Type0 dictionary always has Identity-H, so each code is two big-endian bytes equal to its
// CID; the default ordering makes the collection Adobe-Identity.
std::string Type0(const std::string& fontEntries, const std::string& descendantEntries,
                  const std::string& ordering = "Identity") {
  return "<< /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H " + fontEntries +
         " /DescendantFonts [<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering +
         ") /Supplement 0 >> " + descendantEntries + " >>] >>";
}

TEST(PdfCidFontTest, HorizontalWidths) {
  ScopedSettings settings;
  // W trace: "1 [500 600 /x 700]" gives CIDs 1, 2 and 3 the widths 500, 600 and 700, with the name
  // skipped rather than taking a slot. "10 20 400" covers 10 to 20, and CIDs outside every range,
  // such as 4, 0 and 100, take DW. All widths are divided by 1000.
  Font font({Type0("", "/DW 500 /W [1 [500 600 /x 700] 10 20 400 21 [300] 5 6 30 40 /y 50]")});
  ASSERT_TRUE(font->IsOk());
  EXPECT_TRUE(font->IsCidFont());
  EXPECT_EQ(font->GetKind(), PdfFontKind::kCidType2);
  EXPECT_EQ(Str(font->GetCollection()), "Adobe-Identity");
  EXPECT_DOUBLE_EQ(font->GetDefaultWidth(), 0.5);
  struct Case {
    uint32_t cid;
    double width;
  } cases[] = {{1, 0.5}, {2, 0.6}, {3, 0.7}, {4, 0.5}, {10, 0.4}, {20, 0.4}, {21, 0.3}, {0, 0.5}, {100, 0.5}};
  for (const Case& c : cases) {
    // The CID is split into its high and low byte, so Identity-H gives it back unchanged as the
    // code.
    Decoded d = font.Decode({static_cast<unsigned char>(c.cid >> 8), static_cast<unsigned char>(c.cid)});
    EXPECT_EQ(d.used, 2);
    EXPECT_EQ(d.code, c.cid);
    EXPECT_DOUBLE_EQ(d.dx, c.width) << c.cid;
    EXPECT_EQ(d.dy, 0.0);
    EXPECT_EQ(d.text, std::vector<uint32_t>{c.cid});  // an identity collection: CIDs are Unicode
  }
  // The six ranges are CIDs 1, 2 and 3 of the first array, 10 to 20, 21, and 5 to 6.
  EXPECT_EQ(font->GetWidthRangeCount(), 6);  // 5 6 30 adds {5, 6}; 40 /y 50 adds nothing
  // A real DW is not taken, so the default width stays 1.0, not 0.5.
  Font realDw({Type0("", "/DW 500.0")});
  EXPECT_DOUBLE_EQ(realDw->GetDefaultWidth(), 1.0);
  // A W array that ends before its width yields no range.
  Font noWidth({Type0("", "/W [5 6]")});
  EXPECT_EQ(noWidth->GetWidthRangeCount(), 0);
  // A single byte is too short for an Identity-H code: one byte is used and the code is 0.
  Decoded lone = noWidth.Decode({0x01});
  EXPECT_EQ(lone.used, 1);
  EXPECT_EQ(lone.code, 0u);
}

TEST(PdfCidFontTest, VerticalMetrics) {
  ScopedSettings settings;
  // W2 trace: "100 200 -900 450 880" gives CIDs 100 to 200 a height of -0.9 and an origin of
  // (0.45, 0.88). The array after 500 gives CIDs 500, 501 and 502 one triple each, so 501 gets
  // (0.001, 0.002, 0.003).
  std::string entries = "/W2 [100 200 -900 450 880 300 400 -800 400 880 500 [-700 300 800 1 2 3 -600 200 700]]";
  Font font(
      {"<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< /Subtype /CIDFontType0 /CIDSystemInfo << "
       "/Registry (Adobe) "
       "/Ordering (Japan1) >> /DW 1000 /DW2 [900 -1100] " +
       entries + " >>] >>"});
  ASSERT_TRUE(font->IsOk());
  EXPECT_EQ(font->GetWritingMode(), 1);
  struct Case {
    uint32_t cid;
    double dy, ox, oy;
  } cases[] = {{150, -0.9, 0.45, 0.88}, {350, -0.8, 0.4, 0.88},     {99, -1.1, 0.5, 0.9}, {250, -1.1, 0.5, 0.9},
               {500, -0.7, 0.3, 0.8},   {501, 0.001, 0.002, 0.003}, {502, -0.6, 0.2, 0.7}};
  // CIDs 99 and 250 lie outside every W2 range, so they take DW2: height -1.1 and origin Y 0.9.
  // Their origin X is half of DW, 1000 / 2 / 1000 = 0.5.
  for (const Case& c : cases) {
    Decoded d = font.Decode({static_cast<unsigned char>(c.cid >> 8), static_cast<unsigned char>(c.cid)});
    EXPECT_EQ(d.dx, 0.0);
    EXPECT_DOUBLE_EQ(d.dy, c.dy) << c.cid;
    EXPECT_DOUBLE_EQ(d.originX, c.ox) << c.cid;
    EXPECT_DOUBLE_EQ(d.originY, c.oy) << c.cid;
  }
  Font threeDw2(
      {"<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< /Subtype /CIDFontType0 /CIDSystemInfo << "
       "/Registry "
       "(Adobe) /Ordering (Japan1) >> /DW2 [880 -1000 0] >>] >>"});
  // Of a three-entry DW2, the first two values are still read as origin Y and height.
  EXPECT_DOUBLE_EQ(threeDw2->GetDefaultHeight(), -1.0);
  EXPECT_DOUBLE_EQ(threeDw2->GetDefaultOriginY(), 0.88);
}

TEST(PdfCidFontTest, FontsThatCannotBeBuilt) {
  ScopedSettings settings;
  // Without a descendant the kind stays unknown: a simple font is built.
  for (const char* dict : {"<< /Subtype /Type0 /Encoding /Identity-H >>",
                           "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [7] >>"}) {
    Font font({dict});
    EXPECT_FALSE(font.base()->IsCidFont()) << dict;
  }
  // The descendant lacks CIDSystemInfo, the Registry is a name rather than a string, the Encoding
  // is missing, and the Encoding names no known CMap.
  const char* bad[] = {
      "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>",
      "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 /CIDSystemInfo "
      "<< /Registry /Adobe /Ordering (Japan1) >> >>] >>",
      "<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 /CIDSystemInfo "
      "<< /Registry (Adobe) /Ordering (Japan1) >> >>] >>",
      "<< /Subtype /Type0 /Encoding /No-Such-CMap /DescendantFonts [<< /Subtype /CIDFontType2 /CIDSystemInfo "
      "<< /Registry (Adobe) /Ordering (Japan1) >> >>] >>",
  };
  for (const char* dict : bad) {
    Font font({dict});
    EXPECT_FALSE(font.base()->IsOk()) << dict;
  }
}

TEST(PdfCidFontTest, ToUnicodeChoicesAndRemapsOfSharedMaps) {
  testsupport::ScratchDir dir;
  // The collection file gives one Unicode value per CID line: CID 0 is 0000, CID 1 is 0041, CID 2
  // is 0042.
  fontstest::WriteText(dir.File("japan.txt"), "0000\n0041\n0042\n");
  fontstest::WriteText(dir.File("remap.txt"), "0041 0061\n0061 0078\n");
  ScopedSettings settings("collection-to-unicode Adobe-Japan1 " + dir.File("japan.txt") +
                          "\nfont-unicode-remap Remapped " + dir.File("remap.txt") + "\n");
  // A ToUnicode stream is keyed by code.
  Font stream({Type0("/ToUnicode 4 0 R", "", "Japan1"), StreamObject("", "1 beginbfchar <0102> <00660069> endbfchar")});
  // With a ToUnicode stream, text is looked up by the code rather than by the CID.
  EXPECT_TRUE(stream->IsMapByCode());
  // A bfchar destination of four bytes gives two code points, 0x66 and 0x69.
  EXPECT_EQ(stream.Decode({0x01, 0x02}).text, (std::vector<uint32_t>{0x66, 0x69}));
  // Without one, the collection file keyed by CID.
  Font plain({Type0("", "", "Japan1")});
  EXPECT_FALSE(plain->IsMapByCode());
  EXPECT_EQ(plain.Decode({0x00, 0x01}).text, std::vector<uint32_t>{0x41});
  // A remap changes this font's values only: the collection map in the cache stays as the file says, so a
  // second remapped font does not remap twice.
  for (int round = 0; round < 2; ++round) {
    Font remapped(
        {"<< /Subtype /Type0 /BaseFont /RemappedGothic /Encoding /Identity-H /DescendantFonts [<< "
         "/Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>] >>"});
    // The BaseFont RemappedGothic picks up the Remapped setting. CID 1 gives 0x41, which is
    // remapped once to 0x61 and not chained on to 0x78. The second round proves the cached
    // collection map was left unchanged.
    EXPECT_EQ(remapped.Decode({0x00, 0x01}).text, std::vector<uint32_t>{0x61}) << round;
    EXPECT_EQ(remapped.Decode({0x00, 0x02}).text, std::vector<uint32_t>{0x42}) << round;
  }
  EXPECT_EQ(plain.Decode({0x00, 0x01}).text, std::vector<uint32_t>{0x41});
  // A collection without a file (none is installed for it) and a font without a ToUnicode: no text, unless
  // codes map to themselves.
  Font korea({Type0("", "", "Nowhere")});
  // No file is configured for the collection Nowhere and no ToUnicode is given, so the code yields
  // no text.
  EXPECT_EQ(korea.Decode({0x00, 0x41}).text, std::vector<uint32_t>{});
  PdfToUnicodeMap* none = korea->GetToUnicodeMap();
  EXPECT_EQ(none, nullptr);
  PdfToUnicodeMap* map = plain->GetToUnicodeMap();
  ASSERT_NE(map, nullptr);
  // The caller's reference comes from GetToUnicodeMap and must be released.
  EXPECT_EQ(map->GetRefCount(), 3);  // the font, the cache and this caller
  map->Release();
}

TEST(PdfCidFontTest, UnmappedCodesAsTheirCids) {
  // With this setting, a code that has no Unicode value gives its CID as the text.
  ScopedSettings settings("map-unmapped-codes yes\n");
  Font korea({Type0("", "", "Nowhere")});
  EXPECT_EQ(korea.Decode({0x00, 0x41}).text, std::vector<uint32_t>{0x41});
}

TEST(PdfCidFontTest, CidToGlyphMaps) {
  ScopedSettings settings;
  // Entries are two-byte big-endian glyph numbers, 0x0005 and 0x0102. The odd trailing byte 0x07
  // makes no entry, so the length is 2.
  Font odd({Type0("", "/CIDToGIDMap 4 0 R"), StreamObject("", std::string("\x00\x05\x01\x02\x07", 5))});
  ASSERT_TRUE(odd->IsOk());
  ASSERT_EQ(odd->GetCidToGlyphLength(), 2);
  EXPECT_EQ(odd->GetCidToGlyph()[0], 5);
  EXPECT_EQ(odd->GetCidToGlyph()[1], 0x102);
  Font identity({Type0("", "/CIDToGIDMap /Identity")});
  // /Identity keeps no table at all; a null table means CID equals glyph.
  EXPECT_EQ(identity->GetCidToGlyph(), nullptr);
  // Only CIDFontType2 programs keep one.
  Font type0(
      {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType0 "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> /CIDToGIDMap 4 0 R >>] >>",
       StreamObject("", std::string("\x00\x05", 2))});
  EXPECT_EQ(type0->GetKind(), PdfFontKind::kCidType0);
  EXPECT_EQ(type0->GetCidToGlyph(), nullptr);
  // A huge map is cut at the largest CID.
  Font huge({Type0("", "/CIDToGIDMap 4 0 R"), StreamObject("", std::string(300000, '\x01'))});
  EXPECT_EQ(huge->GetCidToGlyphLength(), PdfCidFont::kMaxCidToGlyphLength);
}

TEST(PdfCidFontTest, PredefinedAndEmbeddedCMaps) {
  // The predefined 90ms-RKSJ-H file is found through the cmap-folder setting for Adobe-Japan1.
  ScopedSettings settings("cmap-folder Adobe-Japan1 " + fontstest::CMapResources() + "/Adobe-Japan1-7/CMap\n");
  Font rksj(
      {"<< /Subtype /Type0 /Encoding /90ms-RKSJ-H /DescendantFonts [<< /Subtype /CIDFontType0 "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> /W [633 [1000]] >>] >>"});
  ASSERT_TRUE(rksj->IsOk());
  // 0x81 leads a two-byte code, so 0x8140 is read as CID 633 and 0x41 is left for the next call. W
  // [633 [1000]] makes the advance 1.0.
  Decoded d = rksj.Decode({0x81, 0x40, 0x41});
  EXPECT_EQ(d.used, 2);
  EXPECT_EQ(d.code, 633u);
  EXPECT_DOUBLE_EQ(d.dx, 1.0);
  d = rksj.Decode({0x41});
  EXPECT_EQ(d.used, 1);
  // A lone 0x41 is a one-byte code of this CMap.
  EXPECT_EQ(d.code, 264u);  // the proportional Roman of this CMap
  Font embedded(
      {"<< /Subtype /Type0 /Encoding 4 0 R /DescendantFonts [<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry "
       "(Adobe) "
       "/Ordering (Japan1) >> >>] >>",
       StreamObject("/Type /CMap /UseCMap /90ms-RKSJ-H", "/WMode 1 def 1 begincidchar <8140> 9999 endcidchar")});
  ASSERT_TRUE(embedded->IsOk());
  EXPECT_EQ(embedded->GetWritingMode(), 1);
  EXPECT_EQ(embedded.Decode({0x81, 0x40}).code, 9999u);
  EXPECT_EQ(embedded.Decode({0x81, 0x41}).code, 634u);
}

}  // namespace
