// The TGA codec: what we write (8-bit colour-mapped, 24-bit, 32-bit with alpha) reads back in Pillow and
// tgatoppm; files made by Pillow and netpbm (run-length, top-down, gray, colour-mapped, 16-bit, runs that cross
// row ends) decode to their pixels; damaged files decode cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/PixImageTGA.h"
#include "tests/support/TestSupport.h"

using imagetest::RgbPicture;
using imagetest::TestImage;

// Each case gives the name, the source depth, whether alpha is filled, and the image type and
// pixel depth expected in the header.
TEST(TgaCodec, WhatWeWriteReadsBackInPillowAndTgatoppm) {
  struct Case {
    const char* name;
    uint32_t bits;
    bool alpha;
    uint8_t type;
    uint8_t depth;
  } cases[] = {{"palette8", 8, false, 1, 8}, {"rgb", 24, false, 2, 24}, {"rgba", 24, true, 2, 32}};
  testsupport::ScratchDir dir;
  std::vector<std::string> files;
  std::vector<RgbPicture> pictures;
  std::vector<std::vector<uint8_t>> alphas;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage image;
    imagetest::FillRandom(image, 31, 17, c.bits, 11);
    if (c.alpha) imagetest::FillAlpha(image);
    const std::string path = dir.File(std::string(c.name) + ".tga");
    ASSERT_TRUE(image.Save(path.c_str(), kPixTGA)) << image.GetLastError();
    const std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
    const size_t pixelBytes = c.alpha ? 4 : c.bits / 8;
    // The size is the 18-byte header, a 768-byte colour map (256 × 3) for 8 bits, and raw pixels.
    // For rgba that is 18 + 31 × 17 × 4 = 2126, which also shows the file is written uncompressed.
    EXPECT_EQ(file.size(), 18 + (c.bits == 8 ? 768 : 0) + 31 * 17 * pixelBytes);
    // Header byte 1 is the colour-map type, byte 2 the image type, byte 16 the pixel depth and
    // byte 17 the descriptor, expected 0.
    EXPECT_EQ(file[1], c.bits == 8 ? 1 : 0);
    EXPECT_EQ(file[2], c.type);
    EXPECT_EQ(file[16], c.depth);
    EXPECT_EQ(file[17], 0);
    const RgbPicture expected = imagetest::Picture(image);
    // tgatoppm is checked only on cases without alpha.
    if (!c.alpha) {
      EXPECT_EQ(imagetest::ReadThroughNetpbm("tgatoppm", path, path + ".ppm"), expected);
    }
    files.push_back(path);
    pictures.push_back(expected);
    alphas.push_back(imagetest::AlphaTopDown(image));

    TestImage back;
    ASSERT_TRUE(back.Load(path.c_str(), kPixTGA)) << back.GetLastError();
    EXPECT_EQ(imagetest::Picture(back), expected);
    EXPECT_EQ(back.HasAlpha(), c.alpha);
    if (c.alpha) {
      EXPECT_EQ(imagetest::AlphaTopDown(back), alphas.back());
    }
  }
  const auto probes = imagetest::ProbeWithPillow(files);
  ASSERT_EQ(probes.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(probes[i].at("format"), "TGA");
    EXPECT_EQ(imagetest::ReadRgbDump(files[i] + ".0.rgb"), pictures[i]) << files[i];
    if (cases[i].alpha) {
      EXPECT_EQ(imagetest::ReadPlaneDump(files[i] + ".0.alpha"), alphas[i]);
    }
  }
  TestImage bilevel;
  imagetest::FillRandom(bilevel, 8, 8, 4, 1);
  // A 4-bit picture gives no bytes, and the message names the depths the writer takes.
  EXPECT_TRUE(imagetest::EncodeBytes(bilevel, kPixTGA).empty());
  EXPECT_STREQ(bilevel.GetLastError(), "Bit depth must be 8 or 24");
}

TEST(TgaCodec, WeReadFilesMadeByPillowAndNetpbm) {
  testsupport::ScratchDir dir;
  const auto fixtures = imagetest::MakeCodecFixtures(dir.path(), ".tga");
  ASSERT_GE(fixtures.size(), 9u);
  for (const auto& f : fixtures) EXPECT_EQ(imagetest::CheckFixture(f, kPixTGA), "") << f.file;
  TestImage gray;
  ASSERT_TRUE(gray.Load(dir.File("gray.tga").c_str(), kPixTGA));
  EXPECT_EQ(gray.GetBpp(), 8);
  EXPECT_TRUE(gray.HasGrayPalette());
}

TEST(TgaCodec, HeadersThatAreRefused) {
  TestImage image;
  imagetest::FillRandom(image, 6, 4, 24, 2);
  const std::vector<uint8_t> file = imagetest::EncodeBytes(image, kPixTGA);
  struct Case {
    size_t at;
    uint8_t value;
    const char* message;
  } cases[] = {
      {2, 4, "Unknown TGA image type"},  {2, 0, "Unknown TGA image type"}, {16, 12, "bad TGA header"},
      {12, 0, "bad TGA header"},         {6, 2, "bad TGA header"},  // a colour map of 513 entries
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = file;
    bad[c.at] = c.value;
    // Bytes 5 and 6 hold the colour-map length, low byte first: 1 and 2 give 0x0201 = 513 entries.
    if (c.at == 6) bad[5] = 1;
    TestImage out;
    EXPECT_FALSE(imagetest::DecodeBytes(out, bad, kPixTGA)) << c.at;
    EXPECT_STREQ(out.GetLastError(), c.message) << c.at;
  }
  TestImage shortFile;
  // Ten bytes are fewer than the 18-byte header.
  EXPECT_FALSE(imagetest::DecodeBytes(shortFile, std::vector<uint8_t>(file.begin(), file.begin() + 10), kPixTGA));
  EXPECT_STREQ(shortFile.GetLastError(), "Not a TGA");
  // The data ends before the last rows.
  TestImage cut;
  // 18 + 6 × 3 keeps the header and one row of six 3-byte pixels out of four rows.
  EXPECT_FALSE(imagetest::DecodeBytes(cut, std::vector<uint8_t>(file.begin(), file.begin() + 18 + 6 * 3), kPixTGA));
  EXPECT_STREQ(cut.GetLastError(), "corrupted TGA");
  TestImage sizeOnly;
  // With SetEscape(-1) only the header is read: the width is known, but no picture is made.
  sizeOnly.SetEscape(-1);
  ASSERT_TRUE(imagetest::DecodeBytes(sizeOnly, file, kPixTGA));
  EXPECT_EQ(sizeOnly.GetWidth(), 6);
  EXPECT_FALSE(sizeOnly.IsValid());
}

TEST(TgaCodec, DamagedFilesDecodeCleanly) {
  testsupport::ScratchDir dir;
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& f : imagetest::MakeCodecFixtures(dir.path(), ".tga")) seeds.push_back(testsupport::ReadFileBytes(f.file));
  // The count must be above zero, so at least one damaged copy still decodes.
  EXPECT_GT(imagetest::DecodeMutations(seeds, 1500, 21, kPixTGA), 0);
}
