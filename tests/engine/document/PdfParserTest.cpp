// The object parser: objects from text, streams with their Length rules (direct, by reference, cycles,
// damaged values, the stream-end list of a rebuilt table), the missing-endstream repair and inline images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SyntaxTestSupport.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfSourceStream.h"

using namespace syntaxtest;

namespace {

// Every object up to the end of the data, rendered as text.
std::vector<std::string> Objects(const std::string& text, bool simpleOnly = false) {
  auto parser = ParserOver(text);
  std::vector<std::string> out;
  for (int guard = 0; guard < 1000; ++guard) {
    PdfValue v;
    parser->ReadValue(&v, simpleOnly);
    if (v.IsEof()) break;
    out.push_back(Render(v));
  }
  return out;
}

using V = std::vector<std::string>;

// A stream that runs out of memory on its first byte.
class ExhaustedStream : public PdfStream {
 public:
  PdfStreamKind GetKind() override { return kOther; }
  void Reset() override {}
  int ReadChar() override { throw AllocException(); }
  int PeekChar() override { throw AllocException(); }
  int GetPosition() override { return 0; }
  void SetPosition(int, int) override {}
  bool IsBinary(bool) override { return false; }
  PdfSourceStream* GetSourceStream() override { return nullptr; }
  PdfStream* GetUnfilteredStream() override { return this; }
  PdfDictionary* GetDictionary() override { return nullptr; }
};

// The decoded bytes of the stream object at the start of text, read with the given table services.
std::string StreamData(const std::string& text, PdfParserXref* services = nullptr, std::string* next = nullptr) {
  auto parser = ParserOver(text);
  parser->SetXrefServices(services);
  PdfValue v;
  parser->ReadValue(&v);
  if (next) {
    PdfValue after;
    *next = Render(*parser->ReadValue(&after));
  }
  if (!v.IsStream()) return Render(v);
  Bytes data = StreamBytes(v);
  return std::string(data.begin(), data.end());
}

}  // namespace

TEST(PdfParser, Objects) {
  struct Case {
    std::string in;
    V out;
  };
  const Case cases[] = {
      {"1 0 R", {"ref:1,0"}},
      {"1 0", {"i:1", "i:0"}},
      {"1 0 obj", {"i:1", "i:0", "k:obj"}},
      {"[1 2 3", {"[i:1 i:2 i:3]"}},
      {"[1 0 R 2 [/a (b)]] 7", {"[ref:1,0 i:2 [/a s:b]] i:7"}},
      {"<< /A 1 2 /B 3 >>", {"{/A i:1 /B i:3}"}},
      {"<< /A >> /B 2 >>", {"{/A k:>> /B i:2}"}},
      {"<< /A", {"{}"}},
      {"<< /A ) /B 1 >>", {"{}", "/B", "i:1", "k:>>"}},
      {"<< /Dup 1 /Dup 2 >>", {"{/Dup i:1 /Dup i:2}"}},
      {"] >> stream endstream", {"k:]", "k:>>", "k:stream", "k:endstream"}},
      {"<< /Length 3 >>", {"{/Length i:3}"}},
  };
  for (const Case& c : cases) {
    V got = Objects(c.in);
    std::string joined;
    for (const std::string& s : got) joined += (joined.empty() ? "" : " ") + s;
    std::string want;
    for (const std::string& s : c.out) want += (want.empty() ? "" : " ") + s;
    EXPECT_EQ(joined, want) << c.in;
  }
  EXPECT_EQ(Objects("[1 << /a 2 >>]", true), (V{"k:[", "i:1", "k:<<", "/a", "i:2", "k:>>", "k:]"}));
}

TEST(PdfParser, NestingBeyondTheLimitIsFlattened) {
  std::string text = std::string(600, '[') + std::string(600, ']');
  auto parser = ParserOver(text);
  PdfValue v;
  parser->ReadValue(&v);
  // 500 nested arrays; the innermost holds the last 100 opening brackets as keywords, then the closing ones
  // that were not consumed by an array come back as keywords after it.
  int depth = 0;
  PdfValue cur;
  v.Copy(&cur);
  PdfValue first;
  for (;;) {
    ASSERT_TRUE(cur.IsArray());
    ++depth;
    cur.GetArray()->GetUnresolved(0, &first);
    if (!first.IsArray()) break;
    cur = std::move(first);
  }
  EXPECT_EQ(depth, 500);
  EXPECT_TRUE(first.IsCommand("["));
  EXPECT_EQ(cur.GetArray()->GetLength(), 100);
  int rest = 0;
  for (PdfValue t; !parser->ReadValue(&t)->IsEof();) ++rest;
  EXPECT_EQ(rest, 100);
}

TEST(PdfParser, StreamsWithDirectLengths) {
  std::string next;
  EXPECT_EQ(StreamData("<< /Length 5 >>\nstream\nhello\nendstream\nafter", nullptr, &next), "hello");
  EXPECT_EQ(next, "k:after");
  EXPECT_EQ(StreamData("<< /Length 5 >> stream\r\nhello\r\nendstream after", nullptr, &next), "hello");
  EXPECT_EQ(next, "k:after");
  EXPECT_EQ(StreamData("<< /Length 7 /Filter /AHx >>\nstream\n414243>\nendstream"), "ABC");
  EXPECT_EQ(StreamData("<< /Length 7 /F [/AHx] >>\nstream\n414243>\nendstream"), "ABC");
  EXPECT_EQ(StreamData("<< /Filter /AHx >>\nstream\n41>\nendstream"), "error");
  EXPECT_EQ(StreamData("<< /Length (5) >>\nstream\nhello\nendstream"), "error");
  // Without streams allowed the dictionary comes back and the keyword follows.
  const std::string text = "<< /Length 1 >> stream\nx\nendstream";
  auto parser = ParserOver(text, false);
  PdfValue v;
  EXPECT_EQ(Render(*parser->ReadValue(&v)), "{/Length i:1}");
  EXPECT_EQ(Render(*parser->ReadValue(&v)), "k:stream");
}

TEST(PdfParser, DamagedLengthsAreRepairedOrClamped) {
  // Ten bytes short: endstream is not found after Length bytes, so the stream gets 5000 more (as far as the
  // data go) and the token after the data is the next one read.
  const std::string data = "0123456789abcdefghij";
  std::string next;
  std::string got = StreamData("<< /Length 10 >>\nstream\n" + data + "\nendstream\nX", nullptr, &next);
  EXPECT_EQ(got, data + "\nendstream\nX");
  EXPECT_EQ(next, "k:abcdefghij");
  // Negative and huge Lengths never reach before the data or past their end.
  EXPECT_EQ(StreamData("<< /Length -5 >>\nstream\nhello\nendstream"), "hello\nendstream");
  EXPECT_EQ(StreamData("<< /Length 2147483647 >>\nstream\nhello\nendstream"), "hello\nendstream");
  EXPECT_EQ(StreamData("<< /Length 2147483000 >>\nstream\nhello\nendstream"), "hello\nendstream");
}

TEST(PdfParser, LengthByReference) {
  const std::string file =
      "1 0 obj << /Length 2 0 R >>\nstream\nabc\nendstream\nendobj\n"
      "2 0 obj 3 endobj\n"
      "3 0 obj << /Length 3 0 R >>\nstream\nself\nendstream\nendobj\n"
      "4 0 obj << /Length 5 0 R >>\nstream\nfour\nendstream\nendobj\n"
      "5 0 obj << /Length 4 0 R >>\nstream\nfive\nendstream\nendobj\n"
      "6 0 obj << /Length 6 0 R /Filter 6 0 R /DecodeParms 6 0 R >>\nstream\nsix\nendstream\nendobj\n";
  Bytes bytes = ToBytes(file);
  ScanningXref xref(bytes, false);
  PdfValue v;
  xref.Fetch(1, 0, &v, 0);
  ASSERT_TRUE(v.IsStream());
  EXPECT_EQ(StreamBytes(v), ToBytes("abc"));
  // A Length naming its own object, a cycle of two, and an object naming itself everywhere: refused after a
  // bounded number of fetches instead of recursing without end.
  for (int num : {3, 4, 6}) {
    xref.fetches = 0;
    xref.Fetch(num, 0, &v, 0);
    EXPECT_TRUE(v.IsError()) << num;
    EXPECT_LE(xref.fetches, 20) << num;
  }
  // Without table services a referenced Length cannot be read.
  EXPECT_EQ(StreamData("<< /Length 2 0 R >>\nstream\nabc\nendstream"), "error");
}

TEST(PdfParser, StreamEndListOfARebuiltTable) {
  // After a rebuild the stream runs to the line where the next endstream begins, whatever Length says.
  const std::string file = "1 0 obj << /Length 3 >>\nstream\nlonger data\nendstream\nendobj\n";
  Bytes bytes = ToBytes(file);
  ScanningXref rebuilt(bytes, true);
  PdfValue v;
  rebuilt.Fetch(1, 0, &v, 0);
  ASSERT_TRUE(v.IsStream());
  EXPECT_EQ(StreamBytes(v), ToBytes("longer data\n"));
  ScanningXref plain(bytes, false);
  plain.Fetch(1, 0, &v, 0);
  ASSERT_TRUE(v.IsStream());
  EXPECT_EQ(StreamBytes(v).size(), std::string("longer data\nendstream\nendobj\n").size());
}

TEST(PdfParser, StreamKeepsItsDictionary) {
  const std::string text = "<< /Length 4 /Filter /AHx /Kind /Test >>\nstream\n4142\nendstream";
  auto parser = ParserOver(text);
  PdfValue v;
  parser->ReadValue(&v);
  ASSERT_TRUE(v.IsStream());
  PdfStream* s = v.GetStream();
  EXPECT_EQ(s->GetKind(), kAsciiHex);
  ASSERT_NE(s->GetDictionary(), nullptr);
  PdfValue kind;
  s->GetDictionary()->LookupUnresolved("Kind", &kind);
  EXPECT_EQ(Render(kind), "/Test");
  EXPECT_EQ(s->GetUnfilteredStream(), s->GetSourceStream());
  EXPECT_EQ(s->GetSourceStream()->GetStartOffset(), static_cast<int>(text.find("4142")));
}

TEST(PdfParser, InlineImageDataAreLeftForTheReader) {
  TextPool pool;
  const std::string& content = pool.Keep("BI /W 2 /H 1 ID \x01\x02\x03 EI Q");
  auto parser = ParserOver(content);
  V tokens;
  PdfValue v;
  for (;;) {
    parser->ReadValue(&v);
    tokens.push_back(Render(v));
    if (v.IsCommand("ID")) break;
  }
  EXPECT_EQ(tokens, (V{"k:BI", "/W", "i:2", "/H", "i:1", "k:ID"}));
  // The lexer stands at the first byte of the image data, right after the white-space byte after ID.
  PdfStream* s = parser->GetLexer()->GetCurrentStream();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ReadChar(), 0x01);
  EXPECT_EQ(s->ReadChar(), 0x02);
  EXPECT_EQ(s->ReadChar(), 0x03);
  // The reader skips to EI; the next object starts afresh after it.
  EXPECT_EQ(s->ReadChar(), ' ');
  EXPECT_EQ(s->ReadChar(), 'E');
  EXPECT_EQ(s->ReadChar(), 'I');
  EXPECT_EQ(Render(*parser->ReadValue(&v)), "k:Q");
  EXPECT_TRUE(parser->ReadValue(&v)->IsEof());
}

// The parser owns its lexer from the start: a first token that cannot be read frees the lexer and its stream
// (the leak checker fails the test otherwise).
TEST(PdfParser, ALexerWhoseFirstReadThrowsIsFreed) {
  EXPECT_THROW(PdfParser(nullptr, new PdfLexer(nullptr, new ExhaustedStream()), false), AllocException);
}
