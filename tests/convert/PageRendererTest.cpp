#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert/PageRenderer.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfMd5.h"
#include "engine/raster/RasterOutputDevice.h"
#include "support/TestSupport.h"
#include "tests/convert/GeneratedPages.h"
#include "tests/engine/document/PdfFileBuilder.h"

using pdftest::PdfFileBuilder;
using testsupport::ScratchDir;

namespace {

// A one-page document: the page dictionary gets pageEntries and a content stream of content.
std::string OnePage(const std::string& pageEntries, const std::string& content) {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R " + pageEntries + " /Contents 4 0 R >>");
  b.Stream(4, "", content);
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

std::string WriteFile(const ScratchDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.File(name);
  testsupport::WriteFileBytes(path, bytes.data(), bytes.size());
  return path;
}

// Writes the renderer's image and lets Pillow read it back: "W H R,G,B" of pixel (x, y), or "" when unreadable.
std::string ReadBackWithPillow(PageRenderer* renderer, const ScratchDir& dir, int x, int y) {
  int32_t size = 0;
  const uint8_t* image = renderer->GetImage(&size);
  if (!image) return "";
  const std::string path = dir.File("page.bmp");
  testsupport::WriteFileBytes(path, image, static_cast<size_t>(size));
  std::string out;
  const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
                          "'); im.load(); p = im.convert('RGB').getpixel((" + std::to_string(x) + ", " +
                          std::to_string(y) + ")); print(im.size[0], im.size[1], '%d,%d,%d' % p)\"";
  if (testsupport::RunCommand(cmd, &out) != 0) return "";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

const char kRedSquare[] = "1 0 0 rg 20 20 32 32 re f";

}  // namespace

TEST(PageRenderer, OpenResults) {
  ScratchDir dir;
  PageRenderer r;
  EXPECT_EQ(r.Open(dir.File("missing.pdf").c_str(), nullptr, nullptr), -1);
  EXPECT_FALSE(r.IsReady());
  EXPECT_EQ(r.Open(WriteFile(dir, "junk.pdf", "not a pdf at all").c_str(), nullptr, nullptr), -1);
  const std::string encrypted =
      testsupport::SharedDir() + "/corpus/sample-files/005-libreoffice-writer-password/libreoffice-writer-password.pdf";
  EXPECT_EQ(r.Open(encrypted.c_str(), "wrong", "wrong"), -2);
  EXPECT_FALSE(r.IsReady());
  ASSERT_EQ(r.Open(WriteFile(dir, "a.pdf", OnePage("/MediaBox [0 0 72 72]", kRedSquare)).c_str(), nullptr, nullptr),
            1);
  EXPECT_TRUE(r.IsReady());
  EXPECT_EQ(r.PageCount(), 1);
  EXPECT_EQ(r.Close(), 1);
  EXPECT_FALSE(r.IsReady());
  EXPECT_EQ(r.PageCount(), 0);
}

TEST(PageRenderer, Options) {
  ScratchDir dir;
  PageRenderer r;
  EXPECT_EQ(r.SetOption(kRendererZoom, 150, 0), 0);  // no document yet
  ASSERT_EQ(r.Open(WriteFile(dir, "a.pdf", OnePage("/MediaBox [0 0 72 72]", kRedSquare)).c_str(), nullptr, nullptr),
            1);
  struct Case {
    int32_t id, n1, n2, result;
    double dpiX, dpiY;
  } cases[] = {
      {kRendererResolution, 96, 200, 1, 96, 200},  // zoom 100: the resolutions exactly
      {kRendererZoom, 150, 0, 1, 144, 300},
      {kRendererResolution, 120, 120, 1, 180, 180},
      {kRendererZoom, 0, 0, 0, 180, 180},  // refused, nothing changes
      {kRendererResolution, 0, 300, 0, 180, 180},
      {kRendererReserved, 2, 0, 1, 180, 180},
      {kRendererReserved, 4, 0, 0, 180, 180},
      {9, 1, 1, 0, 180, 180},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.SetOption(c.id, c.n1, c.n2), c.result) << c.id << " " << c.n1;
    EXPECT_DOUBLE_EQ(r.GetRenderDpiX(), c.dpiX) << c.id << " " << c.n1;
    EXPECT_DOUBLE_EQ(r.GetRenderDpiY(), c.dpiY) << c.id << " " << c.n1;
  }
  EXPECT_EQ(r.SetOption(kRendererText, 0, 0), 1);
  EXPECT_EQ(r.GetDevice()->GetTextEnabled(), 0);
  ASSERT_EQ(r.RenderPage(1), 1);
  EXPECT_EQ(r.GetRenderedWidth(), 180);
  EXPECT_EQ(r.GetRenderedHeight(), 180);
}

TEST(PageRenderer, RendersIntoABmpFileThatOutsideReadersRead) {
  ScratchDir dir;
  PageRenderer r;
  ASSERT_EQ(r.Open(WriteFile(dir, "a.pdf", OnePage("/MediaBox [0 0 72 72]", kRedSquare)).c_str(), nullptr, nullptr),
            1);
  int32_t size = -7;
  ASSERT_EQ(r.SetOption(kRendererResolution, 100, 100), 1);
  ASSERT_EQ(r.RenderPage(1), 1);
  EXPECT_EQ(r.GetRenderedWidth(), 100);
  EXPECT_EQ(r.GetRenderedHeight(), 100);
  const uint8_t* image = r.GetImage(&size);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(size, 54 + 100 * 300);
  EXPECT_EQ(std::memcmp(image, "BM", 2), 0);
  // The square covers points 20..52, pixels 28..72 at 100 dpi; y counts from the top.
  EXPECT_EQ(ReadBackWithPillow(&r, dir, 50, 50), "100 100 255,0,0");
  EXPECT_EQ(ReadBackWithPillow(&r, dir, 10, 10), "100 100 255,255,255");
  // The same page again reuses the bitmap and gives the same file.
  ASSERT_EQ(r.RenderPage(1), 1);
  EXPECT_EQ(r.GetImage(&size), image);
  EXPECT_EQ(ReadBackWithPillow(&r, dir, 50, 50), "100 100 255,0,0");
}

// The page is kept in the rows of its BMP file (bottom-up, padded to 4 bytes): the file reads the right way up
// and its padding is zero, on the first page and on a page that reuses the bitmap.
TEST(PageRenderer, PageRowsAreTheBmpFileRows) {
  ScratchDir dir;
  PageRenderer r;
  // 30 x 20 points at 72 dpi: rows of 90 bytes, 92 in the file; a red square in the top left corner only.
  const std::string path = WriteFile(dir, "corner.pdf", OnePage("/MediaBox [0 0 30 20]", "1 0 0 rg 0 10 10 10 re f"));
  ASSERT_EQ(r.Open(path.c_str(), nullptr, nullptr), 1);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(r.RenderPage(1), 1);
    EXPECT_EQ(ReadBackWithPillow(&r, dir, 2, 2), "30 20 255,0,0") << round;
    EXPECT_EQ(ReadBackWithPillow(&r, dir, 2, 17), "30 20 255,255,255") << round;
    EXPECT_EQ(ReadBackWithPillow(&r, dir, 27, 2), "30 20 255,255,255") << round;
    int32_t size = 0;
    const uint8_t* file = r.GetImage(&size);
    ASSERT_EQ(size, 54 + 20 * 92);
    for (int row = 0; row < 20; ++row) {
      EXPECT_EQ(file[54 + row * 92 + 90], 0) << row;
      EXPECT_EQ(file[54 + row * 92 + 91], 0) << row;
    }
  }
}

// A page of the same size reuses the bitmap, clearing only what the page before drew: nothing of that page
// shows through, drawn opaque or translucent.
TEST(PageRenderer, NextPageOfTheSameSizeStartsFromCleanPaper) {
  ScratchDir dir;
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 40 40] >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /ExtGState << /H << /ca 0.5 >> >> >> >>");
  b.Stream(4, "", "1 0 0 rg 0 20 10 10 re f /H gs 0 0 1 rg 20 20 10 10 re f");
  b.Object(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  b.Stream(6, "", "0 1 0 rg 30 0 10 10 re f");
  b.ClassicXref("/Root 1 0 R");
  PageRenderer r;
  ASSERT_EQ(r.Open(WriteFile(dir, "two.pdf", b.Data()).c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(r.RenderPage(1), 1);
  const RasterBitmap* page = r.GetDevice()->GetPageBitmap();
  uint8_t c[3];
  page->GetPixel(5, 15, c);
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[1], 0);
  page->GetPixel(25, 15, c);
  EXPECT_EQ(c[2], 255);
  EXPECT_NEAR(c[0], 128, 1);
  ASSERT_EQ(r.RenderPage(2), 1);
  ASSERT_EQ(r.GetDevice()->GetPageBitmap(), page);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      page->GetPixel(x, y, c);
      const bool green = x >= 30 && y >= 30;
      ASSERT_EQ(c[0], green ? 0 : 255) << x << "," << y;
      ASSERT_EQ(c[1], 255) << x << "," << y;
      ASSERT_EQ(page->GetAlpha(x, y), 255) << x << "," << y;
    }
  }
}

// Thousands of saved states under a clip of thousands of curved subpaths: each state shares the clip, so the
// page ends quickly (the test's time limit bounds it), and every fill is still cut to its blob.
TEST(PageRenderer, SavedStatesUnderALargeClip) {
  ScratchDir dir;
  PageRenderer r;
  ASSERT_EQ(r.Open(WriteFile(dir, "clips.pdf", generatedpages::ClipStackPdf()).c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(r.RenderPage(1), 1);
  const RasterBitmap* page = r.GetDevice()->GetPageBitmap();
  ASSERT_EQ(page->GetHeight(), 792);
  using generatedpages::kClipBlobs;
  using generatedpages::kClipSaves;
  for (int cell : {0, 1, 46, 47, 2186, 2187, 3012}) {
    // The last fill of the cell sets its gray.
    const int last = cell + kClipBlobs < kClipSaves ? cell + kClipBlobs : cell;
    const int gray = static_cast<int>(255 * ((last % 7) / 10.0) + 0.5);
    double cx, cy;
    generatedpages::ClipBlobCentre(cell, &cx, &cy);
    const int x = static_cast<int>(cx), y = 792 - 1 - static_cast<int>(cy);
    uint8_t inside[3] = {}, gap[3] = {}, below[3] = {};
    page->GetPixel(x, y, inside);
    page->GetPixel(x + 6, y, gap);    // between two blobs, inside the filled square
    page->GetPixel(x, y + 6, below);  // between two rows of blobs
    EXPECT_NEAR(inside[0], gray, 2) << cell;
    EXPECT_EQ(gap[0], 255) << cell;
    EXPECT_EQ(below[0], 255) << cell;
  }
}

// A page of a million nested q around a blue square: past the depth bound a run of q shares one kept state
// and saves nothing on the device, so the page stays small, and the square is drawn as on a page that nests
// shallowly.
TEST(PageRenderer, MillionNestedSavesDrawTheirSquare) {
  PageRenderer r;
  const std::string pdf = testsupport::SharedDir() + "/fixtures/turn4/deep-q.pdf";
  ASSERT_EQ(r.Open(pdf.c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(r.SetOption(kRendererResolution, 36, 36), 1);
  ASSERT_EQ(r.RenderPage(1), 1);
  const RasterBitmap* page = r.GetDevice()->GetPageBitmap();
  ASSERT_EQ(page->GetHeight(), 396);
  // The square covers points 100..300, pixels 50..150 at 36 dpi; y counts from the top.
  uint8_t inside[3] = {}, outside[3] = {};
  page->GetPixel(100, 396 - 100, inside);
  page->GetPixel(200, 396 - 100, outside);
  EXPECT_EQ(inside[0] * 65536 + inside[1] * 256 + inside[2], 0x0000ff);
  EXPECT_EQ(outside[0] * 65536 + outside[1] * 256 + outside[2], 0xffffff);
}

// One image drawn forty times through a soft mask far finer than the page shows: the mask is read once,
// reduced as it is read, and every band still shows exactly its two opaque quarters.
TEST(PageRenderer, ImageDrawnOftenThroughAHugeSoftMask) {
  ScratchDir dir;
  PageRenderer r;
  const std::string pdf = generatedpages::SoftMaskRepeatPdf(6000, 1000, 40);
  ASSERT_EQ(r.Open(WriteFile(dir, "smask.pdf", pdf).c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(r.RenderPage(1), 1);
  const RasterBitmap* page = r.GetDevice()->GetPageBitmap();
  for (int band : {0, 1, 20, 39}) {
    const int top = 792 - (26 + 18 * band);  // device row of the band's top edge
    struct Probe {
      int x, y;
      bool red;
    } probes[] = {{85, top + 4, true}, {235, top + 4, false}, {85, top + 12, false}, {235, top + 12, true}};
    for (const Probe& p : probes) {
      uint8_t rgb[3] = {};
      page->GetPixel(p.x, p.y, rgb);
      EXPECT_EQ(rgb[0], 255) << band << " " << p.x << "," << p.y;
      EXPECT_EQ(rgb[1], p.red ? 0 : 255) << band << " " << p.x << "," << p.y;
    }
    // Between the bands the page stays white.
    uint8_t gap[3] = {};
    page->GetPixel(85, top + 17, gap);
    EXPECT_EQ(gap[1], 255) << band;
  }
}

TEST(PageRenderer, PagesThatAreNotRendered) {
  ScratchDir dir;
  PageRenderer r;
  EXPECT_EQ(r.RenderPage(1), 0);
  int32_t size = -7;
  EXPECT_EQ(r.GetImage(&size), nullptr);
  EXPECT_EQ(size, -7);
  ASSERT_EQ(r.Open(WriteFile(dir, "a.pdf", OnePage("/MediaBox [0 0 72 72]", kRedSquare)).c_str(), nullptr, nullptr),
            1);
  ASSERT_EQ(r.RenderPage(1), 1);
  for (int32_t page : {0, -1, 2, 1 << 30}) EXPECT_EQ(r.RenderPage(page), 0) << page;
  EXPECT_EQ(r.GetRenderedWidth(), 72);
}

// Boxes that show nothing are not taken: an empty media box gives the default Letter page, a crop box without
// area or outside the media box gives the whole media box. Each page is drawn, square and all.
TEST(PageRenderer, PagesWithDegenerateBoxesAreDrawn) {
  struct Case {
    const char* boxes;
    int32_t width, height;
  } cases[] = {
      {"/MediaBox [0 0 0 0]", 612, 792},
      {"/MediaBox [0 0 200 0]", 612, 792},
      {"/MediaBox [0 0 72 72] /CropBox [10 10 10 60]", 72, 72},
      {"/MediaBox [0 0 72 72] /CropBox [300 300 400 400]", 72, 72},
      {"/MediaBox [0 0 72 72] /CropBox [-300 20 -100 60]", 72, 72},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    PageRenderer r;
    ASSERT_EQ(r.Open(WriteFile(dir, "box.pdf", OnePage(c.boxes, kRedSquare)).c_str(), nullptr, nullptr), 1);
    ASSERT_EQ(r.RenderPage(1), 1) << c.boxes;
    EXPECT_EQ(r.GetRenderedWidth(), c.width) << c.boxes;
    EXPECT_EQ(r.GetRenderedHeight(), c.height) << c.boxes;
    uint8_t pixel[3] = {};
    r.GetDevice()->GetPageBitmap()->GetPixel(30, c.height - 30, pixel);  // inside the square at (20..52)
    EXPECT_EQ(pixel[0], 255) << c.boxes;  // red
    EXPECT_EQ(pixel[2], 0) << c.boxes;
  }
}

TEST(PageRenderer, PageTwiceTheLargestSizeIsClamped) {
  ScratchDir dir;
  PageRenderer r;
  ASSERT_EQ(r.Open(WriteFile(dir, "wide.pdf", OnePage("/MediaBox [0 0 28800 36]", "0 g 0 0 28800 36 re f")).c_str(),
                   nullptr, nullptr),
            1);
  ASSERT_EQ(r.SetOption(kRendererResolution, 100, 100), 1);
  ASSERT_EQ(r.RenderPage(1), 1);
  EXPECT_EQ(r.GetRenderedWidth(), 20000);
  EXPECT_EQ(r.GetRenderedHeight(), 50);
  EXPECT_TRUE(r.GetDevice()->IsPageSizeLimited());
}

TEST(PageRenderer, MemoryExhaustionFailsThePageNotTheProcess) {
  // 14400 points square at 1200 dpi needs a bitmap of 240,000 pixels a side; the next, small page renders.
  ScratchDir dir;
  PageRenderer r;
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] /Contents 4 0 R >>");
  b.Stream(4, "", kRedSquare);
  b.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 6 6] /Contents 4 0 R >>");
  b.ClassicXref("/Root 1 0 R");
  ASSERT_EQ(r.Open(WriteFile(dir, "two.pdf", b.Data()).c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(r.SetOption(kRendererResolution, 1200, 1200), 1);
  EXPECT_EQ(r.RenderPage(1), 0);
  EXPECT_EQ(r.RenderPage(2), 1);
  EXPECT_EQ(r.GetRenderedWidth(), 100);
}

// A page whose bitmap would be too large, or larger than the caller can take, is refused before anything of it
// is drawn, and says so; the pages around it render. Without a bound from the caller only the bitmap's 2 GB
// limit a page: a page wider than 32767 pixels is drawn.
TEST(PageRenderer, PagesTooLargeAreRefusedBeforeRendering) {
  struct Case {
    const char* box;
    int32_t dpi;
    int32_t most;  // the caller's bound on either side, 0 for none
    bool tooLarge;
    int32_t width, height;  // the refused or drawn size in pixels
  } cases[] = {
      {"/MediaBox [0 0 28800 28800]", 1200, 0, true, 239999, 239999},  // cut to 14400 points first
      {"/MediaBox [0 0 14400 14400]", 1200, 0, true, 240000, 240000},  // at the limit: its whole size
      {"/MediaBox [0 0 2384 3370]", 1200, 0, true, 39733, 56167},      // A0
      {"/MediaBox [0 0 2384 3370] /Rotate 90", 1200, 0, true, 56167, 39733},
      {"/MediaBox [0 0 7200 7200]", 300, 0, true, 30000, 30000},       // 2.7 GB
      {"/MediaBox [0 0 7864.32 72]", 300, 0, false, 32768, 300},       // wider than 16 bits hold: drawn
      {"/MediaBox [0 0 7864.32 72]", 300, 32767, true, 32768, 300},    // one pixel past the caller's bound
      {"/MediaBox [0 0 72 7864.32]", 300, 32767, true, 300, 32768},
      {"/MediaBox [0 0 7864 72]", 300, 32767, false, 32767, 300},      // at the bound: drawn
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    PdfFileBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    b.Object(3, std::string("<< /Type /Page /Parent 2 0 R ") + c.box + " /Contents 4 0 R >>");
    b.Stream(4, "", kRedSquare);
    b.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 24 24] /Contents 4 0 R >>");
    b.ClassicXref("/Root 1 0 R");
    PageRenderer r;
    if (c.most) r.SetMaxPageSize(c.most, c.most);  // before the document: the device takes it when made
    ASSERT_EQ(r.Open(WriteFile(dir, "big.pdf", b.Data()).c_str(), nullptr, nullptr), 1);
    ASSERT_EQ(r.SetOption(kRendererResolution, c.dpi, c.dpi), 1);
    ASSERT_EQ(r.RenderPage(2), 1);
    const RasterBitmap* small = r.GetDevice()->GetPageBitmap();
    if (!c.tooLarge) {
      EXPECT_EQ(r.RenderPage(1), 1) << c.box;
      EXPECT_FALSE(r.LastPageTooLarge()) << c.box;
      EXPECT_EQ(r.GetRenderedWidth(), c.width) << c.box;
      EXPECT_EQ(r.GetRenderedHeight(), c.height) << c.box;
      continue;
    }
    EXPECT_EQ(r.RenderPage(1), 0) << c.box;
    EXPECT_TRUE(r.LastPageTooLarge()) << c.box;
    EXPECT_TRUE(r.GetDevice()->PageTooLarge()) << c.box;
    EXPECT_EQ(r.GetDevice()->GetRefusedWidth(), c.width) << c.box;
    EXPECT_EQ(r.GetDevice()->GetRefusedHeight(), c.height) << c.box;
    // No page was begun: the small page's bitmap is still the device's.
    EXPECT_EQ(r.GetDevice()->GetPageBitmap(), small) << c.box;
    EXPECT_EQ(r.RenderPage(2), 1) << c.box;
    EXPECT_FALSE(r.LastPageTooLarge()) << c.box;
  }
  // The limits themselves: bitmaps below 2 GB (an A0 page at 600 dpi passes), and the caller's bounds on each
  // side, which an open renderer passes on at once.
  PageRenderer r;
  ScratchDir other;
  ASSERT_EQ(r.Open(WriteFile(other, "a.pdf", OnePage("/MediaBox [0 0 72 72]", kRedSquare)).c_str(), nullptr, nullptr),
            1);
  const RasterOutputDevice* device = r.GetDevice();
  EXPECT_TRUE(device->PageSizeFits(19867, 28083));
  EXPECT_TRUE(device->PageSizeFits(26000, 27500));
  EXPECT_FALSE(device->PageSizeFits(27000, 27000));
  EXPECT_TRUE(device->PageSizeFits(480000, 1000));
  r.SetMaxPageSize(32767, 65500);
  EXPECT_TRUE(device->PageSizeFits(32767, 1));
  EXPECT_TRUE(device->PageSizeFits(1, 65500));
  EXPECT_FALSE(device->PageSizeFits(32768, 1));
  EXPECT_FALSE(device->PageSizeFits(1, 65501));
  r.SetMaxPageSize(INT32_MAX, INT32_MAX);
  EXPECT_TRUE(device->PageSizeFits(32768, 1));
  EXPECT_TRUE(device->PageSizeFits(1, 65501));
}

TEST(PageRenderer, HostileTransformsEndQuickly) {
  ScratchDir dir;
  PageRenderer r;
  const std::string content =
      "q 1e10 0 0 1e10 0 0 cm 0 0 1 1 re f Q "
      "q 1e-30 0 0 1e-30 0 0 cm 0 0 1e30 1e30 re f Q "
      "q 1e10 1e10 1e10 1e10 -1e10 1e10 cm 10 w 0 0 m 1e9 1 l 1e9 -1e9 l S Q "
      "0 0 m 1e300 1e300 l -1e300 1e300 l h f "
      "[1e-9 1e-9] 0 d 1 w 0 0 m 72 72 l S";
  ASSERT_EQ(r.Open(WriteFile(dir, "h.pdf", OnePage("/MediaBox [0 0 72 72]", content)).c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(r.SetOption(kRendererResolution, 150, 150), 1);
  EXPECT_EQ(r.RenderPage(1), 1);
}

TEST(PageRenderer, RenderersShareOneSettingsObject) {
  const int32_t base = PdfGlobalSettings::GetUserCount();
  PdfGlobalSettings* before = PdfGlobalSettings::Current();
  {
    auto first = std::make_unique<PageRenderer>();
    PdfGlobalSettings* shared = PdfGlobalSettings::Current();
    ASSERT_NE(shared, nullptr);
    auto second = std::make_unique<PageRenderer>();
    EXPECT_EQ(PdfGlobalSettings::Current(), shared);
    EXPECT_EQ(PdfGlobalSettings::GetUserCount(), base + 2);
    first.reset();
    EXPECT_EQ(PdfGlobalSettings::Current(), shared);
    second.reset();
    EXPECT_EQ(PdfGlobalSettings::GetUserCount(), base);
  }
  if (base == 0) {
    EXPECT_EQ(PdfGlobalSettings::Current(), nullptr);
  } else {
    EXPECT_EQ(PdfGlobalSettings::Current(), before);
  }
  // Renderers made and dropped on several threads at once keep the count exact.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 5; ++i) PageRenderer renderer;
    });
  }
  PageRenderer held;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(PdfGlobalSettings::GetUserCount(), base + 1);
  EXPECT_NE(PdfGlobalSettings::Current(), nullptr);
}

// Tiling-pattern pages render to the same bytes as they did before a tile was drawn only where its stamps
// show (tests/fixtures/render/make_pattern_fills.py): cells turned, scaled and overlapping, holding a
// non-isolated group, a shading, an image and a stroke (page 2), and spaced uncoloured cells holding an image
// mask, a soft-masked group, text drawn with hairline outlines and a nested pattern (page 3), each painted by
// many small fills; and the shading fixtures' tiling pages. The checksums were recorded from the earlier
// renderer. Page 1, a cell that is an isolated group, is left out: the group is now cut to the drawn part, and
// at its new offset a few edge pixels round one or two levels apart. Four shading pages of abutting cells were
// recorded again once a stamp ended where the next cell's begins (a pixel the two share is no longer covered
// twice) and cut borders took the alpha of the content inside instead of an opaque one: a few hundred edge
// pixels changed.
TEST(PageRendererPatterns, PatternPagesRenderAsBefore) {
  struct Case {
    const char* pdf;
    int32_t page;
    int32_t dpi;
    const char* md5;
  } cases[] = {
      {"render/pattern-fills.pdf", 2, 37, "d80ed3b6698a1f5e4d4b5829a85f7033"},
      {"render/pattern-fills.pdf", 2, 50, "ef6e95f2cf71c523b706270d9deae0d9"},
      {"render/pattern-fills.pdf", 2, 72, "888bcbd29bc9a7b16bfa24c76e8feddb"},
      {"render/pattern-fills.pdf", 2, 100, "53d4f01b5d7b8df977201e5be72d9d6c"},
      {"render/pattern-fills.pdf", 2, 150, "ef0ec2fa6c8037ee73974d0b3565fc26"},
      {"render/pattern-fills.pdf", 3, 50, "82060e528a47a7b91527639d7a7fb40e"},
      {"render/pattern-fills.pdf", 3, 72, "3679f549f799b29cb9f168911ea74af9"},
      {"render/pattern-fills.pdf", 3, 150, "d640900e60a0c040bee70f81d06de90a"},
      {"shading/patterns.pdf", 1, 72, "531814269a34de3384bc971f7b4278f4"},
      {"shading/patterns.pdf", 2, 72, "df79595b0316cacc76da87bb0c4d7b0b"},
      {"shading/patterns.pdf", 3, 100, "a19a2265b1b76d18c75880b9b8ed60ce"},
      {"shading/patterns.pdf", 4, 100, "51e915d9d124b381c21cd763000c1fce"},
      {"shading/patterns.pdf", 5, 72, "c4d5a4eef250a2d0330d70d5488f324f"},
      {"shading/patterns.pdf", 7, 100, "1ebc29a95c8113071a6896f22d246a0d"},
      {"shading/cairo.pdf", 4, 100, "8d25334ff03dd4140da39c8772716f76"},
  };
  for (const Case& c : cases) {
    const std::string pdf = testsupport::SourceDir() + "/tests/fixtures/" + c.pdf;
    PageRenderer r;
    ASSERT_EQ(r.Open(pdf.c_str(), nullptr, nullptr), 1) << c.pdf;
    ASSERT_EQ(r.SetOption(kRendererResolution, c.dpi, c.dpi), 1);
    ASSERT_EQ(r.RenderPage(c.page), 1) << c.pdf << " page " << c.page;
    int32_t size = 0;
    const uint8_t* image = r.GetImage(&size);
    ASSERT_NE(image, nullptr);
    PdfMd5 md5;
    md5.Update(image, static_cast<size_t>(size));
    uint8_t digest[16];
    md5.Finish(digest);
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ(hex, c.md5) << c.pdf << " page " << c.page << " at " << c.dpi << " dpi";
  }
}
