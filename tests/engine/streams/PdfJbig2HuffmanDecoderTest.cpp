// Huffman coding of the bi-level decoder: the fifteen standard tables form complete prefix codes with the
// published codes, and values decode from their codes and extra bits.
#include <gtest/gtest.h>

#include <string>

#include "DecoderTestSupport.h"
#include "engine/streams/PdfJbig2HuffmanDecoder.h"

using namespace decodertest;

TEST(PdfJbig2HuffmanDecoder, StandardTablesAreCompletePrefixCodes) {
  // Line counts as published, and the codes' lengths fill the code space exactly (Kraft sum 1).
  const int kLines[16] = {0, 4, 7, 9, 6, 8, 14, 15, 21, 22, 21, 13, 13, 13, 5, 13};
  for (int n = 1; n <= 15; ++n) {
    const PdfJbig2HuffmanTableEntry* t = Jbig2StandardTable(n);
    ASSERT_NE(t, nullptr);
    int lines = 0;
    double sum = 0;
    for (; t[lines].rangeLength != kJbig2HuffmanEnd; ++lines) sum += 1.0 / static_cast<double>(1u << t[lines].prefixLength);
    EXPECT_EQ(lines, kLines[n]) << "B." << n;
    EXPECT_DOUBLE_EQ(sum, 1.0) << "B." << n;
  }
  EXPECT_EQ(Jbig2StandardTable(0), nullptr);
  EXPECT_EQ(Jbig2StandardTable(16), nullptr);
}

TEST(PdfJbig2HuffmanDecoder, DecodesValuesFromCodesAndExtraBits) {
  struct Case {
    int table;
    std::string bits;
    bool ok;
    int value;
  } cases[] = {
      {1, "0 0101", true, 5},                                   // 0..15: 0 + 4 bits
      {1, "10 00000011", true, 19},                             // 16..271: 10 + 8 bits
      {2, "111111", false, 0},                                  // out-of-band
      {3, "11111110 00000000", true, -256},                     // -256..-1: 8 bits
      {3, "11111111 00000000000000000000000000000001", true, -258},  // lower range: -257 minus 32 bits
      {3, "1111110 00000000000000000000000000000000", true, 75},     // upper range
      {8, "01", false, 0},                                      // out-of-band with a 2-bit code
      {8, "1010", true, -1},
      {14, "0", true, 0},
      {14, "100", true, -2},
      {15, "1111101 0011", true, 12},                           // 9..24: 7-bit code + 4 bits
  };
  for (const Case& c : cases) {
    Bytes data = BitsOf(c.bits);
    PdfStream* s = Source(data);
    s->Reset();
    PdfJbig2HuffmanDecoder d;
    d.SetStream(s);
    int v = 12345;
    EXPECT_EQ(d.DecodeInt(&v, Jbig2StandardTable(c.table)), c.ok) << "B." << c.table << " " << c.bits;
    EXPECT_EQ(v, c.ok ? c.value : 12345) << "B." << c.table << " " << c.bits;  // out-of-band leaves it alone
    delete s;
  }
}

TEST(PdfJbig2HuffmanDecoder, UserTablesDropZeroLengthLines) {
  PdfJbig2HuffmanTableEntry t[] = {{0, 2, 0, 0}, {1, 0, 0, 0}, {2, 1, 0, 0}, {3, 2, 0, 0}, {0, 0, kJbig2HuffmanEnd, 0}};
  PdfJbig2HuffmanDecoder::BuildTable(t, 4);
  // Sorted by length, stable: value 2 (code 0), value 0 (10), value 3 (11); the zero-length line is gone.
  EXPECT_EQ(t[0].value, 2);
  EXPECT_EQ(t[0].prefix, 0u);
  EXPECT_EQ(t[1].value, 0);
  EXPECT_EQ(t[1].prefix, 2u);
  EXPECT_EQ(t[2].value, 3);
  EXPECT_EQ(t[2].prefix, 3u);
  EXPECT_EQ(t[3].rangeLength, kJbig2HuffmanEnd);
}
