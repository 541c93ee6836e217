// The tokenizer of CMap and ToUnicode text: token forms, comments, strings with escapes, hexadecimal strings,
// long tokens and the end of the input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts/PdfPostScriptTokenizer.h"

namespace {

// Runs the tokenizer over text with a token buffer of size bytes and collects every token until
// NextToken returns false.
std::vector<std::string> Tokens(const std::string& text, int32_t size = 256) {
  PdfPostScriptTokenizer::TextSource source{text.data(), static_cast<int32_t>(text.size()), 0};
  PdfPostScriptTokenizer tokenizer(PdfPostScriptTokenizer::GetTextChar, &source);
  std::vector<std::string> out;
  std::vector<char> buffer(static_cast<size_t>(size));
  int32_t length = 0;
  while (tokenizer.NextToken(buffer.data(), size, &length)) {
    // A token that fits is reported at its full length. A longer one is stored cut to size - 1
    // characters plus the terminator: with size 8, a 300-character token keeps 7 characters.
    EXPECT_EQ(std::string(buffer.data()).size(), static_cast<size_t>(length < size ? length : size - 1));
    out.push_back(buffer.data());
  }
  // The final failed call must leave length 0 and an empty buffer.
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer[0], '\0');
  return out;
}

using V = std::vector<std::string>;

TEST(PdfPostScriptTokenizerTest, TokenForms) {
  struct Case {
    const char* text;
    V tokens;
  } cases[] = {
      {"/CMapName /Foo def", {"/CMapName", "/Foo", "def"}},
      {"1 begincidrange <8140> <817e> 633 endcidrange",
       {"1", "begincidrange", "<8140>", "<817e>", "633", "endcidrange"}},
      {"<00 4 1>", {"<0041>"}},
      {"[<0041>/x<0043>]", {"[", "<0041>", "/x", "<0043>", "]"}},
      {"(a b) (c\\)d) (e\\\\)f", {"(a b)", "(c\\)d)", "(e\\\\)f"}},  // after two backslashes ) is escaped too
      {"{ }x>y", {"{", "}x", ">y"}},
      {"% begincidrange\nfoo%bar\r\nbaz", {"foo", "baz"}},
      {"  \t\r\n\f", {}},
      {"", {}},
  };
  // Each failure message carries the input text.
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(PdfPostScriptTokenizerTest, LongTokensAreCutButReadToTheirEnd) {
  EXPECT_EQ(Tokens(std::string(300, 'a') + " b", 8), (V{"aaaaaaa", "b"}));
  // With size 4 only "<01" is kept, but the rest of the hex string is still consumed, so "c" is
  // the next token.
  EXPECT_EQ(Tokens("<0102030405> c", 4), (V{"<01", "c"}));
}

TEST(PdfPostScriptTokenizerTest, TextEndsAtItsFirstNulByte) {
  // The explicit length 7 keeps the NUL inside the string, yet the tokens stop there even though
  // the source size covers "c d".
  EXPECT_EQ(Tokens(std::string("a b\0c d", 7)), (V{"a", "b"}));
}

TEST(PdfPostScriptTokenizerTest, NumberHelpers) {
  uint32_t v = 0;
  // ParseHex accepts either letter case and up to 8 digits. Nine digits, a non-hex character or
  // empty input all return false.
  EXPECT_TRUE(PdfPostScriptTokenizer::ParseHex("fFa0", 4, &v));
  EXPECT_EQ(v, 0xFFA0u);
  EXPECT_TRUE(PdfPostScriptTokenizer::ParseHex("FFFFFFFF", 8, &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_FALSE(PdfPostScriptTokenizer::ParseHex("123456789", 9, &v));
  EXPECT_FALSE(PdfPostScriptTokenizer::ParseHex("12g4", 4, &v));
  EXPECT_FALSE(PdfPostScriptTokenizer::ParseHex("", 0, &v));
  // ParseDecimal reads an optional minus and leading digits, stops at the first other character
  // and gives 0 when no digit starts the text.
  EXPECT_EQ(PdfPostScriptTokenizer::ParseDecimal("633"), 633);
  EXPECT_EQ(PdfPostScriptTokenizer::ParseDecimal("-12x"), -12);
  EXPECT_EQ(PdfPostScriptTokenizer::ParseDecimal("x1"), 0);
}

}  // namespace
