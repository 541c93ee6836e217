/*
 * Tests ByteString's buffer sizing and growth, nul bytes, its own data as a source, insertion,
 * case changes, erasure, comparison and the exception for a negative length.
 */
#include "base/ByteString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/CheckedAlloc.h"

namespace {

// Copies by length, so embedded nul bytes reach the comparison.
std::string Text(const ByteString& s) { return std::string(s.GetData(), static_cast<size_t>(s.GetLength())); }

}  // namespace

// The size holds the length plus the terminator, rounded up to a power of two from 8 to 1048576
// and to a multiple of 1048576 above: length 2097152 needs one more byte than 2097152, so it gets
// 3145728.
TEST(ByteString, BufferSizeSteps) {
  struct Case {
    int64_t length, size;
  };
  const Case cases[] = {{0, 8},         {7, 8},           {8, 16},          {15, 16},
                        {16, 32},       {100, 128},       {1000, 1024},     {1048575, 1048576},
                        {1048576, 2097152}, {2000000, 2097152}, {2097152, 3145728}};
  for (const Case& c : cases) EXPECT_EQ(ByteString::BufferSizeFor(c.length), c.size) << c.length;
  ByteString empty;
  EXPECT_EQ(empty.GetBufferSize(), 8);
  EXPECT_EQ(empty.GetData()[0], '\0');
  ByteString big(std::string(1048576, 'x').c_str());
  EXPECT_EQ(big.GetBufferSize(), 2097152);
}

TEST(ByteString, GrowsOnlyWhenTheSizeStepChanges) {
  ByteString s("1234567");
  EXPECT_EQ(s.GetBufferSize(), 8);
  s.AppendChar('8');
  EXPECT_EQ(s.GetBufferSize(), 16);

  ByteString t("123456789");
  const char* before = t.GetData();
  for (int i = 0; i < 6; ++i) t.AppendChar('x');  // length 15: still in the 16-byte buffer
  // The unchanged pointer shows that no reallocation happened within the step.
  EXPECT_EQ(t.GetData(), before);
  EXPECT_EQ(t.GetBufferSize(), 16);
  t.AppendChar('y');  // length 16 asks for 32
  EXPECT_EQ(t.GetBufferSize(), 32);
  EXPECT_EQ(Text(t), "123456789xxxxxxy");
  t.Validate();
}

TEST(ByteString, ShorteningKeepsTheBuffer) {
  ByteString s(std::string(100, 'a').c_str());
  EXPECT_EQ(s.GetBufferSize(), 128);
  s.Clear();
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetBufferSize(), 128);
  EXPECT_STREQ(s.GetData(), "");
  // The next step crossing reallocates to the size of the new length, as for any string.
  s.AppendCString("1234567");
  // The step comes from the old and new lengths, not the buffer: 0 and 7 both give 8, so the
  // 128-byte buffer stays until length 8 asks for 16.
  EXPECT_EQ(s.GetBufferSize(), 128);
  s.AppendChar('8');
  EXPECT_EQ(s.GetBufferSize(), 16);
  EXPECT_EQ(Text(s), "12345678");
  s.Validate();
}

TEST(ByteString, EmbeddedNulBytesAreOrdinaryBytes) {
  ByteString s("a\0b", 3);
  s.AppendBytes("\0c", 2);
  EXPECT_EQ(s.GetLength(), 5);
  EXPECT_EQ(Text(s), std::string("a\0b\0c", 5));
  ByteString copy(&s);
  EXPECT_TRUE(copy.Equals(&s));
  ByteString sub(&s, 1, 3);
  EXPECT_EQ(Text(sub), std::string("\0b\0", 3));
  EXPECT_EQ(sub.GetData()[3], '\0');
}

TEST(ByteString, AppendingToItselfAcrossAReallocation) {
  ByteString s("abcdefg");
  // Appending seven bytes of itself takes the string from an 8-byte to a 16-byte buffer while the
  // source lies in the old one.
  s.Append(&s);
  EXPECT_EQ(Text(s), "abcdefgabcdefg");
  s.AppendBytes(s.GetData() + 2, 3);
  EXPECT_EQ(Text(s), "abcdefgabcdefgcde");
  s.InsertCString(0, s.GetData() + 14);
  EXPECT_EQ(Text(s), "cdeabcdefgabcdefgcde");
}

TEST(ByteString, InsertAndCase) {
  ByteString s("ace");
  s.InsertChar(1, 'b')->InsertChar(3, 'd')->InsertChar(5, 'f')->InsertCString(0, "<<")->InsertCString(8, ">");
  EXPECT_EQ(Text(s), "<<abcdef>");
  ByteString m("Mixed \xe9\xC9 Case 09");
  m.ToUpper();
  // Only ASCII letters change case; the bytes 0xE9 and 0xC9 stay as they are.
  EXPECT_EQ(Text(m), "MIXED \xe9\xC9 CASE 09");
  m.ToLower();
  EXPECT_EQ(Text(m), "mixed \xe9\xC9 case 09");
}

TEST(ByteString, EraseClampsAndIgnoresBadArguments) {
  struct Case {
    int32_t start, count;
    const char* expected;
  };
  // A start outside 0 to length-1 or a count of zero or less erases nothing, a count past the end
  // stops at it, and the buffer never shrinks.
  const Case cases[] = {
      {2, 100, "ab"},        {-1, 2, "abcdef"},   {1, 0, "abcdef"},   {1, -3, "abcdef"},
      {1, 2, "adef"},        {0, 6, ""},          {5, 1, "abcde"},    {6, 1, "abcdef"},
      {3, INT32_MAX, "abcdef"},  // the end overflows: nothing happens
      {0, INT32_MAX, ""},      {10, 1, "abcdef"},
  };
  for (const Case& c : cases) {
    ByteString s("abcdef");
    s.Erase(c.start, c.count);
    EXPECT_EQ(Text(s), c.expected) << c.start << "," << c.count;
    EXPECT_EQ(s.GetBufferSize(), 8);
    s.Validate();
  }
}

TEST(ByteString, ComparesBytesAsSigned) {
  struct Case {
    const char* a;
    const char* b;
    int32_t sign;
  };
  const Case cases[] = {
      {"ab", "abc", -1}, {"abc", "ab", 1}, {"abc", "abc", 0}, {"abd", "abc", 1},
      {"\xe9", "a", -1},  // 0xE9 is -23 as a signed byte: before every ASCII byte
      {"a", "\xe9", 1},   {"", "", 0},     {"", "a", -1},
  };
  auto sign = [](int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
  for (const Case& c : cases) {
    ByteString a(c.a), b(c.b);
    EXPECT_EQ(sign(a.Compare(&b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(a.CompareCString(c.b)), c.sign) << c.a << " vs " << c.b;
  }
  ByteString ab("ab"), abc("abc");
  EXPECT_EQ(ab.Compare(&abc), -1);
  ByteString accent("\xe9");
  // The result is the difference of the first differing signed bytes, -23 - 97 = -120, while a
  // proper prefix gives exactly -1.
  EXPECT_EQ(accent.CompareCString("a"), -23 - 'a');
}

TEST(ByteString, CompareCStringN) {
  ByteString s("abcdef");
  struct Case {
    const char* other;
    int32_t n;
    int32_t expected;
  };
  // At most n bytes are compared; when one side ends first the result is 1 or -1, as "abc" with n
  // 4 gives 1 rather than a byte difference.
  const Case cases[] = {
      {"abc", 3, 0}, {"abc", 4, 1}, {"abcdef", 6, 0}, {"abcdef", 9, 0}, {"abcdefg", 9, -1},
      {"abx", 2, 0}, {"abx", 3, 'c' - 'x'}, {"", 0, 0}, {"", 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(s.CompareCStringN(c.other, c.n), c.expected) << c.other << "," << c.n;
}

TEST(ByteString, NegativeLengthRaisesAllocException) {
  EXPECT_THROW(ByteString("x", -1), AllocException);
}
