// Memory and embedded streams: positions, sub-ranges that never leave the data, limited reading through a
// parent.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SyntaxTestSupport.h"
#include "engine/document/PdfEmbeddedStream.h"

using namespace syntaxtest;

TEST(PdfMemoryStream, PositionsAndSubStreams) {
  const std::string text = "0123456789abcdefghij";
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  PdfMemoryStream s(data, 5, 10, nullptr);
  s.Reset();
  EXPECT_EQ(s.GetPosition(), 5);  // from the buffer's origin, not from start
  EXPECT_EQ(ReadToEnd(&s), ToBytes("56789abcde"));
  s.SetPosition(3, -1);
  EXPECT_EQ(s.ReadChar(), 'c');
  s.SetPosition(0, 0);  // clamped into the range
  EXPECT_EQ(s.GetPosition(), 5);
  s.SetPosition(100, 0);
  EXPECT_EQ(s.ReadChar(), -1);
  s.SetPosition(100, -1);
  EXPECT_EQ(s.GetPosition(), 5);

  struct Case {
    int start;
    bool limited;
    int length;
    std::string out;
  };
  const Case cases[] = {
      {7, true, 3, "789"},   {7, false, 0, "789abcde"}, {12, true, 50, "cde"}, {40, true, 5, ""},
      // Starts count from the buffer's origin like positions, never before it.
      {14, true, -8, ""},    {-3, true, 2, "01"},       {2, true, 6, "234567"}, {15, false, 0, ""},
      {10, true, 2147483647, "abcde"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<PdfSourceStream> sub(s.CreateSubStream(c.start, c.limited, c.length, nullptr));
    sub->Reset();
    EXPECT_EQ(ReadToEnd(sub.get()), ToBytes(c.out)) << c.start << " " << c.length;
  }
  // Moving the start forward shortens the stream; never past its end.
  PdfMemoryStream m(data, 0, 10, nullptr);
  m.MoveStartOffset(4);
  m.Reset();
  EXPECT_EQ(ReadToEnd(&m), ToBytes("456789"));
  m.MoveStartOffset(50);
  m.Reset();
  EXPECT_EQ(m.ReadChar(), -1);
  EXPECT_EQ(m.ReadBlock(nullptr, 0), 0);
}

TEST(PdfEmbeddedStream, LimitedReadsYieldExactlyTheirLength) {
  const std::string text = "abcdefghijklmnop";
  PdfMemoryStream parent(reinterpret_cast<const uint8_t*>(text.data()), 0, static_cast<int>(text.size()), nullptr);
  parent.Reset();
  parent.ReadChar();
  PdfEmbeddedStream byChars(&parent, nullptr, true, 4);
  std::string got;
  for (int c; (c = byChars.ReadChar()) >= 0;) got += static_cast<char>(c);
  EXPECT_EQ(got, "bcde");
  EXPECT_EQ(byChars.PeekChar(), -1);
  PdfEmbeddedStream byBlocks(&parent, nullptr, true, 5);
  EXPECT_EQ(ReadToEnd(&byBlocks), ToBytes("fghij"));
  // Unlimited: to the parent's end; it has no position of its own and makes no sub-streams.
  PdfEmbeddedStream rest(&parent, nullptr, false, 0);
  EXPECT_EQ(rest.GetKind(), parent.GetKind());
  EXPECT_EQ(rest.GetPosition(), 10);
  rest.SetPosition(0, 0);
  EXPECT_EQ(ReadToEnd(&rest), ToBytes("klmnop"));
  EXPECT_EQ(rest.CreateSubStream(0, true, 1, nullptr), nullptr);
  EXPECT_FALSE(rest.IsLimited());
}
