/*
 * Tests the bounds checks of the font byte readers. FontFileBuffer works over a block in memory,
 * and its getters report failure through a flag instead of returning bytes from outside the data.
 * The probe readers read through a window, either over a file or over bytes pulled one at a time
 * from a callback. Out-of-range reads are expected to give 0 or -1.
 */
#include "engine/fonts/FontFileBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "FontTestSupport.h"
#include "base/CheckedAlloc.h"
#include "engine/fonts/FontFileProbeReader.h"
#include "support/TestSupport.h"

namespace {

const uint8_t kBytes[] = {0x01, 0x82, 0x03, 0x04, 0xF5};

TEST(FontFileBuffer, ReadersStayInsideTheData) {
  // The last argument false leaves kBytes owned by the test; the owning form is used below with
  // ReadFile's block.
  FontFileBuffer b(kBytes, sizeof kBytes, false);
  struct Case {
    const char* what;
    uint32_t (*read)(const FontFileBuffer&, bool*);
    bool ok;
    uint32_t value;
  };
  // Each case is judged against five bytes. u16 at 3 takes bytes 3 and 4, u32 at 1 takes bytes 1
  // to 4, and u32 at 2 would need a sixth. s16 at 1 is 0x8203 - 0x10000 = -32253, compared as its
  // 32-bit pattern. GetUVarBE of size 0 succeeds with 0 even at position 5, size 5 fails although
  // five bytes exist, and positions near INT_MAX fail instead of wrapping.
  const Case cases[] = {
      {"u8 first", [](const FontFileBuffer& f, bool* ok) { return uint32_t(f.GetU8(0, ok)); }, true, 0x01},
      {"u8 last", [](const FontFileBuffer& f, bool* ok) { return uint32_t(f.GetU8(4, ok)); }, true, 0xF5},
      {"u8 past", [](const FontFileBuffer& f, bool* ok) { return uint32_t(f.GetU8(5, ok)); }, false, 0},
      {"u8 negative", [](const FontFileBuffer& f, bool* ok) { return uint32_t(f.GetU8(-1, ok)); }, false, 0},
      {"u16 at length-2", [](const FontFileBuffer& f, bool* ok) { return uint32_t(f.GetU16BE(3, ok)); }, true, 0x04F5},
      {"u16 at length-1", [](const FontFileBuffer& f, bool* ok) { return uint32_t(f.GetU16BE(4, ok)); }, false, 0},
      {"s16 sign-extends", [](const FontFileBuffer& f, bool* ok) { return uint32_t(f.GetS16BE(1, ok)); }, true,
       uint32_t(int32_t(0x8203) - 0x10000)},
      {"u32", [](const FontFileBuffer& f, bool* ok) { return f.GetU32BE(1, ok); }, true, 0x820304F5},
      {"u32 past", [](const FontFileBuffer& f, bool* ok) { return f.GetU32BE(2, ok); }, false, 0},
      {"u32 huge pos", [](const FontFileBuffer& f, bool* ok) { return f.GetU32BE(INT_MAX - 1, ok); }, false, 0},
      {"u32 little-endian", [](const FontFileBuffer& f, bool* ok) { return f.GetU32LE(0, ok); }, true, 0x04038201},
      {"var size 0", [](const FontFileBuffer& f, bool* ok) { return f.GetUVarBE(5, 0, ok); }, true, 0},
      {"var size 3", [](const FontFileBuffer& f, bool* ok) { return f.GetUVarBE(2, 3, ok); }, true, 0x0304F5},
      {"var past", [](const FontFileBuffer& f, bool* ok) { return f.GetUVarBE(3, 3, ok); }, false, 0},
      {"var size 5", [](const FontFileBuffer& f, bool* ok) { return f.GetUVarBE(0, 5, ok); }, false, 0},
      {"var overflow", [](const FontFileBuffer& f, bool* ok) { return f.GetUVarBE(INT_MAX, 2, ok); }, false, 0},
  };
  for (const Case& c : cases) {
    // Each case starts with ok set, so a false afterwards can only come from that read; failed
    // reads must also return 0.
    bool ok = true;
    EXPECT_EQ(c.read(b, &ok), c.value) << c.what;
    EXPECT_EQ(ok, c.ok) << c.what;
  }
  // A success leaves an earlier failure standing.
  bool ok = false;
  // Because a success never sets the flag back to true, a run of reads can be checked once at its
  // end.
  EXPECT_EQ(b.GetU8(0, &ok), 1);
  EXPECT_FALSE(ok);

  // CheckRegion(pos, length) accepts a region that ends exactly at the end of the data, including
  // the empty one at 5. It rejects negative starts and pairs whose sum overflows int.
  EXPECT_TRUE(b.CheckRegion(0, 5));
  EXPECT_TRUE(b.CheckRegion(5, 0));
  EXPECT_FALSE(b.CheckRegion(1, 5));
  EXPECT_FALSE(b.CheckRegion(-1, 1));
  EXPECT_FALSE(b.CheckRegion(INT_MAX, INT_MAX));
}

TEST(FontFileBuffer, ReadFileReadsWholeFilesOnly) {
  testsupport::ScratchDir dir;
  int32_t length = -1;
  // Missing and empty files both give null, so a null return does not tell the two apart.
  EXPECT_EQ(FontFileBuffer::ReadFile(dir.File("missing").c_str(), &length), nullptr);
  testsupport::WriteFileBytes(dir.File("empty"), "", 0);
  EXPECT_EQ(FontFileBuffer::ReadFile(dir.File("empty").c_str(), &length), nullptr);
  testsupport::WriteFileBytes(dir.File("five"), kBytes, sizeof kBytes);
  uint8_t* data = FontFileBuffer::ReadFile(dir.File("five").c_str(), &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(std::vector<uint8_t>(data, data + length), std::vector<uint8_t>(kBytes, kBytes + 5));
  // An owning buffer frees the block.
  FontFileBuffer owner(data, length, true);
  EXPECT_EQ(owner.GetLength(), 5);
}

TEST(FontFileProbeReader, FileWindowSeeksAnywhere) {
  testsupport::ScratchDir dir;
  std::vector<uint8_t> bytes(5000);
  // Byte i holds i*7 cut to 8 bits, so any expected value can be computed; for position 3 it is
  // 3*7 = 21.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  testsupport::WriteFileBytes(dir.File("f"), bytes.data(), bytes.size());
  std::unique_ptr<FontFileProbeFileReader> r(FontFileProbeFileReader::Open(dir.File("f").c_str()));
  ASSERT_TRUE(r);
  EXPECT_EQ(FontFileProbeFileReader::Open(dir.File("nothing").c_str()), nullptr);
  EXPECT_EQ(r->GetByte(4000), static_cast<uint8_t>(4000 * 7));
  EXPECT_EQ(r->GetByte(3), 21);  // back again
  int v16 = 0;
  EXPECT_TRUE(r->GetU16BE(1023, &v16));  // straddles the first window
  EXPECT_EQ(v16, (bytes[1023] << 8) | bytes[1024]);
  unsigned v = 0;
  EXPECT_FALSE(r->GetU32BE(4998, &v));
  // Unlike FontFileBuffer::GetUVarBE, this reader rejects a size of 0 as well as 5.
  EXPECT_FALSE(r->GetUVarBE(0, 0, &v));
  EXPECT_FALSE(r->GetUVarBE(0, 5, &v));
  EXPECT_EQ(r->GetByte(-1), -1);
  EXPECT_EQ(r->GetByte(5000), -1);
}

TEST(FontFileProbeReader, StreamWindowOnlyMovesForward) {
  fonttest::Bytes bytes;
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<uint8_t>(i % 251));
  fonttest::ByteSource src{&bytes};
  std::unique_ptr<FontFileProbeStreamReader> r(FontFileProbeStreamReader::Make(&fonttest::ByteSource::Next, &src));
  EXPECT_EQ(r->GetByte(0), 0);
  EXPECT_EQ(src.pos, 1u);  // nothing is read ahead
  unsigned v = 0;
  // Byte i is i % 251, so the expected value packs 247, 248, 249 and 250 (bytes 1000 to 1003) high
  // byte first.
  EXPECT_TRUE(r->GetUVarBE(1000, 4, &v));  // slides the window, keeping what it holds
  EXPECT_EQ(v, (unsigned(1000 % 251) << 24) | (unsigned(1001 % 251) << 16) | (unsigned(1002 % 251) << 8) |
                   unsigned(1003 % 251));
  EXPECT_EQ(r->GetByte(1001), 1001 % 251);
  EXPECT_EQ(r->GetByte(3500), 3500 % 251);  // skips what lies between
  // After moving to 3500, position 1001 lies behind the window and gives -1, while 3500 can still
  // be read again.
  EXPECT_EQ(r->GetByte(1001), -1);          // no way back
  EXPECT_EQ(r->GetByte(3500), 3500 % 251);
  EXPECT_EQ(r->GetByte(6000), -1);          // past the end
  int calls = src.calls;
  EXPECT_EQ(r->GetByte(7000), -1);
  EXPECT_EQ(src.calls, calls);  // the callback is not asked again after the end
}

}  // namespace
