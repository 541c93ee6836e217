// The JBG codec: what we write reads back in jbgtopbm with the dark colour black whatever the palette order;
// pbmtojbg's files decode to their pixels; two-plane and cut files are refused with their messages; damaged
// files decode cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/PixImageJBG.h"
#include "tests/support/TestSupport.h"

using imagetest::RgbPicture;
using imagetest::TestImage;

TEST(JbgCodec, WhatWeWriteReadsBackInJbgtopbm) {
  testsupport::ScratchDir dir;
  for (bool darkFirst : {true, false}) {
    for (uint32_t width : {9u, 64u, 201u}) {
      SCOPED_TRACE(std::to_string(width) + (darkFirst ? " dark first" : " light first"));
      TestImage image;
      imagetest::FillRandom(image, width, 37, 1, width);
      image.SetPaletteColor(0, darkFirst ? 0 : 255, darkFirst ? 0 : 255, darkFirst ? 0 : 255);
      image.SetPaletteColor(1, darkFirst ? 255 : 0, darkFirst ? 255 : 0, darkFirst ? 255 : 0);
      const std::string path = dir.File("page" + std::to_string(width) + (darkFirst ? "d" : "l") + ".jbg");
      ASSERT_TRUE(image.Save(path.c_str(), kPixJBG)) << image.GetLastError();
      const RgbPicture expected = imagetest::Picture(image);
      EXPECT_EQ(imagetest::ReadThroughNetpbm("jbgtopbm", path, path + ".pbm"), expected);
      TestImage back;
      ASSERT_TRUE(back.Load(path.c_str(), kPixJBG)) << back.GetLastError();
      EXPECT_EQ(imagetest::Picture(back), expected);
      // Decoded pictures are always white on index 0, black on index 1.
      EXPECT_EQ(back.GetPaletteColor(0).rgbRed, 255);
      EXPECT_EQ(back.GetPaletteColor(1).rgbRed, 0);
    }
  }
  TestImage gray;
  imagetest::FillRandom(gray, 4, 4, 8, 1);
  EXPECT_TRUE(imagetest::EncodeBytes(gray, kPixJBG).empty());
  EXPECT_STREQ(gray.GetLastError(), "JBG can save only 1-bpp images");
}

TEST(JbgCodec, WeReadPbmtojbgFilesAndRefuseWhatWeCannot) {
  testsupport::ScratchDir dir;
  const auto fixtures = imagetest::MakeCodecFixtures(dir.path(), ".jbg");
  ASSERT_EQ(fixtures.size(), 2u);
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& f : fixtures) {
    EXPECT_EQ(imagetest::CheckFixture(f, kPixJBG), "") << f.file;
    seeds.push_back(testsupport::ReadFileBytes(f.file));
  }
  TestImage planes;
  EXPECT_FALSE(planes.Load(dir.File("planes2.jbg.bad").c_str(), kPixJBG));
  EXPECT_STREQ(planes.GetLastError(), "cannot decode images with more than 1 plane");
  TestImage cut;
  EXPECT_FALSE(imagetest::DecodeBytes(cut, std::vector<uint8_t>(seeds[1].begin(), seeds[1].end() - 40), kPixJBG));
  EXPECT_STREQ(cut.GetLastError(), "Problem with input file");
  TestImage sizeOnly;
  sizeOnly.SetEscape(-1);
  ASSERT_TRUE(imagetest::DecodeBytes(sizeOnly, seeds[1], kPixJBG));
  EXPECT_EQ(sizeOnly.GetWidth(), 200);
  EXPECT_EQ(sizeOnly.GetHeight(), 300);
  // A header that asks for more than the image class can hold is refused before anything is allocated.
  std::vector<uint8_t> huge = seeds[0];
  for (size_t i = 4; i < 12; ++i) huge[i] = 0x7F;
  TestImage hugeImage;
  EXPECT_FALSE(imagetest::DecodeBytes(hugeImage, huge, kPixJBG));
  EXPECT_GT(imagetest::DecodeMutations(seeds, 1000, 8, kPixJBG), 0);
}
