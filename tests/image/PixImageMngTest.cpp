// The MNG codec: a 24-bit picture written as a one-frame MNG (signature, MHDR, DEFI, IHDR, IDAT of filtered
// rows, IEND, MEND) reads back through libmng to the same pixels; palette pictures are refused; damaged files
// decode cleanly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "image/PixImageMNG.h"
#include "tests/support/TestSupport.h"

using imagetest::TestImage;

namespace {

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

}  // namespace

TEST(MngCodec, OneFrameRoundTripAndLayout) {
  for (uint32_t width : {3u, 37u}) {
    SCOPED_TRACE(width);
    TestImage image;
    imagetest::FillRandom(image, width, 23, 24, width);
    const std::vector<uint8_t> file = imagetest::EncodeBytes(image, kPixMNG);
    ASSERT_GT(file.size(), 8u) << image.GetLastError();
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8),
              (std::vector<uint8_t>{0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    std::vector<std::string> chunks;
    std::vector<uint8_t> idat;
    for (size_t at = 8; at + 12 <= file.size();) {
      const uint32_t length = Be32(file, at);
      const std::string name(file.begin() + at + 4, file.begin() + at + 8);
      chunks.push_back(name);
      if (name == "IDAT") idat.insert(idat.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
      at += 12 + length;
    }
    EXPECT_EQ(chunks, (std::vector<std::string>{"MHDR", "DEFI", "IHDR", "IDAT", "IEND", "MEND"}));
    // Each row is a filter byte and three bytes a pixel.
    std::vector<uint8_t> rows((width * 3 + 1) * 23 + 16);
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, idat.data(), idat.size()), Z_OK);
    EXPECT_EQ(size, (width * 3 + 1) * 23);

    TestImage back;
    ASSERT_TRUE(imagetest::DecodeBytes(back, file, kPixMNG)) << back.GetLastError();
    EXPECT_EQ(back.GetFrameCount(), 1);
    EXPECT_EQ(imagetest::Picture(back), imagetest::Picture(image));
    TestImage probed;
    ASSERT_TRUE(imagetest::DecodeBytes(probed, file, kPixUnknown));
    EXPECT_EQ(probed.GetType(), static_cast<uint32_t>(kPixMNG));
    TestImage sizeOnly;
    sizeOnly.SetEscape(-1);
    ASSERT_TRUE(imagetest::DecodeBytes(sizeOnly, file, kPixMNG));
    EXPECT_EQ(sizeOnly.GetWidth(), static_cast<int32_t>(width));
    EXPECT_FALSE(sizeOnly.IsValid());
    TestImage past;
    past.info().Frame = 1;
    EXPECT_FALSE(imagetest::DecodeBytes(past, file, kPixMNG));
    EXPECT_STREQ(past.GetLastError(), "Error: frame not present in MNG file");
    EXPECT_EQ(past.GetFrameCount(), 1);
  }
  TestImage palette;
  imagetest::FillRandom(palette, 8, 8, 8, 1);
  EXPECT_TRUE(imagetest::EncodeBytes(palette, kPixMNG).empty());
  EXPECT_STREQ(palette.GetLastError(), "MNG encoder can save only RGB images");
  TestImage notMng;
  EXPECT_FALSE(imagetest::DecodeBytes(notMng, imagetest::EncodeBytes(palette, kPixPNG), kPixMNG));
}

TEST(MngCodec, DamagedFilesDecodeCleanly) {
  TestImage image;
  imagetest::FillRandom(image, 19, 11, 24, 3);
  // Each damaged copy fails or decodes to a valid picture (checked in DecodeMutations), and some decode.
  EXPECT_GT(imagetest::DecodeMutations({imagetest::EncodeBytes(image, kPixMNG)}, 600, 29, kPixMNG), 0);
}
