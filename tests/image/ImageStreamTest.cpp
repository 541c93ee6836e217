// File and memory streams: reads and writes by items, seeking, growth in 64 KiB steps, lines, and who closes
// or frees what.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/ImageStream.h"
#include "tests/support/TestSupport.h"

namespace {

uint8_t* HeapCopy(const char* text, size_t n) {
  auto* block = static_cast<uint8_t*>(std::malloc(n));
  std::memcpy(block, text, n);
  return block;
}

TEST(ImageMemoryStream, ReadsWholeItemsOnly) {
  // A block handed over for reading stays the caller's.
  std::unique_ptr<uint8_t, decltype(&std::free)> block(HeapCopy("0123456789ABCDEF", 16), &std::free);
  ImageMemoryStream stream(block.get(), 16);
  ASSERT_TRUE(stream.Seek(6, 0));
  uint8_t buffer[12];
  // 3 items of 4 bytes with 10 bytes left: 2 whole items, and the position moves by all 10 bytes.
  EXPECT_EQ(stream.Read(buffer, 4, 3), 2u);
  EXPECT_EQ(stream.Tell(), 16);
  EXPECT_EQ(std::memcmp(buffer, "6789ABCDEF", 10), 0);
  EXPECT_TRUE(stream.Eof());
  EXPECT_EQ(stream.Read(buffer, 1, 1), 0u);
  EXPECT_EQ(stream.GetChar(), -1);
  EXPECT_EQ(stream.Read(nullptr, 1, 1), 0u);
}

TEST(ImageMemoryStream, SeekRules) {
  ImageMemoryStream stream(HeapCopy("0123456789", 10), 10);
  EXPECT_TRUE(stream.Seek(-5, 0));
  EXPECT_EQ(stream.Tell(), 0);
  EXPECT_FALSE(stream.Seek(0, 3));
  EXPECT_TRUE(stream.Seek(-3, 2));
  EXPECT_EQ(stream.GetChar(), '7');
  EXPECT_TRUE(stream.Seek(-2, 1));
  EXPECT_EQ(stream.GetChar(), '6');
  // Past the end: allowed, reported by Eof and Error, and a write there extends the data.
  EXPECT_TRUE(stream.Seek(100, 0));
  EXPECT_TRUE(stream.Eof());
  EXPECT_EQ(stream.Error(), 1);
  EXPECT_EQ(stream.Write("abcd", 4, 1), 1u);
  EXPECT_EQ(stream.Size(), 104);
  EXPECT_EQ(stream.Error(), 0);
  // The gap left by the seek reads as zeroes.
  stream.Seek(50, 0);
  EXPECT_EQ(stream.GetChar(), 0);
  // Positions beyond 32 bits are kept, not wrapped.
  EXPECT_TRUE(stream.Seek(int64_t{5} << 32, 0));
  EXPECT_EQ(stream.Tell(), int64_t{5} << 32);
}

TEST(ImageMemoryStream, GrowsInSixtyFourKiBSteps) {
  ImageMemoryStream stream;
  EXPECT_EQ(stream.Tell(), -1);
  EXPECT_EQ(stream.Size(), -1);
  EXPECT_EQ(stream.Write("x", 1, 1), 0u);  // not opened
  EXPECT_FALSE(stream.PutChar('x'));
  ASSERT_TRUE(stream.Open());
  EXPECT_FALSE(stream.Open());
  EXPECT_TRUE(stream.PutChar('a'));
  EXPECT_EQ(stream.Capacity(), 0x10000);
  std::string big(0x10000, 'b');
  EXPECT_EQ(stream.Write(big.data(), big.size(), 1), 1u);
  EXPECT_EQ(stream.Size(), 0x10001);
  EXPECT_EQ(stream.Capacity(), 0x20000);
  EXPECT_EQ(stream.Write(big.data(), 1, 0xFFFF), 0xFFFFu);
  EXPECT_EQ(stream.Capacity(), 0x20000);
  EXPECT_EQ(stream.Write(big.data(), 1, 1), 1u);
  EXPECT_EQ(stream.Capacity(), 0x40000);
  // Large blocks grow by half their size, not by 64 KiB, so that many small writes stay linear.
  for (int i = 0; i < 64; ++i) stream.Write(big.data(), big.size(), 1);
  EXPECT_EQ(stream.Size(), 0x20001 + 64 * 0x10000);
  EXPECT_LE(stream.Capacity(), 2 * stream.Size());
  // Detached, the block belongs to the caller.
  uint8_t* block = stream.GetBuffer(true);
  EXPECT_EQ(block[0], 'a');
  EXPECT_EQ(block[1], 'b');
  std::free(block);
}

TEST(ImageMemoryStream, FreshlyOpenedByteWrite) {
  ImageMemoryStream stream;
  ASSERT_TRUE(stream.Open());
  EXPECT_EQ(stream.Write("z", 1, 1), 1u);
  EXPECT_EQ(stream.Capacity(), 0x10000);
  EXPECT_TRUE(stream.Flush());
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(stream.Size(), -1);
  EXPECT_EQ(stream.Scan("%d", nullptr), 0);
}

TEST(ImageMemoryStream, Lines) {
  std::unique_ptr<uint8_t, decltype(&std::free)> block(HeapCopy("one\ntwo\nlast", 12), &std::free);
  ImageMemoryStream stream(block.get(), 12);
  char line[16];
  ASSERT_NE(stream.GetLine(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "one\n");
  ASSERT_NE(stream.GetLine(line, 3), nullptr);
  EXPECT_STREQ(line, "tw");
  EXPECT_STREQ(stream.GetLine(line, 1), line);
  EXPECT_STREQ(line, "");
  ASSERT_NE(stream.GetLine(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "o\n");
  // A line that runs into the end of the data gives null.
  EXPECT_EQ(stream.GetLine(line, sizeof line), nullptr);
}

TEST(ImageFileStream, CallersFileStaysOpen) {
  testsupport::ScratchDir dir;
  std::string path = dir.File("s.bin");
  FILE* file = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  {
    ImageFileStream stream(file);
    EXPECT_EQ(stream.Write("hello world\n12", 1, 14), 14u);
    EXPECT_TRUE(stream.PutChar('!'));
    EXPECT_TRUE(stream.Flush());
    EXPECT_EQ(stream.Size(), 15);
    EXPECT_EQ(stream.Tell(), 15);
    EXPECT_TRUE(stream.Seek(0, 0));
    char line[32];
    EXPECT_STREQ(stream.GetLine(line, sizeof line), "hello world\n");
    int value = 0;
    EXPECT_EQ(stream.Scan("%d", &value), 1);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(stream.GetChar(), '!');
    EXPECT_EQ(stream.GetChar(), -1);
    EXPECT_TRUE(stream.Eof());
    EXPECT_EQ(stream.Error(), 0);
    EXPECT_TRUE(stream.Close());
  }
  // Close and destruction left the file open: it still works.
  EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  EXPECT_EQ(std::fgetc(file), 'h');
  std::fclose(file);
}

TEST(ImageFileStream, WithoutFileEverythingFails) {
  ImageFileStream stream;
  uint8_t b;
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(stream.Read(&b, 1, 1), 0u);
  EXPECT_EQ(stream.Write(&b, 1, 1), 0u);
  EXPECT_FALSE(stream.Seek(0, 0));
  EXPECT_EQ(stream.Tell(), 0);
  EXPECT_EQ(stream.Size(), -1);
  EXPECT_FALSE(stream.Flush());
  EXPECT_TRUE(stream.Eof());
  EXPECT_EQ(stream.Error(), -1);
  EXPECT_FALSE(stream.PutChar('a'));
  EXPECT_EQ(stream.GetChar(), -1);
  char line[4];
  EXPECT_EQ(stream.GetLine(line, 4), nullptr);
  EXPECT_EQ(stream.Scan("%d", nullptr), -1);
}

}  // namespace
