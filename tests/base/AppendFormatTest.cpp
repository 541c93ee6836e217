/*
 * Tests ByteString::AppendFormat's placeholders such as {0:-05d}: literal braces, the quiet stop
 * at a malformed placeholder, the order in which arguments are fetched, integer, real, text and
 * space conversions, and formatting a string into itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/ByteString.h"

namespace {

// Starts the string with one byte so that formatting appends to text already present, checks the
// string's own rules with Validate, and returns everything after that first byte, nul bytes
// included.
template <typename... Args>
std::string Fmt(const char* format, Args... args) {
  ByteString s("<");
  s.AppendFormat(format, args...);
  s.Validate();
  return std::string(s.GetData() + 1, static_cast<size_t>(s.GetLength() - 1));
}

}  // namespace

TEST(AppendFormat, BracesAndLiteralText) {
  EXPECT_EQ(Fmt("plain"), "plain");
  EXPECT_EQ(Fmt("{{"), "{");
  EXPECT_EQ(Fmt("a{{b}}c"), "a{b}c");
  EXPECT_EQ(Fmt("a}b"), "a}b");
  EXPECT_EQ(Fmt("}"), "}");
  EXPECT_EQ(Fmt(""), "");
}

// Each failure keeps what was written before the bad placeholder and drops the rest of the format,
// so "ab{x}cd" gives "ab".
TEST(AppendFormat, MalformedPlaceholdersStopQuietly) {
  EXPECT_EQ(Fmt("ab{1:d}cd", 7), "ab");           // index 1 before any argument was fetched
  EXPECT_EQ(Fmt("ab{x}cd"), "ab");                // "{" followed by neither a digit nor "{"
  EXPECT_EQ(Fmt("ab{0d}cd", 7), "ab");            // missing ":"
  EXPECT_EQ(Fmt("ab{0:q}cd", 7), "ab");           // unknown conversion
  EXPECT_EQ(Fmt("ab{0:d", 7), "ab");              // missing "}"
  EXPECT_EQ(Fmt("ab{0:dx}", 7), "ab");            // conversion followed by something else
  EXPECT_EQ(Fmt("ab{", 7), "ab");                 // "{" at the end
  EXPECT_EQ(Fmt("{0:d} {0:s}", 7), "7 ");         // a stored number is never read as a pointer
  EXPECT_EQ(Fmt("{0:d}{99999999999999:d}", 7), "7");  // an index past 32 bits saturates and stops
}

// An index may be reused once fetched but must not skip ahead: "{0:s}{1:d}{0:s}{2:c}" reads "ab",
// 3 and 'z' in turn and prints the stored "ab" again.
TEST(AppendFormat, ArgumentsAreFetchedInOrderOfFirstUse) {
  EXPECT_EQ(Fmt("{0:d}-{0:d}-{1:d}", 5, 6), "5-5-6");
  EXPECT_EQ(Fmt("{0:s}{1:d}{0:s}{2:c}", "ab", 3, 'z'), "ab3abz");
  // More than eight arguments grow the store.
  EXPECT_EQ(Fmt("{0:d}{1:d}{2:d}{3:d}{4:d}{5:d}{6:d}{7:d}{8:d}{9:d}{3:d}", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9),
            "01234567893");
}

// Negatives in x, o and b print a minus and the magnitude; a u reads the value as unsigned 32-bit,
// so -1 becomes 4294967295; a 0 width fills zeros after the sign and outranks a minus flag.
TEST(AppendFormat, Integers) {
  struct Case {
    const char* format;
    int value;
    const char* expected;
  };
  const Case cases[] = {
      {"{0:d}", 0, "0"},
      {"{0:d}", -42, "-42"},
      {"{0:x}", -255, "-ff"},
      {"{0:x}", 255, "ff"},
      {"{0:o}", 8, "10"},
      {"{0:b}", 5, "101"},
      {"{0:b}", -5, "-101"},
      {"{0:ud}", -1, "4294967295"},
      {"{0:ux}", -1, "ffffffff"},
      {"{0:uo}", 8, "10"},
      {"{0:ub}", 6, "110"},
      {"{0:d}", INT32_MIN, "-2147483648"},
      {"{0:x}", INT32_MIN, "-80000000"},
      {"{0:ld}", -7, "-7"},
      {"{0:lx}", 0x1234abcd, "1234abcd"},
      {"{0:lo}", 64, "100"},
      {"{0:lb}", 2, "10"},
      {"{0:uld}", -1, "4294967295"},
      {"{0:ulx}", 255, "ff"},
      {"{0:ulo}", 9, "11"},
      {"{0:ulb}", 3, "11"},
      {"{0:05d}", -42, "-0042"},
      {"{0:05d}", 42, "00042"},
      {"{0:5d}", -42, "  -42"},
      {"{0:-5d}", 42, "42   "},
      {"{0:-05d}", 42, "00042"},
      {"{0:2d}", 12345, "12345"},
      {"{0:5.3d}", 7, "    7"},  // precision is ignored for integers
      {"{0:06x}", 255, "0000ff"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.format, c.value), c.expected) << c.format << " " << c.value;
  // Zero fill stops at the 65-byte work area; spaces make up the rest of the width.
  EXPECT_EQ(Fmt("{0:0100d}", 1), std::string(35, ' ') + std::string(64, '0') + "1");
}

// Rounding works on the magnitude and the sign is added after, so -2.5 gives -3 and -0.001 keeps
// its minus as "-0.00" while -0.0 prints none; g drops trailing zeros, as 1.5 at precision 4
// shows.
TEST(AppendFormat, RealsRoundHalfUpOnTheMagnitude) {
  struct Case {
    const char* format;
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {"{0:.0f}", 2.5, "3"},
      {"{0:.4f}", 1.5, "1.5000"},
      {"{0:.4g}", 1.5, "1.5"},
      {"{0:.2g}", 3.0, "3"},
      {"{0:g}", 3.0, "3"},
      {"{0:.2f}", -0.001, "-0.00"},
      {"{0:.2g}", -0.001, "-0"},
      {"{0:.0f}", -2.5, "-3"},
      {"{0:.2f}", 0.125, "0.13"},  // half up, not to even
      {"{0:.3g}", 0.1, "0.1"},
      {"{0:.3g}", 10.0, "10"},
      {"{0:.2f}", 0.0, "0.00"},
      {"{0:.2f}", -0.0, "0.00"},
      {"{0:.3f}", 1234.5678, "1234.568"},
      {"{0:.6g}", 612.0, "612"},
      {"{0:.6g}", 0.000123, "0.000123"},
      {"{0:f}", 99.9, "100"},
      {"{0:8.2f}", 3.14159, "    3.14"},
      {"{0:-8.2f}", 3.14159, "3.14    "},
      {"{0:08.2f}", 3.14159, "    3.14"},  // zero fill is ignored for reals
      {"{0:.1f}", 0.95, "1.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.format, c.value), c.expected) << c.format << " " << c.value;
}

TEST(AppendFormat, ExtremeRealsStayInsideTheWorkArea) {
  // Precision and magnitude past what 65 bytes hold are cut, never written outside the area.
  std::string longFraction = Fmt("{0:.200f}", 1.0);
  EXPECT_LE(longFraction.size(), 68u);
  EXPECT_EQ(longFraction.find_first_not_of(".0123456789"), std::string::npos) << longFraction;
  std::string huge = Fmt("{0:.2f}", -1e300);
  EXPECT_LE(huge.size(), 68u);
  EXPECT_EQ(huge[0], '-');
  // Infinity and NaN must come out as digits, points and minus signs only, never as words.
  for (double v : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e-300}) {
    std::string s = Fmt("{0:.3g}", v);
    EXPECT_LE(s.size(), 68u);
    EXPECT_EQ(s.find_first_not_of("-.0123456789"), std::string::npos) << s;
  }
}

// For s and t a positive width pads on the right and a negative one on the left; t takes a
// ByteString pointer and copies its nul bytes; w writes as many spaces as its value.
TEST(AppendFormat, TextsCharactersAndSpaces) {
  ByteString bytes("a\0b", 3);
  EXPECT_EQ(Fmt("{0:6s}|", "ab"), "ab    |");
  EXPECT_EQ(Fmt("{0:-6s}|", "ab"), "    ab|");
  EXPECT_EQ(Fmt("{0:1s}", "abc"), "abc");
  EXPECT_EQ(Fmt("{0:t}", &bytes), std::string("a\0b", 3));
  EXPECT_EQ(Fmt("{0:5t}|", &bytes), std::string("a\0b  |", 6));
  EXPECT_EQ(Fmt("{0:c}{1:c}", 'A', 0x141), "AA");  // the low byte only
  EXPECT_EQ(Fmt("{0:3c}|", 'x'), "x  |");
  EXPECT_EQ(Fmt("[{0:w}]", 3), "[   ]");
  EXPECT_EQ(Fmt("[{0:w}]", -2), "[]");
  EXPECT_EQ(Fmt("[{0:w}]", 0), "[]");
  EXPECT_EQ(Fmt("{0:s}", static_cast<const char*>(nullptr)), "");
}

TEST(AppendFormat, FormattingAStringIntoItself) {
  ByteString s("abcdefg");
  // The first {0:t} doubles the seven bytes to 14 and the second copies all 14, giving 28.
  s.AppendFormat("{0:t}{0:t}", &s);
  EXPECT_EQ(std::string(s.GetData()), "abcdefgabcdefgabcdefgabcdefg");
}
