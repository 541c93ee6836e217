// Text on the raster device, from small PDF files through the document, the interpreter and the device: the
// eight render modes (clipping modes clip what follows the text object), the switch that turns text off
// while Type 3 glyph procedures still draw, the Type 3 glyph cache, and fonts written in line at the same place
// of their resource dictionaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterOutputDevice.h"
#include "support/TestSupport.h"
#include "tests/engine/document/PdfFileBuilder.h"

namespace {

// A stream object of the content.
std::string Stream(const std::string& content) {
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// A PDF of one 200 x 100 point page with the given content, a Helvetica F1, a Type 3 font T3 whose glyph
// 'a' is a filled unit square declared with d1 and whose glyph 'b' is the same square declared with d0, and
// the font dictionary f2 as F2 (object 9); extra objects follow from object 10 on, and more resource entries
// may join the fonts.
std::string MakePdf(const std::string& content, const std::string& f2, const std::vector<std::string>& extra,
                    const std::string& moreResources = "") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R /T3 6 0 R /F2 9 0 R >> " + moreResources + " >> >>",
      Stream(content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
      "/Encoding << /Type /Encoding /Differences [97 /sq /sq0] >> /FirstChar 97 /LastChar 98 /Widths [1 1] "
      "/CharProcs << /sq 7 0 R /sq0 8 0 R >> /Resources << >> >>",
      Stream("1 0 0 0 1 1 d1 0 0 1 1 re f"),
      Stream("1 0 d0 0 0 1 1 re f"),
      f2,
  };
  objects.insert(objects.end(), extra.begin(), extra.end());
  pdftest::PdfFileBuilder b("%PDF-1.4\n");
  for (size_t i = 0; i < objects.size(); ++i) b.Object(static_cast<int>(i + 1), objects[i]);
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

// Counts the Type 3 glyphs the device drew from its cache.
class CountingDevice : public RasterOutputDevice {
 public:
  using RasterOutputDevice::RasterOutputDevice;
  int cached = 0, run = 0;
  bool BeginType3Glyph(PdfGraphicsState* state, double x, double y, double dx, double dy, uint32_t code,
                       const uint32_t* unicode, int count) override {
    const bool hit = RasterOutputDevice::BeginType3Glyph(state, x, y, dx, dy, code, unicode, count);
    ++(hit ? cached : run);
    return hit;
  }
};

// Pixels darker than middle gray on average over their components.
int64_t DarkPixels(const RasterBitmap& bitmap) {
  int64_t n = 0;
  for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
    for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
      uint8_t p[3];
      bitmap.GetPixel(x, y, p);
      n += p[0] + p[1] + p[2] < 3 * 128;
    }
  }
  return n;
}

struct Counts {
  int64_t black = 0, red = 0, blue = 0, green = 0, white = 0, other = 0;
};

void Tally(const uint8_t p[3], Counts* c) {
  if (p[0] < 60 && p[1] < 60 && p[2] < 60) {
    ++c->black;
  } else if (p[0] > 200 && p[1] < 60 && p[2] < 60) {
    ++c->red;
  } else if (p[0] < 60 && p[1] < 60 && p[2] > 200) {
    ++c->blue;
  } else if (p[0] < 60 && p[1] > 200 && p[2] < 60) {
    ++c->green;
  } else if (p[0] > 240 && p[1] > 240 && p[2] > 240) {
    ++c->white;
  } else {
    ++c->other;
  }
}

class RasterTextTest : public ::testing::Test {
 protected:
  // The settings hold the standard fonts' files.
  RasterTextTest() { PdfGlobalSettings::AddUser(); }
  ~RasterTextTest() override { PdfGlobalSettings::ReleaseUser(); }

  // Renders the content at 72 dpi; the pixel counts of the page by colour.
  Counts Render(const std::string& content, int32_t textEnabled = 1, const std::string& f2 = "<< >>",
                const std::vector<std::string>& extra = {}, const std::string& moreResources = "") {
    const std::string path = dir_.File("t.pdf");
    const std::string pdf = MakePdf(content, f2, extra, moreResources);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
    PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(doc.IsOk());
    const uint8_t white[3] = {255, 255, 255};
    device_ = std::make_unique<CountingDevice>(kRgb8, 1, false, white, true, true);
    device_->StartDocument(doc.GetXref());
    device_->SetTextEnabled(textEnabled);
    doc.DisplayPage(device_.get(), 1, 72, 72, 0, false, true, true, nullptr, nullptr);
    Counts c;
    RasterBitmap* bitmap = device_->GetPageBitmap();
    for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
      for (int32_t x = 0; x < bitmap->GetWidth(); ++x) {
        uint8_t p[3];
        bitmap->GetPixel(x, y, p);
        Tally(p, &c);
      }
    }
    return c;
  }

  // Renders a page of a fixture of tests/fixtures/type3 at 72 dpi; the pixel counts by colour of the page's
  // upper and lower halves.
  std::pair<Counts, Counts> RenderFixture(const std::string& name, int32_t page) {
    const std::string path = testsupport::SourceDir() + "/tests/fixtures/type3/" + name;
    PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(doc.IsOk()) << path;
    const uint8_t white[3] = {255, 255, 255};
    device_ = std::make_unique<CountingDevice>(kRgb8, 1, false, white, true, true);
    device_->StartDocument(doc.GetXref());
    doc.DisplayPage(device_.get(), page, 72, 72, 0, false, true, true, nullptr, nullptr);
    std::pair<Counts, Counts> halves;
    RasterBitmap* bitmap = device_->GetPageBitmap();
    for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
      for (int32_t x = 0; x < bitmap->GetWidth(); ++x) {
        uint8_t p[3];
        bitmap->GetPixel(x, y, p);
        Tally(p, y < bitmap->GetHeight() / 2 ? &halves.first : &halves.second);
      }
    }
    return halves;
  }

  testsupport::ScratchDir dir_;
  std::unique_ptr<CountingDevice> device_;
};

// Black fill, red stroke of width 2, a 70-point H.
std::string Text(int mode) {
  return "0 g 1 0 0 RG 2 w BT /F1 70 Tf " + std::to_string(mode) + " Tr 20 20 Td (H) Tj ET";
}

TEST_F(RasterTextTest, RenderModesFillStrokeAndClip) {
  constexpr int64_t kPage = 200 * 100;
  for (int mode = 0; mode < 8; ++mode) {
    SCOPED_TRACE(mode);
    const Counts text = Render(Text(mode));
    const bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    const bool strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    EXPECT_EQ(text.black > 300, fills) << text.black;
    EXPECT_EQ(text.red > 100, strokes) << text.red;
    if (!fills && !strokes) {
      EXPECT_EQ(text.white, kPage);
    }
    // A blue page drawn after the text object: the clipping modes confine it to the glyph.
    const Counts after = Render(Text(mode) + " 0 0 1 rg 0 0 200 100 re f");
    if (mode >= 4) {
      EXPECT_GT(after.blue, 300);
      EXPECT_LT(after.blue, kPage / 4);
      EXPECT_GT(after.white, kPage / 2);
    } else {
      EXPECT_EQ(after.blue, kPage);
    }
  }
}

TEST_F(RasterTextTest, TextInPatternColoursIsFilledAndStrokedByThePatterns) {
  // Shading patterns of one colour each: blue for the fill, red for the stroke.
  auto solid = [](const char* rgb) {
    return std::string("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
                       "/Function << /FunctionType 2 /Domain [0 1] /C0 [") +
           rgb + "] /C1 [" + rgb + "] /N 1 >> >> >>";
  };
  const std::string patterns = "/Pattern << /B " + solid("0 0 1") + " /R " + solid("1 0 0") + " >>";
  auto text = [&](int mode) {
    return "4 w /Pattern cs /B scn /Pattern CS /R SCN BT /F1 70 Tf " + std::to_string(mode) +
           " Tr 20 20 Td (H) Tj ET";
  };
  const Counts stroked = Render(text(1), 1, "<< >>", {}, patterns);
  EXPECT_GT(stroked.red, 300);
  EXPECT_EQ(stroked.blue, 0);
  EXPECT_EQ(stroked.black, 0);
  const Counts both = Render(text(2), 1, "<< >>", {}, patterns);
  EXPECT_GT(both.red, 300);
  EXPECT_GT(both.blue, 100);
  EXPECT_EQ(both.black, 0);
  // The stroke lies over the fill: the glyph's inside stays blue, its outline red, as for solid colours.
  const Counts solidBoth = Render("4 w 0 0 1 rg 1 0 0 RG BT /F1 70 Tf 2 Tr 20 20 Td (H) Tj ET");
  EXPECT_NEAR(double(both.red), double(solidBoth.red), solidBoth.red * 0.1);
  EXPECT_NEAR(double(both.blue), double(solidBoth.blue), solidBoth.blue * 0.1);
}

TEST_F(RasterTextTest, TextSwitchLeavesType3Procedures) {
  EXPECT_GT(Render(Text(0), 1).black, 300);
  EXPECT_EQ(Render(Text(0), 0).black, 0);
  // A 40-point Type 3 square still draws with text off (uncached: no frame is opened).
  const Counts t3 = Render("0 g BT /T3 40 Tf 20 20 Td (a) Tj ET", 0);
  EXPECT_EQ(t3.black, 40 * 40);
  EXPECT_EQ(device_->cached, 0);
}

TEST_F(RasterTextTest, Type3GlyphsAreCachedPerFontAndTransform) {
  // Three squares with d1: the first runs its procedure, the others come from the cache.
  Counts c = Render("0 g BT /T3 20 Tf 20 20 Td (aaa) Tj ET");
  EXPECT_EQ(c.black, 3 * 20 * 20);
  EXPECT_EQ(device_->run, 1);
  EXPECT_EQ(device_->cached, 2);
  // A glyph that declares only its width is never cached.
  c = Render("0 g BT /T3 20 Tf 20 20 Td (bbb) Tj ET");
  EXPECT_EQ(c.black, 3 * 20 * 20);
  EXPECT_EQ(device_->run, 3);
  // Nine transforms: the ninth evicts the first, which then has to run again; the second still hits.
  std::string content = "0 g";
  for (int i = 1; i <= 9; ++i) content += " BT /T3 " + std::to_string(i) + " Tf 10 10 Td (a) Tj ET";
  c = Render(content + " BT /T3 2 Tf 10 10 Td (a) Tj ET BT /T3 1 Tf 10 10 Td (a) Tj ET");
  EXPECT_EQ(device_->run, 10);
  EXPECT_EQ(device_->cached, 1);
}

// Type 3 glyph procedures that show Type 3 text themselves. F2's glyph 'n' (code 110) draws a square and then
// runs the procedure in object 11; every other code from 97 to 255 is a plain square, all declared with d1.
std::string NestingType3Font() {
  std::string names, widths;
  for (int code = 97; code <= 255; ++code) {
    names += code == 110 ? " /nest" : " /sq";
    widths += " 1";
  }
  return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
         "/Encoding << /Type /Encoding /Differences [97" + names + "] >> /FirstChar 97 /LastChar 255 /Widths [" +
         widths + "] /CharProcs << /sq 10 0 R /nest 11 0 R >> /Resources << /Font << /F2 9 0 R /T3 6 0 R >> >> >>";
}

TEST_F(RasterTextTest, NestedType3GlyphsKeepTheirOuterGlyph) {
  const std::string square = Stream("1 0 0 0 1 1 d1 0 0 1 1 re f");
  struct Case {
    const char* what;
    std::string inner;
  };
  // Eight other transforms of T3 inside the glyph evict the outer glyph's cache from the device's eight; eight
  // codes of F2 in the glyph's cache set (codes equal modulo 8, the set count of so small a glyph) take its slot.
  const std::string evict =
      "BT /T3 0.5 Tf (a) Tj /T3 0.4 Tf (a) Tj /T3 0.3 Tf (a) Tj /T3 0.25 Tf (a) Tj /T3 0.2 Tf (a) Tj "
      "/T3 0.15 Tf (a) Tj /T3 0.1 Tf (a) Tj /T3 0.05 Tf (a) Tj ET";
  const std::string steal = "BT /F2 1 Tf 2 0 Td (\x76\x7e\x86\x8e\x96\x9e\xa6\xae) Tj ET";
  for (const Case& c : {Case{"evicted cache", evict}, Case{"taken slot", steal}}) {
    SCOPED_TRACE(c.what);
    const std::string nest = Stream("1 0 0 0 1 1 d1 0 0 1 1 re f " + c.inner);
    // Twice: the second 'n' comes from the cache when the first could be kept there.
    const Counts counts = Render("0 g 20 0 0 20 0 0 cm BT /F2 1 Tf 1 1 Td (n) Tj 2 0 Td (n) Tj ET", 1,
                                 NestingType3Font(), {square, nest});
    // The outer squares are 20 x 20 pixels each, whatever became of the cache.
    EXPECT_GE(counts.black, 2 * 20 * 20);
  }
}

// A glyph declared with d1 is a shape: what its procedure paints marks the glyph, which takes the colour of the
// text; colours the procedure sets, a pattern among them, do not count, and an image, which has colours only,
// paints nothing; a soft mask it sets is made of its group's colours, as anywhere else; the same whether the
// glyph is kept or, being larger than its font's box, drawn each time. A glyph declared with d0 paints in its
// own colours.
TEST_F(RasterTextTest, Type3ShapeGlyphsTakeTheTextsColour) {
  // F2's glyph 'a' is the procedure given; its resources name P0, a red checkerboard of 2-unit squares, I, a
  // red image, and M, a luminosity soft mask whose group fills its left half in the colour it starts with.
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
      "/Encoding << /Type /Encoding /Differences [97 /g] >> /FirstChar 97 /LastChar 97 /Widths [1] "
      "/CharProcs << /g 10 0 R >> /Resources << /Pattern << /P0 11 0 R >> /XObject << /I 12 0 R >> "
      "/ExtGState << /M << /SMask << /S /Luminosity /G 13 0 R >> >> >> >> >>";
  const std::string image =
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /Filter /ASCIIHexDecode /Length 7 >>\nstream\nFF0000>\nendstream";
  const std::string checkers =
      "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
      "/Resources << >> /Length 32 >>\nstream\n1 0 0 rg 0 0 2 2 re f 2 2 2 2 re f\nendstream";
  const std::string mask =
      "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >> /Length 15 >>\n"
      "stream\n0 0 0.5 1 re f\nendstream";
  const struct {
    const char* what;
    std::string proc;
    int64_t blue, redMin, redMax;
  } cases[] = {
      {"shape", "1 0 0 0 1 1 d1 0 0 1 1 re f", 400, 0, 0},
      {"its own colour", "1 0 0 0 1 1 d1 1 0 0 rg 0 0 1 1 re f", 400, 0, 0},
      {"its own colour space", "1 0 0 0 1 1 d1 /DeviceRGB cs 1 0 0 sc 0 0 1 1 re f", 400, 0, 0},
      {"a pattern", "1 0 0 0 1 1 d1 /Pattern cs /P0 scn 0 0 1 1 re f", 400, 0, 0},
      {"its own colour, drawn each time", "1 0 -2 -2 3 3 d1 1 0 0 rg 0 0 1 1 re f", 400, 0, 0},
      {"a pattern, drawn each time", "1 0 -2 -2 3 3 d1 /Pattern cs /P0 scn 0 0 1 1 re f", 400, 0, 0},
      {"an image", "1 0 0 0 1 1 d1 /I Do", 0, 0, 0},
      {"an image, drawn each time", "1 0 -2 -2 3 3 d1 /I Do", 0, 0, 0},
      // The mask's group paints in the colour it starts with, the text's blue: a faint mask, nothing blue.
      {"a mask", "1 0 0 0 1 1 d1 /M gs 0 0 1 1 re f", 0, 0, 0},
      {"a mask, drawn each time", "1 0 -2 -2 3 3 d1 /M gs 0 0 1 1 re f", 0, 0, 0},
      {"d0: its own colour", "1 0 d0 1 0 0 rg 0 0 1 1 re f", 0, 400, 400},
      {"d0: a pattern", "1 0 d0 /Pattern cs /P0 scn 0 0 1 1 re f", 0, 150, 250},
      {"d0: an image", "1 0 d0 /I Do", 0, 400, 450},  // an image covers the pixels its edges touch
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Twice: drawn by the procedure, then again as kept (or by the procedure once more).
    const Counts counts = Render("0 0 1 rg BT /F2 20 Tf 20 20 Td (a) Tj 40 0 Td (a) Tj ET", 1, font,
                                 {Stream(c.proc), checkers, image, mask});
    EXPECT_EQ(counts.blue, 2 * c.blue);
    EXPECT_GE(counts.red, 2 * c.redMin);
    EXPECT_LE(counts.red, 2 * c.redMax);
  }
}

// Type 3 text shown in a pattern colour: each glyph's procedure paints the pattern where the glyph lands, shape
// or not, and nothing outside the glyphs. The pattern's lattice is the page's: two glyphs side by side show one
// checkerboard.
TEST_F(RasterTextTest, Type3TextInAPatternColourPaintsThePatternInItsGlyphs) {
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
      "/Encoding << /Type /Encoding /Differences [97 /s /o] >> /FirstChar 97 /LastChar 98 /Widths [1 1] "
      "/CharProcs << /s 10 0 R /o 11 0 R >> >>";
  // A checkerboard of 10-point squares, blue in the lower left and upper right of each 20-point cell.
  const std::string pattern = "/Pattern << /P 12 0 R >>";
  const std::string checkers = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                               "/Resources << >> /Length 40 >>\nstream\n0 0 1 rg 0 0 10 10 re f 10 10 10 10 re f\nendstream";
  const std::vector<std::string> procs = {Stream("1 0 0 0 1 1 d1 0 0 1 1 re f"), Stream("1 0 d0 0 0 1 1 re f"), checkers};
  // The same pattern filling the two squares the glyphs cover, at (20, 20) and (60, 20), 40 points each.
  const Counts squares = Render("/Pattern cs /P scn 20 20 40 40 re f 60 20 40 40 re f", 1, font, procs, pattern);
  EXPECT_GE(squares.blue, 1600);
  for (const char* text : {"(aa)", "(bb)"}) {
    SCOPED_TRACE(text);
    const Counts c = Render(std::string("/Pattern cs /P scn BT /F2 40 Tf 20 20 Td ") + text + " Tj ET", 1, font, procs,
                            pattern);
    EXPECT_EQ(c.blue, squares.blue);
    EXPECT_EQ(c.white, squares.white);
    EXPECT_EQ(c.other, squares.other);
  }
}

// Two forms showing a glyph that fills its em square with a checkerboard pattern, at 100 dpi: declared with
// d1 the glyphs are solid in the text's colours, as Ghostscript draws them (77,284 dark pixels); declared with
// d0 they show the pattern, about half of that.
TEST_F(RasterTextTest, Type3ShapeGlyphFilledWithAPatternAsGhostscriptDrawsIt) {
  auto darkAt100 = [](const std::string& path) {
    PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(doc.IsOk()) << path;
    const uint8_t white[3] = {255, 255, 255};
    RasterOutputDevice device(kRgb8, 1, false, white, true, true);
    device.StartDocument(doc.GetXref());
    doc.DisplayPage(&device, 1, 100, 100, 0, false, true, true, nullptr, nullptr);
    return DarkPixels(*device.GetPageBitmap());
  };
  const std::string dir = testsupport::SourceDir() + "/tests/fixtures/type3/";
  const int64_t shape = darkAt100(dir + "shape-pattern-d1.pdf");
  EXPECT_NEAR(double(shape), 77284.0, 77284 * 0.01);
  const int64_t coloured = darkAt100(dir + "shape-pattern-d0.pdf");
  EXPECT_GT(coloured, shape * 4 / 10);
  EXPECT_LT(coloured, shape * 6 / 10);
}

// The fixtures' glyphs fill their boxes through a luminosity soft mask whose group draws a gray image (page 1)
// or paints 0 g and 1 g areas (page 2), white over a quarter of the box. A glyph declared with d1 is a shape,
// but the mask it sets is made as anywhere else, of the group's own colours and images: a quarter of each glyph
// is painted in the text's blue, kept (upper row) or drawn each time (lower row), as with d0 and as MuPDF draws
// all four pages, 7,500 pixels a row.
TEST_F(RasterTextTest, Type3ShapeGlyphsMakeTheirSoftMasksOfTheirOwnColours) {
  for (const char* name : {"shape-softmask-d1.pdf", "shape-softmask-d0.pdf"}) {
    for (int32_t page : {1, 2}) {
      SCOPED_TRACE(std::string(name) + " page " + std::to_string(page));
      const auto [kept, drawn] = RenderFixture(name, page);
      EXPECT_EQ(kept.blue, 7500);
      EXPECT_EQ(drawn.blue, 7500);
      EXPECT_EQ(kept.other + drawn.other, 0);
    }
  }
}

// The fixtures' glyphs stroke a square ring (2,400 pixels each) in text whose fill colour is blue and stroke
// colour red (page 1), or whose fill colour is a pattern, green over the first and third glyph of each row
// (page 2). A shape strokes in the text's fill colour, kept (upper row) or drawn each time (lower row), as MuPDF
// and Ghostscript draw it: 7,200 blue pixels a row, or 4,800 green. Glyphs declared with d0 stroke in the
// text's stroke colour, as MuPDF draws them.
TEST_F(RasterTextTest, Type3ShapeGlyphsStrokeInTheTextsFillColour) {
  const struct {
    const char* name;
    int32_t page;
    int64_t Counts::*colour;
    int64_t perRow;
  } cases[] = {
      {"shape-stroke-d1.pdf", 1, &Counts::blue, 7200},
      {"shape-stroke-d1.pdf", 2, &Counts::green, 4800},
      {"shape-stroke-d0.pdf", 1, &Counts::red, 7200},
      {"shape-stroke-d0.pdf", 2, &Counts::red, 7200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " page " + std::to_string(c.page));
    const auto [kept, drawn] = RenderFixture(c.name, c.page);
    for (const Counts& row : {kept, drawn}) {
      EXPECT_EQ(row.*c.colour, c.perRow);
      EXPECT_EQ(row.blue + row.green + row.red, c.perRow);
    }
  }
  // The upper row's second and third glyphs come from the cache.
  RenderFixture("shape-stroke-d1.pdf", 1);
  EXPECT_EQ(device_->cached, 2);
}

// The fixtures' glyphs paint a red to yellow disk with sh in blue text (page 1) or in text of a pattern that is
// green over the first and third glyph of each row (page 2); page 3 draws a form filling the glyph's box in text
// of that pattern. What a shape paints is the text's colour, and the pattern lies in the space of the page
// that shows the text, as MuPDF draws them: 15,021 blue pixels a row, 10,014 green, and 20,000 green (glyph by
// glyph, the pattern at the glyph's scale would paint the left half of every glyph); a pattern is stamped
// through the disk's clip without anti-aliasing, a little wider. With d0 the disk keeps its colours.
TEST_F(RasterTextTest, Type3ShapeGlyphsPaintShadingsAndFormsInTheTextsColour) {
  const struct {
    int32_t page;
    int64_t Counts::*colour;
    int64_t perRow;
  } cases[] = {
      {1, &Counts::blue, 15021},
      {2, &Counts::green, 10014},
      {3, &Counts::green, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const auto [kept, drawn] = RenderFixture("shape-shading-d1.pdf", c.page);
    for (const Counts& row : {kept, drawn}) {
      EXPECT_NEAR(double(row.*c.colour), double(c.perRow), c.perRow * 0.02);
      EXPECT_EQ(row.red, 0);
      // Nothing else but the edges of the disks.
      EXPECT_LT(row.other, c.perRow * 0.05);
    }
  }
  const auto [kept, drawn] = RenderFixture("shape-shading-d0.pdf", 1);
  for (const Counts& row : {kept, drawn}) {
    EXPECT_EQ(row.blue, 0);
    EXPECT_GT(row.red + row.other, 14000);
  }
}

// Text up to twenty inches high is drawn; above that it is left out (at 72 dpi: 1440 points).
TEST_F(RasterTextTest, TextAboveTheSizeLimitIsNotDrawn) {
  // The H's left stem covers the page's right half at these sizes.
  EXPECT_GT(Render("0 g BT /F1 1440 Tf -10 -10 Td (H) Tj ET").black, 5000);
  EXPECT_EQ(Render("0 g BT /F1 1441 Tf -10 -10 Td (H) Tj ET").black, 0);
  // The limit is on the size in device pixels: 144 points scaled by 10 is 1440 pixels.
  EXPECT_GT(Render("0 g 10 0 0 10 0 0 cm BT /F1 144 Tf -1 -1 Td (H) Tj ET").black, 5000);
  EXPECT_EQ(Render("0 g 10 0 0 10 0 0 cm BT /F1 144.1 Tf -1 -1 Td (H) Tj ET").black, 0);
}

// A font the document does not embed and the system does not have is drawn with a standard substitute;
// where the document's widths of its letters and digits are narrower than the substitute's, the glyphs are
// narrowed to fit, and wider widths leave them as they are.
// Each glyph of a substitute font is scaled to the document font's width for it, wider or narrower; a code the
// document gives no width keeps the substitute's glyph as it is.
TEST_F(RasterTextTest, SubstituteGlyphsAreFittedToTheDocumentsWidths) {
  auto font = [](const std::string& widths) {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /VellumorTestSans /FirstChar 72 /LastChar 73 /Widths [" +
           widths + "] /Encoding /WinAnsiEncoding /FontDescriptor << /Type /FontDescriptor /FontName "
           "/VellumorTestSans /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
           "/CapHeight 700 /StemV 80 >> >>";
  };
  const std::string text = "0 g BT /F2 70 Tf 20 20 Td (H) Tj ET";
  const int64_t standard = Render(text, 1, font("722 278")).black;  // the substitute's own widths
  const int64_t wide = Render(text, 1, font("900 400")).black;      // H 1.25 times as wide
  const int64_t narrow = Render(text, 1, font("400 154")).black;    // H about 0.55 of the substitute's
  EXPECT_GT(standard, 500);
  EXPECT_GT(wide, standard * 11 / 10);
  EXPECT_LT(wide, standard * 14 / 10);
  EXPECT_LT(narrow, standard * 7 / 10);
  EXPECT_GT(narrow, standard * 4 / 10);
  // Widths for a hyphen and a period only: H has none of its own and is drawn as the substitute has it.
  const std::string hyphen =
      "<< /Type /Font /Subtype /TrueType /BaseFont /VellumorTestSans /FirstChar 45 /LastChar 46 /Widths [100 90] "
      "/Encoding /WinAnsiEncoding /FontDescriptor << /Type /FontDescriptor /FontName /VellumorTestSans "
      "/Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >> >>";
  EXPECT_EQ(Render(text, 1, hyphen).black, standard);
}

// The pixels of the last of the given pages of the PDF at path, drawn at 72 dpi on one device after the
// pages before it, as a conversion run draws them.
std::vector<uint8_t> DrawnPixels(const std::string& path, int32_t lastPage) {
  PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_TRUE(doc.IsOk()) << path;
  const uint8_t white[3] = {255, 255, 255};
  RasterOutputDevice device(kRgb8, 1, false, white, true, true);
  device.StartDocument(doc.GetXref());
  for (int32_t page = 1; page <= lastPage; ++page) {
    doc.DisplayPage(&device, page, 72, 72, 0, false, true, true, nullptr, nullptr);
  }
  std::vector<uint8_t> pixels;
  const RasterBitmap* bitmap = device.GetPageBitmap();
  for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
    for (int32_t x = 0; x < bitmap->GetWidth(); ++x) {
      uint8_t p[3];
      bitmap->GetPixel(x, y, p);
      pixels.insert(pixels.end(), p, p + 3);
    }
  }
  return pixels;
}

// Fonts written in line at the same place of their resource font dictionaries (a form's, a page's) are
// different fonts: each draws its own glyphs, exactly as where nothing could mistake one for the other.
TEST_F(RasterTextTest, FontsWrittenInLineDrawTheirOwnGlyphs) {
  auto font = [](const std::string& name) { return "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " >>"; };
  // A document of 300 x 100 point pages, each showing its text in the font /F of its font resources.
  struct Page {
    std::string fonts, text;
  };
  auto pages = [](const std::vector<Page>& list) {
    const int n = static_cast<int>(list.size());
    pdftest::PdfFileBuilder b("%PDF-1.4\n");
    std::string kids;
    for (int i = 0; i < n; ++i) kids += std::to_string(3 + i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    for (int i = 0; i < n; ++i) {
      b.Object(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents " + std::to_string(3 + n + i) +
                          " 0 R /Resources << /Font << " + list[i].fonts + " >> >> >>");
    }
    for (int i = 0; i < n; ++i) b.Object(3 + n + i, Stream("0 g BT /F 40 Tf 20 40 Td (" + list[i].text + ") Tj ET"));
    b.ClassicXref("/Root 1 0 R");
    return b.Data();
  };
  auto write = [&](const std::string& name, const std::string& data) {
    const std::string path = dir_.File(name);
    testsupport::WriteFileBytes(path, data.data(), data.size());
    return path;
  };
  const std::string turn7 = testsupport::SharedDir() + "/fixtures/turn7/";
  const std::string twoPages =
      write("two.pdf", pages({{"/F " + font("Helvetica"), "Helv AB"}, {"/F " + font("Courier"), "Cour AB"}}));
  const std::string courierOnly = write("courier.pdf", pages({{"/F " + font("Courier"), "Cour AB"}}));
  const struct {
    const char* what;
    std::string path;
    int32_t page;
    std::string expectedPath;
    int32_t expectedPage;
  } cases[] = {
      {"forms", turn7 + "direct-fonts-forms.pdf", 1, turn7 + "direct-fonts-forms-distinct.pdf", 1},
      {"pages", twoPages, 2, courierOnly, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> drawn = DrawnPixels(c.path, c.page);
    const std::vector<uint8_t> expected = DrawnPixels(c.expectedPath, c.expectedPage);
    ASSERT_EQ(drawn.size(), expected.size());
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](uint8_t v) { return v < 128; }), 300);  // text
    EXPECT_TRUE(drawn == expected);
  }
}

// Type 3 fonts whose glyph procedure paints /X0, an image mask that the resources of the place where the text
// is shown give: forms A and B (side by side on one page) or pages 1 and 2 (of one run), each with /X0 of its
// own (a left column or a top row) and a font resource dictionary (an indirect object) of its own.
struct PlaceFixture {
  enum Layout { kInLineFontInForms, kSharedFontInForms, kInLineFontOnPages, kFontResourcesOfItsOwn };
  Layout layout;
  // The second place's font is another font (written otherwise, or another object): nothing can mistake one
  // for the other, so each place draws its own glyphs whatever is kept.
  bool distinct;
  std::string text = "(a)";
  std::string proc = "1000 0 0 0 1000 1000 d1 1000 0 0 1000 0 0 cm /X0 Do";
  std::string forms = "/A Do 1 0 0 1 100 0 cm /B Do";  // what the page draws of its forms

  std::string Pdf() const {
    // A glyph 1000 units square, by default one that paints /X0 over its em square.
    auto font = [&](const std::string& more) {
      return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
             "/CharProcs << /a 11 0 R >>" + more + " >>";
    };
    const bool pages = layout == kInLineFontOnPages;
    const std::string own = layout == kFontResourcesOfItsOwn ? " /Resources << /XObject << /X0 9 0 R >> >>" : "";
    std::string fontA, fontB;
    if (layout == kSharedFontInForms || layout == kFontResourcesOfItsOwn) {
      fontA = "<< /T 12 0 R >>";
      fontB = distinct ? "<< /T 13 0 R >>" : fontA;
    } else {
      fontA = "<< /T " + font("") + " >>";
      fontB = "<< /T " + font(distinct ? " /Name /T2" : "") + " >>";
    }
    const std::string show = "0 g BT /T 60 Tf 20 20 Td " + text + " Tj ET";
    pdftest::PdfFileBuilder b("%PDF-1.4\n");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, pages ? "<< /Type /Pages /Kids [3 0 R 14 0 R] /Count 2 >>" : "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const std::string resA = "<< /Font 7 0 R /XObject << /X0 9 0 R >> >>";
    const std::string resB = "<< /Font 8 0 R /XObject << /X0 10 0 R >> >>";
    if (pages) {
      b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources " + resA + " >>");
      b.Object(14, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 15 0 R /Resources " + resB +
                       " >>");
      b.Object(4, Stream(show));
      b.Object(15, Stream(show));
    } else {
      b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                  "/Resources << /XObject << /A 5 0 R /B 6 0 R >> >> >>");
      b.Object(4, Stream(forms));
      b.Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources " + resA, show);
      b.Stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources " + resB, show);
    }
    b.Object(7, fontA);
    b.Object(8, fontB);
    const std::string mask = "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1 "
                             "/Filter /ASCIIHexDecode";
    b.Stream(9, mask, "7F7F>");   // the left column
    b.Stream(10, mask, "00FF>");  // the top row
    b.Object(11, Stream(proc));
    b.Object(12, font(own));
    b.Object(13, font(own + " /Name /T2"));
    b.ClassicXref("/Root 1 0 R");
    return b.Data();
  }
};

// A Type 3 glyph that takes its names from where it is shown draws with what that place's resources hold: a
// glyph kept from one form, or one page, is not shown in another that gives /X0 otherwise.
TEST_F(RasterTextTest, Type3GlyphsWithoutResourcesDrawWithThoseOfTheirPlace) {
  auto write = [&](const PlaceFixture& f, const std::string& name) {
    const std::string path = dir_.File(name);
    const std::string pdf = f.Pdf();
    testsupport::WriteFileBytes(path, pdf.data(), pdf.size());
    return path;
  };
  const struct {
    const char* what;
    PlaceFixture::Layout layout;
    int32_t page;
  } cases[] = {
      {"in-line font in two forms", PlaceFixture::kInLineFontInForms, 1},
      {"one indirect font in two forms", PlaceFixture::kSharedFontInForms, 1},
      {"in-line font on two pages", PlaceFixture::kInLineFontOnPages, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> drawn = DrawnPixels(write({c.layout, false}, "same.pdf"), c.page);
    const std::vector<uint8_t> expected = DrawnPixels(write({c.layout, true}, "distinct.pdf"), c.page);
    ASSERT_EQ(drawn.size(), expected.size());
    // The 60-point glyph paints half its em square: a column, then a row.
    EXPECT_GT(std::count(expected.begin(), expected.end(), 0), 3 * 1500);
    EXPECT_TRUE(drawn == expected);
  }
}

// What a glyph draws without names of its place, or with its font's own resources, is kept for every place.
TEST_F(RasterTextTest, Type3GlyphsIndependentOfTheirPlaceAreKeptForAll) {
  auto run = [&](const PlaceFixture& f) {
    const std::string path = dir_.File("t3.pdf");
    const std::string pdf = f.Pdf();
    testsupport::WriteFileBytes(path, pdf.data(), pdf.size());
    PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(doc.IsOk());
    const uint8_t white[3] = {255, 255, 255};
    CountingDevice device(kRgb8, 1, false, white, true, true);
    device.StartDocument(doc.GetXref());
    doc.DisplayPage(&device, 1, 72, 72, 0, false, true, true, nullptr, nullptr);
    return std::make_pair(device.run, device.cached);
  };
  // Its own resources: run once, then kept in the second form too; the same for a glyph that needs no names.
  EXPECT_EQ(run({PlaceFixture::kFontResourcesOfItsOwn, false}), std::make_pair(1, 1));
  PlaceFixture square{PlaceFixture::kInLineFontInForms, false};
  square.proc = "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f";
  EXPECT_EQ(run(square), std::make_pair(1, 1));
  // Shown twice in each form: kept within the form, run again in the other; a form drawn again keeps it.
  PlaceFixture twice{PlaceFixture::kSharedFontInForms, false};
  twice.text = "(aa)";
  EXPECT_EQ(run(twice), std::make_pair(2, 2));
  PlaceFixture again{PlaceFixture::kSharedFontInForms, false};
  again.forms = "/A Do 1 0 0 1 100 0 cm /A Do";
  EXPECT_EQ(run(again), std::make_pair(1, 1));
}

// A glyph whose procedure shows a glyph of another Type 3 font that takes /X0 from where the text is shown
// depends on /X0 too, even when the inner glyph comes from the cache: forms A and B, each showing the inner
// glyph and then the outer one at the same place, draw the same as when B's fonts are other objects.
TEST_F(RasterTextTest, Type3GlyphsDependOnTheNamesOfGlyphsTheyShow) {
  auto pdf = [&](bool distinct) {
    auto font = [](int proc) {
      return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
             "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] "
             "/CharProcs << /a " +
             std::to_string(proc) + " 0 R >> >>";
    };
    const std::string show = "0 g BT /U 64 Tf 16 16 Td (a) Tj ET BT /T 64 Tf 16 16 Td (a) Tj ET";
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources ";
    pdftest::PdfFileBuilder b("%PDF-1.4\n");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
             "/Resources << /XObject << /A 5 0 R /B 6 0 R >> >> >>");
    b.Object(4, Stream("/A Do 1 0 0 1 100 0 cm /B Do"));
    b.Stream(5, form + "<< /Font << /T 7 0 R /U 8 0 R >> /XObject << /X0 9 0 R >> >>", show);
    b.Stream(6,
             form + (distinct ? "<< /Font << /T 11 0 R /U 12 0 R >>" : "<< /Font << /T 7 0 R /U 8 0 R >>") +
                 " /XObject << /X0 10 0 R >> >>",
             show);
    b.Object(7, font(13));  // the outer glyph: shows U's glyph over its em square
    b.Object(8, font(14));  // the inner glyph: paints /X0 over its em square
    b.Object(11, font(13));
    b.Object(12, font(14));
    const std::string mask =
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1 "
        "/Filter /ASCIIHexDecode";
    b.Stream(9, mask, "7F7F>");  // the left column
    b.Stream(10, mask, "00FF>");  // the top row
    b.Object(13, Stream("1 0 0 0 1 1 d1 BT /U 1 Tf (a) Tj ET"));
    b.Object(14, Stream("1 0 0 0 1 1 d1 /X0 Do"));
    b.ClassicXref("/Root 1 0 R");
    const std::string path = dir_.File(distinct ? "distinct.pdf" : "same.pdf");
    const std::string data = b.Data();
    testsupport::WriteFileBytes(path, data.data(), data.size());
    return path;
  };
  // Sizes of powers of two: the inner glyph has the same transform inside the outer one as on its own, so
  // there it comes from the cache.
  const std::vector<uint8_t> drawn = DrawnPixels(pdf(false), 1);
  const std::vector<uint8_t> expected = DrawnPixels(pdf(true), 1);
  ASSERT_EQ(drawn.size(), expected.size());
  EXPECT_GT(std::count(expected.begin(), expected.end(), 0), 3 * 1500);
  EXPECT_TRUE(drawn == expected);
  // Each form runs the inner procedure and the outer one, which takes the inner glyph from the cache.
  PdfDocument doc(new ByteString(pdf(false).c_str()), nullptr, nullptr, nullptr, 0, nullptr);
  const uint8_t white[3] = {255, 255, 255};
  CountingDevice device(kRgb8, 1, false, white, true, true);
  device.StartDocument(doc.GetXref());
  doc.DisplayPage(&device, 1, 72, 72, 0, false, true, true, nullptr, nullptr);
  EXPECT_EQ(device.run, 4);
  EXPECT_EQ(device.cached, 2);
}

// Forty pages drawing one form whose Type 3 glyph paints /Im, a name its font does not give. The glyph is kept
// for what its names resolve to, not for the whole place: pages whose resources differ in what the glyph never
// asks for share it, and pages where /Im names another image, or nothing, draw their own.
TEST_F(RasterTextTest, Type3GlyphsArePlacedByWhatTheirNamesResolveTo) {
  constexpr int32_t kPages = 40;
  // imageOnPage(i): what page i's own /Im is (empty for none); the form gives /Im itself when formImage is set.
  auto pdf = [&](bool formImage, const std::function<std::string(int32_t)>& imageOnPage) {
    pdftest::PdfFileBuilder b("%PDF-1.4\n");
    std::string kids;
    for (int32_t i = 0; i < kPages; ++i) kids += std::to_string(100 + 2 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    for (int32_t i = 0; i < kPages; ++i) {
      const std::string image = imageOnPage(i);
      b.Object(100 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " +
                                std::to_string(101 + 2 * i) + " 0 R /Resources << /XObject << /F 5 0 R" +
                                (image.empty() ? "" : " /Im " + image) + " >> /Properties << /MC" + std::to_string(i) +
                                " << /Page " + std::to_string(i) + " >> >> >> >>");
      b.Object(101 + 2 * i, Stream("/F Do"));
    }
    b.Stream(5,
             std::string("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /T 6 0 R >>") +
                 (formImage ? " /XObject << /Im 9 0 R >>" : "") + " >>",
             "0 g BT /T 60 Tf 20 20 Td (a) Tj ET");
    b.Object(6,
             "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
             "/CharProcs << /a 7 0 R >> >>");
    b.Object(7, Stream("1000 0 0 0 1000 1000 d1 1000 0 0 1000 0 0 cm /Im Do"));
    const std::string mask =
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1 "
        "/Filter /ASCIIHexDecode";
    b.Stream(9, mask, "7F7F>");  // the left column
    b.Stream(10, mask, "7FFF>");  // the lower left quarter
    b.ClassicXref("/Root 1 0 R");
    const std::string path = dir_.File("forty.pdf");
    const std::string data = b.Data();
    testsupport::WriteFileBytes(path, data.data(), data.size());
    return path;
  };
  const uint8_t white[3] = {255, 255, 255};
  const struct {
    const char* what;
    bool formImage;
    std::function<std::string(int32_t)> imageOnPage;
    int runs;
  } cases[] = {
      {"image of the form, pages differing by an unused entry", true, [](int32_t) { return std::string(); }, 1},
      {"the form's image, though the pages give another", true, [](int32_t) { return std::string("10 0 R"); }, 1},
      {"one image of the pages", false, [](int32_t) { return std::string("9 0 R"); }, 1},
      {"two images of the pages in turn", false, [](int32_t i) { return std::string(i % 2 ? "10 0 R" : "9 0 R"); }, 2},
      {"an image on some pages only", false, [](int32_t i) { return std::string(i < 20 ? "9 0 R" : ""); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = pdf(c.formImage, c.imageOnPage);
    PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(doc.IsOk());
    CountingDevice device(kRgb8, 1, false, white, true, true);
    device.StartDocument(doc.GetXref());
    for (int32_t page = 1; page <= kPages; ++page) {
      doc.DisplayPage(&device, page, 72, 72, 0, false, true, true, nullptr, nullptr);
      // Each page as a device that keeps nothing draws it.
      RasterOutputDevice fresh(kRgb8, 1, false, white, true, true);
      fresh.StartDocument(doc.GetXref());
      doc.DisplayPage(&fresh, page, 72, 72, 0, false, true, true, nullptr, nullptr);
      ASSERT_EQ(DarkPixels(*device.GetPageBitmap()), DarkPixels(*fresh.GetPageBitmap())) << "page " << page;
    }
    EXPECT_EQ(device.run, c.runs);
    EXPECT_EQ(device.cached, kPages - c.runs);
  }
}

}  // namespace
