// The look-ahead stage: its window always shows the next bytes of the stream below, whichever way it is read.
#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "engine/streams/PdfLookaheadStream.h"

using namespace decodertest;

TEST(PdfLookaheadStream, WindowFollowsReads) {
  const Bytes abc{0x41, 0x42, 0x43};
  PdfLookaheadStream s(Source(abc), 2);
  s.Reset();
  EXPECT_EQ(s.GetKind(), kOther);
  EXPECT_EQ(s.PeekCharAt(0), 0x41);
  EXPECT_EQ(s.PeekCharAt(1), 0x42);
  EXPECT_EQ(s.ReadChar(), 0x41);
  EXPECT_EQ(s.PeekCharAt(0), 0x42);
  EXPECT_EQ(s.PeekCharAt(1), 0x43);
  EXPECT_EQ(s.ReadChar(), 0x42);
  EXPECT_EQ(s.PeekCharAt(1), -1);
  EXPECT_EQ(s.ReadChar(), 0x43);
  EXPECT_EQ(s.PeekCharAt(0), -1);
  EXPECT_EQ(s.PeekCharAt(1), -1);
  EXPECT_EQ(s.ReadChar(), -1);
  EXPECT_EQ(s.ReadChar(), -1);
  EXPECT_EQ(s.PeekChar(), -1);
  // Outside the window there is nothing to see.
  EXPECT_EQ(s.PeekCharAt(2), -1);
  EXPECT_EQ(s.PeekCharAt(-1), -1);
  EXPECT_EQ(s.GetPostScriptFilter(3, ""), nullptr);
  // Reset starts over.
  s.Reset();
  EXPECT_EQ(s.PeekCharAt(1), 0x42);
  EXPECT_EQ(s.ReadChar(), 0x41);
}

// Random mixes of single reads, peeks and blocks of every size against the bytes themselves, for windows
// smaller and larger than the data.
TEST(PdfLookaheadStream, MixedReadingMatchesTheData) {
  std::mt19937 rng(9);
  for (int size : {1, 3, 7, 100}) {
    for (size_t length : {size_t{0}, size_t{2}, size_t{50}, size_t{5000}}) {
      const Bytes data = SampleData(0, length, static_cast<uint32_t>(size + length));
      PdfLookaheadStream s(Source(data), size);
      s.Reset();
      size_t pos = 0;
      while (true) {
        for (int i = 0; i < size; ++i) {
          const int expected = pos + i < data.size() ? data[pos + i] : -1;
          ASSERT_EQ(s.PeekCharAt(i), expected) << size << " " << length << " " << pos;
        }
        if (pos >= data.size()) break;
        if (rng() % 2) {
          ASSERT_EQ(s.ReadChar(), data[pos]);
          ++pos;
        } else {
          uint8_t buffer[300];
          const int want = static_cast<int>(rng() % 300);
          const int got = s.ReadBlock(buffer, want);
          ASSERT_EQ(static_cast<size_t>(got), std::min(static_cast<size_t>(want), data.size() - pos));
          ASSERT_TRUE(std::equal(buffer, buffer + got, data.begin() + static_cast<std::ptrdiff_t>(pos)));
          pos += static_cast<size_t>(got);
        }
      }
      EXPECT_EQ(s.ReadChar(), -1);
    }
  }
}
