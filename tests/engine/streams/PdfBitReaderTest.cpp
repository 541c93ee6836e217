// The decoders' bit reader: bits across byte boundaries in both orders, zeros past the end and the end recorded
// once passed, word loads that give the same bits as byte reads, and the entropy-coded JPEG byte source.
#include "engine/streams/PdfBitReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>

#include "DecoderTestSupport.h"
#include "engine/document/PdfEmbeddedStream.h"
#include "engine/streams/PdfDctDecoder.h"

using namespace decodertest;

namespace {

template <typename BitReader>
struct ReaderOf {
  explicit ReaderOf(Bytes bytes) : data(std::move(bytes)), source(Source(data)) {
    source->Reset();
    bits.Start(source.get());
  }
  Bytes data;  // outlives the source over it
  std::unique_ptr<PdfStream> source;
  BitReader bits;
};
using Reader = ReaderOf<PdfBitReader>;
using LsbReader = ReaderOf<PdfBitReaderOf<PdfBitOrder::kLsbFirst>>;
using StoppingReader = ReaderOf<PdfBitReaderOf<PdfBitOrder::kLsbFirst, PdfPlainBytes, PdfPastEnd::kStop>>;
using DctReader = ReaderOf<PdfBitReaderOf<PdfBitOrder::kMsbFirst, PdfDctEntropyBytes>>;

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

TEST(PdfBitReaderTest, PeekSkipAndAlign) {
  Reader r({0xB4, 0x0F});  // 1011 0100 0000 1111
  r.bits.Need(5);
  EXPECT_EQ(r.bits.Peek(5), 0x16u);  // 10110
  EXPECT_EQ(r.bits.Peek(5), 0x16u);  // a peek consumes nothing
  r.bits.Skip(3);
  EXPECT_EQ(r.bits.GetBits(2), 0x2u);  // 10
  r.bits.AlignToByte();
  EXPECT_EQ(r.bits.GetBits(8), 0x0Fu);
  EXPECT_EQ(r.bits.DataBits(), 0);
  EXPECT_FALSE(r.bits.PassedEnd());
}

// The fax decoder's view of the end: a peek beyond the data is zero-padded while any data bit is left, and a
// skip of more than is left stops at the end of the data.
TEST(PdfBitReaderTest, DataBitsAtTheEnd) {
  Reader r({0xA5});
  r.bits.Need(12);
  EXPECT_EQ(r.bits.Peek(12), 0xA50u);
  EXPECT_EQ(r.bits.DataBits(), 8);
  r.bits.Skip(5);
  r.bits.Need(12);
  EXPECT_EQ(r.bits.Peek(12), 0xA00u);  // 101, then zeros
  EXPECT_EQ(r.bits.DataBits(), 3);
  r.bits.Skip(30);
  r.bits.Need(1);
  EXPECT_LE(r.bits.DataBits(), 0);
  EXPECT_EQ(r.bits.Peek(1), 0u);
}

TEST(PdfBitReaderTest, LeastSignificantBitFirst) {
  LsbReader r({0xA5, 0x3C, 0xF0});  // each byte from its lowest bit: 0xA5 gives 1, 0, 1, 0, 0, 1, 0, 1
  EXPECT_EQ(r.bits.GetBits(3), 0x5u);  // 101
  EXPECT_EQ(r.bits.GetBits(9), 0x194u);  // the next nine bits, first one lowest
  r.bits.AlignToByte();
  EXPECT_EQ(r.bits.GetBits(8), 0xF0u);
  EXPECT_FALSE(r.bits.PassedEnd());
  EXPECT_EQ(r.bits.GetBits(4), 0u);
  EXPECT_TRUE(r.bits.PassedEnd());
}

// A reader that stops at the data end: no zero bits are made up, the bits that are left stay readable.
TEST(PdfBitReaderTest, StoppingAtTheEnd) {
  StoppingReader r({0x0D});
  r.bits.Need(3);
  EXPECT_EQ(r.bits.Take(3), 0x5u);
  r.bits.Need(9);
  EXPECT_EQ(r.bits.DataBits(), 5);
  EXPECT_EQ(r.bits.Take(5), 0x1u);
  r.bits.Need(1);
  EXPECT_EQ(r.bits.DataBits(), 0);
  EXPECT_FALSE(r.bits.PassedEnd());
}

// Long inputs go through the word loads; the bits must be those that single byte reads give, whatever the read
// widths, in both orders, and also where a source must not be read ahead (an inline image).
TEST(PdfBitReaderTest, WordLoadsGiveTheBitsOfByteReads) {
  std::mt19937 rng(7);
  Bytes data(5000);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  auto bitAt = [&](int64_t i, bool msbFirst) {
    const int shift = msbFirst ? 7 - static_cast<int>(i & 7) : static_cast<int>(i & 7);
    return (data[static_cast<size_t>(i >> 3)] >> shift) & 1;
  };
  for (bool inlineImage : {false, true}) {
    SCOPED_TRACE(inlineImage ? "inline image" : "stream");
    Reader msb(data);
    LsbReader lsb(data);
    std::unique_ptr<PdfStream> parent(Source(data));
    std::unique_ptr<PdfStream> embedded;
    if (inlineImage) {
      parent->Reset();
      embedded = std::make_unique<PdfEmbeddedStream>(parent.get(), nullptr, false, 0);
      embedded->Reset();
      msb.bits.Start(embedded.get());
    }
    int64_t pos = 0;
    while (pos + 32 <= static_cast<int64_t>(data.size()) * 8) {
      const int n = 1 + static_cast<int>(rng() % 32);
      uint32_t want = 0;
      uint32_t wantLsb = 0;
      for (int i = 0; i < n; ++i) {
        want = (want << 1) | static_cast<uint32_t>(bitAt(pos + i, true));
        wantLsb |= static_cast<uint32_t>(bitAt(pos + i, false)) << i;
      }
      ASSERT_EQ(msb.bits.GetBits(n), want) << "at bit " << pos;
      if (!inlineImage) {
        ASSERT_EQ(lsb.bits.GetBits(n), wantLsb) << "at bit " << pos;
      }
      pos += n;
    }
    EXPECT_FALSE(msb.bits.PassedEnd());
    // Only the bytes the bits came from were taken from a source that must not be read ahead.
    if (inlineImage) {
      EXPECT_EQ(parent->GetPosition(), (pos + 7) / 8);
    }
  }
}

// Entropy-coded JPEG data: a stuffed 0xFF 0x00 is one 0xFF data byte, fill bytes before a marker are skipped,
// and the data stop at the marker, which is kept for the header reader; zero bits follow.
TEST(PdfBitReaderTest, EntropyCodedBytesStopAtAMarker) {
  Bytes data(40, 0x5A);
  data[20] = 0xFF;
  data[21] = 0x00;
  data.insert(data.end(), {0xFF, 0xFF, 0xD3, 0x77});
  DctReader r(data);
  for (int i = 0; i < 39; ++i) {
    r.bits.Ensure(8);
    ASSERT_EQ(r.bits.Take(8), i == 20 ? 0xFFu : 0x5Au) << "byte " << i;
  }
  EXPECT_FALSE(r.bits.PassedEnd());
  r.bits.Ensure(16);
  EXPECT_EQ(r.bits.Take(16), 0u);
  EXPECT_TRUE(r.bits.PassedEnd());
  EXPECT_EQ(r.bits.ByteSource().TakeMarker(), 0xD3);
  EXPECT_EQ(r.bits.ByteSource().TakeMarker(), -1);
  // Going on after the marker: the reader is emptied and the bytes after the marker are data again.
  r.bits.Drop();
  r.bits.ByteSource().Resume();
  r.bits.Ensure(8);
  EXPECT_EQ(r.bits.Take(8), 0x77u);
  EXPECT_FALSE(r.bits.PassedEnd());
}

}  // namespace
