// The decoders' bit reader: bits across byte boundaries, zeros past the end and the end recorded once passed.
#include "engine/streams/PdfBitReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "DecoderTestSupport.h"

using namespace decodertest;

namespace {

struct Reader {
  explicit Reader(Bytes bytes) : data(std::move(bytes)), source(Source(data)) {
    source->Reset();
    bits.Start(source.get());
  }
  Bytes data;  // outlives the source over it
  std::unique_ptr<PdfStream> source;
  PdfBitReader bits;
};

TEST(PdfBitReaderTest, BitsAcrossByteBoundaries) {
  Reader r({0xA5, 0x3C, 0xF0});  // 1010 0101 0011 1100 1111 0000
  EXPECT_EQ(r.bits.GetBits(3), 0x5u);  // 101
  EXPECT_EQ(r.bits.GetBits(9), 0x053u);  // 0 0101 0011
  EXPECT_EQ(r.bits.GetBits(1), 0x1u);
  EXPECT_EQ(r.bits.GetBits(11), 0x4F0u);  // 100 1111 0000
  EXPECT_FALSE(r.bits.PassedEnd());
}

TEST(PdfBitReaderTest, WideReadsAndWholeBytes) {
  Reader r({0x12, 0x34, 0x56, 0x78, 0x9A});
  EXPECT_EQ(r.bits.GetBits(4), 0x1u);
  EXPECT_EQ(r.bits.GetByte(), 0x34u);  // the rest of 0x12 is dropped
  EXPECT_EQ(r.bits.GetBits(24), 0x56789Au);
  EXPECT_FALSE(r.bits.PassedEnd());
  EXPECT_EQ(r.bits.GetBits(0), 0u);
  EXPECT_FALSE(r.bits.PassedEnd());
}

TEST(PdfBitReaderTest, ZerosPastTheEndAndTheEndRecordedOnce) {
  Reader r({0xFF});
  EXPECT_EQ(r.bits.GetBits(8), 0xFFu);
  EXPECT_FALSE(r.bits.PassedEnd());  // reaching the end is not passing it
  EXPECT_EQ(r.bits.GetBits(12), 0u);
  EXPECT_TRUE(r.bits.PassedEnd());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(r.bits.GetBits(24), 0u);
  EXPECT_EQ(r.bits.GetByte(), 0u);
  EXPECT_TRUE(r.bits.PassedEnd());
}

TEST(PdfBitReaderTest, ACodeCutShortByTheEnd) {
  Reader r({0xAB, 0xC0});
  EXPECT_EQ(r.bits.GetBits(9), 0x157u);
  EXPECT_FALSE(r.bits.PassedEnd());
  EXPECT_EQ(r.bits.GetBits(9), 0x100u);  // the last 7 bits of data, then zeros
  EXPECT_TRUE(r.bits.PassedEnd());
}

TEST(PdfBitReaderTest, EmptyInputAndRestart) {
  Reader r({});
  EXPECT_EQ(r.bits.GetBits(1), 0u);
  EXPECT_TRUE(r.bits.PassedEnd());
  r.source->Reset();
  r.bits.Start(r.source.get());
  EXPECT_FALSE(r.bits.PassedEnd());
}

}  // namespace
