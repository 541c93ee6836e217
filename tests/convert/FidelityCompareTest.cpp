// Small hand-made pages that are easy to draw wrong (fonts that are not embedded, damaged streams, CMaps,
// text render modes, inherited resources), rendered through the page renderer and compared with MuPDF's
// rendering of the same page. The pages come from tests/fixtures/fidelity/make_fidelity.py.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "ConvertTestSupport.h"
#include "support/TestSupport.h"

using testsupport::ScratchDir;

namespace {

const char kPython[] = "/usr/bin/python3";

struct FidelityCase {
  const char* file;
  double maxMean;
  double maxFraction;
  // A box (pixels at 100 dpi, left, top, right, bottom) that must hold ink in both renderings, and how dark
  // its darkest pixel must be; width 0 for none. It tells a page that draws nothing from one that differs.
  int box[4];
};

class FidelityCompare : public testing::TestWithParam<FidelityCase> {
 public:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    made_ = testsupport::RunCommand(std::string(kPython) + " '" + testsupport::SourceDir() +
                                    "/tests/fixtures/fidelity/make_fidelity.py' '" + dir_->path() + "'") == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

 protected:
  static ScratchDir* dir_;
  static bool made_;
};

ScratchDir* FidelityCompare::dir_ = nullptr;
bool FidelityCompare::made_ = false;

// Figures of the comparison helper, and the darkest value in a box of each image.
std::string CompareScript(const std::string& ours, const std::string& ref, const FidelityCase& c) {
  return std::string(kPython) + " -c \"import sys; sys.path.insert(0, '" + testsupport::SourceDir() +
         "/tools/compare'); import compare_images as ci\n"
         "a = ci.load('" + ours + "'); b = ci.load('" + ref + "')\n"
         "r = ci.compare(a, b, 1, 64)\n"
         "l, t, rr, bb = " + std::to_string(c.box[0]) + ", " + std::to_string(c.box[1]) + ", " +
         std::to_string(c.box[2]) + ", " + std::to_string(c.box[3]) + "\n"
         "ink = lambda x: int(x[t:bb, l:rr].min()) if rr > l else 0\n"
         "print('%d %d %.3f %.5f %d %d' % (r['size_ok'], 0, max(r['means']), r['fraction'], ink(a), ink(b)))\"";
}

}  // namespace

TEST_P(FidelityCompare, PageMatchesMutool) {
  ASSERT_TRUE(testsupport::HaveProgram("mutool")) << "mutool missing";
  ASSERT_TRUE(made_) << "fixtures not made (python3 with fontTools, Pillow)";
  const FidelityCase& c = GetParam();
  const std::string pdf = dir_->File(std::string(c.file) + ".pdf");
  const std::string ours = dir_->File(std::string(c.file) + ".bmp");
  const std::string ref = dir_->File(std::string(c.file) + "-mutool.png");
  ASSERT_TRUE(converttest::RenderPageToBmp(pdf, 100, ours)) << c.file;
  ASSERT_EQ(testsupport::RunCommand("mutool draw -q -r 100 -o '" + ref + "' '" + pdf + "' 1 2>/dev/null"), 0);
  std::string out;
  ASSERT_EQ(testsupport::RunCommand(CompareScript(ours, ref, c), &out), 0) << out;
  int sizeOk = 0, unused = 0, inkOurs = 255, inkRef = 255;
  double mean = 0, fraction = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %lf %lf %d %d", &sizeOk, &unused, &mean, &fraction, &inkOurs, &inkRef), 6)
      << out;
  EXPECT_TRUE(sizeOk) << c.file << ": " << out;
  EXPECT_LE(mean, c.maxMean) << c.file << ": " << out;
  EXPECT_LE(fraction, c.maxFraction) << c.file << ": " << out;
  if (c.box[2] > c.box[0]) {
    EXPECT_LT(inkRef, 128) << c.file << ": the reference box holds no ink";
    EXPECT_LT(inkOurs, 128) << c.file << ": nothing drawn where the reference draws";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FidelityCompare,
    testing::Values(
        // A CID TrueType font that nobody embedded, Identity ordering: a substitute through the ToUnicode map.
        FidelityCase{"cid-identity", 3.0, 0.02, {25, 100, 400, 170}},
        // Shift-JIS text through the predefined 90ms-RKSJ-H CMap and the installed CJK fallback font; the
        // glyphs are another font's than MuPDF's own, so only their place and weight compare.
        FidelityCase{"cjk-cmap", 8.0, 0.08, {25, 100, 400, 170}},
        // A content stream with /Length 0 and an image without /Length.
        FidelityCase{"bad-length", 3.0, 0.02, {70, 60, 340, 200}},
        // An embedded TrueType font whose only cmap subtable is of format 12.
        FidelityCase{"cmap-format12", 3.0, 0.02, {25, 100, 400, 170}},
        // Paths inside a text object leave the text position alone: "CD" follows "AB".
        FidelityCase{"path-in-text", 3.0, 0.02, {120, 70, 210, 110}},
        // Component ids R, G, B without an Adobe segment: YCbCr all the same.
        FidelityCase{"dct-rgb-ids", 3.0, 0.02, {0, 0, 0, 0}},
        // Type 3 text in render mode 3 only advances.
        FidelityCase{"type3-invisible", 3.0, 0.02, {0, 0, 0, 0}},
        // Clip-only text whose font does not load clips everything away (MuPDF clips to a substitute's
        // outlines instead, a few pixels).
        FidelityCase{"clip-nothing", 3.0, 0.02, {0, 0, 0, 0}},
        // An embedded CMap of bfchar and bfrange sections.
        FidelityCase{"cmap-bf", 3.0, 0.02, {25, 100, 400, 170}},
        // A CIDFontType0 with a Type 1 program stays composite: two-byte codes, CIDs as glyph numbers.
        FidelityCase{"cid-type1", 3.0, 0.02, {25, 100, 200, 170}},
        // A font only the Pages node's resources hold.
        FidelityCase{"inherited-font", 3.0, 0.02, {25, 100, 300, 170}},
        // A bold font by name and weight, and a font whose widths differ glyph by glyph from the substitute's.
        FidelityCase{"bold-substitute", 3.0, 0.02, {25, 60, 300, 100}},
        // Annotation appearances fitted to their rectangles, one picked by its state; a hidden one stays away.
        FidelityCase{"annotations", 3.0, 0.02, {60, 60, 130, 210}},
        // Form fields whose appearances the form asks to be made: the values show in their fonts, sizes and
        // alignments. Automatic sizes (the height less the border), line steps (one font size) and list lines
        // (1.1 sizes) follow rules of their own, so MuPDF's text is a little smaller or elsewhere in places.
        FidelityCase{"form-fields", 7.0, 0.045, {40, 35, 130, 60}}),
    [](const testing::TestParamInfo<FidelityCase>& info) {
      std::string n = info.param.file;
      for (char& ch : n) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });
