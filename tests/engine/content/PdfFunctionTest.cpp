/*
 * Tests parsing and evaluation of PDF functions: the PostScript calculator, sampled tables,
 * exponential, stitching and the named identity. The FunctionTest fixture parses object text into
 * a PdfValue and passes it to PdfFunction::Parse at depth 0. A null result means the function was
 * refused. A built function is then run with Evaluate on caller-owned input arrays and 32-slot
 * output buffers. One test calls PdfSampledFunction::ReadSamples on a raw stream, resetting the
 * stream before each read and closing it after.
 */
#include "engine/content/PdfFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ObjectFixture.h"
#include "engine/content/PdfPostScriptFunction.h"
#include "engine/content/PdfSampledFunction.h"
#include "engine/document/PdfStream.h"

namespace {

// Concatenates n copies of s; n of zero or less gives an empty string. Used to build long token
// lists and deep nesting.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Builds a function from object text at depth 0 and returns an owning pointer, or null when Parse
// refuses the object. ObjectFixture is the fixture's objects_ member.
class FunctionTest : public testing::Test {
 protected:
  std::unique_ptr<PdfFunction> Build(const std::string& text) {
    PdfValue v;
    objects_.Parse(text, &v);
    return std::unique_ptr<PdfFunction>(PdfFunction::Parse(&v, 0));
  }

  // A calculator function with m inputs over a wide domain and n outputs over a wide range.
  std::unique_ptr<PdfFunction> Calculator(const std::string& program, int m, int n) {
    // m Domain pairs and n Range pairs. The Range bound of 1e10 is why the cases expect +infinity
    // to clip to 1e10 and NaN to -1e10.
    const std::string entries = "/FunctionType 4 /Domain [" + Repeat("-1000000000 1000000000 ", m) + "] /Range [" +
                                Repeat("-10000000000.0 10000000000.0 ", n) + "]";
    // The program becomes the body of a stream whose dictionary holds these entries.
    return Build(ObjectFixture::Stream(entries, program));
  }

  ObjectFixture objects_;
};

// One calculator case. The sizes of in and out set the function's input and output counts, so a
// case with no inputs builds a function with m of 0.
struct CalcCase {
  const char* program;
  std::vector<double> in;
  std::vector<double> out;
};

}  // namespace

TEST_F(FunctionTest, CalculatorOperators) {
  // -2^31, the value that wrapping, abs and neg of the minimum integer are expected to give.
  const double kIntMin = -2147483648.0;
  const CalcCase cases[] = {
      {"{ 2 3 add }", {}, {5}},
      {"{ 2147483647 1 add }", {}, {kIntMin}},  // integers wrap
      {"{ -2147483648 1 sub }", {}, {2147483647}},
      {"{ 65536 65536 mul }", {}, {0}},
      {"{ 1.5 2 mul }", {}, {3}},
      {"{ 90 sin }", {}, {1}},
      {"{ 180 cos }", {}, {-1}},
      {"{ 1 0 atan }", {}, {90}},
      {"{ -1 -1 atan }", {}, {225}},
      {"{ 0 1 atan }", {}, {0}},
      {"{ 0 -1 atan }", {}, {180}},
      {"{ 2.5 round }", {}, {3}},
      {"{ -2.5 round }", {}, {-3}},
      {"{ 2.4 round }", {}, {2}},
      {"{ 7 round }", {}, {7}},
      {"{ -1.5 ceiling }", {}, {-1}},
      {"{ -1.5 floor }", {}, {-2}},
      {"{ -1.5 truncate }", {}, {-1}},
      {"{ 7 -2 idiv }", {}, {-3}},
      {"{ -7 2 mod }", {}, {-1}},
      {"{ 7 3 mod }", {}, {1}},
      {"{ 5 0 idiv }", {}, {0}},  // division by zero gives 0
      {"{ 5 0 mod }", {}, {0}},
      {"{ -2147483648 -1 idiv }", {}, {kIntMin}},  // wraps like the other integer operators
      {"{ -2147483648 -1 mod }", {}, {0}},
      {"{ 1 0 div }", {}, {1e10}},   // +infinity, clipped to the range
      {"{ 0 0 div }", {}, {-1e10}},  // not a number, clipped to the minimum
      {"{ 3 4 div }", {}, {0.75}},
      {"{ -2147483648 abs }", {}, {kIntMin}},
      {"{ -2147483648 neg }", {}, {kIntMin}},
      {"{ -3 abs -2.5 abs add }", {}, {5.5}},
      {"{ 16 sqrt 2 10 exp add }", {}, {1028}},
      {"{ 100 log 1 ln add }", {}, {2}},
      {"{ 3.7 cvi -3.7 cvi }", {}, {3, -3}},
      {"{ 100000.0 100000.0 mul 100000.0 mul cvi }", {}, {2147483647}},  // saturates
      {"{ 3 cvr 2 div }", {}, {1.5}},
      {"{ 12 10 and 12 10 or 12 10 xor }", {}, {8, 14, 6}},
      {"{ 5 not }", {}, {-6}},
      {"{ 1 31 bitshift 1 32 bitshift -1 -1 bitshift -8 -40 bitshift }", {}, {kIntMin, 0, 2147483647, 0}},
      {"{ 1 2 3 3 1 roll }", {}, {3, 1, 2}},
      {"{ 1 2 3 3 -1 roll }", {}, {2, 3, 1}},
      {"{ 1 2 3 3 4 roll }", {}, {3, 1, 2}},
      {"{ 1 2 3 3 -2147483648 roll }", {}, {3, 1, 2}},  // -2^31 is 1 modulo 3
      {"{ 1 2 3 4 1 roll }", {}, {1, 2, 3}},  // more than the depth: nothing
      {"{ 1 2 2 copy }", {}, {1, 2, 1, 2}},
      {"{ 1 2 3 2 index }", {}, {1, 2, 3, 1}},
      {"{ 1 2 exch dup }", {}, {2, 1, 1}},
      {"{ 1 2 pop }", {}, {1}},
      {"{ pop pop pop }", {5}, {0}},  // popping an empty stack yields 0
      {"{ 1 2 lt { 10 } { 20 } ifelse }", {}, {10}},
      {"{ dup 0 gt { 2 mul } { neg } ifelse }", {-4}, {4}},
      {"{ dup 0 gt { 2 mul } { neg } ifelse }", {4}, {8}},
      {"{ 1 1.0 eq { 1 } { 0 } ifelse 2 3 ne { 1 } if }", {}, {1, 1}},
      {"{ true false xor { 7 } if }", {}, {7}},
      {"{ 1 2 ge { 1 } { 0 } ifelse 2.5 2 ge { 1 } { 0 } ifelse }", {}, {0, 1}},
      {"{ % a comment\r 4 5 add }", {}, {9}},
      {"{ 0.5 mul 0.25 add }", {2}, {1.25}},
      {"{ exch }", {1, 2}, {2, 1}},
  };
  // Each case builds its own function, so no cached result carries over from one program to the
  // next.
  for (const CalcCase& c : cases) {
    SCOPED_TRACE(c.program);
    auto f = Calculator(c.program, static_cast<int>(c.in.size()), static_cast<int>(c.out.size()));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Kind(), PdfFunctionType::kPostScript);
    // Zero-filled and larger than any case's outputs, so slots a case does not check stay defined.
    double out[32] = {};
    // Cases with no inputs pass the data pointer of an empty vector, which the function with m of
    // 0 is expected not to read.
    f->Evaluate(c.in.data(), out);
    // The tolerance absorbs rounding in the degree-based trigonometry and in log and exp.
    for (size_t j = 0; j < c.out.size(); ++j) EXPECT_NEAR(out[j], c.out[j], 1e-9) << "output " << j;
  }
}

TEST_F(FunctionTest, CalculatorStackLimitsAndCache) {
  // 99 values plus 7 fill the stack; the 8 is dropped.
  auto f = Calculator("{ " + Repeat("1 ", 99) + "7 8 }", 0, 1);
  ASSERT_TRUE(f);
  double out[32];
  f->Evaluate(nullptr, out);
  EXPECT_EQ(out[0], 7);

  auto g = Calculator("{ 3 mul }", 1, 1);
  ASSERT_TRUE(g);
  const double in[1] = {2};
  g->Evaluate(in, out);
  EXPECT_EQ(out[0], 6);
  // The same input a second time; the result must match the first.
  g->Evaluate(in, out);  // served from the cache
  EXPECT_EQ(out[0], 6);
  // The clone must keep working after the original is destroyed: 5 times 3 gives 15.
  std::unique_ptr<PdfFunction> copy(g->Clone());
  g.reset();
  const double in2[1] = {5};
  copy->Evaluate(in2, out);
  EXPECT_EQ(out[0], 15);
}

TEST_F(FunctionTest, CalculatorSyntaxErrorsMakeTheFunctionInvalid) {
  const char* const programs[] = {
      "{ 1 2 foo }",         // unknown operator
      "{ 1 2 add",           // no closing brace
      "1 2 add }",           // no opening brace
      "{ { 1 } }",           // block without if
      "{ { 1 } { 2 } if }",  // two blocks need ifelse
      "{ 1 ( 2 ) }",         // not a calculator token
      "",
  };
  for (const char* p : programs) {
    SCOPED_TRACE(p);
    // Each malformed program must make Calculator return null, not a function that evaluates to
    // something.
    EXPECT_FALSE(Calculator(p, 0, 1));
  }
  // Deep conditional nesting is refused instead of recursing without bound.
  EXPECT_FALSE(Calculator("{ " + Repeat("true { ", 5000) + Repeat("} if ", 5000) + "}", 0, 1));
  // Fifty nested true-if blocks are within the limit. The innermost "2 add" runs on the 1 below
  // it, giving 3.
  auto ok = Calculator("{ 1 " + Repeat("true { ", 50) + "2 add " + Repeat("} if ", 50) + "}", 0, 1);
  ASSERT_TRUE(ok);
  double out[32];
  ok->Evaluate(nullptr, out);
  EXPECT_EQ(out[0], 3);
}

TEST_F(FunctionTest, SampledFunctionInterpolatesTwoInputsByHand) {
  // Samples s(i, j) with dimension 0 fastest: s(0,0)=0, s(1,0)=255, s(0,1)=51, s(1,1)=102, 8 bits.
  auto f = Build(ObjectFixture::Stream(
      "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 /Filter /ASCIIHexDecode",
      ObjectFixture::Hex(std::string("\x00\xff\x33\x66", 4))));
  ASSERT_TRUE(f);
  struct Point {
    double x, y, expected;
  };
  const Point points[] = {
      {0, 0, 0},      {1, 0, 1},     {0, 1, 0.2},     {1, 1, 0.4},
      {0.5, 0, 0.5},  {0.5, 1, 0.3}, {0.5, 0.25, 0.45},  // rows 0.5 and 0.3, then 3/4 and 1/4 of them
      {0.25, 0.5, 0.25},                                 // rows 0.25 and 0.15 + 0.1
      {0.75, 0.5, 0.55},                                 // rows 0.75 and 0.05 + 0.3
      {2, -1, 1},                                        // clamped to the domain corner (1, 0)
  };
  // Each point is checked within 1e-12. Bilinear interpolation of these exact fractions should
  // leave only rounding error.
  for (const Point& p : points) {
    const double in[2] = {p.x, p.y};
    double out[32];
    f->Evaluate(in, out);
    EXPECT_NEAR(out[0], p.expected, 1e-12) << p.x << ", " << p.y << " gave " << out[0];
  }
}

TEST_F(FunctionTest, SampledFunctionEncodeDecodeAndDepths) {
  // 1-in, 2-out, 16-bit samples; Decode maps onto [10, 20] and [1, 0]; Range clips the second output.
  const std::string data("\x00\x00\xff\xff\xff\xff\x00\x00", 8);
  auto f = Build(ObjectFixture::Stream(
      "/FunctionType 0 /Domain [0 1] /Range [0 100 0 0.75] /Size [2] /BitsPerSample 16 /Decode [10 20 1 0] "
      "/Filter /ASCIIHexDecode",
      ObjectFixture::Hex(data)));
  ASSERT_TRUE(f);
  double out[32];
  const double zero[1] = {0}, one[1] = {1}, half[1] = {0.5};
  f->Evaluate(zero, out);
  EXPECT_DOUBLE_EQ(out[0], 10);
  EXPECT_DOUBLE_EQ(out[1], 0);
  f->Evaluate(one, out);
  EXPECT_DOUBLE_EQ(out[0], 20);
  EXPECT_DOUBLE_EQ(out[1], 0.75);  // 1.0 clipped
  f->Evaluate(half, out);
  EXPECT_DOUBLE_EQ(out[0], 15);
  EXPECT_DOUBLE_EQ(out[1], 0.5);

  // 4-bit samples over three points; an Encode that reverses the table.
  auto g = Build(ObjectFixture::Stream(
      "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 4 /Encode [2 0] "
      "/Filter /ASCIIHexDecode",
      ObjectFixture::Hex(std::string("\x0f\x50", 2))));  // samples 0, 15, 5
  ASSERT_TRUE(g);
  g->Evaluate(zero, out);
  EXPECT_NEAR(out[0], 5.0 / 15, 1e-12);
  g->Evaluate(one, out);
  EXPECT_NEAR(out[0], 0, 1e-12);

  // A dimension of size 1 always uses its only sample.
  auto h = Build(ObjectFixture::Stream(
      "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [1 2] /BitsPerSample 8 /Filter /ASCIIHexDecode",
      ObjectFixture::Hex(std::string("\x00\xff", 2))));
  ASSERT_TRUE(h);
  const double in[2] = {0.9, 0.5};
  h->Evaluate(in, out);
  EXPECT_NEAR(out[0], 0.5, 1e-12);
}

// ReadSamples divides each value by 2^bits - 1, and a sample that runs past the data reads as 1.0.
// Five bytes hold 40 bits: three 12-bit samples use 36, so the fourth and fifth are past the end.
// At 32 bits only one sample fits. At 1 bit, 0x12 is 00010010, so bits 0 and 2 are 0. At 3 bits
// the second sample is 100, giving 4/7.
TEST(PdfSampledFunction, ReadSamplesAtEveryWidthAndPastTheEnd) {
  // 12-bit samples 0x123 0x456 0x789, then the data ends.
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9a};
  ObjectFixture objects;
  PdfValue v;
  objects.Parse(ObjectFixture::Stream("/Filter /ASCIIHexDecode",
                                      ObjectFixture::Hex(std::string(reinterpret_cast<const char*>(bytes), 5))),
                &v);
  ASSERT_TRUE(v.IsStream());
  double out[5];
  v.GetStream()->Reset();
  PdfSampledFunction::ReadSamples(v.GetStream(), 12, 5, out);
  v.GetStream()->Close();
  EXPECT_DOUBLE_EQ(out[0], 0x123 / 4095.0);
  EXPECT_DOUBLE_EQ(out[1], 0x456 / 4095.0);
  EXPECT_DOUBLE_EQ(out[2], 0x789 / 4095.0);
  EXPECT_DOUBLE_EQ(out[3], 1.0);  // four bits left: past the end
  EXPECT_DOUBLE_EQ(out[4], 1.0);
  v.GetStream()->Reset();
  PdfSampledFunction::ReadSamples(v.GetStream(), 32, 2, out);
  v.GetStream()->Close();
  EXPECT_DOUBLE_EQ(out[0], 0x12345678 / 4294967295.0);
  EXPECT_DOUBLE_EQ(out[1], 1.0);
  v.GetStream()->Reset();
  PdfSampledFunction::ReadSamples(v.GetStream(), 1, 3, out);
  v.GetStream()->Close();
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 0);
  v.GetStream()->Reset();
  PdfSampledFunction::ReadSamples(v.GetStream(), 3, 2, out);  // 000 100 ...
  v.GetStream()->Close();
  EXPECT_DOUBLE_EQ(out[1], 4.0 / 7);
}

// Each entry set lacks a required part or asks for too much. [2 2] gives two sizes for one input,
// [2.0] is a real, a BitsPerSample of 0 or 33 is out of range, and an Encode holds a name.
TEST_F(FunctionTest, SampledFunctionRefusesWhatItCannotHold) {
  const std::string common = "/FunctionType 0 /Domain [0 1] /Range [0 1] /BitsPerSample 8 ";
  const std::string bad[] = {
      "/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8",  // no Range
      "/FunctionType 0 /Domain [" + Repeat("0 1 ", 17) + "] /Range [0 1] /Size [" + Repeat("2 ", 17) +
          "] /BitsPerSample 8",                                       // 17 inputs
      common + "/Size [0]", common + "/Size [2 2]", common + "/Size [2.0]",  // bad sizes
      "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0",
      "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 33",
      "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 /x]",
      // Products that overflow 32 bits, or would need gigabytes, are refused before allocating.
      "/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [100000 100000 100000] "
      "/BitsPerSample 8",
      "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2147483647] /BitsPerSample 8",
      "/FunctionType 0 /Domain [" + Repeat("0 1 ", 16) + "] /Range [] /Size [" + Repeat("2147483647 ", 16) +
          "] /BitsPerSample 8",  // no outputs, but a grid far beyond 64 bits
  };
  for (const std::string& entries : bad) {
    SCOPED_TRACE(entries);
    EXPECT_FALSE(Build(ObjectFixture::Stream(entries, "")));
  }
  // A dictionary is not enough: the samples need a stream.
  EXPECT_FALSE(Build("<< " + common + "/Size [2] >>"));
  // Missing data reads as full samples, held in the Range.
  auto f = Build(ObjectFixture::Stream(common + "/Size [4] /Decode [0 2]", ""));
  ASSERT_TRUE(f);
  double out[32];
  const double in[1] = {0.5};
  f->Evaluate(in, out);
  EXPECT_EQ(out[0], 1);
}

TEST_F(FunctionTest, ExponentialFunction) {
  // With C0 and C1 left out, the outputs are x^N. At 0.5 that gives 0.25, and 7 is clamped to 1,
  // giving 1.
  auto f = Build("<< /FunctionType 2 /Domain [0 1] /Range [0 1] /N 2 >>");  // C0 0, C1 1
  ASSERT_TRUE(f);
  double out[32];
  const double half[1] = {0.5}, big[1] = {7}, negative[1] = {-0.5};
  f->Evaluate(half, out);
  EXPECT_DOUBLE_EQ(out[0], 0.25);
  f->Evaluate(big, out);  // clamped to the domain
  EXPECT_DOUBLE_EQ(out[0], 1);

  // With no Range, n comes from C0's three values. With N 1 at x=0.5 the outputs are C0 + 0.5*(C1
  // - C0) = 0.5, 1, 1.
  auto g = Build("<< /FunctionType 2 /Domain [-1 1] /C0 [0 0 1] /C1 [1 2 1] /N 1 >>");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->n, 3);
  g->Evaluate(half, out);
  EXPECT_DOUBLE_EQ(out[0], 0.5);
  EXPECT_DOUBLE_EQ(out[1], 1);
  EXPECT_DOUBLE_EQ(out[2], 1);

  auto h = Build("<< /FunctionType 2 /Domain [-1 1] /Range [0 1] /N 0.5 >>");
  ASSERT_TRUE(h);
  h->Evaluate(negative, out);  // a NaN power clips to the range minimum
  EXPECT_EQ(out[0], 0);

  const char* const bad[] = {
      "<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",                     // two inputs
      "<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /N 1 >>",        // two outputs without C0
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1 >>",       // C1 shorter than C0
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /Range [0 1] /N 1 >>",  // C0 longer than Range
      "<< /FunctionType 2 /Domain [0 1] >>",                              // no N
      "<< /FunctionType 2.0 /Domain [0 1] /N 1 >>",                       // real FunctionType
      "<< /FunctionType 5 /Domain [0 1] /N 1 >>",
      "<< /FunctionType 2 /N 1 >>",  // no Domain
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Build(text));
  }
  // 33 values in C0, 33 Domain pairs or 33 Range pairs are each refused.
  EXPECT_FALSE(Build("<< /FunctionType 2 /Domain [0 1] /C0 [" + Repeat("0 ", 33) + "] /N 1 >>"));
  EXPECT_FALSE(Build("<< /FunctionType 2 /Domain [" + Repeat("0 1 ", 33) + "] /N 1 >>"));
  EXPECT_FALSE(Build("<< /FunctionType 2 /Domain [0 1] /Range [" + Repeat("0 1 ", 33) + "] /N 1 >>"));
  // An odd Domain ignores its last element.
  auto odd = Build("<< /FunctionType 2 /Domain [0 1 5] /N 1 >>");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->m, 1);
}

TEST_F(FunctionTest, StitchingFunctionPicksPiecesAtTheirBounds) {
  const std::string pieces =
      "[ << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >> ]";
  // Bounds [0.5] splits the domain into [0, 0.5) and [0.5, 1]. Each Encode [0 1] stretches its
  // part to the piece's domain. 0.25 maps to 0.5 in the first piece. The bound 0.5 itself starts
  // the second piece at 10, 0.75 maps to 0.5 there and gives 15, and 2 is clamped to 1, giving 20.
  auto f = Build("<< /FunctionType 3 /Domain [0 1] /Functions " + pieces +
                 " /Bounds [0.5] /Encode [0 1 0 1] >>");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->n, 1);
  double out[32];
  const double at[4] = {0.25, 0.5, 0.75, 2};
  const double expected[4] = {0.5, 10, 15, 20};
  for (int i = 0; i < 4; ++i) {
    f->Evaluate(&at[i], out);
    EXPECT_DOUBLE_EQ(out[0], expected[i]) << at[i];
  }
  // The clone must evaluate the second piece on its own after the original is destroyed.
  std::unique_ptr<PdfFunction> copy(f->Clone());
  f.reset();
  copy->Evaluate(&at[2], out);
  EXPECT_DOUBLE_EQ(out[0], 15);

  // A Range narrower than the pieces' outputs: the caller's buffer receives only n values.
  auto narrow = Build(
      "<< /FunctionType 3 /Domain [0 1] /Range [0 1] /Functions [ << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] "
      "/C1 [1 1 1] /N 1 >> ] /Bounds [] /Encode [0 1] >>");
  ASSERT_TRUE(narrow);
  // The piece yields three values but the Range makes n 1, so only one[0] is written and one[1]
  // keeps its -7.
  double one[2] = {0, -7};
  const double x = 0.5;
  narrow->Evaluate(&x, one);
  EXPECT_EQ(one[0], 0.5);
  EXPECT_EQ(one[1], -7);

  // Refused in turn: no pieces; a bound for a single piece; an odd Encode; pieces whose output
  // counts differ; and /Identity, whose 32 inputs do not match the one input a stitching piece
  // takes.
  const char* const bad[] = {
      "<< /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [] >>",
      "<< /FunctionType 3 /Domain [0 1] /Functions [ << /FunctionType 2 /Domain [0 1] /N 1 >> ] /Bounds [0.5] "
      "/Encode [0 1] >>",
      "<< /FunctionType 3 /Domain [0 1] /Functions [ << /FunctionType 2 /Domain [0 1] /N 1 >> ] /Bounds [] "
      "/Encode [0 1 2] >>",
      "<< /FunctionType 3 /Domain [0 1] /Functions [ << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 1] /N 1 >> ] /Bounds [0.5] /Encode [0 1 0 1] >>",  // outputs differ
      "<< /FunctionType 3 /Domain [0 1] /Functions [ /Identity ] /Bounds [] /Encode [0 1] >>",  // 32 inputs
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Build(text));
  }
}

TEST_F(FunctionTest, NestingStopsAtDepthEight) {
  // Depth 0 is the outermost function; each stitching level adds one.
  auto nested = [](int levels) {
    std::string f = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
    for (int i = 0; i < levels; ++i) {
      f = "<< /FunctionType 3 /Domain [0 1] /Functions [ " + f + " ] /Bounds [] /Encode [0 1] >>";
    }
    return f;
  };
  auto deepest = Build(nested(8));  // the exponential sits at depth 8
  ASSERT_TRUE(deepest);
  double out[32];
  const double x = 0.25;
  deepest->Evaluate(&x, out);
  EXPECT_DOUBLE_EQ(out[0], 0.25);
  // Nine levels put the exponential at depth 9, past the limit.
  EXPECT_FALSE(Build(nested(9)));
}

TEST_F(FunctionTest, OneParseHasABudget) {
  PdfValue v;
  objects_.Parse(
      "<< /FunctionType 3 /Domain [0 1] /Functions [ " + Repeat("<< /FunctionType 2 /Domain [0 1] /N 1 >> ", 4) +
          "] /Bounds [0.25 0.5 0.75] /Encode [0 1 0 1 0 1 0 1] >>",
      &v);
  // The dictionary holds one stitching function and four pieces, five in all. A budget of 4
  // refuses it and a budget of 5 accepts it.
  PdfFunctionBudget small;
  small.functions = 4;
  EXPECT_EQ(PdfFunction::Parse(&v, 0, &small), nullptr);
  PdfFunctionBudget enough;
  enough.functions = 5;
  std::unique_ptr<PdfFunction> f(PdfFunction::Parse(&v, 0, &enough));
  EXPECT_TRUE(f);
}

TEST_F(FunctionTest, IdentityByName) {
  auto f = Build("/Identity");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Kind(), PdfFunctionType::kIdentity);
  // The identity takes 32 inputs and copies them: in[31] = 31 * 0.5 = 15.5.
  EXPECT_EQ(f->m, 32);
  double in[32], out[32];
  for (int i = 0; i < 32; ++i) in[i] = i * 0.5;
  f->Evaluate(in, out);
  EXPECT_EQ(out[31], 15.5);
  // Only the name Identity is accepted; other names and plain numbers are refused.
  EXPECT_FALSE(Build("/Other"));
  EXPECT_FALSE(Build("42"));
}
