// The BMP codec: what we write must read back identically in Pillow and netpbm; what Pillow, netpbm and
// hand-made layouts (RLE, top-down, core and V4/V5 headers, bit fields) hold must decode to the same pixels;
// hostile and damaged files must decode cleanly.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "ImageTestSupport.h"
#include "image/ImageStream.h"
#include "image/PixImage.h"
#include "image/PixImageBMP.h"
#include "tests/support/TestSupport.h"

using imagetest::MakeBmp;
using imagetest::PutLe32;
using imagetest::RgbPicture;
using imagetest::TestImage;

namespace {

// Decodes bytes through a memory stream, as BMP unless told otherwise.
bool DecodeBmp(PixImage& image, std::vector<uint8_t> bytes, uint32_t type = kPixBMP) {
  return imagetest::DecodeBytes(image, std::move(bytes), type);
}

std::vector<uint8_t> GrayPaletteBytes(int n) {
  std::vector<uint8_t> p;
  for (int i = 0; i < n; ++i) {
    uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
    for (uint8_t byte : {v, v, v, uint8_t{0}}) p.push_back(byte);
  }
  return p;
}

class BmpFiles : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir;
};

TEST_F(BmpFiles, WhatWeWriteReadsBackInPillowAndNetpbm) {
  struct Case {
    uint32_t bits;
    bool alpha;
    uint32_t w, h;
  } cases[] = {{1, false, 37, 11}, {4, false, 29, 9},  {8, false, 33, 13}, {24, false, 31, 17},
               {24, true, 23, 7},  {1, false, 8, 3},   {4, false, 1, 5},   {24, false, 2, 2}};
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, RgbPicture>> expected;
  uint32_t seed = 50;
  for (const Case& c : cases) {
    TestImage image;
    imagetest::FillRandom(image, c.w, c.h, c.bits, seed++);
    if (c.alpha) {
      image.CreateAlpha();
      for (uint32_t y = 0; y < c.h; ++y)
        for (uint32_t x = 0; x < c.w; ++x) image.SetAlpha(x, y, static_cast<uint8_t>(x * 11 + y));
    }
    const std::string name = "ours" + std::to_string(seed);
    const std::string path = dir.File(name + ".bmp");
    ASSERT_TRUE(image.Save(path.c_str(), kPixBMP));
    std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
    const size_t rowBytes = ((c.w * c.bits + 31) / 32) * 4;
    if (c.alpha) {
      // 32 bits: 54 + 4 x width x height bytes, the alpha plane in every fourth byte, bottom row first.
      ASSERT_EQ(bytes.size(), 54 + 4u * c.w * c.h);
      EXPECT_EQ(bytes[28], 32);
      for (uint32_t y = 0; y < c.h; ++y)
        for (uint32_t x = 0; x < c.w; ++x) ASSERT_EQ(bytes[54 + 4 * (y * c.w + x) + 3], image.GetAlpha(x, y));
    } else {
      const size_t palette = c.bits == 24 ? 0 : 4u << c.bits;
      EXPECT_EQ(bytes.size(), 54 + palette + c.h * rowBytes);
    }
    lines.push_back(path + " load " + dir.File(name + ".rgb"));
    expected.emplace_back(name, imagetest::Picture(image));

    // netpbm reads it to the same pixels.
    const std::string pnm = dir.File(name + ".pnm");
    ASSERT_EQ(testsupport::RunCommand("bmptopnm " + path + " > " + pnm + " 2>/dev/null"), 0) << c.bits;
    EXPECT_EQ(imagetest::ReadPnm(pnm), expected.back().second) << "netpbm, " << c.bits << " bits";

    // And so do we.
    TestImage back;
    ASSERT_TRUE(back.Load(path.c_str(), kPixBMP)) << back.GetLastError();
    EXPECT_EQ(back.GetBpp(), c.bits);
    EXPECT_EQ(imagetest::Picture(back), expected.back().second);
    EXPECT_EQ(back.HasAlpha(), c.alpha);
    if (c.alpha) {
      EXPECT_EQ(back.GetAlpha(3, 2), image.GetAlpha(3, 2));
    }
  }
  ASSERT_TRUE(imagetest::RunPillow(dir.path(), lines));
  for (const auto& [name, picture] : expected) {
    EXPECT_EQ(imagetest::ReadRgbDump(dir.File(name + ".rgb")), picture) << "Pillow, " << name;
  }
}

TEST_F(BmpFiles, WeReadWhatPillowNetpbmAndHandMadeLayoutsHold) {
  ASSERT_EQ(testsupport::RunCommand(imagetest::Python() + " " + testsupport::SourceDir() +
                                    "/tests/image/bmp_fixtures.py " + dir.path()),
            0);
  std::ifstream manifest(dir.File("manifest.txt"));
  std::string line;
  int files = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string file, reference, alpha;
    fields >> file >> reference >> alpha;
    TestImage image;
    ASSERT_TRUE(image.Load(file.c_str(), kPixBMP)) << file << ": " << image.GetLastError();
    EXPECT_EQ(imagetest::Picture(image), imagetest::ReadRgbDump(reference)) << file;
    if (!alpha.empty()) {
      RgbPicture a = imagetest::ReadRgbDump(alpha);  // one byte per pixel: read as raw bytes
      std::vector<unsigned char> raw = testsupport::ReadFileBytes(alpha);
      std::string head = std::to_string(image.GetWidth()) + " " + std::to_string(image.GetHeight()) + "\n";
      ASSERT_TRUE(image.HasAlpha()) << file;
      for (int64_t y = image.GetHeight() - 1, i = 0; y >= 0; --y)
        for (int64_t x = 0; x < image.GetWidth(); ++x, ++i)
          ASSERT_EQ(image.GetAlpha(x, y), raw[head.size() + static_cast<size_t>(i)]) << file;
    }
    ++files;
  }
  EXPECT_EQ(files, 29);
}

// A file cut short, as an interrupted download leaves it, decodes as far as its data go with the rest zero:
// the same picture as the file padded to its full size with zero bytes, which Pillow and netpbm read. The
// 300 x 300 24-bit fixture holds 100 of its 270,000 bytes of pixels; 8-bit rows and 16- and 32-bit bit fields
// cut after 100 bytes of pixels decode alike, and so does a picture of 48 MB with as little.
TEST_F(BmpFiles, ShortFilesDecodeAsFarAsTheirDataGo) {
  std::vector<uint8_t> first100(100);
  for (size_t i = 0; i < first100.size(); ++i) first100[i] = static_cast<uint8_t>(i);
  // A 300 x 300 file whose pixel data end after the first 100 bytes.
  auto cut = [&](uint16_t bits, uint32_t compression, const std::vector<uint8_t>& palette) {
    std::vector<uint8_t> file = MakeBmp(300, 300, bits, compression, palette, first100);
    PutLe32(file, 34, static_cast<uint32_t>((300 * bits + 31) / 32 * 4 * 300));  // the size a whole file has
    return file;
  };
  auto masks = [](uint32_t r, uint32_t g, uint32_t b) {
    std::vector<uint8_t> m(12);
    PutLe32(m, 0, r);
    PutLe32(m, 4, g);
    PutLe32(m, 8, b);
    return m;
  };
  const struct {
    std::string name;
    std::vector<uint8_t> file;
    uint32_t bits;
  } cases[] = {
      {"short", testsupport::ReadFileBytes(testsupport::SharedDir() + "/fixtures/turn5/short.bmp"), 24},
      {"gray8", cut(8, 0, GrayPaletteBytes(256)), 8},
      {"fields555", cut(16, 3, masks(0x7C00, 0x03E0, 0x001F)), 16},
      {"fields32", cut(32, 3, masks(0xFF0000, 0xFF00, 0xFF)), 32},
  };
  // Outside readers widen 5- and 6-bit fields by scaling where we shift them.
  auto tolerance = [](uint32_t bits) { return bits == 16 ? 8 : 0; };
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, RgbPicture>> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.file.size(), 54u);
    const size_t pixelOffset = c.file[10] | c.file[11] << 8 | c.file[12] << 16 | size_t{c.file[13]} << 24;
    ASSERT_EQ(c.file.size(), pixelOffset + 100);
    TestImage image;
    ASSERT_TRUE(DecodeBmp(image, c.file)) << image.GetLastError();
    ASSERT_EQ(image.GetWidth(), 300);
    ASSERT_EQ(image.GetHeight(), 300);
    expected.emplace_back(c.name, imagetest::Picture(image));
    // The file with zero bytes in place of the missing ones decodes to the same picture, here and outside.
    std::vector<uint8_t> padded = c.file;
    padded.resize(pixelOffset + (300 * c.bits + 31) / 32 * 4 * 300);
    TestImage whole;
    ASSERT_TRUE(DecodeBmp(whole, padded));
    EXPECT_EQ(imagetest::Picture(whole), expected.back().second);
    const std::string path = dir.File(c.name + ".bmp");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(padded.data()), padded.size());
    std::string where;
    EXPECT_TRUE(imagetest::NearlyEqual(imagetest::ReadThroughNetpbm("bmptopnm", path, dir.File(c.name + ".pnm")),
                                       expected.back().second, tolerance(c.bits), &where))
        << "netpbm: " << where;
    lines.push_back(path + " load " + dir.File(c.name + ".rgb"));
  }
  ASSERT_TRUE(imagetest::RunPillow(dir.path(), lines));
  for (size_t i = 0; i < expected.size(); ++i) {
    std::string where;
    EXPECT_TRUE(imagetest::NearlyEqual(imagetest::ReadRgbDump(dir.File(expected[i].first + ".rgb")), expected[i].second,
                                       tolerance(cases[i].bits), &where))
        << "Pillow, " << expected[i].first << ": " << where;
  }
  // The fixture's 100 bytes: 33 whole pixels (blue, green, red) and the blue of one more, at the bottom left.
  TestImage fixture;
  ASSERT_TRUE(DecodeBmp(fixture, cases[0].file));
  EXPECT_EQ(fixture.GetPixelColor(32, 0, false).rgbBlue, 96);
  EXPECT_EQ(fixture.GetPixelColor(32, 0, false).rgbRed, 98);
  EXPECT_EQ(fixture.GetPixelColor(33, 0, false).rgbBlue, 99);
  EXPECT_EQ(fixture.GetPixelColor(33, 0, false).rgbGreen, 0);
  EXPECT_EQ(fixture.GetPixelColor(0, 1, false).rgbBlue, 0);

  // A picture of ordinary size, if a large one (4000 x 4000 at 24 bits), is no exception.
  std::vector<uint8_t> large = MakeBmp(4000, 4000, 24, 0, {}, first100);
  TestImage big;
  ASSERT_TRUE(DecodeBmp(big, large)) << big.GetLastError();
  EXPECT_EQ(big.GetPixelColor(1, 0, false).rgbBlue, 3);
  EXPECT_EQ(big.GetPixelColor(3999, 3999, false).rgbRed, 0);
}

TEST(BmpCodec, RoundTripKeepsPixelsPaletteAndResolution) {
  uint32_t seed = 1;
  for (uint32_t bits : {1u, 4u, 8u, 24u}) {
    TestImage image;
    imagetest::FillRandom(image, 19, 6, bits, seed++);
    image.SetXDpi(300);
    image.SetYDpi(150);
    TestImage back;
    ASSERT_TRUE(DecodeBmp(back, imagetest::EncodeBmp(image)));
    EXPECT_EQ(back.GetType(), static_cast<uint32_t>(kPixBMP));
    EXPECT_EQ(back.GetXDpi(), 300);
    EXPECT_EQ(back.GetYDpi(), 150);
    EXPECT_EQ(back.GetBpp(), bits);
    for (int y = 0; y < 6; ++y) EXPECT_EQ(std::memcmp(back.GetBits(y), image.GetBits(y), (19 * bits + 7) / 8), 0);
    if (bits < 24) {
      EXPECT_EQ(std::memcmp(back.GetPalette(), image.GetPalette(), image.GetPaletteSize()), 0);
    }
  }
}

TEST(BmpCodec, BareDibAndSizeOnlyRequest) {
  TestImage image;
  imagetest::FillRandom(image, 10, 4, 8, 3);
  std::vector<uint8_t> file = imagetest::EncodeBmp(image);
  // Without the 14-byte file header the info header, palette and rows still decode.
  TestImage bare;
  ASSERT_TRUE(DecodeBmp(bare, std::vector<uint8_t>(file.begin() + 14, file.end())));
  EXPECT_EQ(imagetest::Picture(bare), imagetest::Picture(image));

  TestImage sizeOnly;
  sizeOnly.SetEscape(-1);
  ASSERT_TRUE(DecodeBmp(sizeOnly, file));
  EXPECT_FALSE(sizeOnly.IsValid());
  EXPECT_EQ(sizeOnly.GetWidth(), 10);
  EXPECT_EQ(sizeOnly.GetHeight(), 4);
  EXPECT_EQ(sizeOnly.GetType(), static_cast<uint32_t>(kPixBMP));
  EXPECT_EQ(sizeOnly.GetFrameCount(), 1);
  EXPECT_STREQ(sizeOnly.GetLastError(), "output dimensions returned");
  // A file that is no BMP is still a failure when only the size is asked for.
  TestImage notBmp(kPixBMP);
  notBmp.SetEscape(-1);
  EXPECT_FALSE(DecodeBmp(notBmp, std::vector<uint8_t>(100, 'x')));

  TestImage cancelled;
  cancelled.SetEscape(1);
  EXPECT_FALSE(DecodeBmp(cancelled, file));
  EXPECT_STREQ(cancelled.GetLastError(), "Cancelled");
}

TEST(BmpCodec, ThirtyTwoBitAlpha) {
  // All fourth bytes 0: an opaque picture. Any other value: the stored alpha.
  TestImage opaque;
  ASSERT_TRUE(DecodeBmp(opaque, MakeBmp(2, 1, 32, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0})));
  ASSERT_TRUE(opaque.HasAlpha());
  EXPECT_EQ(opaque.GetAlpha(0, 0), 255);
  EXPECT_EQ(opaque.GetAlpha(1, 0), 255);
  EXPECT_EQ(opaque.GetPixelColor(1, 0, false).rgbRed, 6);
  TestImage stored;
  ASSERT_TRUE(DecodeBmp(stored, MakeBmp(2, 1, 32, 0, {}, {1, 2, 3, 0, 4, 5, 6, 7})));
  EXPECT_EQ(stored.GetAlpha(0, 0), 0);
  EXPECT_EQ(stored.GetAlpha(1, 0), 7);
  TestImage badCompression;
  EXPECT_FALSE(DecodeBmp(badCompression, MakeBmp(2, 1, 32, 1, {}, {1, 2, 3, 0, 4, 5, 6, 7})));
  EXPECT_STREQ(badCompression.GetLastError(), "unknown compression");
}

TEST(BmpCodec, MessagesOfRefusedFiles) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {{'B', 'M', 0}, "Not a BMP"},
      {std::vector<uint8_t>(30, 'x'), "Error reading BMP info"},
      {MakeBmp(2, 2, 24, 1, {}, std::vector<uint8_t>(16)), "unknown compression"},
      {MakeBmp(2, 2, 8, 4, GrayPaletteBytes(256), std::vector<uint8_t>(8)), "compression type not supported"},
      {MakeBmp(0, 2, 8, 0, GrayPaletteBytes(256), {}), "PixImage::Create : width and height must be greater than zero"},
      {MakeBmp(-5, 2, 8, 0, GrayPaletteBytes(256), {}), "PIXIMAGE_MAX_MEMORY exceeded"},
      {MakeBmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, {}, {}), "PIXIMAGE_MAX_MEMORY exceeded"},
  };
  for (const Case& c : cases) {
    TestImage image;
    EXPECT_FALSE(DecodeBmp(image, c.bytes)) << c.message;
    EXPECT_STREQ(image.GetLastError(), c.message);
  }
}

TEST(BmpCodec, Rle8RunsLiteralsDeltasAndRowsPastTheEnd) {
  std::vector<uint8_t> rle = {3, 0x11, 0, 3, 0xA, 0xB, 0xC, 0,  // run, odd literal with its pad byte
                              0, 0,                              // end of line
                              0, 2, 2, 0, 2, 0x22,               // delta right 2, run
                              0, 2, 0, 1, 5, 0x33,               // delta up 1, run past the row end
                              0, 0, 9, 0x44};                    // a row past the last: dropped
  for (int i = 0; i < 300; ++i) rle.insert(rle.end(), {0, 0, 200, 0x55});
  rle.insert(rle.end(), {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 1});
  TestImage image;
  ASSERT_TRUE(DecodeBmp(image, MakeBmp(6, 3, 8, 1, GrayPaletteBytes(256), rle)));
  const uint8_t want[3][6] = {{0x11, 0x11, 0x11, 0xA, 0xB, 0xC}, {0, 0, 0x22, 0x22, 0, 0}, {0, 0, 0, 0, 0x33, 0x33}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(image.GetPixelIndex(x, y), want[y][x]) << x << "," << y;
}

TEST(BmpCodec, Rle4LiteralsConsumeWholeWordsAndRunsAlternateNibbles) {
  // A literal of 3 pixels takes 2 data bytes and no pad byte; one of 5 takes 3 data bytes and a pad byte.
  const std::vector<uint8_t> rle = {0, 3, 0x12, 0x30, 2, 0x45, 0, 0,
                                    0, 5, 0x67, 0x89, 0xA0, 0, 2, 0xBC, 0, 1};
  TestImage image;
  ASSERT_TRUE(DecodeBmp(image, MakeBmp(7, 2, 4, 2, GrayPaletteBytes(16), rle)));
  const uint8_t want[2][7] = {{1, 2, 3, 4, 5, 0, 0}, {6, 7, 8, 9, 10, 11, 12}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(image.GetPixelIndex(x, y), want[y][x]) << x << "," << y;
}

TEST(BmpCodec, HostileCountsAndShortFiles) {
  // A colour count of four billion is skipped over, never allocated for.
  std::vector<uint8_t> huge = MakeBmp(4, 2, 8, 0, GrayPaletteBytes(256), std::vector<uint8_t>(8, 200));
  PutLe32(huge, 46, 0xFFFFFFFF);
  TestImage image;
  ASSERT_TRUE(DecodeBmp(image, huge));
  EXPECT_EQ(image.GetPixelIndex(1, 1), 200);
  // The same as a bare DIB: the palette skip runs past the data and the rows come out black.
  TestImage bare;
  ASSERT_TRUE(DecodeBmp(bare, std::vector<uint8_t>(huge.begin() + 14, huge.end())));
  EXPECT_EQ(bare.GetPixelIndex(1, 1), 0);
  // A header that describes a picture of more than 64 MiB in rows the file does not hold is not believed...
  TestImage unbacked;
  EXPECT_FALSE(DecodeBmp(unbacked, MakeBmp(5000, 5000, 24, 0, {}, std::vector<uint8_t>(100, 1))));
  EXPECT_STREQ(unbacked.GetLastError(), "Error reading BMP info");
  // So is a run-length header whose few bytes of runs would stand for a picture of hundreds of megabytes
  // (1 and 8 bits with RLE8 codes, 4 bits with RLE4: each ends the bitmap at once), or a depth the format does
  // not have, which reads no rows and would make a blank picture of that size...
  const std::vector<uint8_t> endOfBitmap = {0, 0, 0, 1};
  for (const auto& [width, height, bits, compression] :
       {std::array<int32_t, 4>{13, 117000000, 1, 1}, {13, 9000000, 4, 2}, {30000, 8000, 8, 1}, {13, 117000000, 0, 0}}) {
    TestImage runs;
    EXPECT_FALSE(DecodeBmp(runs, MakeBmp(width, height, static_cast<uint16_t>(bits), static_cast<uint32_t>(compression),
                                         GrayPaletteBytes(bits ? 1 << bits : 2), endOfBitmap)))
        << width << "x" << height << "x" << bits;
    EXPECT_STREQ(runs.GetLastError(), "Error reading BMP info");
  }
  // ...while short run-length data is no error for a picture of ordinary size: one run and the end of the bitmap
  // (300 x 300), or the end of the bitmap at once (16 and 60 megabytes), decode with the rest at index 0...
  struct Sparse {
    int32_t width, height;
    uint16_t bits;
    uint32_t compression;
    std::vector<uint8_t> runs;
  };
  for (const Sparse& c : {Sparse{300, 300, 8, 1, {100, 7, 0, 1}}, Sparse{300, 300, 4, 2, {100, 0x77, 0, 1}},
                          Sparse{4000, 4000, 8, 1, endOfBitmap}, Sparse{7700, 7800, 8, 1, {100, 7, 0, 1}},
                          Sparse{13, 9000000, 1, 1, endOfBitmap}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
    TestImage runs;
    ASSERT_TRUE(DecodeBmp(runs, MakeBmp(c.width, c.height, c.bits, c.compression, GrayPaletteBytes(1 << c.bits), c.runs)))
        << runs.GetLastError();
    EXPECT_EQ(runs.GetWidth(), c.width);
    EXPECT_EQ(runs.GetHeight(), c.height);
    if (c.runs.size() > 4) {
      EXPECT_EQ(runs.GetPixelIndex(99, 0), 7);
      EXPECT_EQ(runs.GetPixelIndex(100, 0), 0);
    }
    EXPECT_EQ(runs.GetPixelIndex(c.width - 1, c.height - 1), 0);
  }
  // ...and so do sparse runs that stand for a blank page of a few megabytes (an end of line per row).
  std::vector<uint8_t> blankRows;
  for (int y = 0; y < 2000; ++y) blankRows.insert(blankRows.end(), {0, 0});
  blankRows.insert(blankRows.end(), {0, 1});
  TestImage sparse;
  ASSERT_TRUE(DecodeBmp(sparse, MakeBmp(2000, 2000, 8, 1, GrayPaletteBytes(256), blankRows)));
  EXPECT_EQ(sparse.GetPixelIndex(1999, 1999), 0);
  // A file that lost part of its rows still decodes, the lost rows black.
  std::vector<uint8_t> half = MakeBmp(300, 300, 24, 0, {}, std::vector<uint8_t>(300 * 900, 0x7F));
  half.resize(half.size() - 300 * 450);
  TestImage truncated;
  ASSERT_TRUE(DecodeBmp(truncated, half));
  EXPECT_EQ(truncated.GetPixelColor(10, 10, false).rgbRed, 0x7F);
  EXPECT_EQ(truncated.GetPixelColor(10, 290, false).rgbRed, 0);
  // Rows missing at the end of a short file are black.
  std::vector<uint8_t> file = MakeBmp(4, 4, 24, 0, {}, std::vector<uint8_t>(64, 0xEE));
  file.resize(file.size() - 40);
  TestImage shortFile;
  ASSERT_TRUE(DecodeBmp(shortFile, file));
  EXPECT_EQ(shortFile.GetPixelColor(0, 0, false).rgbRed, 0xEE);
  EXPECT_EQ(shortFile.GetPixelColor(3, 3, false).rgbRed, 0);
  // A depth the format does not have leaves a blank picture.
  TestImage odd;
  ASSERT_TRUE(DecodeBmp(odd, MakeBmp(3, 3, 2, 0, GrayPaletteBytes(4), std::vector<uint8_t>(12, 0xFF))));
  EXPECT_EQ(odd.GetPixelIndex(1, 1), 0);
}

TEST(BmpCodec, WriteFailureIsReported) {
  TestImage image(4, 4, 24, 0);
  image.Clear(0);
  FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  // Buffered bytes fail when they are flushed at the latest.
  bool ok = image.EncodeFile(full, kPixBMP);
  bool closed = std::fclose(full) == 0;
  EXPECT_FALSE(ok && closed);
  EXPECT_FALSE(image.Save("/dev/full", kPixBMP));
}

TEST(BmpCodec, MutatedFilesDecodeCleanly) {
  // Seeds: every depth and layout we write and read, including RLE and bit fields.
  std::vector<std::vector<uint8_t>> seeds;
  uint32_t seed = 7;
  for (uint32_t bits : {1u, 4u, 8u, 24u}) {
    TestImage image;
    imagetest::FillRandom(image, 13, 5, bits, seed++);
    seeds.push_back(imagetest::EncodeBmp(image));
  }
  TestImage withAlpha;
  imagetest::FillRandom(withAlpha, 6, 4, 24, seed++);
  withAlpha.CreateAlpha();
  seeds.push_back(imagetest::EncodeBmp(withAlpha));
  std::vector<uint8_t> rle8 = {3, 0x11, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 4, 9, 0, 0, 0, 1};
  seeds.push_back(MakeBmp(9, 4, 8, 1, GrayPaletteBytes(256), rle8));
  std::vector<uint8_t> rle4 = {0, 5, 0x12, 0x34, 0x50, 0, 3, 0x77, 0, 0, 0, 2, 1, 1, 4, 0x9A, 0, 1};
  seeds.push_back(MakeBmp(9, 4, 4, 2, GrayPaletteBytes(16), rle4));
  seeds.push_back(MakeBmp(5, 3, 16, 0, {}, std::vector<uint8_t>(36, 0x5A)));
  std::vector<uint8_t> masks = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  std::vector<uint8_t> fields = MakeBmp(5, 3, 16, 3, masks, std::vector<uint8_t>(36, 0xA5));
  seeds.push_back(fields);
  std::vector<uint8_t> core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 1, 0,
                               0, 0, 0, 255, 255, 255, 0xA0, 0, 0, 0, 0x40, 0, 0, 0};
  seeds.push_back(core);

  std::mt19937 rng(2024);
  int decoded = 0;
  for (int round = 0; round < 4000; ++round) {
    std::vector<uint8_t> bytes = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      imagetest::Mutate(bytes, rng);
    }
    TestImage image;
    if (DecodeBmp(image, bytes, round % 3 == 0 ? kPixUnknown : kPixBMP)) {
      ++decoded;
      // Whatever decoded is a consistent picture that can be written again (small ones: a mutated header may
      // describe a large blank picture).
      if (image.IsValid() && int64_t{image.GetWidth()} * image.GetHeight() < 100000) {
        EXPECT_FALSE(imagetest::EncodeBmp(image).empty());
      }
    }
    // The same bytes behind the file header as a packed DIB in memory.
    if (bytes.size() > 14) {
      TestImage dib;
      dib.CreateFromDib(bytes.data() + 14, static_cast<int64_t>(bytes.size() - 14));
    }
  }
  EXPECT_GT(decoded, 1000);
}

}  // namespace
