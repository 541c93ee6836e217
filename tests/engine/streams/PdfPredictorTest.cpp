// Row predictors: PNG files written by libpng (every filter, colour type and depth) decode through Flate with
// predictor 15 to libpng's own rows; the TIFF predictor and the damaged-row rules on small hand-made rows.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "DecoderTestSupport.h"
#include "engine/streams/PdfFlateDecoder.h"

using namespace decodertest;

namespace {

struct PngImage {
  Bytes file;
  Bytes rows;  // libpng's decoded rows, packed as in the file
  int width = 0, height = 0, colours = 0, bits = 0;
};

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

struct ReadCursor {
  const Bytes* data;
  size_t pos;
};

void ReadFromVector(png_structp png, png_bytep data, png_size_t length) {
  auto* c = static_cast<ReadCursor*>(png_get_io_ptr(png));
  if (c->pos + length > c->data->size()) png_error(png, "short read");
  std::memcpy(data, c->data->data() + c->pos, length);
  c->pos += length;
}

// Writes a PNG with libpng using the given filters, then reads its rows back with libpng.
PngImage MakePng(int width, int height, int colorType, int bits, int filters, uint32_t seed) {
  PngImage img;
  img.width = width;
  img.height = height;
  img.bits = bits;
  img.colours = colorType == PNG_COLOR_TYPE_RGB         ? 3
                : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                         : 1;
  const size_t rowBytes = (static_cast<size_t>(width) * img.colours * bits + 7) / 8;
  Bytes pixels(rowBytes * height);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    for (size_t x = 0; x < rowBytes; ++x) {
      // Smooth with noise, so that every filter has something to gain.
      pixels[y * rowBytes + x] = static_cast<uint8_t>(x * 3 + y * 5 + (rng() % 7 == 0 ? rng() : 0));
    }
    // libpng reads the spare bits at the end of a row as zeros, whatever the file holds.
    int spare = static_cast<int>(rowBytes * 8 - static_cast<size_t>(width) * img.colours * bits);
    pixels[y * rowBytes + rowBytes - 1] &= static_cast<uint8_t>(0xff << spare);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &img.file, WriteToVector, nullptr);
  png_set_IHDR(png, info, width, height, bits, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, filters);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + y * rowBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);

  ReadCursor cursor{&img.file, 0};
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop rinfo = png_create_info_struct(reader);
  png_set_read_fn(reader, &cursor, ReadFromVector);
  png_read_info(reader, rinfo);
  img.rows.resize(rowBytes * height);
  for (int y = 0; y < height; ++y) png_read_row(reader, img.rows.data() + y * rowBytes, nullptr);
  png_destroy_read_struct(&reader, &rinfo, nullptr);
  return img;
}

// The zlib stream of a PNG: its IDAT chunks joined.
Bytes IdatStream(const Bytes& file) {
  Bytes z;
  size_t pos = 8;
  while (pos + 8 <= file.size()) {
    uint32_t length = (file[pos] << 24) | (file[pos + 1] << 16) | (file[pos + 2] << 8) | file[pos + 3];
    if (std::memcmp(&file[pos + 4], "IDAT", 4) == 0) z.insert(z.end(), &file[pos + 8], &file[pos + 8 + length]);
    pos += 12 + length;
  }
  return z;
}

Bytes Predict(const Bytes& raw, int predictor, int columns, int colours, int bits, ReadMode mode = ReadMode::kBlock) {
  return Decode(new PdfFlateDecoder(Source(Deflate(raw)), predictor, columns, colours, bits), mode);
}

}  // namespace

TEST(PdfPredictor, PngRowsFromLibpngDecodeWithPredictor15) {
  struct Case {
    int colorType, bits;
  };
  const Case cases[] = {{PNG_COLOR_TYPE_GRAY, 1},       {PNG_COLOR_TYPE_GRAY, 2},  {PNG_COLOR_TYPE_GRAY, 4},
                        {PNG_COLOR_TYPE_GRAY, 8},       {PNG_COLOR_TYPE_GRAY, 16}, {PNG_COLOR_TYPE_RGB, 8},
                        {PNG_COLOR_TYPE_RGB, 16},       {PNG_COLOR_TYPE_RGB_ALPHA, 8},
                        {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {PNG_COLOR_TYPE_RGB_ALPHA, 16}};
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                         PNG_ALL_FILTERS};
  uint32_t seed = 0;
  for (const Case& c : cases) {
    for (int f : filters) {
      ++seed;
      int width = 1 + static_cast<int>(seed * 37 % 150);
      int height = 1 + static_cast<int>(seed * 11 % 60);
      PngImage img = MakePng(width, height, c.colorType, c.bits, f, seed);
      Bytes z = IdatStream(img.file);
      ReadMode mode = static_cast<ReadMode>(seed % 3);
      EXPECT_EQ(Decode(new PdfFlateDecoder(Source(z), 15, width, img.colours, c.bits), mode, seed), img.rows)
          << "colour type " << c.colorType << " bits " << c.bits << " filter " << f << " width " << width;
    }
  }
}

TEST(PdfPredictor, PngTagsAndShortRows) {
  // Columns 2, one 8-bit colour: rows of a tag and two bytes. Tag 5 and above decode as None; the first row's
  // Up sees a zero row.
  Bytes raw = {2, 10, 20,  // Up on the first row: 10 20
               1, 1, 2,    // Sub: 1 3
               7, 9, 9,    // unknown tag: 9 9
               2, 1, 1};   // Up: 10 10
  EXPECT_EQ(Predict(raw, 15, 2, 1, 8), (Bytes{10, 20, 1, 3, 9, 9, 10, 10}));
  // A last row cut short ends with the bytes of the row above; a row that is only its tag gives nothing.
  EXPECT_EQ(Predict(Bytes{0, 5, 6, 7, 0, 1}, 12, 3, 1, 8), (Bytes{5, 6, 7, 1, 6, 7}));
  EXPECT_EQ(Predict(Bytes{0, 5, 6, 7, 0}, 12, 3, 1, 8), (Bytes{5, 6, 7}));
  // Paeth and Average across a two-byte pixel.
  Bytes avg = {3, 10, 20, 30, 40, 4, 1, 1, 1, 1};
  // Row 1 Average: 10 20 (30+5) (40+10) = 10 20 35 50. Row 2 Paeth: left/up/upper-left pick per byte.
  EXPECT_EQ(Predict(avg, 15, 2, 2, 8), (Bytes{10, 20, 35, 50, 11, 21, 36, 51}));
}

TEST(PdfPredictor, TiffPredictorAtEveryDepth) {
  // 8 bits, three colours: each sample adds the sample one pixel to the left.
  EXPECT_EQ(Predict(Bytes{1, 2, 3, 1, 1, 1, 255, 0, 0}, 2, 3, 3, 8), (Bytes{1, 2, 3, 2, 3, 4, 1, 3, 4}));
  // 1 bit, one colour, eight columns: differences of all ones alternate.
  EXPECT_EQ(Predict(Bytes{0xff}, 2, 8, 1, 1), (Bytes{0xaa}));
  // 1 bit, two colours: each component alternates on its own.
  EXPECT_EQ(Predict(Bytes{0xff}, 2, 4, 2, 1), (Bytes{0xcc}));
  // 4 bits, nine columns: the spare low nibble of the last byte keeps its input.
  EXPECT_EQ(Predict(Bytes{0x11, 0x11, 0x11, 0x11, 0x1f}, 2, 9, 1, 4), (Bytes{0x12, 0x34, 0x56, 0x78, 0x9f}));
  // 16 bits: big-endian samples with carries.
  EXPECT_EQ(Predict(Bytes{0x00, 0xff, 0x00, 0x02}, 2, 2, 1, 16), (Bytes{0x00, 0xff, 0x01, 0x01}));
  // 5 bits across byte boundaries: 3 samples of 1 -> 1 2 3 = 00001 00010 00011 0.
  EXPECT_EQ(Predict(Bytes{0x08, 0x42}, 2, 3, 1, 5), (Bytes{0x08, 0x86}));
}

TEST(PdfPredictor, RefusedParametersPassBytesThrough) {
  Bytes raw = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(Predict(raw, 15, 1, 33, 8), raw);  // Colors 33
  EXPECT_EQ(Predict(raw, 15, 1, 1, 0), raw);   // BitsPerComponent 0
  EXPECT_EQ(Predict(raw, 12, 0, 1, 8), raw);   // Columns 0
  EXPECT_EQ(Predict(raw, 2, 0x7fffffff, 1, 8), raw);
  // Predictor values that are neither 2 nor PNG pass whole rows through, the last one completed from above.
  EXPECT_EQ(Predict(raw, 5, 3, 1, 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 5, 6}));
}
