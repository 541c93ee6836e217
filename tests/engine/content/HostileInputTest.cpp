// Mutated function and colour-space objects: every parse must end quickly and cleanly under the sanitizers,
// and whatever it builds must evaluate, convert and clone without reading or writing out of bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ObjectFixture.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/PdfPostScriptFunction.h"
#include "engine/document/PdfMemoryStream.h"

namespace {

// An object with an optional stream part; entries and data are mutated token by token.
struct Seed {
  std::string before;
  std::string entries;
  std::string data;
  bool stream;
  std::string after;
};

const char* const kReplacements[] = {
    "0",  "1",     "-1",         "2",      "33",       "2147483647", "-2147483648", "99999999999", "0.5",
    "-0", "1e300", "/Identity",  "/None",  "/Cyan",    "/Foo",       "[",           "]",           "<<",
    ">>", "{",     "}",          "if",     "ifelse",   "roll",       "idiv",        "mod",         "copy",
    "index", "bitshift", "[0 1]", "[]",    "<>",       "<ff>",       "null",        "true",        "R",
    "/DeviceN", "/Separation", "/Indexed", "/ICCBased", "/Pattern", "/Lab", "[/Indexed /DeviceRGB 255 <00>]",
};

std::vector<std::string> Tokens(const std::string& s) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : s) {
    if (c == ' ' || c == '\n') {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

std::string Mutate(const std::string& s, std::mt19937* rng) {
  std::vector<std::string> tokens = Tokens(s);
  const int edits = 1 + static_cast<int>((*rng)() % 3);
  for (int e = 0; e < edits; ++e) {
    const size_t n = tokens.size();
    const unsigned kind = (*rng)() % 4;
    if (kind == 0 || n == 0) {
      tokens.insert(tokens.begin() + (n ? (*rng)() % (n + 1) : 0),
                    kReplacements[(*rng)() % std::size(kReplacements)]);
    } else if (kind == 1) {
      tokens[(*rng)() % n] = kReplacements[(*rng)() % std::size(kReplacements)];
    } else if (kind == 2) {
      tokens.erase(tokens.begin() + (*rng)() % n);
    } else {
      const size_t i = (*rng)() % n;
      tokens.insert(tokens.begin() + i, tokens[i]);
    }
  }
  std::string out;
  for (const std::string& t : tokens) out += t + " ";
  return out;
}

std::string Assemble(const Seed& seed, const std::string& entries, const std::string& data) {
  if (!seed.stream) return seed.before + "<< " + entries + " >>" + seed.after;
  return seed.before + ObjectFixture::Stream(entries, data) + seed.after;
}

void Exercise(PdfFunction* f) {
  const double specials[] = {0, 0.5, 1, -1, 1e308, -1e308, NAN, INFINITY, -INFINITY, 3.7};
  for (double v : specials) {
    double in[32], out[32];
    for (double& x : in) x = v;
    f->Evaluate(in, out);
  }
  std::unique_ptr<PdfFunction> copy(f->Clone());
  double in[32] = {}, out[32];
  copy->Evaluate(in, out);
}

void Exercise(PdfColorSpace* space) {
  const PdfColorComponent specials[] = {0, 65536, -1, 32768, INT32_MAX, INT32_MIN, 255 * 65536};
  for (PdfColorComponent v : specials) {
    PdfColor c;
    for (PdfColorComponent& x : c.c) x = v;
    PdfColorComponent gray, rgb[3], cmyk[4];
    space->ToGray(&c, &gray);
    space->ToRgb(&c, rgb);
    space->ToCmyk(&c, cmyk);
    EXPECT_GE(gray, 0);
    EXPECT_LE(gray, 65536);
    for (PdfColorComponent x : rgb) EXPECT_TRUE(x >= 0 && x <= 65536);
  }
  PdfColor def;
  space->DefaultColor(&def);
  double low[32], range[32];
  space->DefaultRanges(low, range, 255);
  space->IsNonMarking();
  std::unique_ptr<PdfColorSpace> copy(space->Clone());
  PdfColorComponent gray;
  copy->ToGray(&def, &gray);
}

const char* const kTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>";

}  // namespace

TEST(HostileInput, MutatedFunctionsParseAndEvaluateCleanly) {
  const std::string hex = ObjectFixture::Hex(std::string("\x00\x40\x80\xff\x10\x20\x30\x40", 8));
  const Seed seeds[] = {
      {"", "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 /Filter /ASCIIHexDecode",
       hex, true, ""},
      {"", "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [2] /BitsPerSample 12 /Encode [0 1] /Decode [0 1 1 0]",
       "abcdefgh", true, ""},
      {"", "/FunctionType 2 /Domain [0 1] /C0 [0 0.5] /C1 [1 1] /N 2.5", "", false, ""},
      {"", "/FunctionType 3 /Domain [0 1] /Functions [ << /FunctionType 2 /Domain [0 1] /N 1 >> "
           "<< /FunctionType 2 /Domain [0 1] /N 3 >> ] /Bounds [0.5] /Encode [0 1 1 0]",
       "", false, ""},
      {"", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
       "{ 2 copy add 3 1 roll exch dup 0.5 gt { 1 exch sub } { 2 mul } ifelse 7 idiv 3 mod 2 index atan "
       "cvi cvr round 1 bitshift }",
       true, ""},
  };
  std::mt19937 rng(12345);
  for (int i = 0; i < 2500; ++i) {
    const Seed& seed = seeds[i % std::size(seeds)];
    const std::string entries = rng() % 3 ? Mutate(seed.entries, &rng) : seed.entries;
    const std::string data = seed.stream && rng() % 2 ? Mutate(seed.data, &rng) : seed.data;
    ObjectFixture objects;
    PdfValue v;
    objects.Parse(Assemble(seed, entries, data), &v);
    std::unique_ptr<PdfFunction> f(PdfFunction::Parse(&v, 0));
    if (f) Exercise(f.get());
  }
}

TEST(HostileInput, MutatedColorSpacesParseAndConvertCleanly) {
  const Seed seeds[] = {
      {"[/Separation /Spot /DeviceRGB ", "/FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1", "", false,
       "]"},
      {"[/DeviceN [/Cyan /Magenta /Spot] /DeviceCMYK ", "/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
       "{ 0 exch }", true, "]"},
      {"[/Indexed [/ICCBased ", "/N 3 /Range [0 1 0 1 0 1]", "", true, "] 3 <000000ff0000 00ff00 0000ff>]"},
      {"[/Indexed /DeviceRGB 3 ", "", "\x01\x02\x03\x04\x05\x06\x07", true, "]"},
      {"[/Lab ", "/WhitePoint [0.95 1 1.09] /BlackPoint [0 0 0] /Range [-50 50 -60 60]", "", false, "]"},
      {"[/CalRGB ", "/WhitePoint [0.95 1 1.09] /Gamma [2.2 2.2 2.2] /Matrix [1 0 0 0 1 0 0 0 1]", "", false, "]"},
      {"[/Pattern [/Separation /None [/ICCBased ", "/N 4 /Alternate /DeviceCMYK", "", true,
       std::string("] ") + kTint + "]]"},
  };
  std::mt19937 rng(777);
  for (int i = 0; i < 2500; ++i) {
    const Seed& seed = seeds[i % std::size(seeds)];
    const std::string entries = rng() % 3 ? Mutate(seed.entries, &rng) : seed.entries;
    std::string before = seed.before, after = seed.after;
    if (rng() % 3 == 0) before = Mutate(before, &rng);
    if (rng() % 3 == 0) after = Mutate(after, &rng);
    ObjectFixture objects;
    PdfValue v;
    objects.Parse(Assemble({before, "", "", seed.stream, after}, entries, seed.data), &v);
    std::unique_ptr<PdfColorSpace> space(PdfColorSpace::Parse(&v, 0));
    if (space) Exercise(space.get());
  }
}

TEST(HostileInput, CalculatorProgramSizeIsBounded) {
  const std::string program = "{ 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 }";
  PdfMemoryStream stream(reinterpret_cast<const uint8_t*>(program.data()), 0, static_cast<int>(program.size()),
                         nullptr);
  stream.Reset();
  PdfPostScriptProgram small;
  EXPECT_FALSE(PdfPostScriptFunction::Compile(&stream, &small, 10));
  stream.Reset();
  PdfPostScriptProgram enough;
  EXPECT_TRUE(PdfPostScriptFunction::Compile(&stream, &enough, 100));
  EXPECT_EQ(enough.length, 21);  // twenty numbers and the return
  EXPECT_EQ(enough.source.GetLength(), static_cast<int32_t>(program.size()));
}
