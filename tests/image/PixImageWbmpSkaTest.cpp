// The two small fixed-layout codecs. WBMP: what we write reads back in wbmptopbm, pbmtowbmp's files decode, the
// multi-byte integers and refusals are as the format has them. SKA has no outside reader: its layout is checked
// byte by byte and it reads back to the same pixels. Damaged files of both decode cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/ImageStream.h"
#include "image/PixImageSKA.h"
#include "image/PixImageWBMP.h"
#include "tests/support/TestSupport.h"

using imagetest::RgbPicture;
using imagetest::TestImage;

TEST(WbmpCodec, LayoutAndWbmptopbm) {
  testsupport::ScratchDir dir;
  TestImage image;
  // 200 x 100 at 1 bit: each row packs into 25 bytes, so the file is 5 header bytes plus 2500.
  imagetest::FillRandom(image, 200, 100, 1, 3);
  image.SetGrayPalette();
  const std::string path = dir.File("page.wbmp");
  ASSERT_TRUE(image.Save(path.c_str(), kPixWBMP));
  const std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
  ASSERT_EQ(file.size(), 5u + 100 * 25);
  // Type 0, fixed header 0, width 200 as 0x81 0x48 (1·128 + 72) and height 100 as 0x64.
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 5), (std::vector<uint8_t>{0, 0, 0x81, 0x48, 0x64}));
  const RgbPicture expected = imagetest::Picture(image);
  EXPECT_EQ(imagetest::ReadThroughNetpbm("wbmptopbm", path, path + ".pbm"), expected);
  TestImage back;
  ASSERT_TRUE(back.Load(path.c_str(), kPixWBMP));
  EXPECT_EQ(imagetest::Picture(back), expected);

  // Seven bits per byte, high bit set on all but the last: 128 is 0x81 0x00 and 16384 is 0x81 0x80
  // 0x00.
  for (auto [value, bytes] : {std::pair<uint32_t, std::vector<uint8_t>>{127, {0x7F}}, {128, {0x81, 0x00}},
                              {0, {0x00}}, {16384, {0x81, 0x80, 0x00}}}) {
    ImageMemoryStream stream;
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(PixImageWBMP::WriteMultiByte(&stream, value));
    const uint8_t* written = stream.GetBuffer(false);
    EXPECT_EQ(std::vector<uint8_t>(written, written + stream.Size()), bytes) << value;
    // Rewinds before reading back; read starts at 1 so that a result of 0 shows the value was
    // decoded.
    stream.Seek(0, 0);
    uint32_t read = 1;
    ASSERT_TRUE(PixImageWBMP::ReadMultiByte(&stream, &read));
    EXPECT_EQ(read, value);
  }

  TestImage gray;
  imagetest::FillRandom(gray, 4, 4, 4, 1);
  // A 4-bit picture is refused with no bytes written.
  EXPECT_TRUE(imagetest::EncodeBytes(gray, kPixWBMP).empty());
  EXPECT_STREQ(gray.GetLastError(), "Can't save this image as WBMP");
  struct Refused {
    std::vector<uint8_t> bytes;
    const char* message;
  } refused[] = {{{1, 0, 4, 4, 0}, "Unsupported WBMP type"}, {{0, 0, 0, 4}, "Corrupted WBMP"},
                 {{0, 0, 0x84}, "Not a WBMP"}, {{0, 0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1}, "Corrupted WBMP"}};
  for (const Refused& r : refused) {
    TestImage out;
    EXPECT_FALSE(imagetest::DecodeBytes(out, r.bytes, kPixWBMP));
    EXPECT_STREQ(out.GetLastError(), r.message);
  }
}

TEST(WbmpCodec, WeReadPbmtowbmpFilesAndDamagedOnesCleanly) {
  testsupport::ScratchDir dir;
  const auto fixtures = imagetest::MakeCodecFixtures(dir.path(), ".wbmp");
  ASSERT_EQ(fixtures.size(), 1u);
  EXPECT_EQ(imagetest::CheckFixture(fixtures[0], kPixWBMP), "");
  EXPECT_GT(imagetest::DecodeMutations({testsupport::ReadFileBytes(fixtures[0].file)}, 800, 4, kPixWBMP), 0);
}

TEST(SkaCodec, LayoutByteByByteAndRoundTrip) {
  TestImage image;
  imagetest::FillRandom(image, 10, 2, 4, 5);
  const std::vector<uint8_t> file = imagetest::EncodeBytes(image, kPixSKA);
  // 10 x 2 at 4 bits: 9 header bytes, a 256-entry three-byte palette of 768 bytes, and one byte
  // per pixel, 20.
  ASSERT_EQ(file.size(), 9u + 768 + 20);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 9),
            (std::vector<uint8_t>{10, 0, 2, 0, 3, 0, 0, 0, 1}));
  for (int i = 0; i < 256; ++i) {
    // Entries past the 16 of a 4-bit palette are written as zeros, in red, green, blue order.
    const RGBQUAD c = i < 16 ? image.GetPaletteColor(static_cast<uint8_t>(i)) : RGBQUAD{0, 0, 0, 0};
    ASSERT_EQ(file[9 + 3 * i], c.rgbRed) << i;
    ASSERT_EQ(file[10 + 3 * i], c.rgbGreen) << i;
    ASSERT_EQ(file[11 + 3 * i], c.rgbBlue) << i;
  }
  // Index bytes, top row first.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(file[777 + 10 * y + x], image.GetPixelIndex(x, 1 - y));

  for (uint32_t bits : {1u, 4u, 8u}) {
    TestImage source;
    imagetest::FillRandom(source, 13, 7, bits, 40 + bits);
    TestImage back;
    ASSERT_TRUE(imagetest::DecodeBytes(back, imagetest::EncodeBytes(source, kPixSKA), kPixSKA));
    // Depths 1, 4 and 8 all read back as 8 bits with the same colours.
    EXPECT_EQ(back.GetBpp(), 8);
    EXPECT_EQ(imagetest::Picture(back), imagetest::Picture(source)) << bits;
  }
  // A 3 x 2 file: its first stored row is the top of the picture.
  std::vector<uint8_t> small = {3, 0, 2, 0, 3, 0, 0, 0, 1};
  small.resize(9 + 768, 0);
  small[9 + 3] = 255;  // entry 1 red
  // Stored rows {1, 1, 1} then {0, 0, 0}: the first lands on picture row 1, the top.
  small.insert(small.end(), {1, 1, 1, 0, 0, 0});
  TestImage top;
  ASSERT_TRUE(imagetest::DecodeBytes(top, small, kPixSKA));
  EXPECT_EQ(top.GetPixelIndex(0, 1), 1);
  EXPECT_EQ(top.GetPixelIndex(0, 0), 0);

  TestImage rgb;
  imagetest::FillRandom(rgb, 4, 4, 24, 1);
  EXPECT_TRUE(imagetest::EncodeBytes(rgb, kPixSKA).empty());
  EXPECT_STREQ(rgb.GetLastError(), "SKA Images must be 8 bit or less");
  for (auto [at, value] : {std::pair<size_t, uint8_t>{4, 2}, {1, 0x80}, {8, 0}}) {
    std::vector<uint8_t> bad = file;
    // A single damaged byte at offset 4, 1 or 8 must each be refused.
    bad[at] = value;
    TestImage out;
    EXPECT_FALSE(imagetest::DecodeBytes(out, bad, kPixSKA)) << at;
  }
  EXPECT_GT(imagetest::DecodeMutations({file, small}, 800, 6, kPixSKA), 0);
}
