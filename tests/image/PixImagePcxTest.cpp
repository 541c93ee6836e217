// The PCX codec: what we write (1, 4, 8 and 24 bits, with alpha) reads back in Pillow and pcxtoppm; files made by
// Pillow and netpbm (planes, packed pixels, palettes) and DCX containers of several pages decode to their pixels;
// damaged files decode cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/PixImagePCX.h"
#include "tests/support/TestSupport.h"

using imagetest::RgbPicture;
using imagetest::TestImage;

TEST(PcxCodec, WhatWeWriteReadsBackInPillowAndPcxtoppm) {
  struct Case {
    const char* name;
    uint32_t bits;
    bool alpha;
    bool lightFirst;  // a 1-bit palette of white, black: written with inverted indexes
    // The expected header bytes for each case: bits per plane at offset 3 and the plane count at
    // offset 65.
    uint8_t bitsPerPlane;
    uint8_t planes;
  } cases[] = {
      {"bilevel", 1, false, false, 1, 1}, {"inverted", 1, false, true, 1, 1}, {"palette4", 4, false, false, 1, 4},
      {"palette8", 8, false, false, 8, 1}, {"rgb", 24, false, false, 8, 3},   {"rgba", 24, true, false, 8, 4},
  };
  testsupport::ScratchDir dir;
  std::vector<std::string> files;
  std::vector<RgbPicture> pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage image;
    imagetest::FillRandom(image, 37, 13, c.bits, 30);  // odd width: every plane line gets a pad byte
    if (c.bits == 1) {
      // For 1-bit cases the two palette entries are set to pure black and white, with white first
      // when lightFirst is set, so the expected picture matches what netpbm and Pillow draw.
      image.SetPaletteColor(0, c.lightFirst ? 255 : 0, c.lightFirst ? 255 : 0, c.lightFirst ? 255 : 0);
      image.SetPaletteColor(1, c.lightFirst ? 0 : 255, c.lightFirst ? 0 : 255, c.lightFirst ? 0 : 255);
    }
    if (c.alpha) imagetest::FillAlpha(image);
    image.SetXDpi(200);
    image.SetYDpi(100);
    const std::string path = dir.File(std::string(c.name) + ".pcx");
    ASSERT_TRUE(image.Save(path.c_str(), kPixPCX)) << image.GetLastError();
    const std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
    // The PCX header: byte 0 is 10, byte 3 is bits per plane, bytes 12 to 15 are the horizontal
    // and vertical dpi, byte 65 is the plane count, and bytes 66 and 67 are bytes per plane line.
    EXPECT_EQ(file[0], 10);
    EXPECT_EQ(file[3], c.bitsPerPlane);
    EXPECT_EQ(file[65], c.planes);
    // With width 37, an 8-bit plane takes 37 bytes, padded to 38. A 1-bit plane takes 5 bytes (37
    // / 8 rounded up), padded to 6.
    EXPECT_EQ(file[66] | (file[67] << 8), c.bitsPerPlane == 8 ? 38 : 6);  // rounded up to even
    EXPECT_EQ(file[12] | (file[13] << 8), 200);
    EXPECT_EQ(file[14] | (file[15] << 8), 100);
    const RgbPicture expected = imagetest::Picture(image);
    // pcxtoppm writes a PPM, which has no alpha, so alpha cases are only read back by this codec.
    if (!c.alpha) {
      EXPECT_EQ(imagetest::ReadThroughNetpbm("pcxtoppm", path, path + ".ppm"), expected);
    }
    // Pillow reads no fourth plane of 8 bits, and mislays four 1-bit planes whose lines carry a pad byte
    // (pcxtoppm reads both as we do).
    if (!c.alpha && c.planes != 4) {
      // files and pictures grow together, so index i of each names the same case in the Pillow
      // loop below.
      files.push_back(path);
      pictures.push_back(expected);
    }

    TestImage back;
    ASSERT_TRUE(back.Load(path.c_str(), kPixPCX)) << back.GetLastError();
    EXPECT_EQ(imagetest::Picture(back), expected);
    EXPECT_EQ(back.GetXDpi(), 200);
    if (c.alpha) {
      EXPECT_EQ(imagetest::AlphaTopDown(back), imagetest::AlphaTopDown(image));
    }
  }
  // One probe comes back for each file, in order. The loop then compares the .0.rgb dump beside
  // each file with the picture kept for it.
  const auto probes = imagetest::ProbeWithPillow(files);
  ASSERT_EQ(probes.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(probes[i].at("format"), "PCX");
    EXPECT_EQ(imagetest::ReadRgbDump(files[i] + ".0.rgb"), pictures[i]) << files[i];
  }
}

// Sixty-four pixels of 0xC5 in one 64-byte line, which needs no pad. The first run is capped at 63
// (count byte 0xC0 | 63 = 0xFF). The one pixel left is at least 0xC0, so it still needs a count
// byte, 0xC1.
TEST(PcxCodec, RunsAreCutAt63AndBytesFromC0AreCounted) {
  TestImage image(64, 1, 8, kPixPCX);
  imagetest::SetGrayRamp(image);
  for (int x = 0; x < 64; ++x) image.SetPixelIndex(x, 0, 0xC5);
  const std::vector<uint8_t> file = imagetest::EncodeBytes(image, kPixPCX);
  // The file holds a 128-byte header, 4 data bytes, then a marker byte and a 768-byte palette.
  ASSERT_GE(file.size(), 128u + 4 + 769);
  const std::vector<uint8_t> data(file.begin() + 128, file.begin() + 132);
  EXPECT_EQ(data, (std::vector<uint8_t>{0xFF, 0xC5, 0xC1, 0xC5}));
  // Byte 132 is the palette marker, 12, and it comes right after the four data bytes.
  EXPECT_EQ(file[132], 12);
}

TEST(PcxCodec, WeReadPillowNetpbmAndDcxFiles) {
  testsupport::ScratchDir dir;
  auto fixtures = imagetest::MakeCodecFixtures(dir.path(), ".pcx");
  ASSERT_GE(fixtures.size(), 6u);
  for (const auto& f : fixtures) EXPECT_EQ(imagetest::CheckFixture(f, kPixPCX), "") << f.file;
  TestImage planes;
  ASSERT_TRUE(planes.Load(dir.File("planes4.pcx").c_str(), kPixPCX));
  EXPECT_EQ(planes.GetBpp(), 4);

  // Each page of the container, by the frame field; the container's type and page count are reported.
  const std::string dcx = dir.File("pages.dcx");
  for (int page = 0; page < 3; ++page) {
    TestImage image;
    // Frame selects the DCX page. Each page must match the single-page fixture file of the same
    // number.
    image.info().Frame = page;
    ASSERT_TRUE(image.Load(dcx.c_str(), kPixDCX)) << image.GetLastError();
    EXPECT_EQ(image.GetFrameCount(), 3);
    TestImage single;
    ASSERT_TRUE(single.Load(dir.File("page" + std::to_string(page) + ".pcx").c_str(), kPixPCX));
    EXPECT_EQ(imagetest::Picture(image), imagetest::Picture(single)) << page;
  }
  TestImage past;
  // Frame 3 is one past the last of the three pages.
  past.info().Frame = 3;
  EXPECT_FALSE(past.Load(dcx.c_str(), kPixDCX));
  EXPECT_STREQ(past.GetLastError(), "Can't read DCX image");
  TestImage sizeOnly;
  sizeOnly.SetEscape(-1);
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dcx);
  // With SetEscape(-1) only the size is read. Decoding the DCX bytes as kPixPCX still reports
  // kPixDCX, so the container is recognised from its bytes.
  ASSERT_TRUE(imagetest::DecodeBytes(sizeOnly, bytes, kPixPCX));
  EXPECT_EQ(sizeOnly.GetType(), static_cast<uint32_t>(kPixDCX));
  // Pillow agrees on the first page.
  const auto probe = imagetest::ProbeWithPillow({dcx});
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0].at("frames"), "3");
  TestImage first;
  // kPixUnknown probes the format and loads the first page, which is compared with Pillow's dump
  // of page 0.
  ASSERT_TRUE(first.Load(dcx.c_str(), kPixUnknown));
  EXPECT_EQ(imagetest::Picture(first), imagetest::ReadRgbDump(dcx + ".0.rgb"));
}

TEST(PcxCodec, RefusedFiles) {
  TestImage image;
  imagetest::FillRandom(image, 9, 5, 8, 6);
  const std::vector<uint8_t> file = imagetest::EncodeBytes(image, kPixPCX);
  struct Case {
    size_t at;
    uint8_t value;
    const char* message;
  } cases[] = {
      {0, 11, "Error: Not a PCX file"},
      {2, 0, "PCX file has unknown encoding scheme"},
      {65, 5, "Can't handle image with more than 4 planes"},
      {file.size() - 769, 11, "bad color map signature"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = file;
    bad[c.at] = c.value;
    TestImage out;
    EXPECT_FALSE(imagetest::DecodeBytes(out, bad, kPixPCX)) << c.at;
    EXPECT_STREQ(out.GetLastError(), c.message) << c.at;
  }
  TestImage cut;
  // Only the header and the first 12 data bytes are kept, so decoding ends while the rows are
  // still being read.
  EXPECT_FALSE(imagetest::DecodeBytes(cut, std::vector<uint8_t>(file.begin(), file.begin() + 140), kPixPCX));
  EXPECT_STREQ(cut.GetLastError(), "corrupted PCX");
  // A count byte that asks for more than the picture holds.
  TestImage tiny(2, 1, 8, kPixPCX);
  std::vector<uint8_t> runs = imagetest::EncodeBytes(tiny, kPixPCX);
  // A 2 by 1 picture has a 2-byte line, but count byte 0xC5 asks for 5 copies of the 0 that
  // follows.
  runs[128] = 0xC5;
  runs[129] = 0;
  TestImage over;
  EXPECT_FALSE(imagetest::DecodeBytes(over, runs, kPixPCX));
  EXPECT_STREQ(over.GetLastError(), "repeat count spans end of image");
}

TEST(PcxCodec, DamagedFilesDecodeCleanly) {
  testsupport::ScratchDir dir;
  std::vector<std::vector<uint8_t>> seeds;
  // PCX and DCX fixtures are both used as seeds, and at least one damaged copy must decode.
  for (const auto& f : imagetest::MakeCodecFixtures(dir.path(), ".pcx")) seeds.push_back(testsupport::ReadFileBytes(f.file));
  for (const auto& f : imagetest::MakeCodecFixtures(dir.path(), ".dcx")) seeds.push_back(testsupport::ReadFileBytes(f.file));
  EXPECT_GT(imagetest::DecodeMutations(seeds, 1500, 23, kPixPCX), 0);
}
