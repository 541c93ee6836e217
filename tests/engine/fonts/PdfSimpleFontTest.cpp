// Simple fonts: standard-font aliases and metrics, base and built-in encodings, Differences, glyph names to
// Unicode (numeric names too), the Unicode remap, widths from the dictionary, the standard records and the
// substitutes, Type 3 data, and the code-to-glyph maps of TrueType programs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfDictionary.h"
#include "engine/fonts/FontFileTrueType.h"
#include "engine/fonts/PdfSimpleFont.h"
#include "engine/fonts/PdfStandardFonts.h"
#include "engine/fonts/PdfToUnicodeMap.h"
#include "tests/engine/fonts/PdfFontsTestSupport.h"

using fontstest::BuiltPdf;
using fontstest::ScopedSettings;
using fontstest::Str;
using fontstest::StreamObject;

namespace {

// These tests need this system font installed.
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A simple font from object 3 of a document made of the given bodies.
class Font : public fontstest::FontDocument {
 public:
  using FontDocument::FontDocument;
  // Every fixture in this file uses a simple-font subtype, and the cast relies on that.
  PdfSimpleFont* operator->() const { return static_cast<PdfSimpleFont*>(FontDocument::Font()); }
  std::vector<uint32_t> Text(unsigned char code) const { return Decode({code}).text; }
  // Simple fonts here advance only horizontally, so dy must be 0 and dx is the width in text
  // space.
  double Width(unsigned char code) const {
    fontstest::Decoded d = Decode({code});
    EXPECT_EQ(d.dy, 0.0);
    return d.dx;
  }
  // Returns the encoding's glyph name for code, or nullptr when the code has no name.
  const char* Name(int code) const { return (*this)->GetNames()[code]; }
};

using U = std::vector<uint32_t>;

TEST(PdfSimpleFontTest, StandardFontsByAliasWithTheirMetricsAndWidths) {
  ScopedSettings settings;
  Font times(
      {"<< /Subtype /TrueType /BaseFont /Times#20New#20Roman#2CBold "
       "/FontDescriptor << /Ascent 900 /Descent -100 /Flags 34 >> >>"});
  ASSERT_TRUE(times->IsOk());
  ASSERT_NE(times->GetStandardAlias(), nullptr);
  EXPECT_STREQ(times->GetStandardAlias()->standardName, "Times-Bold");
  // Record metrics are in thousandths: 683 becomes 0.683.
  EXPECT_DOUBLE_EQ(times->GetAscent(), 0.683);  // not embedded: the record wins over the descriptor
  EXPECT_DOUBLE_EQ(times->GetDescent(), -0.217);
  EXPECT_DOUBLE_EQ(times->GetBBox()[3], 0.935);
  EXPECT_TRUE(times->HasEncoding());  // the record's default encoding
  EXPECT_DOUBLE_EQ(times.Width('A'), 0.722);
  EXPECT_DOUBLE_EQ(times.Width(' '), 0.25);
  EXPECT_DOUBLE_EQ(times.Width(0x27), 0.333);  // quoteright in StandardEncoding
  EXPECT_EQ(times.Text(0x27), U{0x2019});
  // Bit 1 of the flags is fixed pitch. Descriptor flags 34 (Serif + Nonsymbolic) leave it clear.
  EXPECT_EQ(times->GetFlags() & 1, 0);

  Font embedded({"<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 4 0 R >>",
                 "<< /Ascent 900 /Descent -100 /FontFile 5 0 R >>",
                 StreamObject("", fontstest::FileText("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"))});
  // With an embedded program, the descriptor's 900 and -100 are used (0.9 and -0.1).
  EXPECT_DOUBLE_EQ(embedded->GetAscent(), 0.9);
  EXPECT_DOUBLE_EQ(embedded->GetDescent(), -0.1);
  EXPECT_EQ(Str(embedded->GetEmbeddedName()), "NimbusSans-Regular");
  EXPECT_STREQ(embedded.Name('A'), "A");  // the program's own (standard) encoding
  EXPECT_FALSE(embedded->HasEncoding());
  EXPECT_DOUBLE_EQ(embedded.Width('A'), 0.667);  // Helvetica's widths, the font has no Widths

  Font symbol({"<< /Subtype /Type1 /BaseFont /Symbol >>"});
  // Symbol takes its built-in encoding, so 'a' names alpha, which maps to U+03B1.
  EXPECT_STREQ(symbol.Name('a'), "alpha");
  EXPECT_EQ(symbol.Text('a'), U{0x3B1});
  EXPECT_DOUBLE_EQ(symbol.Width('a'), 0.631);
}

TEST(PdfSimpleFontTest, EncodingsAndDifferences) {
  ScopedSettings settings;
  Font diff(
      {"<< /Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding /WinAnsiEncoding "
       "/Differences [1 /A /B 300 /C /D 255 /E 3.5 /F (x) /G] >> >>"});
  EXPECT_STREQ(diff.Name(1), "A");
  EXPECT_STREQ(diff.Name(2), "B");
  EXPECT_STREQ(diff.Name(255), "E");
  // WinAnsi has no name at code 0, and Differences did not touch it.
  EXPECT_STREQ(diff.Name(0), nullptr);
  // Codes not listed in Differences keep the base encoding's names.
  EXPECT_STREQ(diff.Name(0x80), "Euro");
  EXPECT_STREQ(diff.Name(3), nullptr);  // the real and the string are skipped, /F and /G go to 256 and 257
  EXPECT_EQ(diff.Text(1), U{0x41});
  EXPECT_TRUE(diff->HasEncoding());
  EXPECT_FALSE(diff->UsesMacRoman());

  Font mac({"<< /Subtype /TrueType /BaseFont /Foo /Encoding /MacRomanEncoding >>"});
  EXPECT_TRUE(mac->UsesMacRoman());
  EXPECT_STREQ(mac.Name(0x80), "Adieresis");
  Font trueType({"<< /Subtype /TrueType /BaseFont /Foo >>"});
  EXPECT_FALSE(trueType->HasEncoding());
  EXPECT_STREQ(trueType.Name(0x80), "Euro");  // TrueType defaults to WinAnsi
  // An unknown encoding name falls back to Standard, and HasEncoding stays false.
  Font type1({"<< /Subtype /Type1 /BaseFont /Foo /Encoding /NoSuchEncoding >>"});
  EXPECT_STREQ(type1.Name(0x27), "quoteright");  // others to Standard
  EXPECT_FALSE(type1->HasEncoding());
  Font expert({"<< /Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding /MacExpertEncoding >> >>"});
  EXPECT_STREQ(expert.Name(0x21), "exclamsmall");
}

TEST(PdfSimpleFontTest, NumericGlyphNames) {
  ScopedSettings settings;
  Font hex({"<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /Gc5 /G20 /g41] >> >>"});
  // The three names read as two hex digits: /Gc5 gives 0xC5, /G20 gives 0x20 and /g41 gives 0x41.
  EXPECT_EQ(hex.Text(65), U{0xC5});
  EXPECT_EQ(hex.Text(66), U{0x20});
  EXPECT_EQ(hex.Text(67), U{0x41});
  Font dec(
      {"<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /g65 /uni20AC /uni20ACX /uniXYZ1 "
       "/65 /cid00066 /.notdef /x99999 /uni1F600] >> >>"});
  // Codes run from 65 in list order: /g65 gives 65, /uni20AC gives 0x20AC, and /uni20ACX gives the
  // same value despite its extra letter.
  EXPECT_EQ(dec.Text(65), U{65});
  EXPECT_EQ(dec.Text(66), U{0x20AC});
  EXPECT_EQ(dec.Text(67), U{0x20AC});
  // /uniXYZ1 has non-hex digits, so it gives nothing. /65 is read as 65.
  EXPECT_EQ(dec.Text(68), U{});
  EXPECT_EQ(dec.Text(69), U{65});
  EXPECT_EQ(dec.Text(70), U{});  // seven characters, not a uni name
  EXPECT_EQ(dec.Text(71), U{});
  // /x99999 yields 9999, so its first two characters are skipped.
  EXPECT_EQ(dec.Text(72), U{9999});  // read from its third character
  EXPECT_EQ(dec.Text(73), U{});      // 0x1F600 is beyond 16 bits
}

TEST(PdfSimpleFontTest, NumericNamesOffAndUnmappedCodesAsThemselves) {
  ScopedSettings settings("map-numeric-glyph-names no\nmap-unmapped-codes yes\n");
  Font font({"<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /g65 /A] >> >>"});
  // Numeric names are off, so /g65 is unmapped and code 65 falls back to itself because of
  // map-unmapped-codes. Code 1, with no name at all, also gives itself.
  EXPECT_EQ(font.Text(65), U{65});
  EXPECT_EQ(font.Text(66), U{0x41});
  EXPECT_EQ(font.Text(1), U{1});
}

TEST(PdfSimpleFontTest, UnicodeRemapReplacesValues) {
  testsupport::ScratchDir dir;
  fontstest::WriteText(dir.File("remap.txt"), "0041 0061\n0043 0066 0069\n");
  // "Special" matches as a part of the base font name MySpecialFont.
  ScopedSettings settings("font-unicode-remap Special " + dir.File("remap.txt") + "\n");
  Font font({"<< /Subtype /Type1 /BaseFont /MySpecialFont /Encoding /WinAnsiEncoding >>"});
  EXPECT_EQ(font.Text('A'), U{0x61});
  EXPECT_EQ(font.Text('B'), U{});  // mapped before, absent from the remap
  // A remap line with two values after the code gives a two-value result.
  EXPECT_EQ(font.Text('C'), (U{0x66, 0x69}));
}

TEST(PdfSimpleFontTest, WidthsFromTheDictionary) {
  ScopedSettings settings;
  Font shortWidths(
      {"<< /Subtype /TrueType /BaseFont /Foo /FirstChar 32 /LastChar 40 /Widths [500 600 /x] "
       "/FontDescriptor << /MissingWidth 100 >> >>"});
  // Widths are in thousandths from FirstChar 32: 500 gives 0.5 and 600 gives 0.6.
  EXPECT_DOUBLE_EQ(shortWidths.Width(32), 0.5);
  EXPECT_DOUBLE_EQ(shortWidths.Width(33), 0.6);
  // The /x entry is not a number, so code 34 takes MissingWidth, 100/1000.
  EXPECT_DOUBLE_EQ(shortWidths.Width(34), 0.1);
  // Codes past the end of the array, and below FirstChar, also take MissingWidth.
  EXPECT_DOUBLE_EQ(shortWidths.Width(35), 0.1);
  EXPECT_DOUBLE_EQ(shortWidths.Width(0), 0.1);
  EXPECT_EQ(shortWidths->GetFlags() & 1, 0);
  Font fixed({"<< /Subtype /TrueType /BaseFont /Foo /FirstChar 65 /LastChar 67 /Widths [600 600.000001 600] >>"});
  // Widths within a tiny difference of each other still count as fixed pitch and set bit 1.
  EXPECT_EQ(fixed->GetFlags() & 1, 1);
  Font outOfRange({"<< /Subtype /TrueType /BaseFont /Foo /FirstChar -5 /LastChar 300 /Widths [300 400] >>"});
  // The widths land at codes 0 and 1, so the negative FirstChar is treated as 0.
  EXPECT_DOUBLE_EQ(outOfRange.Width(0), 0.3);
  EXPECT_DOUBLE_EQ(outOfRange.Width(1), 0.4);
  // Without Widths and without a standard name: the substitute chosen by the flags gives the widths.
  Font serif({"<< /Subtype /TrueType /BaseFont /Foo >>"});
  // With no descriptor, the default flags pick Times-Roman.
  EXPECT_DOUBLE_EQ(serif.Width('A'), 0.722);  // Times-Roman
  Font mono({"<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 1 >> >>"});
  EXPECT_DOUBLE_EQ(mono.Width('i'), 0.6);  // Courier
  // 262144 is 0x40000, the bold bit. Without the serif bit it selects Helvetica-Bold.
  Font sansBold({"<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 262144 >> >>"});
  EXPECT_DOUBLE_EQ(sansBold.Width('A'), 0.722);  // Helvetica-Bold
  EXPECT_DOUBLE_EQ(sansBold.Width('i'), 0.278);
}

TEST(PdfSimpleFontTest, Type3FontsKeepTheirProceduresAndMatrix) {
  ScopedSettings settings;
  Font t3(
      {"<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 (x) 80] /FirstChar 65 "
       "/LastChar 66 /Widths [50 60] /Encoding << /Differences [65 /square /circle] >> "
       "/CharProcs << /square 4 0 R >> /Resources << /ProcSet [/PDF] >> >>",
       StreamObject("", "0 0 50 50 re f")});
  ASSERT_TRUE(t3->IsOk());
  EXPECT_EQ(t3->GetKind(), PdfFontKind::kType3);
  // Type 3 widths go through the FontMatrix: 50 × 0.01 = 0.5.
  EXPECT_DOUBLE_EQ(t3.Width(65), 0.5);
  EXPECT_DOUBLE_EQ(t3.Width(66), 0.6);
  EXPECT_DOUBLE_EQ(t3->GetFontMatrix()[0], 0.01);
  EXPECT_DOUBLE_EQ(t3->GetBBox()[2], 100);
  // The string in the fourth BBox slot counts as 0, and the fifth number is not used.
  EXPECT_DOUBLE_EQ(t3->GetBBox()[3], 0);
  PdfValue proc;
  // Code 65 maps to /square, which points to stream object 4. /circle has no CharProcs entry, and
  // 67 has no name.
  EXPECT_TRUE(t3->GetCharProc(65, &proc)->IsStream());
  EXPECT_TRUE(t3->GetCharProc(66, &proc)->IsNull());
  EXPECT_TRUE(t3->GetCharProc(67, &proc)->IsNull());
  EXPECT_NE(t3->GetType3Resources(), nullptr);
  // A Type 3 font has no font program to locate.
  EXPECT_EQ(t3->LocateFont(nullptr, 0), nullptr);
  Font plain({"<< /Subtype /Type1 /BaseFont /Foo >>"});
  EXPECT_EQ(plain->GetType3Resources(), nullptr);
  EXPECT_TRUE(plain->GetCharProc(65, &proc)->IsNull());
}

// Returns the glyph for code from the first cmap subtable with this platform and encoding, or -100
// when none exists. -100 is distinct from the -1 the maps use for unmapped codes.
int Glyph(const FontFileTrueType* file, int platform, int encoding, int code) {
  for (int i = 0; i < file->GetCmapCount(); ++i) {
    if (file->GetCmapPlatform(i) == platform && file->GetCmapEncoding(i) == encoding) {
      return file->MapCodeToGlyph(i, code);
    }
  }
  return -100;
}

struct GlyphMap {
  int* map;
  explicit GlyphMap(int* m) : map(m) {}
  // The array from BuildCodeToGlyphMap is released with CheckedFree.
  ~GlyphMap() { CheckedFree(map); }
};

TEST(PdfSimpleFontTest, CodeToGlyphMapsOfTrueTypePrograms) {
  ScopedSettings settings;
  std::unique_ptr<FontFileTrueType> dejavu(FontFileTrueType::FromFile(kDejaVu));
  ASSERT_TRUE(dejavu);
  Font winAnsi(
      {"<< /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
       "/FontDescriptor << /Flags 32 >> >>"});
  // Flags 32 (nonsymbolic) map each code through its glyph name to Unicode and then through the
  // (3,1) cmap.
  GlyphMap unicode(winAnsi->BuildCodeToGlyphMap(dejavu.get()));
  EXPECT_EQ(unicode.map['A'], Glyph(dejavu.get(), 3, 1, 'A'));
  // 0x80 is Euro in WinAnsi, so its glyph is the one for U+20AC.
  EXPECT_EQ(unicode.map[0x80], Glyph(dejavu.get(), 3, 1, 0x20AC));
  EXPECT_GT(unicode.map[0x80], 0);
  EXPECT_EQ(unicode.map[0], -1);  // no name and no Unicode value
  Font mac(
      {"<< /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /MacRomanEncoding "
       "/FontDescriptor << /Flags 32 >> >>"});
  GlyphMap macMap(mac->BuildCodeToGlyphMap(dejavu.get()));
  // The Mac Roman encoding goes through the (1,0) cmap. Its glyph at 0x80 must equal the Unicode
  // glyph for U+00C4.
  EXPECT_EQ(macMap.map[0x80], Glyph(dejavu.get(), 1, 0, 0x80));  // Adieresis through the Mac Roman cmap
  EXPECT_EQ(macMap.map[0x80], Glyph(dejavu.get(), 3, 1, 0xC4));

  // A symbolic font whose only cmap is (3,0) maps codes directly, or through 0xF000 + code.
  testsupport::ScratchDir dir;
  std::string symbolFont = dir.File("symbol.ttf");
  // This Python script copies DejaVuSans, keeping only a (3,0) subtable. That subtable puts the
  // glyph of 'A' at 0xF041 and the glyph of 'B' at 0x42.
  std::string script =
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.tables._c_m_a_p import cmap_format_4\n"
      "f = TTFont('" +
      std::string(kDejaVu) +
      "')\n"
      "best = f.getBestCmap()\n"
      "t = cmap_format_4(4); t.platformID = 3; t.platEncID = 0; t.language = 0\n"
      "t.cmap = {0xF041: best[0x41], 0x42: best[0x42]}\n"
      "f['cmap'].tables = [t]\n"
      "f.save('" +
      symbolFont + "')\n";
  fontstest::WriteText(dir.File("make.py"), script);
  // The test needs python3 with fontTools.
  ASSERT_EQ(testsupport::RunCommand("/usr/bin/python3 " + dir.File("make.py")), 0);
  std::unique_ptr<FontFileTrueType> symbolic(FontFileTrueType::FromFile(symbolFont.c_str()));
  ASSERT_TRUE(symbolic);
  Font sym(
      {"<< /Subtype /TrueType /BaseFont /Sym /Encoding /WinAnsiEncoding "
       "/FontDescriptor << /Flags 4 /FontFile2 4 0 R >> >>",
       StreamObject("", fontstest::FileText(symbolFont))});
  GlyphMap direct(sym->BuildCodeToGlyphMap(symbolic.get()));
  // Flags 4 (symbolic) with an embedded program: 'A' is found through 0xF000 + 0x41, and 'B' at
  // code 0x42 directly.
  EXPECT_EQ(direct.map['A'], Glyph(dejavu.get(), 3, 1, 'A'));
  EXPECT_EQ(direct.map['B'], Glyph(dejavu.get(), 3, 1, 'B'));
  EXPECT_GT(direct.map['A'], 0);
}

}  // namespace
