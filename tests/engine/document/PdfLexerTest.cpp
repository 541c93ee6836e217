// The tokenizer on the token forms, their damaged variants and sequences of streams read as one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SyntaxTestSupport.h"
#include "engine/document/PdfArray.h"

using namespace syntaxtest;

namespace {

// Every token up to the end of the data, rendered as text.
std::vector<std::string> Tokens(PdfLexer* lexer) {
  std::vector<std::string> out;
  for (int guard = 0; guard < 10000; ++guard) {
    PdfValue t;
    lexer->ReadToken(&t);
    if (t.IsEof()) break;
    out.push_back(Render(t));
  }
  return out;
}

std::vector<std::string> Tokens(const std::string& text) {
  PdfLexer lexer(nullptr, MemoryStream(text));
  return Tokens(&lexer);
}

using V = std::vector<std::string>;

}  // namespace

TEST(PdfLexer, TokenForms) {
  struct Case {
    std::string in;
    V out;
  };
  const Case cases[] = {
      {"abc%comment\ndef", {"k:abc", "k:def"}},
      {"%only a comment", {}},
      {"(a(b)c)", {"s:a(b)c"}},
      {"(\\101\\60)", {"s:A0"}},
      {"(\\0053)", {"s:\\x053"}},
      {"(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", {"s:\\x0a\\x0d\\x09\\x08\\x0c()\\x5cq"}},
      {"(a\\\nb\\\r\nc\\\rd)", {"s:abcd"}},
      {"(line\r\nend)", {"s:line\\x0d\\x0aend"}},
      {"(\\777)", {"s:\\xff"}},
      {"(open", {"s:open"}},
      {"(trail\\", {"s:trail"}},
      {"<48 65 6C6>", {"s:Hel`"}},
      {"<4X>", {"s:@"}},
      {"<414", {"s:A@"}},
      {"/A#42C", {"/ABC"}},
      {"/A#G", {"/A#G"}},
      {"/#4", {"/@"}},
      {"/#4G", {"/@"}},
      {"/a#00b", {"/a"}},
      {"/ /x", {"/", "/x"}},
      {"/Name/Other[", {"/Name", "/Other", "k:["}},
      {"12.5 -.5 5. - 4294967297", {"r:12.5", "r:-0.5", "r:5", "i:0", "i:1"}},
      // A leading plus sign belongs to the number; there is no exponent form.
      {"+5 +.5 +20.25 + 1e5", {"i:5", "r:0.5", "r:20.25", "i:0", "i:1", "k:e5"}},
      {"1.2-3 --4", {"r:1.23", "i:0", "i:-4"}},
      {"-2147483648 2147483648", {"i:-2147483648", "i:-2147483648"}},
      {"true false null truex", {"true", "false", "null", "k:truex"}},
      {"<<>>[]{}", {"k:<<", "k:>>", "k:[", "k:]", "error", "error"}},
      {") > >>x", {"error", "error", "k:>>", "k:x"}},
      {"1\x0b" "2", {"i:1", "k:\\x0b2"}},
      {std::string("1\0" "2", 3), {"i:1", "i:2"}},
      {"\x80\xff abc", {"k:\\x80\\xff", "k:abc"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.in), c.out) << c.in;
}

TEST(PdfLexer, LongTokens) {
  // A keyword of 200 regular bytes: its first 127 bytes, then the last 72 (the 128th is dropped).
  std::string word;
  for (int i = 0; i < 200; ++i) word += static_cast<char>('a' + i % 26);
  V tokens = Tokens(word);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0], "k:" + word.substr(0, 127));
  EXPECT_EQ(tokens[1], "k:" + word.substr(128));
  // Strings and names have no length limit.
  std::string body(5000, 'x');
  body[130] = 'y';
  EXPECT_EQ(Tokens("(" + body + ")"), V{"s:" + body});
  EXPECT_EQ(Tokens("/" + body), V{"/" + body});
  std::string hex;
  for (int i = 0; i < 1000; ++i) hex += "41";
  EXPECT_EQ(Tokens("<" + hex + ">"), V{"s:" + std::string(1000, 'A')});
}

TEST(PdfLexer, SequenceOfStreams) {
  // Names, numbers and keywords end with a stream; strings and comments run on into the next one.
  TextPool pool;
  const std::string& a = pool.Keep("/Name");
  const std::string& b = pool.Keep("Rest (one");
  const std::string& c = pool.Keep(" two) 12");
  const std::string& d = pool.Keep("34 %note");
  const std::string& e = pool.Keep("\nend");
  PdfValue array;
  array.InitArray(nullptr);
  for (const std::string* s : {&a, &b, &c, &d, &e}) {
    PdfValue item;
    item.InitStream(MemoryStream(*s));
    array.GetArray()->Add(&item);
  }
  // An element that is not a stream is passed over.
  PdfValue notStream;
  notStream.InitInt(5);
  array.GetArray()->Add(&notStream);
  {
    PdfLexer lexer(nullptr, &array);
    EXPECT_EQ(Tokens(&lexer), (V{"/Name", "k:Rest", "s:one two", "i:12", "i:34", "k:end"}));
    EXPECT_EQ(lexer.GetCurrentStream(), nullptr);
    EXPECT_EQ(lexer.ReadChar(), -1);
  }
  // The array was borrowed: it still holds its items.
  EXPECT_EQ(array.GetArray()->GetLength(), 6);
}

TEST(PdfLexer, CharactersAndLines) {
  TextPool pool;
  const std::string& text = pool.Keep("ab\r\ncd\ref");
  PdfLexer lexer(nullptr, MemoryStream(text));
  EXPECT_EQ(lexer.PeekChar(), 'a');
  EXPECT_EQ(lexer.ReadChar(), 'a');
  lexer.SkipToNextLine();
  EXPECT_EQ(lexer.ReadChar(), 'c');
  lexer.SkipToNextLine();
  EXPECT_EQ(lexer.ReadChar(), 'e');
  lexer.SkipToNextLine();
  EXPECT_EQ(lexer.ReadChar(), -1);
  EXPECT_EQ(lexer.PeekChar(), -1);
  for (int c : {0x00, 0x09, 0x0a, 0x0c, 0x0d, 0x20}) EXPECT_TRUE(PdfLexer::IsWhiteSpace(c)) << c;
  for (int c : {-1, 0x0b, 0x61, 0x2f, 0x80, 256}) EXPECT_FALSE(PdfLexer::IsWhiteSpace(c)) << c;
}
