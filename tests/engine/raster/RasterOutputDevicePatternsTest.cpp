// Tiling patterns and the page size drawn through the interpreter: pages of many fills of one pattern, a cell
// too costly to draw as often as its fills ask, and a page at the size limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/PdfDocument.h"
#include "engine/raster/RasterOutputDevice.h"
#include "support/TestSupport.h"
#include "tests/engine/document/PdfFileBuilder.h"

namespace {

const uint8_t kWhite[3] = {255, 255, 255};

// The first page of a PDF file drawn on a page renderer's kind of device; what it said on standard error.
struct DrawnPage {
  std::unique_ptr<RasterOutputDevice> device;
  std::string said;
};

template <typename Device = RasterOutputDevice>
DrawnPage Draw(const std::string& data, double dpi) {
  pdftest::FileDocument doc(data);
  EXPECT_TRUE(doc->IsOk());
  DrawnPage page{std::make_unique<Device>(kBgr8, 1, false, kWhite, true, true), ""};
  page.device->StartDocument(doc->GetXref());
  testing::internal::CaptureStderr();
  doc->DisplayPage(page.device.get(), 1, dpi, dpi, 0, false, true, true, nullptr, nullptr);
  page.said = testing::internal::GetCapturedStderr();
  return page;
}

std::string Fixture(const std::string& name) {
  const std::vector<unsigned char> bytes =
      testsupport::ReadFileBytes(testsupport::SharedDir() + "/fixtures/turn5/" + name);
  return std::string(bytes.begin(), bytes.end());
}

uint8_t Gray(const RasterBitmap* bitmap, int32_t x, int32_t y) {
  uint8_t c[3] = {0, 0, 0};
  bitmap->GetPixel(x, y, c);
  return c[1];
}

// A device whose pages may spend only a little work on patterns, so that the bound is reached quickly.
class SmallPatternBoundDevice : public RasterOutputDevice {
 public:
  using RasterOutputDevice::RasterOutputDevice;
  void BeginPage(int pageNumber, PdfGraphicsState* state) override {
    RasterOutputDevice::BeginPage(pageNumber, state);
    SetPatternWorkLeft(int64_t{1} << 26);
  }
};

}  // namespace

TEST(RasterOutputDevicePatternPages, EveryFillOfAPatternUsedTwentyThousandTimesIsDrawn) {
  // 20,000 squares of 1.5 points on a 2-point grid, each filled with one pattern of solid black cells.
  const DrawnPage page = Draw(Fixture("manypat.pdf"), 72);
  const RasterBitmap* bitmap = page.device->GetPageBitmap();
  ASSERT_EQ(bitmap->GetWidth(), 400);
  ASSERT_EQ(bitmap->GetHeight(), 200);
  int32_t drawn = 0, dark = 0;
  for (int32_t a = 0; a < 200; ++a) {
    for (int32_t b = 0; b < 100; ++b) drawn += Gray(bitmap, 2 * a, 199 - 2 * b) < 128;
  }
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 400; ++x) dark += Gray(bitmap, x, y) < 128;
  }
  EXPECT_EQ(drawn, 20000);
  EXPECT_EQ(dark, 80000);  // as MuPDF draws it: the whole pixel of each square, no more
  EXPECT_FALSE(page.device->PatternWorkExhausted());
  EXPECT_EQ(page.said, "");
}

TEST(RasterOutputDevicePatternPages, CostlyCellDrawnAfreshForEachFillEndsAndSaysSo) {
  // An uncoloured pattern whose cell runs 400 fills, painting 2,000 squares in as many colours: no tile can
  // serve two of them, and the cell's work stops the page's pattern fills, once, with a line on standard error.
  std::string cell;
  for (int k = 0; k < 400; ++k) cell += "0 0 4 4 re f\n";
  std::string content = "/CS cs\n";
  for (int k = 0; k < 2000; ++k) {
    content += std::to_string(k / 2000.0) + " /P scn " + std::to_string(2 * (k % 100)) + " " +
               std::to_string(2 * (k / 100)) + " 1.5 1.5 re f\n";
  }
  pdftest::PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 40] /Contents 4 0 R "
              "/Resources << /Pattern << /P 5 0 R >> /ColorSpace << /CS [/Pattern /DeviceGray] >> >> >>");
  b.Stream(4, "", content);
  b.Stream(5, "/Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
              "/Resources << >>", cell);
  b.ClassicXref("/Root 1 0 R");
  const DrawnPage page = Draw<SmallPatternBoundDevice>(b.Data(), 72);
  EXPECT_TRUE(page.device->PatternWorkExhausted());
  EXPECT_EQ(page.said,
            "Page 1: pattern fills left undrawn: they need more work than one page may spend on patterns.\n");
  // The first squares are drawn, the last are not.
  const RasterBitmap* bitmap = page.device->GetPageBitmap();
  EXPECT_LT(Gray(bitmap, 2, 39), 128);
  EXPECT_EQ(Gray(bitmap, 198, 1), 255);
}

TEST(RasterOutputDevicePatternPages, PageAtTheSizeLimitKeepsItsWholeWidth) {
  // 14400 x 2 points at 300 dpi: 60,000 pixels wide, as 14400 / 72 x 300 is.
  const DrawnPage page = Draw(Fixture("w14400.pdf"), 300);
  const RasterBitmap* bitmap = page.device->GetPageBitmap();
  EXPECT_EQ(bitmap->GetWidth(), 60000);
  EXPECT_EQ(bitmap->GetHeight(), 8);
  EXPECT_FALSE(page.device->IsPageSizeLimited());
  uint8_t c[3];
  bitmap->GetPixel(20, 4, c);
  EXPECT_EQ(c[2], 255);  // the blue bar at the left edge (R, G, B)
  EXPECT_EQ(c[0], 0);
  bitmap->GetPixel(59999, 4, c);
  EXPECT_EQ(c[0], 255);
}
