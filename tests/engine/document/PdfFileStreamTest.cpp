// File streams: ranges of one open file read by absolute offset, so that streams over one handle may be read
// interleaved; limits, positioning from the end and large block reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "SyntaxTestSupport.h"
#include "engine/document/PdfFileStream.h"
#include "support/TestSupport.h"

using namespace syntaxtest;

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// A scratch file of n bytes, byte i = i * 7 + i / 256.
class TestFile {
 public:
  explicit TestFile(size_t n) {
    for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + i / 256));
    testsupport::WriteFileBytes(dir_.File("f.bin"), bytes.data(), bytes.size());
    file_.reset(std::fopen(dir_.File("f.bin").c_str(), "rb"));
  }
  FILE* get() const { return file_.get(); }
  Bytes Range(size_t start, size_t n) const { return Bytes(bytes.begin() + start, bytes.begin() + start + n); }
  Bytes bytes;

 private:
  testsupport::ScratchDir dir_;
  std::unique_ptr<FILE, FileCloser> file_;
};

}  // namespace

TEST(PdfFileStream, InterleavedStreamsOverOneHandleReadTheirOwnBytes) {
  TestFile f(20000);
  PdfFileStream base(f.get(), 0, false, 0, nullptr);
  std::unique_ptr<PdfSourceStream> a(base.CreateSubStream(1000, true, 5000, nullptr));
  std::unique_ptr<PdfSourceStream> b(base.CreateSubStream(9000, true, 5000, nullptr));
  a->Reset();
  b->Reset();
  base.Reset();
  Bytes gotA, gotB, gotBase;
  uint8_t chunk[300];
  // Alternate single bytes, blocks and a reset of a third stream, none strictly nested.
  for (int round = 0; round < 40; ++round) {
    int n = a->ReadBlock(chunk, 1 + round * 7 % 300);
    gotA.insert(gotA.end(), chunk, chunk + n);
    for (int i = 0; i < 50; ++i) {
      int c = b->ReadChar();
      if (c >= 0) gotB.push_back(static_cast<uint8_t>(c));
    }
    gotBase.push_back(static_cast<uint8_t>(base.ReadChar()));
    if (round == 20) {
      base.Close();
      base.Reset();
      gotBase.clear();
    }
  }
  gotA.resize(std::min(gotA.size(), size_t{5000}));
  EXPECT_EQ(gotA, f.Range(1000, gotA.size()));
  EXPECT_EQ(gotB, f.Range(9000, gotB.size()));
  EXPECT_EQ(gotBase, f.Range(0, gotBase.size()));
  a->Close();
  b->Close();
}

TEST(PdfFileStream, LimitsAndPositions) {
  TestFile f(10000);
  PdfFileStream base(f.get(), 0, false, 0, nullptr);
  // A limited sub-stream never reads past start + length, by bytes or by blocks.
  std::unique_ptr<PdfSourceStream> sub(base.CreateSubStream(100, true, 4500, nullptr));
  sub->Reset();
  EXPECT_EQ(ReadToEnd(sub.get()), f.Range(100, 4500));
  EXPECT_EQ(sub->ReadChar(), -1);
  EXPECT_EQ(sub->GetPosition(), 4600);
  sub->Reset();
  Bytes single;
  for (int c; (c = sub->ReadChar()) >= 0;) single.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(single, f.Range(100, 4500));
  // A range longer than the file is cut to the file; an unlimited one runs to the end.
  std::unique_ptr<PdfSourceStream> past(base.CreateSubStream(9000, true, 1 << 30, nullptr));
  past->Reset();
  EXPECT_EQ(ReadToEnd(past.get()), f.Range(9000, 1000));
  std::unique_ptr<PdfSourceStream> open(base.CreateSubStream(9990, false, 0, nullptr));
  open->Reset();
  EXPECT_EQ(ReadToEnd(open.get()), f.Range(9990, 10));
  // Positions are absolute file offsets; from the end, never before the start of the file.
  base.SetPosition(300, -1);
  EXPECT_EQ(base.GetPosition(), 9700);
  EXPECT_EQ(base.ReadChar(), f.bytes[9700]);
  base.SetPosition(1 << 20, -1);
  EXPECT_EQ(base.GetPosition(), 0);
  base.SetPosition(5000, 0);
  EXPECT_EQ(base.PeekChar(), f.bytes[5000]);
  base.SetPosition(20000, 0);
  EXPECT_EQ(base.ReadChar(), -1);
  // Moving the start offset: byte 0 is then further on.
  std::unique_ptr<PdfSourceStream> moved(base.CreateSubStream(0, false, 0, nullptr));
  moved->MoveStartOffset(250);
  EXPECT_EQ(moved->GetStartOffset(), 250);
  moved->Reset();
  EXPECT_EQ(moved->ReadChar(), f.bytes[250]);
}

TEST(PdfFileStream, LargeBlocksAndLines) {
  TestFile f(300000);
  PdfFileStream base(f.get(), 0, false, 0, nullptr);
  base.Reset();
  uint8_t head[10];
  ASSERT_EQ(base.ReadBlock(head, 10), 10);
  std::vector<uint8_t> big(250000);
  ASSERT_EQ(base.ReadBlock(big.data(), 250000), 250000);
  EXPECT_EQ(Bytes(big.begin(), big.end()), f.Range(10, 250000));
  EXPECT_EQ(base.GetPosition(), 250010);
  EXPECT_EQ(base.ReadChar(), f.bytes[250010]);
}
