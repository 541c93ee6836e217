// The ICO codec: the bitmap layout byte by byte, pages above 255 pixels as embedded PNG, alpha as 32-bit icons
// with a mask; Pillow reads what we write, we read Pillow's icons (PNG and bitmap entries); masks decode to the
// transparency the format means; damaged files decode cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/PixImageICO.h"
#include "tests/support/TestSupport.h"

using imagetest::RgbPicture;
using imagetest::TestImage;

namespace {
// Reads a little-endian 32-bit value from the four bytes at at. The top byte is widened to
// uint32_t before its 24-bit shift, so a byte of 0x80 or more cannot land in int's sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
}  // namespace

TEST(IcoCodec, LayoutOfABilevelIcon) {
  TestImage image;
  imagetest::FillRandom(image, 32, 32, 1, 7);
  const std::vector<uint8_t> file = imagetest::EncodeBytes(image, kPixICO);
  // A 32 by 32 one-bit icon is 6 header bytes, one 16-byte directory entry and 304 bytes of
  // bitmap. The bitmap is a 40-byte header, 2 palette entries of 4 bytes, 32 colour rows of 4
  // bytes and 32 mask rows of 4 bytes (40 + 8 + 128 + 128), so 6 + 16 + 304 = 326.
  ASSERT_EQ(file.size(), 326u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 6), (std::vector<uint8_t>{0, 0, 1, 0, 1, 0}));
  // The directory entry holds width, height and colour count, then planes and bit count as 16-bit
  // words, then the bitmap's size and its offset. The offset is 22 because the bitmap follows the
  // header and the single entry.
  const std::vector<uint8_t> entry(file.begin() + 6, file.begin() + 22);
  EXPECT_EQ(entry[0], 32);
  EXPECT_EQ(entry[1], 32);
  EXPECT_EQ(entry[2], 2);
  EXPECT_EQ(entry[4] | (entry[5] << 8), 0);  // planes
  EXPECT_EQ(entry[6] | (entry[7] << 8), 1);
  EXPECT_EQ(Le32(entry, 8), 304u);
  EXPECT_EQ(Le32(entry, 12), 22u);
  // The bitmap starts at 22 with its header size, 40, and its height field sits 8 bytes in, at 30.
  EXPECT_EQ(Le32(file, 22), 40u);
  EXPECT_EQ(Le32(file, 30), 64u);  // height counts the mask's rows too
  TestImage back;
  ASSERT_TRUE(imagetest::DecodeBytes(back, file, kPixICO));
  EXPECT_EQ(imagetest::Picture(back), imagetest::Picture(image));
  EXPECT_EQ(back.GetFrameCount(), 1);
}

TEST(IcoCodec, WhatWeWriteReadsBackInPillow) {
  // One icon to write: its size and depth, whether an alpha plane is added, a palette index marked
  // transparent (-1 for none), and whether the entry is expected as embedded PNG.
  struct Case {
    const char* name;
    uint32_t width, height, bits;
    bool alpha;
    int32_t transparent;
    bool png;
  } cases[] = {
      {"palette4", 20, 12, 4, false, -1, false}, {"palette8", 48, 48, 8, false, -1, false},
      {"rgb", 16, 16, 24, false, -1, false},      {"rgba", 24, 24, 24, true, -1, false},
      {"keyed", 16, 16, 8, false, 5, false},      {"page", 300, 260, 24, false, -1, true},
  };
  testsupport::ScratchDir dir;
  std::vector<std::string> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage image;
    imagetest::FillRandom(image, c.width, c.height, c.bits, 90);
    if (c.alpha) imagetest::FillAlpha(image);
    if (c.transparent >= 0) image.SetTransparentIndex(c.transparent);
    const std::string path = dir.File(std::string(c.name) + ".ico");
    ASSERT_TRUE(image.Save(path.c_str(), kPixICO)) << image.GetLastError();
    const std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
    // The entry's width byte holds the width, but 300 does not fit in a byte, so the page is
    // written as 0.
    EXPECT_EQ(file[6], c.png ? 0 : c.width);
    // Bytes 12 and 13 are the entry's bit count: an alpha picture is written as 32 bits whatever
    // its colour depth.
    EXPECT_EQ(file[12] | (file[13] << 8), c.alpha ? 32 : c.bits);
    if (c.png) {
      // With one entry the image data starts at 22, so a PNG signature puts the letters PNG at 23
      // to 25.
      EXPECT_EQ(std::string(file.begin() + 23, file.begin() + 26), "PNG");
    }
    files.push_back(path);

    TestImage back;
    ASSERT_TRUE(back.Load(path.c_str(), kPixICO)) << back.GetLastError();
    EXPECT_EQ(back.GetType(), static_cast<uint32_t>(kPixICO));
    // The keyed picture is not compared, as in the Pillow check below where its transparent entry
    // is written black.
    if (c.transparent < 0) {
      EXPECT_EQ(imagetest::Picture(back), imagetest::Picture(image));
    }
    if (c.alpha) {
      EXPECT_EQ(imagetest::AlphaTopDown(back), imagetest::AlphaTopDown(image));
    }
  }
  // Pillow opens every file in one call and dumps each first frame to path.0.rgb, and each alpha
  // plane to path.0.alpha.
  const auto probes = imagetest::ProbeWithPillow(files);
  ASSERT_EQ(probes.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(probes[i].at("format"), "ICO") << c.name;
    TestImage image;
    // The source picture is rebuilt from the same size, depth and seed 90.
    imagetest::FillRandom(image, c.width, c.height, c.bits, 90);
    RgbPicture pillow = imagetest::ReadRgbDump(files[i] + ".0.rgb");
    if (c.transparent >= 0) continue;  // the transparent entry is written black
    EXPECT_EQ(pillow, imagetest::Picture(image)) << c.name;
    if (c.alpha) {
      imagetest::FillAlpha(image);
      EXPECT_EQ(imagetest::ReadPlaneDump(files[i] + ".0.alpha"), imagetest::AlphaTopDown(image));
    }
  }
}

TEST(IcoCodec, MasksDecodeToTransparency) {
  // A 4-bit icon whose mask marks some pixels: they take the highest index no pixel uses, which becomes the
  // transparent index.
  TestImage image;
  imagetest::FillRandom(image, 8, 4, 4, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) image.SetPixelIndex(x, y, static_cast<uint8_t>((x + y) % 6));
  std::vector<uint8_t> file = imagetest::EncodeBytes(image, kPixICO);
  // The AND mask is the last 16 bytes: 4 rows, each one byte of 8 mask bits padded to 4 bytes.
  const size_t mask = file.size() - 4 * 4;
  file[mask] = 0xC0;  // bottom row, pixels 0 and 1
  TestImage masked;
  ASSERT_TRUE(imagetest::DecodeBytes(masked, file, kPixICO));
  // Pixels use only indices 0 to 5 ((x + y) % 6), so the highest free entry of the 16-colour
  // palette is 15.
  EXPECT_EQ(masked.GetTransparentIndex(), 15);
  EXPECT_EQ(masked.GetPixelIndex(0, 0), 15);
  EXPECT_EQ(masked.GetPixelIndex(1, 0), 15);
  // Pixel 2 of row 0 is unmasked and keeps (2 + 0) % 6 = 2, so row 0 here is the row whose mask
  // byte was patched.
  EXPECT_EQ(masked.GetPixelIndex(2, 0), 2);
  EXPECT_FALSE(masked.HasAlpha());
  // A mask of nothing but set bits: colours inverted, transparent index 0.
  for (size_t i = mask; i < file.size(); ++i) file[i] = 0xFF;
  TestImage inverted;
  ASSERT_TRUE(imagetest::DecodeBytes(inverted, file, kPixICO));
  EXPECT_EQ(inverted.GetTransparentIndex(), 0);
  const RGBQUAD before = image.GetPixelColor(3, 2);
  const RGBQUAD after = inverted.GetPixelColor(3, 2);
  EXPECT_EQ(after.rgbRed, 255 - before.rgbRed);
  // Wrong headers and frames are refused without a message.
  std::vector<uint8_t> bad = imagetest::EncodeBytes(image, kPixICO);
  // Byte 2 is the header's type word; the written file holds 1 there.
  bad[2] = 3;
  TestImage wrongType;
  EXPECT_FALSE(imagetest::DecodeBytes(wrongType, bad, kPixICO));
  TestImage wrongFrame;
  // The file holds one image, frame 0, so asking for frame 1 is refused, yet the frame count found
  // is still reported.
  wrongFrame.info().Frame = 1;
  EXPECT_FALSE(imagetest::DecodeBytes(wrongFrame, imagetest::EncodeBytes(image, kPixICO), kPixICO));
  EXPECT_EQ(wrongFrame.GetFrameCount(), 1);
}

TEST(IcoCodec, WeReadPillowIconsAndDamagedOnesCleanly) {
  testsupport::ScratchDir dir;
  const auto fixtures = imagetest::MakeCodecFixtures(dir.path(), ".ico");
  ASSERT_EQ(fixtures.size(), 2u);
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& f : fixtures) {
    EXPECT_EQ(imagetest::CheckFixture(f, kPixICO), "") << f.file;
    seeds.push_back(testsupport::ReadFileBytes(f.file));
  }
  TestImage image;
  imagetest::FillRandom(image, 20, 9, 4, 2);
  seeds.push_back(imagetest::EncodeBytes(image, kPixICO));
  TestImage sizeOnly;
  sizeOnly.SetEscape(-1);
  // An escape of -1 reads only the header: the decode succeeds with the fixture's width of 16 but
  // no pixels, so IsValid is false.
  ASSERT_TRUE(imagetest::DecodeBytes(sizeOnly, seeds[0], kPixICO));
  EXPECT_EQ(sizeOnly.GetWidth(), 16);
  EXPECT_FALSE(sizeOnly.IsValid());
  // 1500 mutated rounds over the three seeds with seed 17; the result counts the rounds that
  // decoded, and at least one must.
  EXPECT_GT(imagetest::DecodeMutations(seeds, 1500, 17, kPixICO), 0);
}
