// The image sample reader at every depth against a plain unpacking of the same bytes, the rows it refuses to
// return, the depths and sizes it refuses to take, and rows read through a real decoder chain.
#include <gtest/gtest.h>

#include <memory>

#include "DecoderTestSupport.h"
#include "base/CheckedAlloc.h"
#include "engine/streams/PdfFlateDecoder.h"
#include "engine/streams/PdfImageSampleReader.h"

using namespace decodertest;

namespace {

// Sample i of a packed row, most significant bits first; 16-bit samples give their high byte.
int Sample(const Bytes& row, int i, int bits) {
  if (bits == 16) return row[2 * i];
  const int bit = i * bits;
  return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

std::vector<Bytes> ReadRows(PdfStream* stream, int width, int components, int bits) {
  PdfImageSampleReader reader(stream, width, components, bits);
  reader.Reset();
  std::vector<Bytes> rows;
  while (const uint8_t* row = reader.ReadLine()) rows.emplace_back(row, row + width * components);
  return rows;
}

}  // namespace

TEST(PdfImageSampleReader, SmallRows) {
  struct Row {
    int width, components, bits;
    Bytes data, samples;
  };
  const Row rows[] = {
      {3, 1, 1, {0xA0}, {1, 0, 1}},
      {3, 1, 4, {0x12, 0x30}, {1, 2, 3}},
      {2, 3, 8, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {5, 1, 2, {0x1B, 0xC0}, {0, 1, 2, 3, 3}},
      {2, 2, 16, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00, 0x00, 0xFF}, {0x12, 0xAB, 0xFF, 0x00}},
  };
  for (const Row& r : rows) {
    std::unique_ptr<PdfStream> source(Source(r.data));
    const std::vector<Bytes> out = ReadRows(source.get(), r.width, r.components, r.bits);
    ASSERT_EQ(out.size(), 1u) << r.bits;
    EXPECT_EQ(out[0], r.samples) << r.bits;
  }
}

TEST(PdfImageSampleReader, EveryDepthAgainstPlainUnpacking) {
  std::mt19937 rng(5);
  for (int bits : {1, 2, 4, 8, 16}) {
    for (int width : {1, 7, 8, 9, 33, 250}) {
      for (int components : {1, 3, 4}) {
        const int rowBytes = (width * components * bits + 7) / 8;
        const int height = 5;
        Bytes data(static_cast<size_t>(rowBytes) * height);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        std::unique_ptr<PdfStream> source(Source(data));
        const std::vector<Bytes> rows = ReadRows(source.get(), width, components, bits);
        ASSERT_EQ(rows.size(), static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
          const Bytes packed(data.begin() + y * rowBytes, data.begin() + (y + 1) * rowBytes);
          for (int i = 0; i < width * components; ++i) {
            ASSERT_EQ(rows[y][i], Sample(packed, i, bits)) << bits << " " << width << " " << components;
          }
        }
      }
    }
  }
}

// A row the data end inside is never returned; neither is anything after it.
TEST(PdfImageSampleReader, ShortRowsAreNotReturned) {
  const Bytes oneShort(4 * 3 - 1, 7);
  std::unique_ptr<PdfStream> source(Source(oneShort));
  PdfImageSampleReader reader(source.get(), 4, 3, 8);
  reader.Reset();
  EXPECT_EQ(reader.ReadLine(), nullptr);

  const Bytes twoAndABit(2 * 3 + 1, 0xFF);
  std::unique_ptr<PdfStream> source2(Source(twoAndABit));
  PdfImageSampleReader bitsReader(source2.get(), 20, 1, 1);
  bitsReader.Reset();
  ASSERT_NE(bitsReader.ReadLine(), nullptr);
  ASSERT_NE(bitsReader.ReadLine(), nullptr);
  EXPECT_EQ(bitsReader.ReadLine(), nullptr);
  EXPECT_EQ(bitsReader.ReadLine(), nullptr);
  // Reset starts the image again.
  bitsReader.Reset();
  EXPECT_NE(bitsReader.ReadLine(), nullptr);
}

// Depths outside 1, 2, 4, 8 and 16 (0 among them, which would divide), empty rows and rows beyond 2 GB are
// refused at construction.
TEST(PdfImageSampleReader, RefusedShapes) {
  const Bytes data(64, 0);
  std::unique_ptr<PdfStream> source(Source(data));
  for (int bits : {0, -1, 3, 5, 6, 7, 9, 12, 15, 17, 32}) {
    EXPECT_FALSE(PdfImageSampleReader::IsSupportedDepth(bits));
    EXPECT_THROW(PdfImageSampleReader(source.get(), 4, 1, bits), AllocException) << bits;
  }
  EXPECT_THROW(PdfImageSampleReader(source.get(), 0, 1, 8), AllocException);
  EXPECT_THROW(PdfImageSampleReader(source.get(), 4, 0, 8), AllocException);
  EXPECT_THROW(PdfImageSampleReader(source.get(), -4, -1, 8), AllocException);
  EXPECT_THROW(PdfImageSampleReader(source.get(), 0x7fffffff, 4, 8), AllocException);
  EXPECT_THROW(PdfImageSampleReader(source.get(), 0x40000000, 1, 16), AllocException);
  EXPECT_THROW(PdfImageSampleReader(source.get(), 0x7ffffffa, 1, 1), AllocException);
  PdfImageSampleReader fine(source.get(), 100, 4, 16);
  EXPECT_EQ(fine.GetSamplesPerRow(), 400);
  EXPECT_EQ(fine.GetInputRowBytes(), 800);
}

// Rows through a decoder chain, whose blocks do not line up with rows: the reader asks for exact rows.
TEST(PdfImageSampleReader, RowsThroughAFlateStage) {
  const int width = 301, height = 40;
  const Bytes pixels = SampleData(3, static_cast<size_t>(width) * 3 * height, 8);
  const Bytes compressed = Deflate(pixels);
  std::unique_ptr<PdfStream> stage(new PdfFlateDecoder(Source(compressed), 1, 1, 1, 8));
  const std::vector<Bytes> rows = ReadRows(stage.get(), width, 3, 8);
  ASSERT_EQ(rows.size(), static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    EXPECT_TRUE(std::equal(rows[y].begin(), rows[y].end(), pixels.begin() + y * width * 3));
  }
}
