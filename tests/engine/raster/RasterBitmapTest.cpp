#include "engine/raster/RasterBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "base/CheckedAlloc.h"
#include "tests/support/TestSupport.h"

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint8_t* PixelAt(RasterBitmap& bm, int32_t x, int32_t y) {
  return bm.GetData() + static_cast<int64_t>(y) * bm.GetRowSize() + 3 * x;
}

}  // namespace

TEST(RasterBitmap, RowSizesByFormat) {
  struct Case {
    RasterPixelFormat format;
    int32_t width, pad, rowSize, bitCount;
  } cases[] = {
      {kMono1, 9, 1, 2, 1},   {kMono1, 16, 1, 2, 1}, {kMono8, 5, 1, 5, 8},  {kMono8, 5, 4, 8, 8},
      {kRgb8, 1, 1, 3, 24},   {kBgr8, 5, 1, 15, 24}, {kBgr8, 5, 4, 16, 24}, {kBgr8, 5, 7, 21, 24},
      {kBgr8, 5, 0, 15, 24},  // a pad below 1 counts as 1
  };
  for (const Case& c : cases) {
    RasterBitmap bm(c.width, 2, c.pad, c.format, false, true);
    EXPECT_EQ(bm.GetRowSize(), c.rowSize) << c.format << " " << c.width << " " << c.pad;
    EXPECT_EQ(U16(bm.GetRowsBase() - RasterBitmap::kHeaderSize + 28), c.bitCount);
  }
}

TEST(RasterBitmap, HeaderFieldsAndFileSize) {
  RasterBitmap bm(100, 50, 1, kBgr8, false, true);
  const uint8_t* h = bm.GetData() - RasterBitmap::kHeaderSize;
  EXPECT_EQ(h[0], 'B');
  EXPECT_EQ(h[1], 'M');
  EXPECT_EQ(U32(h + 2), 15054u);
  EXPECT_EQ(U32(h + 10), 54u);
  EXPECT_EQ(U32(h + 14), 40u);
  EXPECT_EQ(static_cast<int32_t>(U32(h + 18)), 100);
  EXPECT_EQ(static_cast<int32_t>(U32(h + 22)), 50);
  EXPECT_EQ(U16(h + 26), 1);
  EXPECT_EQ(U16(h + 28), 24);
  EXPECT_EQ(U32(h + 30), 0u);
  EXPECT_EQ(U32(h + 34), 15000u);
  for (int off = 38; off < 54; off += 4) EXPECT_EQ(U32(h + off), 0u) << off;
  EXPECT_EQ(bm.BmpFileSize(), 15054);
  bm.ToBmpFile();
  EXPECT_EQ(U32(h + 2), 15054u);
  EXPECT_EQ(U32(h + 34), 15000u);
}

TEST(RasterBitmap, GetPixelByFormat) {
  RasterBitmap mono(16, 2, 1, kMono1, false, true);
  std::memset(mono.GetData(), 0, 4);
  mono.GetData()[1] = 0x40;  // pixel 9 of row 0
  uint8_t out[3] = {7, 7, 7};
  mono.GetPixel(9, 0, out);
  EXPECT_EQ(out[0], 255);
  mono.GetPixel(8, 0, out);
  EXPECT_EQ(out[0], 0);

  RasterBitmap bgr(4, 4, 1, kBgr8, false, true);
  uint8_t* p = PixelAt(bgr, 2, 1);
  p[0] = 10;
  p[1] = 20;
  p[2] = 30;
  bgr.GetPixel(2, 1, out);
  EXPECT_EQ(out[0], 30);
  EXPECT_EQ(out[1], 20);
  EXPECT_EQ(out[2], 10);

  RasterBitmap rgb(4, 4, 1, kRgb8, false, false);  // bottom-up: addressing from the top row still holds
  p = PixelAt(rgb, 3, 0);
  p[0] = 1;
  p[1] = 2;
  p[2] = 3;
  rgb.GetPixel(3, 0, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2], 3);
  EXPECT_LT(rgb.GetRowSize(), 0);

  // Out of range: the output stays untouched.
  uint8_t untouched[3] = {42, 42, 42};
  bgr.GetPixel(4, 0, untouched);
  bgr.GetPixel(0, -1, untouched);
  EXPECT_EQ(untouched[0], 42);
}

TEST(RasterBitmap, ToBmpFileRespacesAndReverses) {
  // Width 1: memory rows of 3 bytes become file rows of 4 with a zero pad byte; height 3 keeps the middle.
  RasterBitmap bm(1, 3, 1, kBgr8, false, true);
  for (int y = 0; y < 3; ++y) {
    uint8_t* p = PixelAt(bm, 0, y);
    p[0] = static_cast<uint8_t>(10 * y + 1);
    p[1] = static_cast<uint8_t>(10 * y + 2);
    p[2] = static_cast<uint8_t>(10 * y + 3);
  }
  // Garbage where the pad bytes will go: the file must not carry it.
  std::memset(bm.GetData() + 9, 0xAB, 3);
  EXPECT_EQ(bm.BmpFileSize(), 54 + 4 * 3);
  uint8_t* file = bm.ToBmpFile();
  const uint8_t expected[12] = {21, 22, 23, 0, 11, 12, 13, 0, 1, 2, 3, 0};
  EXPECT_EQ(std::memcmp(file + 54, expected, 12), 0);
  EXPECT_EQ(bm.GetConvertedMarker(), RasterBitmap::kConvertedMarker);
  // A second call changes nothing.
  EXPECT_EQ(bm.ToBmpFile(), file);
  EXPECT_EQ(std::memcmp(file + 54, expected, 12), 0);
  bm.ResetConvertedMarker();
  EXPECT_EQ(bm.GetConvertedMarker(), 0);
}

TEST(RasterBitmap, ToBmpFileWithoutRespacing) {
  // Width 4: 12-byte rows need no padding; only the order is reversed. Height 1 exchanges nothing.
  RasterBitmap two(4, 2, 1, kBgr8, false, true);
  std::memset(PixelAt(two, 0, 0), 1, 12);
  std::memset(PixelAt(two, 0, 1), 2, 12);
  uint8_t* file = two.ToBmpFile();
  EXPECT_EQ(file[54], 2);
  EXPECT_EQ(file[54 + 12], 1);

  RasterBitmap one(4, 1, 1, kBgr8, false, true);
  std::memset(PixelAt(one, 0, 0), 9, 12);
  EXPECT_EQ(one.ToBmpFile()[54 + 11], 9);
}

TEST(RasterBitmap, BottomUpBitmapIsAlreadyInFileOrder) {
  RasterBitmap bm(1, 2, 1, kBgr8, false, false);
  std::memset(PixelAt(bm, 0, 0), 5, 3);  // top row: last in memory
  std::memset(PixelAt(bm, 0, 1), 6, 3);
  uint8_t* file = bm.ToBmpFile();
  const uint8_t expected[8] = {6, 6, 6, 0, 5, 5, 5, 0};
  EXPECT_EQ(std::memcmp(file + 54, expected, 8), 0);
}

TEST(RasterBitmap, RefusesImpossibleSizes) {
  EXPECT_THROW(RasterBitmap(10, 0, 1, kBgr8, false, true), AllocException);
  EXPECT_THROW(RasterBitmap(10, -5, 1, kBgr8, false, true), AllocException);
  // 3 x width overflows 32 bits; the buffer could not be addressed.
  EXPECT_THROW(RasterBitmap(800000000, 1, 1, kBgr8, false, true), AllocException);
  // Each dimension fits, the product does not.
  EXPECT_THROW(RasterBitmap(100000, 100000, 1, kMono8, false, true), AllocException);
  // A huge pad on a small row still must not wrap.
  EXPECT_THROW(RasterBitmap(10, 10, 0x7fffffff, kMono8, false, true), AllocException);
  EXPECT_THROW(RasterBitmap(10, 10, 1, static_cast<RasterPixelFormat>(7), false, true), AllocException);
}

TEST(RasterBitmap, WidthZeroHasNoRows) {
  for (bool topDown : {true, false}) {
    RasterBitmap bm(0, 300000, 1, kMono8, false, topDown);
    EXPECT_FALSE(bm.HasRows());
    EXPECT_EQ(bm.GetRowSize(), -1);
    EXPECT_EQ(bm.BmpFileSize(), 54);
    uint8_t out = 77;
    bm.GetPixel(0, 0, &out);
    EXPECT_EQ(out, 77);
    bm.ToBmpFile();  // nothing to move, nothing written beyond the buffer
  }
}

TEST(RasterBitmap, AlphaPlane) {
  RasterBitmap bm(3, 2, 1, kBgr8, true, true);
  ASSERT_NE(bm.GetAlphaPlane(), nullptr);
  bm.GetAlphaPlane()[1 * 3 + 2] = 99;
  EXPECT_EQ(bm.GetAlpha(2, 1), 99);
  RasterBitmap none(3, 2, 1, kBgr8, false, true);
  EXPECT_EQ(none.GetAlphaPlane(), nullptr);
}

// A clear plane declared opaque reads as 255 without being written; taken back, its bytes are still clear,
// and whoever asks for the plane itself first gets the 255s written.
TEST(RasterBitmap, DeferredOpaqueAlpha) {
  RasterBitmap bm(5, 3, 1, kBgr8, true, true);
  std::memset(bm.GetAlphaPlane(), 0, 15);
  bm.DeferOpaqueAlpha();
  EXPECT_TRUE(bm.IsAlphaDeferredOpaque());
  EXPECT_EQ(bm.GetAlpha(4, 2), 255);
  EXPECT_TRUE(bm.TakeClearAlphaPlane());
  EXPECT_FALSE(bm.TakeClearAlphaPlane());
  EXPECT_EQ(bm.GetAlpha(4, 2), 0);
  bm.DeferOpaqueAlpha();
  const uint8_t* plane = bm.GetAlphaPlane();
  EXPECT_FALSE(bm.IsAlphaDeferredOpaque());
  for (int i = 0; i < 15; ++i) EXPECT_EQ(plane[i], 255) << i;
  RasterBitmap none(3, 2, 1, kBgr8, false, true);
  none.DeferOpaqueAlpha();
  EXPECT_FALSE(none.IsAlphaDeferredOpaque());
}

// An outside reader must see the pixels we stored, in a file whose identical pages give identical bytes.
TEST(RasterBitmap, PillowReadsTheBmpFile) {
  if (!testsupport::HaveProgram("/usr/bin/python3")) GTEST_FAIL() << "no Debian python";
  testsupport::ScratchDir dir;
  const int32_t w = 5, h = 3;
  std::vector<uint8_t> files[2];
  for (int round = 0; round < 2; ++round) {
    RasterBitmap bm(w, h, 1, kBgr8, false, true);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = PixelAt(bm, x, y);
        p[0] = static_cast<uint8_t>(x * 40);       // blue
        p[1] = static_cast<uint8_t>(y * 100);      // green
        p[2] = static_cast<uint8_t>(200 - x * 10);  // red
      }
    }
    uint8_t* file = bm.ToBmpFile();
    files[round].assign(file, file + bm.BmpFileSize());
  }
  EXPECT_EQ(files[0], files[1]);
  const std::string path = dir.File("page.bmp");
  testsupport::WriteFileBytes(path, files[0].data(), files[0].size());
  std::string out;
  const std::string script =
      "from PIL import Image\n"
      "im = Image.open('" + path + "').convert('RGB')\n"
      "print(im.size[0], im.size[1])\n"
      "print(' '.join('%d,%d,%d' % im.getpixel((x, y)) for y in range(im.size[1]) for x in range(im.size[0])))\n";
  testsupport::WriteFileBytes(dir.File("read.py"), script.data(), script.size());
  ASSERT_EQ(testsupport::RunCommand("/usr/bin/python3 " + dir.File("read.py"), &out), 0);
  std::ostringstream expected;
  expected << w << " " << h << "\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      expected << (y || x ? " " : "") << 200 - x * 10 << "," << y * 100 << "," << x * 40;
    }
  }
  expected << "\n";
  EXPECT_EQ(out, expected.str());
}
