// The RAW codec: a small DNG written here with libtiff (a Bayer mosaic of a red left half and a blue right half)
// decodes through LibRaw to a picture with those colours, turned by its orientation; other files are refused
// with the codec's messages, and writing always fails.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/PixImageRAW.h"
#include "tests/support/TestSupport.h"

using imagetest::TestImage;

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// Writes a 16-bit CFA DNG (RGGB) of a red left half and a blue right half.
bool WriteDng(const std::string& path, uint16_t orientation) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  const uint16_t repeat[2] = {2, 2};
  const uint8_t pattern[4] = {0, 1, 1, 2};
  const uint8_t version[4] = {1, 4, 0, 0};
  const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float neutral[3] = {1, 1, 1};
  const uint32_t white = 65535;
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tif, TIFFTAG_MAKE, "Vellumor");
  TIFFSetField(tif, TIFFTAG_MODEL, "Test Sensor");
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
  TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Vellumor Test Sensor");
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
  std::vector<uint16_t> rows(kWidth * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const int site = (y & 1) * 2 + (x & 1);  // 0 red, 1 and 2 green, 3 blue
      const bool left = x < kWidth / 2;
      uint16_t v = 3000;
      if (site == 0 && left) v = 50000;
      if (site == 3 && !left) v = 50000;
      rows[y * kWidth + x] = v;
    }
  const bool ok = TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size() * 2)) >= 0;
  TIFFClose(tif);
  return ok;
}

}  // namespace

TEST(RawCodec, DngWrittenWithLibtiffDecodesThroughLibRaw) {
  testsupport::ScratchDir dir;
  struct Case {
    uint16_t orientation;
    int32_t width, height;
  } cases[] = {{ORIENTATION_TOPLEFT, kWidth, kHeight}, {ORIENTATION_RIGHTTOP, kHeight, kWidth}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    const std::string path = dir.File("sensor" + std::to_string(c.orientation) + ".dng");
    ASSERT_TRUE(WriteDng(path, c.orientation));
    TestImage sizeOnly;
    sizeOnly.SetEscape(-1);
    ASSERT_TRUE(sizeOnly.Load(path.c_str(), kPixRAW)) << sizeOnly.GetLastError();
    EXPECT_FALSE(sizeOnly.IsValid());
    EXPECT_EQ(sizeOnly.GetWidth(), c.width);
    EXPECT_EQ(sizeOnly.GetHeight(), c.height);
    for (uint32_t quality : {0u, 1u, 6u, 3u}) {
      TestImage image;
      image.SetCodecOption(quality, kPixRAW);
      ASSERT_TRUE(image.Load(path.c_str(), kPixRAW)) << image.GetLastError();
      EXPECT_EQ(image.GetType(), static_cast<uint32_t>(kPixRAW));
      EXPECT_EQ(image.GetBpp(), 24);
      ASSERT_EQ(image.GetWidth(), c.width);
      ASSERT_EQ(image.GetHeight(), c.height);
      // Away from the seam, the sensor's red half is red and its blue half blue (turned right: red on top).
      const bool turned = c.orientation == ORIENTATION_RIGHTTOP;
      const RGBQUAD red = turned ? image.GetPixelColor(c.width / 2, c.height - 8) : image.GetPixelColor(8, c.height / 2);
      const RGBQUAD blue = turned ? image.GetPixelColor(c.width / 2, 8) : image.GetPixelColor(c.width - 8, c.height / 2);
      EXPECT_GT(red.rgbRed, red.rgbBlue + 60) << quality;
      EXPECT_GT(blue.rgbBlue, blue.rgbRed + 60) << quality;
    }
  }
}

TEST(RawCodec, OtherFilesAreRefusedAndWritingFails) {
  TestImage jpeg;
  imagetest::FillRandom(jpeg, 16, 16, 24, 1);
  TestImage out;
  EXPECT_FALSE(imagetest::DecodeBytes(out, imagetest::EncodeBytes(jpeg, kPixJPG), kPixRAW));
  EXPECT_STREQ(out.GetLastError(), "PixImageRAW: not a raw image");
  EXPECT_TRUE(imagetest::EncodeBytes(jpeg, kPixRAW).empty());
  EXPECT_STREQ(jpeg.GetLastError(), "Save RAW not supported");
  PixImageRAW codec;
  EXPECT_FALSE(codec.Encode(nullptr));
  EXPECT_STREQ(codec.GetLastError(), "");
}

TEST(RawCodec, DamagedFilesDecodeCleanly) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(WriteDng(dir.File("sensor.dng"), ORIENTATION_TOPLEFT));
  // Each damaged copy fails or decodes to a valid picture (checked in DecodeMutations), and some decode.
  EXPECT_GT(imagetest::DecodeMutations({testsupport::ReadFileBytes(dir.File("sensor.dng"))}, 150, 19, kPixRAW), 0);
}
