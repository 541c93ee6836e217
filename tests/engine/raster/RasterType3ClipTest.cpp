// Type 3 glyphs and clips on the raster device: a kept glyph draws under any clip what it draws when drawn
// afresh, and Type 3 text in the clipping render modes clips what follows to the shapes its glyphs paint.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterOutputDevice.h"
#include "support/TestSupport.h"
#include "tests/engine/document/PdfFileBuilder.h"

namespace {

std::string Stream(const std::string& content) {
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// A 200 x 100 point page with the content; its font T is a Type 3 font of unit glyphs (FontBBox [0 0 1 1]):
//   a  a square, declared with d1 (kept)             b  a red square, declared with d0
//   c  a square whose d1 box is larger than the font's box (drawn each time)
//   d  a red image over the glyph, declared with d0   e  a half-size square of font U, shown by the glyph
//   f  the glyph fills its square through a clip of its own Type 3 text in mode 7 (a half-size square)
//   g  declared with d1, paints nothing
// U is a Type 3 font whose 'a' is a kept square, H is Helvetica.
std::string ClipPdf(const std::string& content) {
  const std::string image =
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Filter /ASCIIHexDecode /Length 7 >>\nstream\nFF0000>\nendstream";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
      "/Resources << /Font << /T 5 0 R /U 6 0 R /H 7 0 R >> >> >>",
      Stream(content),
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
      "/Encoding << /Type /Encoding /Differences [97 /a /b /c /d /e /f /g] >> /FirstChar 97 /LastChar 103 "
      "/Widths [1 1 1 1 1 1 1] /CharProcs << /a 8 0 R /b 9 0 R /c 10 0 R /d 11 0 R /e 12 0 R /f 13 0 R "
      "/g 14 0 R >> /Resources << /Font << /U 6 0 R >> /XObject << /Im 15 0 R >> >> >>",
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
      "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] "
      "/CharProcs << /a 8 0 R >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      Stream("1 0 0 0 1 1 d1 0 0 1 1 re f"),
      Stream("1 0 d0 1 0 0 rg 0 0 1 1 re f"),
      Stream("1 0 -2 -2 3 3 d1 0 0 1 1 re f"),
      Stream("1 0 d0 /Im Do"),
      Stream("1 0 0 0 1 1 d1 BT /U 0.5 Tf (a) Tj ET"),
      Stream("1 0 0 0 1 1 d1 BT 7 Tr /U 0.5 Tf (a) Tj ET 0 0 1 1 re f"),
      Stream("1 0 0 0 1 1 d1"),
      image,
  };
  pdftest::PdfFileBuilder b("%PDF-1.4\n");
  for (size_t i = 0; i < objects.size(); ++i) b.Object(static_cast<int>(i + 1), objects[i]);
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

struct Counts {
  int64_t blue = 0, red = 0, black = 0, white = 0, other = 0;
  int64_t Painted() const { return blue + red + black + other; }
};

// The device, with a lower bound on the spans a text clip may hold when the test sets one.
class BoundedDevice : public RasterOutputDevice {
 public:
  using RasterOutputDevice::RasterOutputDevice;
  void SetSpanLimit(int64_t spans) { type3ClipSpanLimit_ = spans; }
};

class RasterType3ClipTest : public ::testing::Test {
 protected:
  RasterType3ClipTest() { PdfGlobalSettings::AddUser(); }
  ~RasterType3ClipTest() override { PdfGlobalSettings::ReleaseUser(); }

  // Renders a page at 72 dpi; counts the pixels of the page (in x0 .. x1 - 1 when given) by colour. One-bit
  // pages count their set pixels as black.
  Counts RenderFile(const std::string& path, int page, RasterPixelFormat format = kRgb8, bool antialias = true,
                    int32_t x0 = 0, int32_t x1 = INT32_MAX, int64_t spanLimit = 0) {
    PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(doc.IsOk()) << path;
    const uint8_t white[3] = {255, 255, 255};
    device_ = std::make_unique<BoundedDevice>(format, 1, false, white, true, antialias);
    device_->SetPrintNotices(false);
    if (spanLimit > 0) device_->SetSpanLimit(spanLimit);
    device_->StartDocument(doc.GetXref());
    doc.DisplayPage(device_.get(), page, 72, 72, 0, false, true, true, nullptr, nullptr);
    Counts c;
    const RasterBitmap* bitmap = device_->GetPageBitmap();
    for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
      for (int32_t x = x0; x < std::min(x1, bitmap->GetWidth()); ++x) {
        uint8_t p[3] = {0, 0, 0};
        bitmap->GetPixel(x, y, p);
        if (format == kMono1) {
          ++(p[0] ? c.white : c.black);
        } else if (p[0] < 60 && p[1] < 60 && p[2] > 200) {
          ++c.blue;
        } else if (p[0] > 200 && p[1] < 60 && p[2] < 60) {
          ++c.red;
        } else if (p[0] < 60 && p[1] < 60 && p[2] < 60) {
          ++c.black;
        } else if (p[0] > 240 && p[1] > 240 && p[2] > 240) {
          ++c.white;
        } else {
          ++c.other;
        }
      }
    }
    return c;
  }

  Counts Render(const std::string& content, RasterPixelFormat format = kRgb8, bool antialias = true,
                int64_t spanLimit = 0) {
    const std::string path = dir_.File("t.pdf");
    const std::string pdf = ClipPdf(content);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
    return RenderFile(path, 1, format, antialias, 0, INT32_MAX, spanLimit);
  }

  static std::string Fixture(const char* name) { return testsupport::SourceDir() + "/tests/fixtures/type3/" + name; }

  testsupport::ScratchDir dir_;
  std::unique_ptr<BoundedDevice> device_;
};

// A blue fill of the page after the text object.
const char* const kBluePage = " 0 0 1 rg 0 0 200 100 re f";

}  // namespace

// Two 60-point glyphs painting a shading, the left one kept, the right one drawn each time (its box does not
// fit the font's), with no clip, in a rectangle that does not start at the page's corner, and in a diamond:
// each draws the same under every clip, in colour, without anti-aliasing and on a one-bit page. (MuPDF paints
// 3,721 pixels for each glyph on every page.)
TEST_F(RasterType3ClipTest, KeptGlyphsDrawUnderEveryClipAsWhenDrawnAfresh) {
  const struct {
    const char* what;
    RasterPixelFormat format;
    bool antialias;
  } kinds[] = {{"colour", kRgb8, true}, {"no anti-aliasing", kRgb8, false}, {"one bit", kMono1, true}};
  const std::string path = Fixture("kept-shading-clip.pdf");
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const int64_t kept = RenderFile(path, 1, kind.format, kind.antialias, 0, 300).Painted();
    const int64_t fresh = RenderFile(path, 1, kind.format, kind.antialias, 300).Painted();
    // (One-bit pages show the shading's colours, or its coverage, in a halftone.)
    EXPECT_GT(kept, kind.format == kMono1 ? 500 : 3400);
    EXPECT_GT(fresh, kind.format == kMono1 ? 2000 : 3400);
    for (int page = 2; page <= 3; ++page) {
      SCOPED_TRACE(page);
      EXPECT_EQ(RenderFile(path, page, kind.format, kind.antialias, 0, 300).Painted(), kept);
      EXPECT_EQ(RenderFile(path, page, kind.format, kind.antialias, 300).Painted(), fresh);
    }
  }
}

// Three 60-point glyphs in mode 7, then a blue page: the blue shows in the glyphs only (MuPDF: 10,800 of 90,000
// pixels), whether they are d1 squares (kept) or d0 red squares (drawn each time), and the glyphs themselves
// paint nothing. Beside an H of Helvetica in the same text object the clip is both fonts' glyphs.
TEST_F(RasterType3ClipTest, Type3TextInModeSevenClipsToItsGlyphs) {
  const std::string path = Fixture("clip-text.pdf");
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const Counts c = RenderFile(path, page);
    EXPECT_EQ(c.blue, 3 * 60 * 60);
    EXPECT_EQ(c.white, 300 * 300 - 3 * 60 * 60);
  }
  const Counts mixed = RenderFile(path, 3);
  const Counts helvetica = Render("BT 7 Tr /H 40 Tf 60 40 Td (H) Tj ET" + std::string(kBluePage));
  EXPECT_GT(helvetica.blue, 200);
  const Counts both = Render("BT 7 Tr /T 20 Tf 20 40 Td (a) Tj /H 40 Tf 40 0 Td (H) Tj ET" + std::string(kBluePage));
  EXPECT_EQ(both.blue, 400 + helvetica.blue);
  EXPECT_EQ(both.red + both.black, 0);
  EXPECT_GT(mixed.blue, 2 * 60 * 60 + 300);
  EXPECT_LT(mixed.blue, 2 * 60 * 60 + 1200);
  EXPECT_EQ(mixed.red + mixed.black, 0);
}

// Modes 4 to 6: the glyphs paint as in modes 0 to 2 and clip a blue fill of the page's right half, which
// shows in one glyph and a half (MuPDF: 5,400 blue, the rest of the glyphs painted).
TEST_F(RasterType3ClipTest, ClipModesPaintAndClip) {
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const Counts c = RenderFile(Fixture("clip-text-modes.pdf"), page);
    EXPECT_EQ(c.blue, 5400);
    EXPECT_EQ(c.Painted(), 3 * 60 * 60);
  }
}

// What becomes of the clip for the kinds of glyph: kept or drawn each time, coloured, an image, a glyph that
// shows Type 3 text (plainly or as a clip of its own), one that paints nothing; shown again from the cache.
TEST_F(RasterType3ClipTest, TheShapesGlyphsPaintMakeTheClip) {
  const struct {
    const char* text;
    int64_t blueMin, blueMax;
  } cases[] = {
      {"(a)", 400, 400}, {"(aaa)", 1200, 1200}, {"(b)", 400, 400}, {"(c)", 400, 400},  {"(d)", 400, 450},
      {"(e)", 100, 100}, {"(f)", 100, 100},     {"(g)", 0, 0},     {"(ab)", 800, 800}, {"(cc)", 800, 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Counts counts = Render(std::string("BT /T 20 Tf 7 Tr 20 40 Td ") + c.text + " Tj ET" + kBluePage);
    EXPECT_GE(counts.blue, c.blueMin);
    EXPECT_LE(counts.blue, c.blueMax);
    EXPECT_EQ(counts.red + counts.black, 0);
  }
  // A glyph kept earlier clips from the cache as it drew.
  EXPECT_EQ(Render("BT /T 20 Tf 20 40 Td (a) Tj ET BT 7 Tr /T 20 Tf 60 40 Td (a) Tj ET" + std::string(kBluePage)).blue,
            400);
  // The text clip inside a glyph is the glyph's own: the text object around it clips to the whole glyph.
  EXPECT_EQ(Render("BT /T 20 Tf 7 Tr 20 40 Td (fa) Tj ET" + std::string(kBluePage)).blue, 100 + 400);
  // On one-bit pages and without anti-aliasing alike.
  for (const RasterPixelFormat format : {kRgb8, kMono1}) {
    for (const bool antialias : {false, true}) {
      SCOPED_TRACE(antialias);
      EXPECT_EQ(Render("BT /T 20 Tf 7 Tr 20 40 Td (abc) Tj ET 0 g 0 0 200 100 re f", format, antialias).black, 1200);
    }
  }
}

// A text clip stops taking glyph shapes at its bound on spans, says so, and the glyphs past it clip nothing.
TEST_F(RasterType3ClipTest, GlyphShapesStopAtTheBound) {
  // A 20-point square holds 80 spans (a sub-sample row each): the second one reaches the bound of 100.
  const std::string text = "BT /T 20 Tf 7 Tr 20 40 Td (aaa) Tj ET" + std::string(kBluePage);
  const Counts bounded = Render(text, kRgb8, true, 100);
  EXPECT_GE(bounded.blue, 400);
  EXPECT_LT(bounded.blue, 800);
  ASSERT_EQ(device_->GetPageNotices().size(), 1u);
  EXPECT_NE(device_->GetPageNotices()[0].find("clip"), std::string::npos);
  EXPECT_EQ(Render(text).blue, 1200);
  EXPECT_TRUE(device_->GetPageNotices().empty());
}
