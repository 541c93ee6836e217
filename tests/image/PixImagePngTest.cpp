// The PNG codec: what we write passes pngcheck with the chunks each layout calls for and reads back in Pillow
// to the same pixels and alpha, without changing the picture it was written from; files made by Pillow and
// netpbm (interlaced, 16-bit, 2-bit, gray with alpha, transparency chunks) decode to their pixels; damaged files
// decode cleanly.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "ImageTestSupport.h"
#include "image/ImageStream.h"
#include "image/PixImage.h"
#include "image/PixImagePNG.h"
#include "image/PngIdatEncoder.h"
#include "tests/support/TestSupport.h"

using imagetest::RgbPicture;
using imagetest::FillAlpha;
using imagetest::SetGrayRamp;
using imagetest::TestImage;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The alpha Pillow should see: the plane, with the transparent index or colour at 0.
std::vector<uint8_t> ExpectedAlpha(PixImage& image) {
  std::vector<uint8_t> alpha = imagetest::AlphaTopDown(image);
  if (image.GetTransparentIndex() < 0) return alpha;
  const RGBQUAD key = image.GetTransparentColor();
  size_t i = 0;
  for (int64_t y = image.GetHeight() - 1; y >= 0; --y) {
    for (int64_t x = 0; x < image.GetWidth(); ++x, ++i) {
      if (image.HasPalette() ? image.GetPixelIndex(x, y) == image.GetTransparentIndex()
                             : std::memcmp(image.GetPixelAddress(x, y), &key, 3) == 0)
        alpha[i] = 0;
    }
  }
  return alpha;
}

TEST(PngCodec, WhatWeWritePassesPngcheckAndReadsBackInPillow) {
  if (!testsupport::HaveProgram("pngcheck")) GTEST_FAIL() << "no pngcheck";
  struct Case {
    const char* name;
    uint32_t bits;
    bool grayRamp;
    bool alpha;
    int32_t transparent;  // index, or for 24 bits: the colour of pixel (2, 1) becomes the key
    bool interlaced;
    const char* header;                 // pngcheck's description of IHDR
    std::vector<const char*> chunks;    // chunks that must be there
    std::vector<const char*> absent;    // and those that must not
  } cases[] = {
      {"rgb", 24, false, false, -1, false, "24-bit RGB, non-interlaced", {"bKGD", "pHYs", "IDAT"}, {"PLTE", "tRNS"}},
      {"gray", 8, true, false, -1, false, "8-bit grayscale", {"bKGD", "pHYs"}, {"PLTE", "tRNS"}},
      {"bilevel", 1, false, false, -1, false, "1-bit palette", {"PLTE", "bKGD", "pHYs"}, {"tRNS"}},
      {"palette4", 4, false, false, -1, false, "4-bit palette", {"length 48: 16 palette entries"}, {"tRNS"}},
      {"dark4", 4, true, false, -1, false, "4-bit palette", {"PLTE"}, {}},
      {"palette8_key", 8, false, false, 5, false, "8-bit palette", {"PLTE", "tRNS", "1 transparency entry"}, {}},
      {"gray_key", 8, true, false, 9, false, "8-bit grayscale", {"tRNS"}, {"PLTE"}},
      {"rgb_key", 24, false, false, 0, false, "24-bit RGB", {"tRNS"}, {"PLTE"}},
      {"rgba", 24, false, true, -1, false, "32-bit RGB+alpha", {"bKGD", "pHYs"}, {"PLTE", "tRNS"}},
      {"rgba_key", 24, false, true, 0, false, "32-bit RGB+alpha", {}, {"tRNS"}},
      {"gray_alpha", 8, true, true, -1, false, "16-bit grayscale+alpha", {}, {"PLTE"}},
      {"palette_alpha", 8, false, true, -1, false, "32-bit RGB+alpha", {}, {"PLTE"}},
      {"interlaced", 24, false, false, -1, true, "24-bit RGB, interlaced", {}, {}},
      {"interlaced4", 4, false, false, -1, true, "4-bit palette, interlaced", {}, {}},
  };
  testsupport::ScratchDir dir;
  std::vector<std::string> files;
  std::vector<TestImage*> images;
  uint32_t seed = 300;
  for (const Case& c : cases) {
    TestImage* image = new TestImage;
    images.push_back(image);
    imagetest::FillRandom(*image, 29, 13, c.bits, seed++);
    if (c.grayRamp) SetGrayRamp(*image);
    if (c.alpha) FillAlpha(*image);
    if (c.bits == 24 && c.transparent >= 0) {
      image->SetTransparentColor(image->GetPixelColor(2, 1, false));
      image->SetTransparentIndex(0);
    } else if (c.transparent >= 0) {
      image->SetTransparentIndex(c.transparent);
    }
    if (c.interlaced) image->SetCodecOption(PixImagePNG::kInterlaced, kPixPNG);
    image->SetXDpi(300);
    image->SetYDpi(150);
    const std::string path = dir.File(std::string(c.name) + ".png");
    const RgbPicture before = imagetest::Picture(*image);
    const std::vector<uint8_t> dibBefore(image->GetDib(), image->GetDib() + image->GetSize());
    const std::vector<uint8_t> alphaBefore = imagetest::AlphaTopDown(*image);
    ASSERT_TRUE(image->Save(path.c_str(), kPixPNG)) << c.name << ": " << image->GetLastError();
    // Writing leaves the picture, its palette order and its alpha plane as they were.
    EXPECT_EQ(std::vector<uint8_t>(image->GetDib(), image->GetDib() + image->GetSize()), dibBefore) << c.name;
    EXPECT_EQ(imagetest::AlphaTopDown(*image), alphaBefore) << c.name;
    EXPECT_EQ(imagetest::Picture(*image), before) << c.name;

    std::string report;
    ASSERT_EQ(testsupport::RunCommand("pngcheck -v " + path, &report), 0) << c.name << "\n" << report;
    EXPECT_TRUE(Contains(report, c.header)) << c.name << "\n" << report;
    EXPECT_TRUE(Contains(report, "11811x5906 pixels/meter")) << c.name << "\n" << report;
    for (const char* chunk : c.chunks) EXPECT_TRUE(Contains(report, chunk)) << c.name << " lacks " << chunk;
    for (const char* chunk : c.absent) EXPECT_FALSE(Contains(report, chunk)) << c.name << " has " << chunk;
    files.push_back(path);

    // And we read it back to the same pixels.
    TestImage back;
    ASSERT_TRUE(back.Load(path.c_str(), kPixPNG)) << c.name << ": " << back.GetLastError();
    EXPECT_EQ(imagetest::Picture(back), before) << c.name;
    EXPECT_EQ(back.GetXDpi(), 300);
    EXPECT_EQ(back.GetYDpi(), 150);
    if (c.alpha) {
      EXPECT_EQ(imagetest::AlphaTopDown(back), ExpectedAlpha(*image)) << c.name;
    }
  }

  const auto probes = imagetest::ProbeWithPillow(files);
  ASSERT_EQ(probes.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(probes[i].at("format"), "PNG");
    EXPECT_EQ(probes[i].at("dpi"), "300x150") << c.name;
    std::string where;
    EXPECT_TRUE(imagetest::NearlyEqual(imagetest::ReadRgbDump(files[i] + ".0.rgb"), imagetest::Picture(*images[i]), 0,
                                       &where))
        << c.name << ": " << where;
    const bool transparency = c.alpha || c.transparent >= 0;
    ASSERT_EQ(testsupport::RunCommand("test -f " + files[i] + ".0.alpha") == 0, transparency) << c.name;
    if (transparency) {
      EXPECT_EQ(imagetest::ReadPlaneDump(files[i] + ".0.alpha"), ExpectedAlpha(*images[i])) << c.name;
    }
  }
  for (TestImage* image : images) delete image;
}

// The IDAT chunks of a PNG file, in order.
std::vector<std::vector<uint8_t>> IdatChunks(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> chunks;
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const size_t length = (size_t{file[at]} << 24) | (size_t{file[at + 1]} << 16) | (size_t{file[at + 2]} << 8) |
                          file[at + 3];
    if (at + 12 + length > file.size()) break;
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
      chunks.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    }
    at += 12 + length;
  }
  return chunks;
}

void AppendToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The picture written by libpng itself, rows through png_write_row with every setting at its default.
std::vector<uint8_t> WrittenByLibpng(int width, int height, int colorType, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendToVector, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t rowBytes = rows.size() / static_cast<size_t>(height);
  for (int y = 0; y < height; ++y) png_write_row(png, const_cast<uint8_t*>(&rows[y * rowBytes]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The filter type byte of every row of the image data.
std::vector<int> RowFilters(const std::vector<std::vector<uint8_t>>& idat, size_t rowBytes, int height) {
  std::vector<uint8_t> packed;
  for (const auto& chunk : idat) packed.insert(packed.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> raw((rowBytes + 1) * static_cast<size_t>(height));
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) return {};
  std::vector<int> filters;
  for (int y = 0; y < height; ++y) filters.push_back(raw[y * (rowBytes + 1)]);
  return filters;
}

// The row filter rule by its definition: every filter's bytes in full, the least sum of absolute signed byte
// values, the lowest type on a tie.
uint8_t ReferenceFilter(const std::vector<uint8_t>& row, const std::vector<uint8_t>& prev, int bpp,
                        std::vector<uint8_t>* out) {
  uint64_t best = UINT64_MAX;
  uint8_t bestType = 0;
  for (uint8_t type = 0; type <= 4; ++type) {
    std::vector<uint8_t> f(row.size());
    uint64_t sum = 0;
    for (size_t i = 0; i < row.size(); ++i) {
      const int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0, b = prev[i];
      const int c = i >= static_cast<size_t>(bpp) ? prev[i - bpp] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      const int predictor[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : (pb <= pc ? b : c)};
      f[i] = static_cast<uint8_t>(row[i] - predictor[type]);
      sum += f[i] < 128 ? f[i] : 256 - f[i];
    }
    if (sum < best) {
      best = sum;
      bestType = type;
      *out = f;
    }
  }
  return bestType;
}

TEST(PngCodec, RowFilterRuleWhateverTheSearchStartsWith) {
  std::mt19937 rng(11);
  using Bytes = std::function<uint8_t(size_t i)>;
  const auto constant = [](uint8_t v) { return Bytes([v](size_t) { return v; }); };
  const auto noise = [&rng](uint32_t range) {
    return Bytes([&rng, range](size_t) { return static_cast<uint8_t>(rng() % range); });
  };
  struct Row {
    const char* name;
    Bytes row, prev;
  } rows[] = {
      {"zeros after zeros: all tie", constant(0), constant(0)},
      {"paper after paper", constant(255), constant(255)},
      {"ramp", [](size_t i) { return static_cast<uint8_t>(i); }, constant(9)},
      {"repeat", [](size_t i) { return static_cast<uint8_t>(i * 77); },
       [](size_t i) { return static_cast<uint8_t>(i * 77); }},
      {"noise", noise(256), noise(256)},
      {"smooth", [](size_t i) { return static_cast<uint8_t>(i * i / 700 + 40); },
       [](size_t i) { return static_cast<uint8_t>(i * i / 690 + 37); }},
      {"dark noise", noise(5), noise(4)},
  };
  for (const Row& r : rows) {
    for (int bpp = 1; bpp <= 4; ++bpp) {
      for (size_t n : {size_t(bpp), size_t(700), size_t(1537)}) {
        std::vector<uint8_t> row(n), prev(n), expected;
        for (size_t i = 0; i < n; ++i) row[i] = r.row(i), prev[i] = r.prev(i);
        const uint8_t want = ReferenceFilter(row, prev, bpp, &expected);
        for (int hint = 0; hint <= 4; ++hint) {
          std::vector<uint8_t> out(n);
          EXPECT_EQ(PngIdatEncoder::ChooseFilter(row.data(), prev.data(), n, bpp, hint, out.data()), want)
              << r.name << ", bpp " << bpp << ", n " << n << ", hint " << hint;
          EXPECT_EQ(out, expected) << r.name << ", bpp " << bpp << ", n " << n << ", hint " << hint;
        }
      }
    }
  }
}

// Large pictures skip libpng's row filtering for the encoder's own: the image data must be what libpng writes,
// chunk for chunk, for every layout that takes that road, over content on which each of the five filters wins.
TEST(PngCodec, LargePicturesAreTheBytesLibpngWrites) {
  struct Case {
    const char* name;
    uint32_t bits;
    bool alpha;
    int colorType;
    int channels;
  } cases[] = {
      {"rgb", 24, false, PNG_COLOR_TYPE_RGB, 3},
      {"gray", 8, false, PNG_COLOR_TYPE_GRAY, 1},
      {"rgba", 24, true, PNG_COLOR_TYPE_RGB_ALPHA, 4},
      {"gray_alpha", 8, true, PNG_COLOR_TYPE_GRAY_ALPHA, 2},
  };
  const int width = 211, height = 160;
  for (const Case& c : cases) {
    TestImage image;
    ASSERT_TRUE(image.Create(width, height, c.bits, kPixPNG)) << c.name;
    if (c.bits == 8) SetGrayRamp(image);
    // Bands of content that favour different filters: noise (none), horizontal ramps (sub), repeated rows
    // (up), smooth surfaces (average, Paeth), flat paper, and black, on which every filter ties at zero (after
    // a ramp, the search starts at sub, and none must still win the tie).
    enum Band { kNoise, kRamp, kBlack, kPattern, kSmooth, kPaper };
    const Band bands[] = {kNoise, kRamp, kBlack, kPattern, kSmooth, kPaper, kBlack};
    std::mt19937 rng(7);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = image.GetBits(static_cast<uint32_t>(height - 1 - y));
      const Band band = bands[(y / 8) % 7];
      for (int x = 0; x < width * (c.bits == 24 ? 3 : 1); ++x) {
        uint8_t v;
        switch (band) {
          case kNoise: v = static_cast<uint8_t>(rng()); break;
          case kRamp: v = static_cast<uint8_t>(3 * x); break;
          case kPattern: v = static_cast<uint8_t>((x * 37) ^ 0x5A); break;
          case kSmooth: v = static_cast<uint8_t>((x * x + 3 * y * y) / 64 + rng() % 3); break;
          case kPaper: v = 255; break;
          default: v = 0; break;
        }
        row[x] = v;
      }
    }
    if (c.alpha) FillAlpha(image);
    const std::vector<uint8_t> ours = imagetest::EncodeBytes(image, kPixPNG);
    ASSERT_FALSE(ours.empty()) << c.name << ": " << image.GetLastError();

    // The same samples as rows in file order.
    const RgbPicture picture = imagetest::Picture(image);
    const std::vector<uint8_t> alpha = imagetest::AlphaTopDown(image);
    std::vector<uint8_t> rows;
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
      if (c.bits == 24) {
        rows.insert(rows.end(), &picture.rgb[3 * i], &picture.rgb[3 * i] + 3);
      } else {
        rows.push_back(picture.rgb[3 * i]);
      }
      if (c.alpha) rows.push_back(alpha[i]);
    }
    const size_t rowBytes = static_cast<size_t>(width) * c.channels;
    ASSERT_GE((rowBytes + 1) * height, PngIdatEncoder::kMinImageBytes) << c.name << " must take the fast road";
    const std::vector<uint8_t> reference = WrittenByLibpng(width, height, c.colorType, rows);
    ASSERT_FALSE(reference.empty()) << c.name;
    const auto ourChunks = IdatChunks(ours), theirChunks = IdatChunks(reference);
    ASSERT_GT(theirChunks.size(), 1u) << c.name << ": the picture should span several chunks";
    EXPECT_EQ(ourChunks, theirChunks) << c.name;

    const std::vector<int> filters = RowFilters(ourChunks, rowBytes, height);
    ASSERT_EQ(filters.size(), static_cast<size_t>(height)) << c.name;
    // Without an alpha channel the bands make every filter win somewhere (the alpha pattern shifts the sums).
    for (int type = 0; type <= 4 && !c.alpha; ++type) {
      EXPECT_TRUE(std::find(filters.begin(), filters.end(), type) != filters.end()) << c.name << " never uses " << type;
    }
    // And it decodes to the picture.
    TestImage back;
    ASSERT_TRUE(imagetest::DecodeBytes(back, ours, kPixPNG)) << c.name;
    EXPECT_EQ(imagetest::Picture(back), picture) << c.name;
  }
}

TEST(PngCodec, WeReadFilesMadeByPillowAndNetpbm) {
  testsupport::ScratchDir dir;
  const auto fixtures = imagetest::MakeCodecFixtures(dir.path(), ".png");
  ASSERT_GE(fixtures.size(), 16u);
  for (const auto& f : fixtures) EXPECT_EQ(imagetest::CheckFixture(f, kPixPNG), "") << f.file;

  auto load = [&](const char* name, TestImage& image) {
    ASSERT_TRUE(image.Load(dir.File(name).c_str(), kPixPNG)) << name << ": " << image.GetLastError();
  };
  // Sixteen-bit samples narrow to their high byte: RGB stays 24-bit, gray becomes 8-bit.
  TestImage gray16, rgb16;
  load("gray16.png", gray16);
  load("rgb16.png", rgb16);
  EXPECT_EQ(gray16.GetBpp(), 8);
  EXPECT_EQ(rgb16.GetBpp(), 24);
  // Two-bit pictures become 4-bit ones with the same indexes; gray ones get the four grays.
  TestImage palette2, gray2;
  load("palette2.png", palette2);
  load("gray2.png", gray2);
  EXPECT_EQ(palette2.GetBpp(), 4);
  EXPECT_EQ(gray2.GetBpp(), 4);
  EXPECT_EQ(gray2.GetPaletteColor(2).rgbRed, 170);
  // Interlace is reported through the codec option.
  TestImage interlaced, plain;
  load("interlaced.png", interlaced);
  load("rgb.png", plain);
  EXPECT_EQ(interlaced.GetCodecOption(kPixPNG), PixImagePNG::kInterlaced);
  EXPECT_EQ(plain.GetCodecOption(kPixPNG), 0u);
  // Gray with alpha: an 8-bit gray picture with an alpha plane.
  TestImage grayAlpha;
  load("gray_alpha.png", grayAlpha);
  EXPECT_EQ(grayAlpha.GetBpp(), 8);
  EXPECT_TRUE(grayAlpha.HasGrayPalette());
  EXPECT_TRUE(grayAlpha.HasAlpha());

  // Transparency chunks.
  TestImage index0, alphas, grayKey, rgbKey;
  load("trns_index0.png", index0);
  load("trns_alphas.png", alphas);
  load("trns_gray.png", grayKey);
  load("trns_rgb.png", rgbKey);
  EXPECT_EQ(index0.GetTransparentIndex(), 0);
  EXPECT_EQ(alphas.GetTransparentIndex(), -1);
  EXPECT_TRUE(alphas.info().AlphaPaletteEnabled);
  EXPECT_EQ(alphas.GetPaletteColor(1).rgbReserved, 128);
  EXPECT_EQ(alphas.GetPaletteColor(2).rgbReserved, 0);
  EXPECT_EQ(alphas.GetPaletteColor(6).rgbReserved, 255);
  EXPECT_EQ(grayKey.GetTransparentIndex(), 77);
  EXPECT_EQ(rgbKey.GetTransparentIndex(), 0);
  const RGBQUAD key = rgbKey.GetTransparentColor();
  EXPECT_EQ(key.rgbRed, 1);
  EXPECT_EQ(key.rgbGreen, 2);
  EXPECT_EQ(key.rgbBlue, 3);

  // Probing finds a PNG among the formats.
  TestImage probed;
  ASSERT_TRUE(probed.Load(dir.File("rgb.png").c_str(), kPixUnknown));
  EXPECT_EQ(probed.GetType(), static_cast<uint32_t>(kPixPNG));
}

TEST(PngCodec, SizeOnlyCancelAndRefusedFiles) {
  TestImage image;
  imagetest::FillRandom(image, 40, 30, 24, 5);
  const std::vector<uint8_t> file = imagetest::EncodeBytes(image, kPixPNG);
  ASSERT_FALSE(file.empty());

  TestImage sizeOnly;
  sizeOnly.SetEscape(-1);
  ASSERT_TRUE(imagetest::DecodeBytes(sizeOnly, file, kPixPNG));
  EXPECT_FALSE(sizeOnly.IsValid());
  EXPECT_EQ(sizeOnly.GetWidth(), 40);
  EXPECT_EQ(sizeOnly.GetHeight(), 30);
  EXPECT_EQ(sizeOnly.GetType(), static_cast<uint32_t>(kPixPNG));

  TestImage cancelled;
  cancelled.SetEscape(1);
  EXPECT_FALSE(imagetest::DecodeBytes(cancelled, file, kPixPNG));

  // A file cut in the middle of its data fails with libpng's message.
  TestImage cut;
  EXPECT_FALSE(imagetest::DecodeBytes(cut, std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2),
                                      kPixPNG));
  EXPECT_STRNE(cut.GetLastError(), "");
  TestImage notPng;
  EXPECT_FALSE(imagetest::DecodeBytes(notPng, std::vector<uint8_t>(64, 'x'), kPixPNG));
  EXPECT_STRNE(notPng.GetLastError(), "");

  // A header that claims a picture the few bytes after it cannot hold is refused before anything is made.
  std::vector<uint8_t> huge = file;
  const uint8_t size[8] = {0, 0, 0x3F, 0xFF, 0, 0, 0x0F, 0xFF};  // 16383 x 4095
  std::memcpy(huge.data() + 16, size, 8);
  TestImage hugeImage;
  EXPECT_FALSE(imagetest::DecodeBytes(hugeImage, huge, kPixPNG));

  // Encoding needs a picture and a stream.
  TestImage empty;
  uint8_t* buffer = nullptr;
  int64_t bytes = 0;
  EXPECT_FALSE(empty.EncodeMemory(&buffer, &bytes, kPixPNG));
  EXPECT_STREQ(empty.GetLastError(), "null image!!!");
  PixImagePNG codec;
  EXPECT_FALSE(codec.Encode(nullptr));
  EXPECT_STREQ(codec.GetLastError(), "null file handler");
  // A stream that takes no bytes fails the encode.
  FILE* full = std::fopen("/dev/full", "wb");
  if (full) {
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_FALSE(image.EncodeFile(full, kPixPNG));
    EXPECT_STREQ(image.GetLastError(), "Error saving PNG file");
    std::fclose(full);
  }
}

TEST(PngCodec, WidenTwoBitRow) {
  uint8_t row[4] = {0b00011011, 0b11100100, 0, 0};
  PixImagePNG::WidenTwoBitRow(row, 8);
  const uint8_t want[4] = {0x01, 0x23, 0x32, 0x10};
  EXPECT_EQ(std::memcmp(row, want, 4), 0);
}

TEST(PngCodec, MutatedFilesDecodeCleanly) {
  std::vector<std::vector<uint8_t>> seeds;
  uint32_t seed = 11;
  for (uint32_t bits : {1u, 4u, 8u, 24u}) {
    for (bool interlaced : {false, true}) {
      TestImage image;
      imagetest::FillRandom(image, 13, 7, bits, seed++);
      if (bits >= 8 && interlaced) FillAlpha(image);
      if (bits == 4) image.SetTransparentIndex(3);
      if (interlaced) image.SetCodecOption(PixImagePNG::kInterlaced, kPixPNG);
      seeds.push_back(imagetest::EncodeBytes(image, kPixPNG));
    }
  }
  const int decoded = imagetest::DecodeMutations(seeds, 3000, 77, kPixPNG);
  EXPECT_GT(decoded, 50);
}

}  // namespace
