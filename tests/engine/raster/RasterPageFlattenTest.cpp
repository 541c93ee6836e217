// Flattening a page through the blocks its writers marked: for a page drawn by each kind of writer, every
// unmarked block is still clear paper, the flattened page equals a flatten of the whole bitmap, and a page
// drawn after other pages on the same bitmap equals the same page drawn on a fresh one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfDocument.h"
#include "engine/raster/RasterOutputDevice.h"
#include "engine/raster/RasterRenderer.h"
#include "support/TestSupport.h"
#include "tests/engine/document/PdfFileBuilder.h"

namespace {

const uint8_t kPaper[3] = {255, 255, 255};

// The colour bytes of a page bitmap, row by row in pixel order, without padding.
std::vector<uint8_t> PixelBytes(const RasterBitmap& bm) {
  const int64_t rowBytes = 3 * static_cast<int64_t>(bm.GetWidth());
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(rowBytes * bm.GetHeight()));
  for (int32_t y = 0; y < bm.GetHeight(); ++y) {
    const uint8_t* row = bm.GetData() + static_cast<int64_t>(y) * bm.GetRowSize();
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

// A device that, before each page is flattened, checks the unmarked blocks and flattens a copy of the whole
// bitmap by its alpha plane, then compares the page's own flatten with that copy.
class CheckingDevice : public RasterOutputDevice {
 public:
  CheckingDevice() : RasterOutputDevice(kBgr8, 1, false, kPaper, true, true) { SetPageRowsInFileOrder(true); }

  void EndPage() override {
    RasterBitmap* bm = GetPageBitmap();
    RasterRenderer* page = GetRenderer();
    std::vector<uint8_t> expected;
    if (bm && page && !bm->IsAlphaDeferredOpaque() && bm->GetWidth() > 1) {
      ++checkedPages;
      if (!page->GetDrawnBlocks()) ++unmarkedPages;
      int32_t x0, y0, x1, y1, badX = -1, badY = -1;
      page->GetModifiedRegion(&x0, &y0, &x1, &y1);
      if (!page->UnmarkedBlocksAreClear(kPaper, x0, y0, x1, y1, &badX, &badY)) {
        failures += "unmarked pixel drawn at " + std::to_string(badX) + "," + std::to_string(badY) + "\n";
      }
      RasterBitmap copy(bm->GetWidth(), bm->GetHeight(), 1, kBgr8, true, true);
      const int64_t rowBytes = 3 * static_cast<int64_t>(bm->GetWidth());
      for (int32_t y = 0; y < bm->GetHeight(); ++y) {
        std::memcpy(copy.GetData() + y * copy.GetRowSize(), bm->GetData() + y * bm->GetRowSize(),
                    static_cast<size_t>(rowBytes));
      }
      std::memcpy(copy.GetAlphaPlane(), bm->GetAlphaPlane(),
                  static_cast<size_t>(bm->GetWidth()) * static_cast<size_t>(bm->GetHeight()));
      RasterRenderer whole(&copy, false, nullptr);
      whole.CompositeBackground(kPaper);
      expected = PixelBytes(copy);
    }
    RasterOutputDevice::EndPage();
    if (!expected.empty() && PixelBytes(*bm) != expected) failures += "flatten differs from the whole flatten\n";
  }

  int checkedPages = 0;
  int unmarkedPages = 0;
  std::string failures;
};

// One page per kind of writer, 100 x 100 points.
std::string WritersPdf() {
  const std::vector<std::string> contents = {
      // Opaque, translucent and clipped fills, and an anti-aliased stroke.
      "0.2 0.5 0.8 rg 10 10 50 30 re f /Half gs 0 0 1 rg 30 20 50 40 re f 2 w 1 0 0 RG 5 90 m 95 60 l S "
      "q 20 20 m 80 30 l 50 80 l h W n 0 1 0 rg 0 0 100 100 re f Q",
      // Glyphs: a standard font and a Type 3 font, the second also translucent.
      "BT /F1 18 Tf 5 60 Td (Flat) Tj ET BT /T3 20 Tf 10 10 Td (aa) Tj ET /Half gs BT /T3 20 Tf 60 30 Td (a) Tj ET",
      // Images: upright, rotated, and one through a clip.
      "q 40 0 0 30 10 10 cm BI /W 4 /H 4 /BPC 8 /CS /RGB /F /AHx ID " + std::string(96, 'c') +
          "00ff0033> EI Q q 30 20 -20 30 70 40 cm BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 20a0e040> EI Q "
          "q 50 50 m 95 55 l 70 95 l h W n 50 0 0 50 45 45 cm BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 10203040> EI Q",
      // Image masks: upright, rotated and translucent.
      "0 0 1 rg q 50 0 0 40 5 5 cm BI /W 8 /H 2 /IM true /F /AHx ID A55A> EI Q "
      "/Half gs q 30 30 -30 30 70 50 cm BI /W 8 /H 3 /IM true /F /AHx ID F00FAA> EI Q",
      // An image with a soft mask of its own, and a fill under a luminosity soft mask.
      "q 60 0 0 60 20 20 cm /Im1 Do Q /Lum gs 1 0 0 rg 5 5 90 40 re f",
      // Shadings, clipped and not.
      "q 10 10 80 80 re W n /Ax sh Q q 10 60 m 90 60 l 50 95 l h W n /Ra sh Q",
      // An isolated group under a constant alpha and a non-isolated knockout group, which copies the page in.
      "0.9 0.6 0.1 rg 0 40 100 20 re f /Half gs /G1 Do /G2 Do",
      // A blend mode over what is there.
      "0 1 1 rg 10 10 60 60 re f /Mul gs 1 1 0 rg 40 40 50 50 re f",
  };
  const int pages = static_cast<int>(contents.size());
  pdftest::PdfFileBuilder b;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(100 + 2 * i) + " 0 R ";
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  b.Object(3,
           "<< /ExtGState << /Half << /ca 0.5 /CA 0.5 >> /Mul << /BM /Multiply >> "
           "/Lum << /SMask << /S /Luminosity /G 14 0 R >> >> >> "
           "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /T3 5 0 R >> "
           "/XObject << /Im1 10 0 R /G1 12 0 R /G2 13 0 R >> "
           "/Shading << /Ax << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function 4 0 R >> "
           "/Ra << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 70 0 50 70 30] /Function 4 0 R >> >> >>");
  b.Object(4, "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>");
  b.Object(5,
           "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
           "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
           "/Widths [12] /Resources << >> >>");
  b.Stream(6, "", "10 0 0 0 8 10 d1 0 0 m 8 0 l 4 10 l h f");
  b.Stream(10,
           "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
           "/Filter /ASCIIHexDecode /SMask 11 0 R",
           "ff000000ff000000ff808080>");
  b.Stream(11,
           "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
           "/Filter /ASCIIHexDecode",
           "0080ff40>");
  b.Stream(12, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /I true >>",
           "1 0 0 rg 10 10 50 50 re f 0 0 1 rg 30 30 50 50 re f");
  b.Stream(13, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /I false /K true >>",
           "0 0.5 0 rg 20 50 30 40 re f 0.5 0 0.5 rg 35 45 30 30 re f");
  b.Stream(14,
           "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >>",
           "1 g 20 10 60 30 re f 0.5 g 50 0 50 50 re f");
  for (int i = 0; i < pages; ++i) {
    b.Object(100 + 2 * i,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 3 0 R /Contents " +
                 std::to_string(101 + 2 * i) + " 0 R >>");
    b.Stream(101 + 2 * i, "", contents[i]);
  }
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

// Renders the pages in order on one device; each rendering also on a fresh device, whose bytes it must match.
void CheckPages(const std::string& path, const std::vector<int>& pages, double dpi) {
  SCOPED_TRACE(path);
  PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_TRUE(doc.IsOk());
  CheckingDevice shared;
  shared.StartDocument(doc.GetXref());
  for (int n : pages) {
    doc.DisplayPage(&shared, n, dpi, dpi, 0, false, true, true, nullptr, nullptr);
    CheckingDevice fresh;
    fresh.StartDocument(doc.GetXref());
    doc.DisplayPage(&fresh, n, dpi, dpi, 0, false, true, true, nullptr, nullptr);
    EXPECT_EQ(fresh.failures, "") << "page " << n;
    EXPECT_TRUE(PixelBytes(*shared.GetPageBitmap()) == PixelBytes(*fresh.GetPageBitmap())) << "page " << n;
    // Something was drawn, or the page checks nothing.
    const std::vector<uint8_t> bytes = PixelBytes(*fresh.GetPageBitmap());
    EXPECT_NE(std::count(bytes.begin(), bytes.end(), 255), static_cast<std::ptrdiff_t>(bytes.size())) << n;
  }
  EXPECT_EQ(shared.failures, "");
  EXPECT_EQ(shared.checkedPages, static_cast<int>(pages.size()));
  EXPECT_EQ(shared.unmarkedPages, 0);
}

}  // namespace

TEST(RasterPageFlatten, EveryKindOfWriterMarksWhatItDraws) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("writers.pdf");
  const std::string data = WritersPdf();
  testsupport::WriteFileBytes(path, data.data(), data.size());
  // Each page after every other, so that each clear follows a page that drew elsewhere.
  CheckPages(path, {1, 2, 3, 4, 5, 6, 7, 8, 1, 8, 3, 6, 2, 7, 4, 5}, 144);
}

TEST(RasterPageFlatten, CorpusTextAndImagePagesFlattenAsAWhole) {
  const std::string corpus = testsupport::SharedDir() + "/corpus/sample-files/";
  CheckPages(corpus + "004-pdflatex-4-pages/pdflatex-4-pages.pdf", {1, 2, 1}, 72);
  CheckPages(corpus + "003-pdflatex-image/pdflatex-image.pdf", {1}, 72);
}
