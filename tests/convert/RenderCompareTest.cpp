// Pages rendered through the page renderer compared with MuPDF's rendering of the same page, by the
// comparison helper under tools/compare.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "ConvertTestSupport.h"
#include "support/ScopedSettings.h"
#include "support/TestSupport.h"

using testsupport::ScratchDir;

namespace {

const char kPython[] = "/usr/bin/python3";

std::string CompareTool() { return testsupport::SourceDir() + "/tools/compare/compare_images.py"; }

struct Limits {
  double maxMean = 3.0;
  double maxFraction = 0.02;
};

// Renders pdf with both renderers and returns the helper's verdict line; *close tells whether it passed.
// mutoolDpi differs from dpi for pages with a UserUnit, which this engine does not apply.
std::string Compare(const ScratchDir& dir, const std::string& pdf, const std::string& name, int dpi, double mutoolDpi,
                    const Limits& limits, bool* close) {
  *close = false;
  const std::string ours = dir.File(name + ".bmp");
  const std::string ref = dir.File(name + "-mutool.png");
  if (!converttest::RenderPageToBmp(pdf, dpi, ours)) return "not rendered";
  if (testsupport::RunCommand("mutool draw -q -r " + std::to_string(mutoolDpi) + " -o '" + ref + "' '" + pdf +
                              "' 1 2>/dev/null") != 0) {
    return "mutool failed";
  }
  std::string out;
  const int status = testsupport::RunCommand(std::string(kPython) + " '" + CompareTool() + "' '" + ours + "' '" +
                                                 ref + "' --max-mean " + std::to_string(limits.maxMean) +
                                                 " --max-fraction " + std::to_string(limits.maxFraction),
                                             &out);
  *close = status == 0;
  return out;
}

bool HaveTools() {
  return testsupport::HaveProgram("mutool") && testsupport::HaveProgram("qpdf") &&
         testsupport::RunCommand(std::string(kPython) + " -c 'import numpy, PIL' 2>/dev/null") == 0;
}

}  // namespace

TEST(RenderCompare, HelperTellsCloseFromFar) {
  if (!HaveTools()) GTEST_FAIL() << "mutool, qpdf or Pillow missing";
  ScratchDir dir;
  // Two images made by Pillow: equal, one pixel larger, and one with a dark square over 4% of it.
  ASSERT_EQ(testsupport::RunCommand(std::string(kPython) + " -c \"from PIL import Image, ImageDraw\n"
                                                           "a = Image.new('RGB', (100, 50), 'white'); a.save('" +
                                    dir.File("a.png") + "')\n"
                                                        "Image.new('RGB', (101, 51), 'white').save('" +
                                    dir.File("b.png") + "')\n"
                                                        "ImageDraw.Draw(a).rectangle((0, 0, 13, 13), fill='black'); "
                                                        "a.save('" +
                                    dir.File("c.png") + "')\"\n"),
            0);
  auto run = [&](const std::string& x, const std::string& y) {
    return testsupport::RunCommand(std::string(kPython) + " '" + CompareTool() + "' '" + dir.File(x) + "' '" +
                                   dir.File(y) + "' >/dev/null");
  };
  EXPECT_EQ(run("a.png", "a.png"), 0);
  EXPECT_EQ(run("a.png", "b.png"), 0);
  EXPECT_NE(run("a.png", "c.png"), 0);
  EXPECT_NE(run("a.png", "missing.png"), 0);
}

// Vector fixtures made with cairo (tests/fixtures/render/make_fixtures.py).
TEST(RenderCompare, CommittedFixturesMatchMutool) {
  if (!HaveTools()) GTEST_FAIL() << "mutool, qpdf or Pillow missing";
  ScratchDir dir;
  for (const char* name : {"strokes", "fills"}) {
    const std::string pdf = testsupport::SourceDir() + "/tests/fixtures/render/" + name + ".pdf";
    for (int dpi : {72, 100, 150}) {
      bool close = false;
      const std::string line = Compare(dir, pdf, name, dpi, dpi, Limits(), &close);
      EXPECT_TRUE(close) << name << " at " << dpi << ": " << line;
    }
  }
}

// Transparency fixtures (tests/fixtures/render/make_fixtures.py): from cairo isolated groups painted with
// alpha, nested groups, luminosity soft masks from groups, an image used as a mask, translucent fills and
// strokes, and every blend mode inside a group; written by hand a non-isolated group beside an isolated one
// and luminosity (with a backdrop colour) and alpha soft masks; from reportlab fill and stroke alpha.
TEST(RenderCompare, TransparencyFixturesMatchMutool) {
  if (!HaveTools()) GTEST_FAIL() << "mutool, qpdf or Pillow missing";
  ScratchDir dir;
  for (const char* name : {"groups", "blends", "masks", "alpha"}) {
    const std::string pdf = testsupport::SourceDir() + "/tests/fixtures/render/" + name + ".pdf";
    for (int dpi : {72, 100}) {
      bool close = false;
      const std::string line = Compare(dir, pdf, name, dpi, dpi, Limits(), &close);
      EXPECT_TRUE(close) << name << " at " << dpi << ": " << line;
    }
  }
}

// The vector-only pages of the corpus's renderer-difference collection, their text labels blanked out for
// both renderers so that only the vector drawing is compared.
struct CorpusCase {
  const char* file;
  double userUnit;
  Limits limits;
};

class RenderCompareCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(RenderCompareCorpus, VectorPageMatchesMutool) {
  if (!HaveTools()) GTEST_FAIL() << "mutool, qpdf or Pillow missing";
  const CorpusCase& c = GetParam();
  const std::string source = testsupport::SharedDir() + "/corpus/pdf-differences/" + c.file;
  const std::string name = std::string(c.file).substr(std::string(c.file).find('/') + 1);
  ScratchDir dir;
  const std::string stripped = dir.File(name);
  ASSERT_EQ(testsupport::RunCommand(std::string(kPython) + " -c \"import sys; sys.path.insert(0, '" +
                                    testsupport::SourceDir() + "/tools/compare'); import render_compare; "
                                    "render_compare.strip_text('" + source + "', '" + stripped + "')\""),
            0);
  bool close = false;
  const std::string line = Compare(dir, stripped, name, 100, 100 / c.userUnit, c.limits, &close);
  EXPECT_TRUE(close) << c.file << ": " << line;
}

INSTANTIATE_TEST_SUITE_P(
    PdfDifferences, RenderCompareCorpus,
    testing::Values(
        CorpusCase{"Atomic-Fill+Stroke/SelfIntersecting-Opaque.pdf", 1, {}},
        CorpusCase{"Dashing-Degenerate/DegenerateDashing.pdf", 1, {}},
        CorpusCase{"Dashing-EndBeforeBend/Dashing-EndBeforeBend.pdf", 1, {}},
        CorpusCase{"Dashing-EndBeforeBend/Dashing-EndBeforeBend2.pdf", 1, {}},
        CorpusCase{"LargeMitreLimit/LargeMitreLimit-Beziers.pdf", 1, {}},
        CorpusCase{"LineCap-Degenerate/LineCap-Degenerate.pdf", 10, {}},
        CorpusCase{"Negative-DashPhase/Negative-DashPhase.pdf", 1, {}},
        CorpusCase{"Negative-DashPhase/CutHereExample.pdf", 1, {}},
        // Stroke adjustment snaps the thin dashed outlines of this small page to whole pixels, where MuPDF
        // anti-aliases them: 2.3% of the pixels differ (0.7% with stroke adjustment off).
        CorpusCase{"Atomic-Fill+Stroke/FillStrokeOrdering.pdf", 1, {3.0, 0.03}},
        // Joins whose direction reverses to within 0.81 degrees get a bevel instead of the long miter that
        // the limit of 333 allows; MuPDF draws the miter spikes.
        CorpusCase{"LargeMitreLimit/LargeMitreLimit.pdf", 1, {3.0, 0.025}},
        // The interpreter paints B as a fill and then a stroke, so the translucent stroke shows the fill
        // through its inner half; MuPDF composites the pair as one object.
        CorpusCase{"Atomic-Fill+Stroke/SelfIntersecting-Transparency.pdf", 1, {5.0, 0.05}},
        // Groups painted with the corrected colour dodge and burn: black stays black under dodge and white
        // stays white under burn.
        CorpusCase{"ColorBurn-ColorDodge/ColorBurn.pdf", 1, {}},
        CorpusCase{"ColorBurn-ColorDodge/ColorDodge.pdf", 1, {}}),
    [](const testing::TestParamInfo<CorpusCase>& info) {
      std::string n = std::string(info.param.file).substr(std::string(info.param.file).find('/') + 1);
      n = n.substr(0, n.size() - 4);
      for (char& ch : n) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

// Text pages at 100 dpi: pages of the shared corpus, a page cairo wrote with subset TrueType fonts and a page
// ps2pdf made from tests/fixtures/render/text.ps. Glyph positions and shapes match; what is left is in the
// edges of small glyphs, which FreeType's hinting moves and MuPDF does not hint.
struct TextCase {
  const char* file;  // under the corpus's sample files, or "fixtures/..." under the tests
  Limits limits;
  bool hintingOff = false;
};

class RenderCompareText : public testing::TestWithParam<TextCase> {};

TEST_P(RenderCompareText, TextPageMatchesMutool) {
  if (!HaveTools()) GTEST_FAIL() << "mutool, qpdf or Pillow missing";
  const TextCase& c = GetParam();
  const std::string file = c.file;
  ScratchDir dir;
  std::string pdf = testsupport::SharedDir() + "/corpus/sample-files/" + file;
  if (file.rfind("fixtures/", 0) == 0) pdf = testsupport::SourceDir() + "/tests/" + file;
  if (file.size() > 3 && file.substr(file.size() - 3) == ".ps") {
    if (!testsupport::HaveProgram("ps2pdf")) GTEST_FAIL() << "ps2pdf missing";
    const std::string made = dir.File("made.pdf");
    ASSERT_EQ(testsupport::RunCommand("ps2pdf '" + pdf + "' '" + made + "'"), 0);
    pdf = made;
  }
  testsupport::ScopedSettings settings(c.hintingOff ? "hinting-off yes\n" : "");
  bool close = false;
  const std::string line = Compare(dir, pdf, "page", 100, 100, c.limits, &close);
  EXPECT_TRUE(close) << c.file << ": " << line;
}

INSTANTIATE_TEST_SUITE_P(
    SampleFiles, RenderCompareText,
    testing::Values(TextCase{"002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf", {}},
                    TextCase{"006-pdflatex-outline/pdflatex-outline.pdf", {}},
                    TextCase{"013-reportlab-overlay/reportlab-overlay.pdf", {}},
                    TextCase{"015-arabic/habibi.pdf", {}},
                    TextCase{"015-arabic/habibi-rotated.pdf", {}},
                    TextCase{"011-google-doc-document/google-doc-document.pdf", {}},
                    TextCase{"026-latex-multicolumn/multicolumn.pdf", {}},
                    // A full page of 10-point Type 1 text: light hinting moves the stems and heights of its
                    // small glyphs to whole pixels (mean 4.0, 2.1% far). Unhinted it is within the measure.
                    TextCase{"004-pdflatex-4-pages/pdflatex-4-pages.pdf", {4.5, 0.025}},
                    TextCase{"004-pdflatex-4-pages/pdflatex-4-pages.pdf", {}, true},
                    // Bytecode-hinted TrueType (mean 4.6, 2.3% far) and light-hinted Type 1 (mean 5.5, 3.1%);
                    // Ghostscript's own renderings of these pages differ from MuPDF's by more (mean 11.8 and 8.6).
                    TextCase{"fixtures/render/text.pdf", {5.5, 0.03}},
                    TextCase{"fixtures/render/text.pdf", {}, true},
                    TextCase{"fixtures/render/text.ps", {6.0, 0.035}},
                    TextCase{"fixtures/render/text.ps", {}, true}),
    [](const testing::TestParamInfo<TextCase>& info) {
      const std::string file = info.param.file;
      std::string n = file.rfind("fixtures/", 0) == 0 ? "fixture_" + file.substr(file.rfind('/') + 1)
                                                      : file.substr(file.find('/') + 1);
      n = n.substr(0, n.rfind('.'));
      if (file.size() > 3 && file.substr(file.size() - 3) == ".ps") n += "_ps2pdf";
      if (info.param.hintingOff) n += "_unhinted";
      for (char& ch : n) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });
