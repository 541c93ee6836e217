// Encode and decode dispatch: format codes, probing, load and save by name, memory encoding, codec options,
// pictures from packed DIBs in memory, and drawing onto a target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ImageTestSupport.h"
#include "image/ImageBitmapSource.h"
#include "image/ImageDrawTarget.h"
#include "image/ImageStream.h"
#include "image/PixImage.h"
#include "image/PixImageCodec.h"
#include "tests/support/TestSupport.h"

using imagetest::MakeDib;
using imagetest::TestImage;

namespace {

TEST(PixImageDispatch, UnknownFormatsAndMessages) {
  TestImage image(4, 4, 24, 0);
  ImageMemoryStream stream;
  ASSERT_TRUE(stream.Open());
  EXPECT_FALSE(image.Encode(&stream, 22));
  EXPECT_STREQ(image.GetLastError(), "Encode: Unknown format");
  EXPECT_FALSE(image.Encode(&stream, kPixUnknown));
  // A format whose codec this build lacks (while one is left) fails cleanly with the same text.
  for (uint32_t type = 1; type <= 21; ++type) {
    if (FindPixImageCodec(type)) continue;
    EXPECT_FALSE(image.Encode(&stream, type));
    EXPECT_STREQ(image.GetLastError(), "Encode: Unknown format");
    EXPECT_FALSE(image.Decode(&stream, type));
    EXPECT_STREQ(image.GetLastError(), "Decode: Unknown or wrong format");
    break;
  }
  EXPECT_FALSE(image.Decode(&stream, 22));
  EXPECT_FALSE(image.Decode(nullptr, kPixBMP));
  EXPECT_STREQ(image.GetLastError(), "null file handler");
  // The encoder's own pre-check: no stream, or no picture.
  EXPECT_FALSE(image.Encode(nullptr, kPixBMP));
  EXPECT_STREQ(image.GetLastError(), "null file handler");
  TestImage empty;
  EXPECT_FALSE(empty.Encode(&stream, kPixBMP));
  EXPECT_STREQ(empty.GetLastError(), "null image!!!");
}

TEST(PixImageDispatch, CodecOptions) {
  TestImage image(kPixJPG);
  EXPECT_TRUE(image.SetCodecOption(5, 22));
  EXPECT_EQ(image.GetCodecOption(kPixJPG), 5u);
  EXPECT_EQ(image.GetCodecOption(), 5u);
  image.SetCodecOption(9, kPixTIF);
  EXPECT_EQ(image.GetCodecOption(kPixTIF), 9u);
  EXPECT_EQ(image.GetCodecOption(kPixJPG), 5u);
}

TEST(PixImageDispatch, EncodeMemory) {
  TestImage image(3, 2, 8, 0);
  uint8_t marker = 0;
  uint8_t* buffer = &marker;
  int64_t size = 0;
  EXPECT_FALSE(image.EncodeMemory(&buffer, &size, kPixBMP));
  EXPECT_STREQ(image.GetLastError(), "the buffer must be empty");
  EXPECT_EQ(buffer, &marker);
  buffer = nullptr;
  ASSERT_TRUE(image.EncodeMemory(&buffer, &size, kPixBMP));
  EXPECT_EQ(size, 14 + image.GetSize());
  EXPECT_EQ(buffer[0], 'B');
  std::free(buffer);
  buffer = nullptr;
  // A failed encode hands nothing out (WBMP takes 1-bit pictures only).
  EXPECT_FALSE(image.EncodeMemory(&buffer, &size, kPixWBMP));
  EXPECT_EQ(buffer, nullptr);
}

TEST(PixImageDispatch, ProbingFindsTheFormatFromTheStreamsPosition) {
  TestImage source;
  imagetest::FillRandom(source, 6, 5, 4, 2);
  std::vector<uint8_t> bytes(10, 0xEE);
  std::vector<uint8_t> bmp = imagetest::EncodeBmp(source);
  bytes.insert(bytes.end(), bmp.begin(), bmp.end());
  ImageMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.Seek(10, 0);
  TestImage image;
  ASSERT_TRUE(image.Decode(&stream, kPixUnknown));
  EXPECT_EQ(image.GetType(), static_cast<uint32_t>(kPixBMP));
  EXPECT_EQ(imagetest::Picture(image), imagetest::Picture(source));

  // Nothing recognises text; the picture already held stays.
  std::vector<uint8_t> text(200, 'a');
  ImageMemoryStream textStream(text.data(), static_cast<int64_t>(text.size()));
  textStream.Seek(3, 0);
  uint8_t* dib = image.GetDib();
  EXPECT_FALSE(image.Decode(&textStream, kPixUnknown));
  EXPECT_STREQ(image.GetLastError(), "Decode: Unknown or wrong format");
  EXPECT_EQ(image.GetDib(), dib);
  EXPECT_EQ(textStream.Tell(), 3);
}

TEST(PixImageDispatch, ProbingFindsEveryFormatWeWrite) {
  struct Case {
    uint32_t type;
    uint32_t bits;
  } cases[] = {{kPixBMP, 8},  {kPixGIF, 8},  {kPixJPG, 24}, {kPixPNG, 4},  {kPixICO, 24},  {kPixTIF, 8},
               {kPixTGA, 24}, {kPixPCX, 8},  {kPixWBMP, 1}, {kPixSKA, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TestImage source;
    imagetest::FillRandom(source, 23, 13, c.bits, c.type);
    if (c.type == kPixWBMP) source.SetGrayPalette();
    TestImage image;
    ASSERT_TRUE(imagetest::DecodeBytes(image, imagetest::EncodeBytes(source, c.type), kPixUnknown));
    EXPECT_EQ(image.GetType(), c.type);
    if (c.type != kPixJPG) {
      EXPECT_EQ(imagetest::Picture(image), imagetest::Picture(source));
    }
  }
}

// A decoder of a multi-frame format that fails still tells how many frames it found, when it was asked for
// its format and while probing alike; only its message gives way to the probing one. (A one-frame MNG asked
// for its second frame: no other decoder reads it either.)
TEST(PixImageDispatch, FailedDecodesOfFramedFormatsKeepTheirFrameCount) {
  TestImage source;
  imagetest::FillRandom(source, 5, 4, 24, 9);
  const std::vector<uint8_t> mng = imagetest::EncodeBytes(source, kPixMNG);
  ASSERT_FALSE(mng.empty());
  struct Case {
    uint32_t type;
    const char* message;
  } cases[] = {{kPixMNG, "Error: frame not present in MNG file"}, {kPixUnknown, "Decode: Unknown or wrong format"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TestImage image;
    image.info().Frame = 1;
    ASSERT_EQ(image.GetFrameCount(), 0);
    EXPECT_FALSE(imagetest::DecodeBytes(image, mng, c.type));
    EXPECT_STREQ(image.GetLastError(), c.message);
    EXPECT_EQ(image.GetFrameCount(), 1);
    EXPECT_FALSE(image.IsValid());
  }
}

TEST(PixImageDispatch, LoadAndSaveByName) {
  testsupport::ScratchDir dir;
  TestImage source;
  imagetest::FillRandom(source, 9, 4, 8, 5);
  const std::string bmp = dir.File("page.bmp");
  ASSERT_TRUE(source.Save(bmp.c_str(), kPixBMP));
  EXPECT_FALSE(source.Save(dir.File("missing/page.bmp").c_str(), kPixBMP));

  TestImage probed;
  ASSERT_TRUE(probed.Load(bmp.c_str()));
  EXPECT_EQ(imagetest::Picture(probed), imagetest::Picture(source));
  // Named as another format: that decoder fails, probing finds the BMP.
  TestImage misnamed;
  ASSERT_TRUE(misnamed.Load(bmp.c_str(), kPixPNG));
  EXPECT_EQ(misnamed.GetType(), static_cast<uint32_t>(kPixBMP));

  // A text file named as BMP reports the BMP decoder's reason, not the probing message.
  const std::string text = dir.File("notes.bmp");
  testsupport::WriteFileBytes(text, "just some words, nothing more than that\n", 40);
  TestImage refused;
  EXPECT_FALSE(refused.Load(text.c_str(), kPixBMP));
  EXPECT_STREQ(refused.GetLastError(), "Error reading BMP info");
  EXPECT_FALSE(refused.Load(text.c_str()));
  EXPECT_STREQ(refused.GetLastError(), "Decode: Unknown or wrong format");
  EXPECT_FALSE(refused.Load(dir.File("absent.bmp").c_str(), kPixBMP));

  // FILE* entry points leave the caller's file open.
  FILE* file = std::fopen(bmp.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  TestImage fromFile;
  ASSERT_TRUE(fromFile.DecodeFile(file, kPixBMP));
  EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  std::fclose(file);
}

TEST(CreateFromDib, TrueColourPageAndResolution) {
  std::vector<uint8_t> rows(2 * 8);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 9);
  struct Case {
    int32_t ppm, dpi;
  } cases[] = {{0, 72}, {3780, 96}, {11811, 300}};
  for (const Case& c : cases) {
    TestImage image;
    std::vector<uint8_t> dib = MakeDib(2, 2, 24, 0, 0, {}, rows, c.ppm);
    ASSERT_TRUE(image.CreateFromDib(dib.data(), static_cast<int64_t>(dib.size())));
    EXPECT_EQ(image.GetType(), static_cast<uint32_t>(kPixUnknown));
    EXPECT_EQ(image.GetXDpi(), c.dpi);
    EXPECT_EQ(image.GetYDpi(), c.dpi);
    EXPECT_EQ(std::memcmp(image.GetBits(0), rows.data(), rows.size()), 0);
    EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(image.GetDib())->biXPelsPerMeter,
              PixDpiToPelsPerMeter(c.dpi));
  }
  TestImage nothing;
  EXPECT_FALSE(nothing.CreateFromDib(nullptr, 100));
}

TEST(CreateFromDib, ShortPaletteRowsFollowTheStoredEntries) {
  // An 8-bit DIB with 4 colours: its rows start after 4 entries, not after a full palette of 256.
  std::vector<uint8_t> palette = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
  std::vector<uint8_t> rows = {0, 1, 2, 3, 3, 2, 1, 0};
  std::vector<uint8_t> dib = MakeDib(4, 2, 8, 0, 4, palette, rows);
  TestImage image;
  ASSERT_TRUE(image.CreateFromDib(dib.data(), static_cast<int64_t>(dib.size())));
  EXPECT_EQ(image.GetColorCount(), 256u);
  EXPECT_EQ(image.GetPixelIndex(1, 0), 1);
  EXPECT_EQ(image.GetPixelIndex(0, 1), 3);
  EXPECT_EQ(image.GetPixelColor(3, 0).rgbRed, 255);
  EXPECT_EQ(image.GetPaletteColor(200).rgbBlue, 0);
  // Cut short, the rows that are missing stay black and nothing past the block is read.
  TestImage cut;
  ASSERT_TRUE(cut.CreateFromDib(dib.data(), static_cast<int64_t>(dib.size()) - 4));
  EXPECT_EQ(cut.GetPixelIndex(0, 1), 0);
  EXPECT_EQ(cut.GetPixelIndex(2, 0), 2);
}

TEST(CreateFromDib, OtherLayouts) {
  // 16 bits without masks are 5-5-5, with BI_RGB as well as with another code.
  std::vector<uint8_t> rows16 = {0x1F, 0x7C, 0xE0, 0x03};  // red, green
  TestImage sixteen;
  std::vector<uint8_t> dib16 = MakeDib(2, 1, 16, 0, 0, {}, rows16);
  ASSERT_TRUE(sixteen.CreateFromDib(dib16.data(), static_cast<int64_t>(dib16.size())));
  EXPECT_EQ(sixteen.GetBpp(), 24);
  EXPECT_EQ(sixteen.GetPixelColor(0, 0).rgbRed, 248);
  EXPECT_EQ(sixteen.GetPixelColor(0, 0).rgbBlue, 248);
  EXPECT_EQ(sixteen.GetPixelColor(1, 0).rgbGreen, 248);

  // 32 bits: no alpha plane from a DIB; an unknown code is refused.
  std::vector<uint8_t> rows32 = {1, 2, 3, 4};
  std::vector<uint8_t> dib32 = MakeDib(1, 1, 32, 0, 0, {}, rows32);
  TestImage thirtyTwo;
  ASSERT_TRUE(thirtyTwo.CreateFromDib(dib32.data(), static_cast<int64_t>(dib32.size())));
  EXPECT_FALSE(thirtyTwo.HasAlpha());
  EXPECT_EQ(thirtyTwo.GetPixelColor(0, 0).rgbRed, 3);
  dib32 = MakeDib(1, 1, 32, 2, 0, {}, rows32);
  EXPECT_FALSE(thirtyTwo.CreateFromDib(dib32.data(), static_cast<int64_t>(dib32.size())));
  EXPECT_STREQ(thirtyTwo.GetLastError(), "unknown compression");

  // RLE8 in memory, and a code the palette depths do not know.
  std::vector<uint8_t> palette(8, 0);
  std::vector<uint8_t> rle = {3, 1, 0, 0, 2, 1, 0, 1};
  std::vector<uint8_t> dibRle = MakeDib(3, 2, 8, 1, 2, palette, rle);
  TestImage runs;
  ASSERT_TRUE(runs.CreateFromDib(dibRle.data(), static_cast<int64_t>(dibRle.size())));
  EXPECT_EQ(runs.GetPixelIndex(2, 0), 1);
  EXPECT_EQ(runs.GetPixelIndex(1, 1), 1);
  EXPECT_EQ(runs.GetPixelIndex(2, 1), 0);
  dibRle = MakeDib(3, 2, 8, 5, 2, palette, rle);
  EXPECT_FALSE(runs.CreateFromDib(dibRle.data(), static_cast<int64_t>(dibRle.size())));
  EXPECT_STREQ(runs.GetLastError(), "compression type not supported");

  // A top-down DIB: the first stored row is the top row.
  std::vector<uint8_t> topRows = {9, 9, 9, 0, 7, 7, 7, 0};
  std::vector<uint8_t> top = MakeDib(1, -2, 24, 0, 0, {}, topRows);
  TestImage topDown;
  ASSERT_TRUE(topDown.CreateFromDib(top.data(), static_cast<int64_t>(top.size())));
  EXPECT_EQ(topDown.GetPixelColor(0, 1).rgbRed, 9);
  EXPECT_EQ(topDown.GetPixelColor(0, 0).rgbRed, 7);
}

class RecordingTarget : public ImageDrawTarget {
 public:
  int32_t SetStretchBltMode(int32_t m) override {
    mode = m;
    return 0;
  }
  int32_t StretchDIBits(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                        const void* b, const BITMAPINFO* i, uint32_t u, uint32_t r) override {
    dest[0] = dx, dest[1] = dy, dest[2] = dw, dest[3] = dh;
    source[0] = sx, source[1] = sy, source[2] = sw, source[3] = sh;
    bits = b;
    info = i;
    usage = u;
    rop = r;
    return 0;  // a failed blit still counts as drawn
  }
  int32_t mode = -1;
  int32_t dest[4] = {}, source[4] = {};
  const void* bits = nullptr;
  const BITMAPINFO* info = nullptr;
  uint32_t usage = 99, rop = 0;
};

// A device bitmap as a test builds it: a 4-bit bitmap of known rows and palette, or one that hands out nothing.
class FakeBitmap : public ImageBitmapSource {
 public:
  explicit FakeBitmap(bool rows) : rows_(rows) {}
  bool GetObject(int32_t* width, int32_t* height, uint32_t* bits) override {
    *width = 5;
    *height = 3;
    *bits = 4;
    return true;
  }
  int32_t GetDIBits(uint32_t start, uint32_t count, void* bits, BITMAPINFO* info) override {
    if (!rows_) return 0;
    const uint32_t rowBytes = ((5 * 4 + 31) / 32) * 4;
    for (uint32_t y = start; y < start + count; ++y)
      for (uint32_t i = 0; i < rowBytes; ++i) static_cast<uint8_t*>(bits)[y * rowBytes + i] = static_cast<uint8_t>(0x12 * (y + 1));
    RGBQUAD* colors = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(info) + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < 16; ++i) colors[i] = RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), 200, 0};
    info->bmiHeader.biWidth = 999;  // a careless device must not change the picture's header
    return static_cast<int32_t>(count);
  }

 private:
  bool rows_;
};

TEST(CreateFromBitmap, ReadsEveryRowAndThePalette) {
  FakeBitmap bitmap(true);
  TestImage image;
  ASSERT_TRUE(image.CreateFromBitmap(&bitmap));
  EXPECT_EQ(image.GetWidth(), 5);
  EXPECT_EQ(image.GetHeight(), 3);
  EXPECT_EQ(image.GetBpp(), 4);
  EXPECT_EQ(image.GetPixelIndex(0, 0), 1);
  EXPECT_EQ(image.GetPixelIndex(1, 2), 6);
  EXPECT_EQ(image.GetPaletteColor(7).rgbGreen, 14);
  BITMAPINFOHEADER header;
  std::memcpy(&header, image.GetDib(), sizeof header);
  EXPECT_EQ(header.biWidth, 5);

  FakeBitmap empty(false);
  EXPECT_FALSE(image.CreateFromBitmap(&empty));
  EXPECT_STREQ(image.GetLastError(), "GetDIBits failed");
  EXPECT_FALSE(image.CreateFromBitmap(nullptr));
}

TEST(PixImageDraw, StretchesTheWholePicture) {
  TestImage image(30, 20, 8, 0);
  RecordingTarget target;
  EXPECT_EQ(image.Draw(nullptr, 0, 0, 1, 1), 0);
  TestImage empty;
  EXPECT_EQ(empty.Draw(&target, 0, 0, 1, 1), 0);
  EXPECT_EQ(target.mode, -1);
  EXPECT_EQ(image.Draw(&target, 5, 6, 300, 200, kRopSourceCopy), 1);
  EXPECT_EQ(target.mode, kStretchColorOnColor);
  EXPECT_EQ(target.dest[0], 5);
  EXPECT_EQ(target.dest[3], 200);
  EXPECT_EQ(target.source[2], 30);
  EXPECT_EQ(target.source[3], 20);
  EXPECT_EQ(target.bits, image.GetBits(0));
  EXPECT_EQ(target.info->bmiHeader.biWidth, 30);
  EXPECT_EQ(target.info->bmiHeader.biClrUsed, 256u);
  EXPECT_EQ(target.usage, kDibRgbColors);
  EXPECT_EQ(target.rop, kRopSourceCopy);
}

}  // namespace
