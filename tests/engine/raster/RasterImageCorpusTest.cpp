// Pages with images rendered by pdfprobe (the page renderer) and by MuPDF, compared by the comparison
// helper under tools/compare: the image PDFs of the shared corpus, and pages written by
// make_image_pdfs.py with rotated, flipped, masked, inline and deep images. Text is blanked out for both
// renderers, since this engine's text is judged elsewhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "RenderCompareSupport.h"
#include "support/TestSupport.h"
#include "tests/engine/document/PdfFileBuilder.h"
#include "tests/engine/streams/Jbig2TestSupport.h"

namespace {

using rendercompare::kPython;
using rendercompare::Limits;
using rendercompare::Pdfprobe;
using rendercompare::RenderCompare;

bool HaveTools() {
  return testsupport::HaveProgram("mutool") && testsupport::HaveProgram("qpdf") &&
         testsupport::RunCommand(std::string(kPython) + " -c 'import numpy, PIL' 2>/dev/null") == 0 &&
         access(Pdfprobe().c_str(), X_OK) == 0;
}

std::string Sample(const std::string& path) { return testsupport::SharedDir() + "/corpus/sample-files/" + path; }

}  // namespace

TEST(RasterImageCorpus, SampleFileImagesMatchMutool) {
  if (!HaveTools()) GTEST_FAIL() << "mutool, qpdf, Pillow or pdfprobe missing";
  std::string out;
  // DCT (pdflatex), an inline image (reportlab), a Flate RGB image, an indexed gray image.
  EXPECT_TRUE(RenderCompare({Sample("003-pdflatex-image/pdflatex-image.pdf"),
                             Sample("008-reportlab-inline-image/inline-image.pdf"),
                             Sample("018-base64-image/base64image.pdf"),
                             Sample("019-grayscale-image/grayscale-image.pdf")},
                            100, true, Limits(), &out))
      << out;
  // ImageMagick's 16 x 16 pictures with ICC-based colour on pages of 3.84 points (Flate, DCT, ASCII85): drawn
  // large enough to see every sample.
  EXPECT_TRUE(RenderCompare({Sample("007-imagemagick-images/imagemagick-images.pdf:1"),
                             Sample("007-imagemagick-images/imagemagick-images.pdf:4"),
                             Sample("007-imagemagick-images/imagemagick-ASCII85Decode.pdf")},
                            1500, true, {0.5, 0.002}, &out))
      << out;
}

TEST(RasterImageCorpus, CmykImageMatchesMutoolUpToTheColourFormula) {
  if (!HaveTools()) GTEST_FAIL() << "mutool, qpdf, Pillow or pdfprobe missing";
  // An indexed image over DeviceCMYK. The engine turns CMYK into RGB by its 16-corner ink blend, MuPDF by a
  // formula of its own that gives brighter greens and blues, so the colours differ by some 20 levels on
  // average; where the picture lies, and its light and dark parts, agree (few pixels differ by more than the
  // helper's threshold).
  std::string out;
  EXPECT_TRUE(RenderCompare({Sample("023-cmyk-image/cmyk-image.pdf")}, 100, true, {30.0, 0.15}, &out)) << out;
}

TEST(RasterImageCorpus, RotatedMaskedInlineAndDeepImagesMatchMutool) {
  if (!HaveTools()) GTEST_FAIL() << "mutool, qpdf, Pillow or pdfprobe missing";
  testsupport::ScratchDir dir;
  const std::string pdf = dir.File("images.pdf");
  ASSERT_EQ(testsupport::RunCommand(std::string(kPython) + " '" + testsupport::SourceDir() +
                                    "/tests/engine/raster/make_image_pdfs.py' '" + pdf + "'"),
            0);
  std::vector<std::string> pages;
  for (int page = 1; page <= 4; ++page) pages.push_back(pdf + ":" + std::to_string(page));
  std::string out;
  EXPECT_TRUE(RenderCompare(pages, 100, false, Limits(), &out)) << out;
  // The rotated and masked pages at a second scale.
  EXPECT_TRUE(RenderCompare({pages[0], pages[1]}, 150, false, Limits(), &out)) << out;
}

TEST(RasterImageCorpus, InlineImageAbbreviationsWinOverFullNames) {
  if (!HaveTools()) GTEST_FAIL() << "mutool, qpdf, Pillow or pdfprobe missing";
  // Eight inline images of one picture, each over a green square; from the third on, the full key names
  // disagree with the abbreviations, which must win. Cells 1 to 3 and 5 to 7 (size, colour space, Decode,
  // Interpolate) must show the same picture. Cells 4 and 8 test Filter and DecodeParms, which the stream's
  // filter set-up reads, and are left out here.
  testsupport::ScratchDir dir;
  const std::string bmp = dir.File("abbreviations.bmp");
  ASSERT_EQ(testsupport::RunCommand("'" + Pdfprobe() + "' render '" + testsupport::SharedDir() +
                                    "/corpus/pdf-differences/Inline-Image-Abbreviations/InlineAbbreviations.pdf' 1 72 '" +
                                    bmp + "' >/dev/null"),
            0);
  std::string out;
  const int status = testsupport::RunCommand(
      std::string(kPython) + " -c \"\n"
      "import numpy as np\n"
      "from PIL import Image\n"
      "a = np.asarray(Image.open('" + bmp + "').convert('RGB'), dtype=int)\n"
      "def cell(x, y):\n"
      "    top = a.shape[0] - y - 100\n"
      "    return a[top + 3:top + 97, x + 3:x + 197]\n"
      "ref = cell(10, 400)\n"
      "worst = max(np.abs(cell(x, y) - ref).mean() for x, y in [(220, 400), (430, 400), (10, 100), (220, 100), (430, 100)])\n"
      "green = (ref[:, :, 1] > 200) & (ref[:, :, 0] < 80)\n"
      "print('%.3f %d' % (worst, green.sum()))\n"
      "raise SystemExit(0 if worst < 0.5 and green.sum() == 0 else 1)\n\"",
      &out);
  EXPECT_EQ(status, 0) << out;
}

TEST(RasterImageCorpus, FaxCodedImagesMatchMutool) {
  // Every fax TIFF of the decoder corpus, wrapped by tiff2pdf as a CCITTFaxDecode image.
  ASSERT_TRUE(HaveTools() && testsupport::HaveProgram("tiff2pdf")) << "mutool, qpdf, Pillow, tiff2pdf or pdfprobe missing";
  testsupport::ScratchDir dir;
  std::vector<std::string> pages;
  // The two 6 x 4 pictures sit on pages of 1.44 x 0.96 points, which MuPDF does not draw at their size; their
  // pixels are checked against libtiff by the decoder tests.
  for (const char* name : {"ccitt3", "ccitt3_2d", "ccitt3_2d_fill", "ccitt4", "ccitt_rle"}) {
    const std::string pdf = dir.File(std::string(name) + ".pdf");
    ASSERT_EQ(testsupport::RunCommand("tiff2pdf -o '" + pdf + "' '" + testsupport::SharedDir() +
                                      "/corpus/decoders/ccitt-tiff/" + name + ".tiff' 2>&1"),
              0)
        << name;
    pages.push_back(pdf);
  }
  // 300 dpi draws one device pixel per image sample.
  std::string out;
  EXPECT_TRUE(RenderCompare(pages, 300, false, Limits(), &out)) << out;
}

TEST(RasterImageCorpus, Jbig2ImagesMatchMutool) {
  // Pages holding one JBIG2Decode image each, drawn one device pixel per sample: generic and MMR regions,
  // symbol-coded text and halftones, with their dictionaries in JBIG2Globals where the file has global segments.
  ASSERT_TRUE(HaveTools()) << "mutool, qpdf, Pillow or pdfprobe missing";
  testsupport::ScratchDir dir;
  std::vector<std::string> pages;
  for (const char* name : {"bitmap", "bitmap-mmr", "bitmap-symbol", "bitmap-symbol-global", "bitmap-halftone-global",
                           "bitmap-symbol-symhuff-texthuff", "annex-h"}) {
    const std::string path = testsupport::SharedDir() + "/corpus/decoders/jbig2/" + name + ".jbig2";
    const std::vector<unsigned char> file = testsupport::ReadFileBytes(path);
    jbig2test::EmbeddedJbig2 e = jbig2test::Embed(std::vector<uint8_t>(file.begin(), file.end()));
    ASSERT_TRUE(e.ok) << name;
    jbig2test::Pbm ref = jbig2test::Jbig2decPage(path, dir.path());
    ASSERT_GT(ref.width, 0) << name;
    const std::string w = std::to_string(ref.width), h = std::to_string(ref.height);
    pdftest::PdfFileBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                    "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
    b.Stream(4, "", "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q");
    std::string parms;
    if (!e.globals.empty()) {
      b.Stream(6, "", std::string(e.globals.begin(), e.globals.end()));
      parms = " /DecodeParms << /JBIG2Globals 6 0 R >>";
    }
    b.Stream(5, "/Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                    " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode" + parms,
             std::string(e.page.begin(), e.page.end()));
    b.ClassicXref("/Root 1 0 R");
    const std::string pdf = dir.File(std::string(name) + ".pdf");
    testsupport::WriteFileBytes(pdf, b.Data().data(), b.Data().size());
    pages.push_back(pdf);
  }
  std::string out;
  EXPECT_TRUE(RenderCompare(pages, 72, false, Limits(), &out)) << out;
}
