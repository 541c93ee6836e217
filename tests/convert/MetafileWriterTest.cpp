#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ConvertTestSupport.h"
#include "image/EnhancedMetafile.h"
#include "image/PixImage.h"
#include "image/WindowsMetafile.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace {

using converttest::PageColor;
using converttest::Rgb;
using platform::EnhancedMetafile;
using platform::MetafileRecorder;
using platform::WindowsMetafile;

uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<unsigned char>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// The test page as an image of the given depth (palette depths through the image's own reduction).
void MakeImage(PixImage& image, int32_t width, int32_t height, uint32_t bits) {
  std::vector<uint8_t> bmp = converttest::MakePageBmp(width, height);
  ASSERT_TRUE(image.CreateFromDib(bmp.data() + 14, static_cast<int64_t>(bmp.size()) - 14));
  if (bits < 24) {
    ASSERT_TRUE(image.DecreaseBpp(bits, false));
  }
}

// What the page writers draw: a white background rectangle with a white pen and brush, then the picture.
template <class Metafile>
void DrawPage(Metafile& metafile, PixImage& image, int32_t width, int32_t height) {
  uint32_t pen = metafile.CreatePen(1, 0xFFFFFF);
  uint32_t brush = metafile.CreateSolidBrush(0xFFFFFF);
  ASSERT_NE(pen, 0u);
  ASSERT_NE(brush, 0u);
  EXPECT_EQ(metafile.SelectObject(pen), MetafileRecorder::kStockBlackPen);
  EXPECT_EQ(metafile.SelectObject(brush), MetafileRecorder::kStockWhiteBrush);
  EXPECT_TRUE(metafile.Rectangle(0, 0, width, height));
  EXPECT_EQ(metafile.SelectObject(MetafileRecorder::kStockBlackPen), pen);
  EXPECT_EQ(metafile.SelectObject(MetafileRecorder::kStockWhiteBrush), brush);
  EXPECT_TRUE(metafile.DeleteObject(pen));
  EXPECT_TRUE(metafile.DeleteObject(brush));
  EXPECT_EQ(image.Draw(&metafile, 0, 0, width, height), 1);
}

void ExpectPagePixels(const converttest::Picture& picture, int32_t width, int32_t height, uint32_t bits) {
  ASSERT_EQ(picture.width, width);
  ASSERT_EQ(picture.height, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      Rgb want = PageColor(x, y, width, height);
      if (bits == 1) {
        // The two-colour reduction keeps black and white and sends the primaries to one of them.
        if (!(want == Rgb{0, 0, 0}) && !(want == Rgb{255, 255, 255})) continue;
      }
      ASSERT_EQ(picture.At(x, y), want) << "pixel " << x << "," << y << " at " << bits << " bits";
    }
}

// The metafile as an outside converter draws it: the page's pixels in a width x height rectangle.
void ExpectDrawnPage(const std::string& path, int32_t width, int32_t height, uint32_t bits) {
  std::string out;
  converttest::SvgImage drawn = converttest::MetafileImage(path, &out);
  ASSERT_TRUE(drawn.found) << out;
  EXPECT_EQ(drawn.drawnWidth, width);
  EXPECT_EQ(drawn.drawnHeight, height);
  ExpectPagePixels(drawn.picture, width, height, bits);
}

// Record types of an EMF file in order; false when the records do not tile the file exactly.
bool EmfRecords(const std::vector<unsigned char>& b, std::vector<uint32_t>* types) {
  size_t at = 0;
  while (at + 8 <= b.size()) {
    uint32_t type = Le32(b, at), size = Le32(b, at + 4);
    if (size < 8 || size % 4 != 0 || at + size > b.size()) return false;
    types->push_back(type);
    at += size;
  }
  return at == b.size();
}

TEST(MetafileWriter, EnhancedMetafileReadsBackThroughAnOutsideConverter) {
  if (!testsupport::HaveProgram("emf2svg-conv")) GTEST_FAIL() << "emf2svg-conv missing";
  testsupport::ScratchDir dir;
  for (uint32_t bits : {24u, 8u, 1u}) {
    SCOPED_TRACE(bits);
    const int32_t w = 37, h = 23;
    PixImage image;
    MakeImage(image, w, h, bits);
    const std::string path = dir.File("page" + std::to_string(bits) + ".emf");
    EnhancedMetafile emf;
    ASSERT_TRUE(emf.Create(path, {0, 0, 979, 608}, platform::kVirtualScreen, "www"));
    DrawPage(emf, image, w, h);
    ASSERT_TRUE(emf.Close());

    std::vector<unsigned char> b = testsupport::ReadFileBytes(path);
    ASSERT_GE(b.size(), 108u);
    EXPECT_EQ(std::memcmp(&b[40], " EMF", 4), 0);
    EXPECT_EQ(Le32(b, 48), b.size());                   // bytes
    EXPECT_EQ(Le16(b, 56), 3);                          // handles: the metafile, a pen and a brush
    EXPECT_EQ(Le32(b, 8), 0u);                          // bounds, inclusive
    EXPECT_EQ(Le32(b, 16), static_cast<uint32_t>(w - 1));
    EXPECT_EQ(Le32(b, 20), static_cast<uint32_t>(h - 1));
    EXPECT_EQ(Le32(b, 32), 979u);                       // frame as given
    EXPECT_EQ(Le32(b, 36), 608u);
    EXPECT_EQ(Le32(b, 72), 1920u);                      // reference device
    EXPECT_EQ(Le32(b, 80), 508u);
    const uint32_t chars = Le32(b, 60), offset = Le32(b, 64);
    ASSERT_EQ(chars, 5u);
    const unsigned char www[10] = {'w', 0, 'w', 0, 'w', 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&b[offset], www, sizeof www), 0);
    std::vector<uint32_t> types;
    ASSERT_TRUE(EmfRecords(b, &types));
    const std::vector<uint32_t> expected = {1, 38, 39, 37, 37, 43, 37, 37, 40, 40, 21, 81, 14};
    EXPECT_EQ(types, expected);
    EXPECT_EQ(Le32(b, 52), types.size());               // records

    ExpectDrawnPage(path, w, h, bits);
  }
}

TEST(MetafileWriter, WindowsMetafileReadsBackThroughAnOutsideConverter) {
  if (!testsupport::HaveProgram("wmf2svg")) GTEST_FAIL() << "wmf2svg missing";
  testsupport::ScratchDir dir;
  for (uint32_t bits : {24u, 4u}) {
    SCOPED_TRACE(bits);
    const int32_t w = 41, h = 19;
    PixImage image;
    MakeImage(image, w, h, bits);
    const std::string path = dir.File("page" + std::to_string(bits) + ".wmf");
    WindowsMetafile wmf;
    ASSERT_TRUE(wmf.Create(path));
    DrawPage(wmf, image, w, h);
    ASSERT_TRUE(wmf.Close());

    std::vector<unsigned char> b = testsupport::ReadFileBytes(path);
    ASSERT_GE(b.size(), 18u);
    EXPECT_EQ(Le16(b, 0), 2);        // on disk
    EXPECT_EQ(Le16(b, 2), 9);        // header words
    EXPECT_EQ(Le16(b, 4), 0x0300);
    EXPECT_EQ(Le32(b, 6) * 2u, b.size());
    // Records tile the file; the largest is the bitmap.
    size_t at = 18;
    uint32_t largest = 0;
    std::vector<uint16_t> functions;
    while (at + 6 <= b.size()) {
      uint32_t words = Le32(b, at);
      ASSERT_GE(words, 3u);
      functions.push_back(Le16(b, at + 4));
      largest = std::max(largest, words);
      at += words * 2u;
    }
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(Le32(b, 12), largest);
    EXPECT_EQ(functions.back(), 0);
    EXPECT_EQ(std::count(functions.begin(), functions.end(), WindowsMetafile::kStretchDib), 1);
    EXPECT_EQ(std::count(functions.begin(), functions.end(), WindowsMetafile::kRectangle), 1);

    ExpectDrawnPage(path, w, h, bits);
  }
}

TEST(MetafileWriter, PagesTheFormatCannotHoldLeaveNoFile) {
  testsupport::ScratchDir dir;
  // A WMF holds 16-bit coordinates: a page 40000 pixels wide cannot be described and is refused whole.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } dib = {{40, 40000, 1, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  std::vector<uint8_t> bits(DibRowBytes(40000, 1), 0xAA);
  const std::string wide = dir.File("wide.wmf");
  WindowsMetafile wmf;
  ASSERT_TRUE(wmf.Create(wide));
  EXPECT_EQ(wmf.StretchDIBits(0, 0, 40000, 1, 0, 0, 40000, 1, bits.data(),
                              reinterpret_cast<const BITMAPINFO*>(&dib), 0, kRopSourceCopy),
            0);
  EXPECT_FALSE(wmf.Close());
  EXPECT_FALSE(platform::IsReadableFile(wide));

  // The same page fits an EMF.
  EnhancedMetafile emf;
  ASSERT_TRUE(emf.Create(dir.File("wide.emf"), {0, 0, 1, 1}, platform::kVirtualScreen, "www"));
  EXPECT_EQ(emf.StretchDIBits(0, 0, 40000, 1, 0, 0, 40000, 1, bits.data(), reinterpret_cast<const BITMAPINFO*>(&dib),
                              0, kRopSourceCopy),
            1);
  EXPECT_TRUE(emf.Close());

  // Broken DIB headers are refused without touching their bits.
  EnhancedMetafile bad;
  ASSERT_TRUE(bad.Create(dir.File("bad.emf"), {0, 0, 1, 1}, platform::kVirtualScreen, "www"));
  dib.header.biBitCount = 7;
  EXPECT_EQ(bad.StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, bits.data(), reinterpret_cast<const BITMAPINFO*>(&dib), 0,
                              kRopSourceCopy),
            0);
  EXPECT_EQ(bad.StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, nullptr, nullptr, 0, kRopSourceCopy), 0);
  EXPECT_TRUE(bad.Close());

  // A folder that does not exist, and a metafile dropped before it was closed.
  EnhancedMetafile nowhere;
  EXPECT_FALSE(nowhere.Create(dir.File("missing/page.emf"), {0, 0, 1, 1}, platform::kVirtualScreen, "www"));
  EXPECT_EQ(nowhere.CreatePen(1, 0), 0u);
  const std::string dropped = dir.File("dropped.wmf");
  {
    WindowsMetafile unfinished;
    ASSERT_TRUE(unfinished.Create(dropped));
    EXPECT_TRUE(unfinished.Rectangle(0, 0, 5, 5));
  }
  EXPECT_FALSE(platform::IsReadableFile(dropped));
}

}  // namespace
