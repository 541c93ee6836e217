// The JPEG codec: what we write passes jpeginfo and reads in Pillow with the progression, sampling and density
// asked for; files from Pillow and cjpeg (progressive, gray, CMYK, restart markers, EXIF) decode to Pillow's
// pixels; density units, scaling, quantisation, truncation, cancels, scan floods and damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestSupport.h"
#include "image/ImageStream.h"
#include "image/PixImage.h"
#include "image/PixImageJPG.h"
#include "tests/support/TestSupport.h"

using imagetest::RgbPicture;
using imagetest::TestImage;

namespace {

// Gradients with a little texture: what JPEG keeps close.
void FillSmooth(PixImage& image, uint32_t width, uint32_t height, uint32_t bits) {
  // A depth of 8 gives a gray picture whose palette makes each index its own level; any other
  // depth is filled through SetPixelColor.
  image.Create(width, height, bits, kPixUnknown);
  if (bits == 8) image.SetGrayPalette();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // r runs across, g runs down and b runs along the diagonal, each from 0 to just under 255:
      // for a width of 61, x = 60 gives r = 250. RGBQUAD lists blue first.
      const uint8_t r = static_cast<uint8_t>(x * 255 / width), g = static_cast<uint8_t>(y * 255 / height);
      const uint8_t b = static_cast<uint8_t>((x + y) * 255 / (width + height));
      if (bits == 8) image.SetPixelIndex(x, y, static_cast<uint8_t>((r + g) / 2));
      else image.SetPixelColor(x, y, RGBQUAD{b, g, r, 0});
    }
  }
}

// Largest per-byte difference. A size mismatch gives 256, more than any byte difference can be, so
// every tolerance fails.
int MaxDifference(const RgbPicture& a, const RgbPicture& b) {
  if (a.rgb.size() != b.rgb.size()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) most = std::max(most, std::abs(a.rgb[i] - b.rgb[i]));
  return most;
}

TEST(JpegCodec, WhatWeWritePassesJpeginfoAndReadsInPillow) {
  // Without jpeginfo the test fails rather than skips.
  if (!testsupport::HaveProgram("jpeginfo")) GTEST_FAIL() << "no jpeginfo";
  // One file to write: its name, depth and codec option bits, plus what Pillow must report for it:
  // mode, progressive flag and sampling value (-1 for the gray ones).
  struct Case {
    const char* name;
    uint32_t bits;
    uint32_t options;
    const char* mode;
    bool progressive;
    const char* sampling;
  } cases[] = {
      {"page", 24, PixImageJPG::kProgressive | PixImageJPG::kOptimize, "RGB", true, "2"},
      {"baseline", 24, 0, "RGB", false, "2"},
      {"sampling2x1", 24, PixImageJPG::kSampling2x1, "RGB", false, "1"},
      {"sampling1x1", 24, PixImageJPG::kSampling1x1 | PixImageJPG::kForceBaseline, "RGB", false, "0"},
      {"arithmetic", 24, PixImageJPG::kArithmetic, "RGB", false, "2"},
      {"gray_space", 24, PixImageJPG::kGrayColorSpace, "L", false, "-1"},
      {"gray", 8, PixImageJPG::kProgressive, "L", true, "-1"},
  };
  testsupport::ScratchDir dir;
  std::vector<std::string> files;
  std::vector<RgbPicture> ours;
  for (const Case& c : cases) {
    TestImage image;
    FillSmooth(image, 61, 35, c.bits);
    image.SetCodecOption(c.options, kPixJPG);
    image.SetQuality(92);
    image.SetXDpi(300);
    image.SetYDpi(150);
    const std::string path = dir.File(std::string(c.name) + ".jpg");
    ASSERT_TRUE(image.Save(path.c_str(), kPixJPG)) << c.name << ": " << image.GetLastError();
    std::string report;
    // jpeginfo -c checks the data; its report carries OK, and P for progressive or N for baseline.
    EXPECT_EQ(testsupport::RunCommand("jpeginfo -c " + path, &report), 0) << report;
    EXPECT_NE(report.find(" OK"), std::string::npos) << c.name << ": " << report;
    EXPECT_NE(report.find(c.progressive ? " P " : " N "), std::string::npos) << c.name << ": " << report;
    files.push_back(path);
    TestImage back;
    ASSERT_TRUE(back.Load(path.c_str(), kPixJPG)) << c.name << ": " << back.GetLastError();
    EXPECT_EQ(back.GetBpp(), std::string(c.mode) == "L" ? 8 : 24) << c.name;
    // The 300 by 150 dpi set before saving must come back through the file's density.
    EXPECT_EQ(back.GetXDpi(), 300);
    EXPECT_EQ(back.GetYDpi(), 150);
    ours.push_back(imagetest::Picture(back));
    // Close to what was written (gray colour space keeps only the luma).
    if (std::string(c.name) != "gray_space") {
      // At quality 92 each byte stays within 24 of the picture. The gray_space file keeps only
      // luma, so its colours cannot match.
      EXPECT_LE(MaxDifference(ours.back(), imagetest::Picture(image)), 24) << c.name;
    }
  }
  // Each Pillow probe maps names such as mode, progressive, sampling and dpi to text.
  const auto probes = imagetest::ProbeWithPillow(files);
  ASSERT_EQ(probes.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(probes[i].at("mode"), c.mode) << c.name;
    EXPECT_EQ(probes[i].at("progressive"), c.progressive ? "1" : "0") << c.name;
    EXPECT_EQ(probes[i].at("sampling"), c.sampling) << c.name;
    EXPECT_EQ(probes[i].at("dpi"), "300x150") << c.name;
    // Pillow's libjpeg and ours decode the same bits to the same pixels.
    EXPECT_LE(MaxDifference(imagetest::ReadRgbDump(files[i] + ".0.rgb"), ours[i]), 1) << c.name;
  }
}

TEST(JpegCodec, OnlyRgbAndGrayPicturesAreWritten) {
  TestImage palette;
  imagetest::FillRandom(palette, 8, 8, 8, 3);
  // An 8-bit palette of random colours is not gray, so nothing is written.
  EXPECT_TRUE(imagetest::EncodeBytes(palette, kPixJPG).empty());
  EXPECT_STREQ(palette.GetLastError(), "JPEG can save only RGB or GreyScale images");
  // A gray palette of fewer bits is widened to bytes.
  TestImage gray4(9, 3, 4, kPixUnknown);
  // Palette entry i is gray level i, so a pixel's index x + y is written as that level; pixel (8,
  // 2) has index 10.
  for (uint8_t i = 0; i < 16; ++i) gray4.SetPaletteColor(i, i, i, i);
  for (int x = 0; x < 9; ++x)
    for (int y = 0; y < 3; ++y) gray4.SetPixelIndex(x, y, static_cast<uint8_t>(x + y));
  std::vector<uint8_t> bytes = imagetest::EncodeBytes(gray4, kPixJPG);
  ASSERT_FALSE(bytes.empty()) << gray4.GetLastError();
  TestImage back;
  ASSERT_TRUE(imagetest::DecodeBytes(back, bytes, kPixJPG));
  // After lossy coding, the level 10 of pixel (8, 2) must come back within 3.
  EXPECT_NEAR(back.GetPixelColor(8, 2, false).rgbRed, 10, 3);
  TestImage empty;
  EXPECT_TRUE(imagetest::EncodeBytes(empty, kPixJPG).empty());
  // An image never created has nothing to encode.
  EXPECT_STREQ(empty.GetLastError(), "null image!!!");
}

TEST(JpegCodec, WeReadFilesMadeByPillowAndCjpeg) {
  testsupport::ScratchDir dir;
  const auto fixtures = imagetest::MakeCodecFixtures(dir.path(), ".jpg");
  // CheckFixture returns an empty string when a fixture decodes to its expected pixels.
  ASSERT_GE(fixtures.size(), 7u);
  for (const auto& f : fixtures) EXPECT_EQ(imagetest::CheckFixture(f, kPixJPG), "") << f.file;
  TestImage gray, exif;
  ASSERT_TRUE(gray.Load(dir.File("cjpeg_gray.jpg").c_str(), kPixJPG));
  EXPECT_EQ(gray.GetBpp(), 8);
  EXPECT_TRUE(gray.HasGrayPalette());
  // Loaded with kPixUnknown, so the JPEG type must be found by probing, and the density must come
  // back as 200 by 100 dpi.
  ASSERT_TRUE(exif.Load(dir.File("exif.jpg").c_str(), kPixUnknown));
  EXPECT_EQ(exif.GetType(), static_cast<uint32_t>(kPixJPG));
  EXPECT_EQ(exif.GetXDpi(), 200);
  EXPECT_EQ(exif.GetYDpi(), 100);
}

TEST(JpegCodec, DensityUnitsScalingAndQuantisation) {
  TestImage image;
  FillSmooth(image, 80, 40, 24);
  std::vector<uint8_t> file = imagetest::EncodeBytes(image, kPixJPG);
  ASSERT_GT(file.size(), 20u);
  // Bytes 6 to 9 hold the JFIF identifier of the APP0 segment, after the start-of-image marker,
  // the APP0 marker and the segment length.
  ASSERT_EQ(std::memcmp(file.data() + 6, "JFIF", 4), 0);
  // JFIF density bytes (unit, X, Y): dots per centimetre, 118 giving 300 dpi; aspect only, the vertical
  // resolution following the horizontal one (96) by the ratio.
  const struct {
    // Five bytes starting at the unit: the unit, then the X and Y densities, each a big-endian
    // 16-bit word.
    uint8_t density[5];
    int xDpi, yDpi;
  } densities[] = {{{2, 0, 118, 0, 118}, 300, 300}, {{0, 0, 1, 0, 2}, 96, 192}};
  for (const auto& d : densities) {
    std::vector<uint8_t> patched = file;
    // Offset 13 is the density unit. With unit 2, 118 per centimetre times 2.54 is 299.72,
    // reported as 300; with unit 0, X = 1 and Y = 2 give 96 and 96 * 2 = 192.
    std::memcpy(patched.data() + 13, d.density, 5);
    TestImage decoded;
    ASSERT_TRUE(imagetest::DecodeBytes(decoded, patched, kPixJPG));
    EXPECT_EQ(decoded.GetXDpi(), d.xDpi);
    EXPECT_EQ(decoded.GetYDpi(), d.yDpi);
  }

  // Scales 1, 2, 4 and 8 only: 3 asks for a half, 5 for a quarter, anything from 8 for an eighth.
  const struct {
    uint8_t scale;
    int width;
  } scales[] = {{0, 80}, {1, 80}, {2, 40}, {3, 40}, {4, 20}, {5, 20}, {8, 10}, {200, 10}};
  for (const auto& s : scales) {
    TestImage scaled;
    // The size-only decode below must report the same scaled width, but without pixels.
    scaled.info().JpegScale = s.scale;
    ASSERT_TRUE(imagetest::DecodeBytes(scaled, file, kPixJPG));
    EXPECT_EQ(scaled.GetWidth(), s.width) << int{s.scale};
    TestImage sizeOnly;
    sizeOnly.info().JpegScale = s.scale;
    sizeOnly.SetEscape(-1);
    ASSERT_TRUE(imagetest::DecodeBytes(sizeOnly, file, kPixJPG));
    EXPECT_FALSE(sizeOnly.IsValid());
    EXPECT_EQ(sizeOnly.GetWidth(), s.width);
  }

  // Quantised to the quality byte's number of colours, and gray output.
  TestImage quantised;
  // When quantising, the quality byte acts as the colour count: at most 16 colours in one pass,
  // giving an 8-bit palette picture.
  quantised.SetCodecOption(PixImageJPG::kQuantize | PixImageJPG::kOnePass, kPixJPG);
  quantised.SetQuality(16);
  ASSERT_TRUE(imagetest::DecodeBytes(quantised, file, kPixJPG)) << quantised.GetLastError();
  EXPECT_EQ(quantised.GetBpp(), 8);
  EXPECT_LE(quantised.GetImportantColors(), 16u);
  EXPECT_GT(quantised.GetImportantColors(), 0u);
  TestImage grayOut;
  // Gray output turns the colour file into an 8-bit picture with a gray palette.
  grayOut.SetCodecOption(PixImageJPG::kGrayOutput | PixImageJPG::kNoFancyUpsampling, kPixJPG);
  ASSERT_TRUE(imagetest::DecodeBytes(grayOut, file, kPixJPG));
  EXPECT_EQ(grayOut.GetBpp(), 8);
  EXPECT_TRUE(grayOut.HasGrayPalette());
}

TEST(JpegCodec, ShortEmptyCancelledAndFloodedFiles) {
  TestImage image;
  FillSmooth(image, 64, 64, 24);
  std::vector<uint8_t> file = imagetest::EncodeBytes(image, kPixJPG);
  // Cut in the middle of its scan data: decodes, libjpeg filling what is missing.
  size_t sos = 0;
  while (sos + 1 < file.size() && !(file[sos] == 0xFF && file[sos + 1] == 0xDA)) ++sos;
  const size_t half = sos + (file.size() - sos) / 2;
  TestImage cut;
  EXPECT_TRUE(imagetest::DecodeBytes(cut, std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(half)),
                                     kPixJPG))
      << cut.GetLastError();
  // The cut file keeps its full 64 rows.
  EXPECT_EQ(cut.GetHeight(), 64);
  PixImageJPG empty;
  // An opened memory stream with no bytes: Decode must fail with its own message.
  ImageMemoryStream nothing;
  ASSERT_TRUE(nothing.Open());
  EXPECT_FALSE(empty.Decode(&nothing));
  EXPECT_STREQ(empty.GetLastError(), "Empty input file");
  TestImage cancelled;
  // An escape of 1 makes the decode give up, while -1 reads only the header.
  cancelled.SetEscape(1);
  EXPECT_FALSE(imagetest::DecodeBytes(cancelled, file, kPixJPG));

  // A progressive file whose first scan is repeated hundreds of times is refused rather than decoded for ever.
  image.SetCodecOption(PixImageJPG::kProgressive, kPixJPG);
  std::vector<uint8_t> progressive = imagetest::EncodeBytes(image, kPixJPG);
  std::vector<size_t> scans;
  // Collects the offset of every start-of-scan marker; a progressive file has several, and at
  // least two are needed.
  for (size_t i = 0; i + 1 < progressive.size(); ++i)
    if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) scans.push_back(i);
  ASSERT_GE(scans.size(), 2u);
  // The second scan up to the marker after it (a table or the next scan).
  size_t end = scans[1] + 2;
  while (!(progressive[end] == 0xFF && progressive[end + 1] != 0 && progressive[end + 1] < 0xD0)) ++end;
  const std::vector<uint8_t> scan(progressive.begin() + static_cast<long>(scans[1]),
                                  progressive.begin() + static_cast<long>(end));
  // The flood keeps the file up to the end of the second scan, adds 600 more copies of that scan's
  // header and data, then the rest of the file.
  std::vector<uint8_t> flood(progressive.begin(), progressive.begin() + static_cast<long>(end));
  for (int i = 0; i < 600; ++i) flood.insert(flood.end(), scan.begin(), scan.end());
  flood.insert(flood.end(), progressive.begin() + static_cast<long>(end), progressive.end());
  TestImage flooded;
  EXPECT_FALSE(imagetest::DecodeBytes(flooded, flood, kPixJPG));
  EXPECT_STREQ(flooded.GetLastError(), "Too many scans in JPEG file");
}

TEST(JpegCodec, MutatedFilesDecodeCleanly) {
  std::vector<std::vector<uint8_t>> seeds;
  // Four seeds: baseline, progressive, arithmetic coding and 1x1 sampling, the last drawn as an
  // 8-bit gray picture.
  for (uint32_t options : {0u, PixImageJPG::kProgressive, PixImageJPG::kArithmetic, PixImageJPG::kSampling1x1}) {
    TestImage image;
    FillSmooth(image, 24, 17, options == PixImageJPG::kSampling1x1 ? 8 : 24);
    image.SetCodecOption(options, kPixJPG);
    seeds.push_back(imagetest::EncodeBytes(image, kPixJPG));
  }
  // Some rounds decode at half size.
  const int decoded = imagetest::DecodeMutations(seeds, 1500, 5, kPixJPG, [](PixImage& image, int round) {
    // Every fifth round (0, 5, 10 and so on) asks for half size through the image's info; the hook
    // treats the image it is given as a TestImage.
    if (round % 5 == 0) static_cast<TestImage&>(image).info().JpegScale = 2;
  });
  // More than 300 of the 1500 rounds must decode.
  EXPECT_GT(decoded, 300);
}

}  // namespace
