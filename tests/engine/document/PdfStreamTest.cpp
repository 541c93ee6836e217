// What every stream shares (line reading) and the filter factory that builds decoder chains from a stream
// dictionary.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>

#include "SyntaxTestSupport.h"
#include "engine/document/PdfEmbeddedStream.h"
#include "engine/document/PdfFileStream.h"
#include "support/TestSupport.h"

using namespace syntaxtest;

namespace {

// Every line of a stream read with the given buffer size.
std::vector<std::string> Lines(PdfStream* s, int size) {
  std::vector<std::string> out;
  std::vector<char> buffer(size > 0 ? size : 1);
  s->Reset();
  for (int guard = 0; guard < 1000; ++guard) {
    char* line = s->ReadLine(buffer.data(), size);
    if (!line) break;
    out.push_back(line);
  }
  return out;
}

// The data of a stream object parsed from text, decoded through the filters its dictionary names.
std::string Filtered(const std::string& object) {
  auto parser = ParserOver(object);
  PdfValue v;
  parser->ReadValue(&v);
  if (!v.IsStream()) return "not a stream";
  Bytes data = StreamBytes(v);
  return std::string(data.begin(), data.end());
}

std::string StreamObject(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace

TEST(PdfStream, ReadLineOnEverySource) {
  testsupport::ScratchDir dir;
  std::string longLine(300, 'x');
  const std::string text = "one\r\ntwo\rthree\n\nfour\r\r\n" + longLine + "\nlast";
  testsupport::WriteFileBytes(dir.File("lines"), text.data(), text.size());
  FILE* file = std::fopen(dir.File("lines").c_str(), "rb");
  PdfFileStream fromFile(file, 0, false, 0, nullptr);
  std::unique_ptr<PdfMemoryStream> fromMemory(MemoryStream(text));
  PdfEmbeddedStream embedded(fromMemory.get(), nullptr, false, 0);
  const std::vector<std::string> expected = {"one", "two", "three", "", "four", "", longLine.substr(0, 255),
                                             longLine.substr(255), "last"};
  for (PdfStream* s : {static_cast<PdfStream*>(&fromFile), static_cast<PdfStream*>(fromMemory.get())}) {
    EXPECT_EQ(Lines(s, 256), expected);
    // Size 1 stores an empty line and consumes nothing; a negative size reads nothing.
    s->Reset();
    char one[1] = {'z'};
    EXPECT_EQ(s->ReadLine(one, 1), one);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(s->ReadChar(), 'o');
    EXPECT_EQ(s->ReadLine(one, -1), nullptr);
  }
  // The embedded stream reads through the shared line code of the base class.
  fromMemory->Reset();
  char buffer[256];
  EXPECT_STREQ(embedded.ReadLine(buffer, 256), "one");
  EXPECT_STREQ(embedded.ReadLine(buffer, 256), "two");
  std::fclose(file);
}

TEST(PdfStream, FilterChainsFromTheDictionary) {
  struct Case {
    std::string dict, data, out;
  };
  const Case cases[] = {
      {"/Filter /ASCIIHexDecode", "6869>", "hi"},
      {"/Filter /AHx", "6869>", "hi"},
      {"/F /AHx", "6869>", "hi"},
      {"/Filter /AHx /F /A85", "6869>", "hi"},  // Filter wins over F
      {"/Filter [/AHx /A85]", "3837635552445d692c2245626f38307e3e>", "Hello World!"},
      {"/Filter [/A85 /AHx]", "2E3TT4o~>", "hi"},
      {"/Filter [/AHx /Foo]", "6869>", ""},  // an unknown stage reads as empty
      {"/Filter [/Foo /AHx]", "6869>", ""},
      {"/Filter [/AHx 5]", "6869>", ""},  // a non-name element too
      {"/Filter /Crypt", "6869>", ""},
      {"/Filter /DCTDecode", "6869>", ""},
      {"/Filter /RL", std::string("\x01" "ab\xfe" "c\x80", 7), "abccc"},
      {"/Filter 5", "raw", "raw"},
      {"", "raw", "raw"},
  };
  for (const Case& c : cases) EXPECT_EQ(Filtered(StreamObject(c.dict, c.data)), c.out) << c.dict;
}

TEST(PdfStream, FilterParameters) {
  // Two rows of three bytes, PNG Up-filtered, deflated.
  const std::string rows("\x02\x01\x02\x03\x02\x01\x01\x01", 8);
  uLongf size = compressBound(rows.size());
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(rows.data()), rows.size());
  z.resize(size);
  const std::string decoded("\x01\x02\x03\x02\x03\x04", 6);
  struct Case {
    std::string dict, out;
  };
  const Case cases[] = {
      {"/Filter /Fl /DecodeParms << /Predictor 12 /Columns 3 >>", decoded},
      {"/F /Fl /DP << /Predictor 12 /Columns 3 >>", decoded},
      {"/Filter [/Fl] /DecodeParms [<< /Predictor 12 /Columns 3 >>]", decoded},
      // A single parameter dictionary with a filter array is not used.
      {"/Filter [/Fl] /DecodeParms << /Predictor 12 /Columns 3 >>", rows},
      // Entries of the wrong kind take their defaults: Columns 1 makes rows of one byte.
      {"/Filter /Fl /DecodeParms << /Predictor 12 /Columns 3.0 >>", std::string("\x01\x04\x05\x01", 4)},
      {"/Filter /Fl /DecodeParms 12", rows},
  };
  for (const Case& c : cases) EXPECT_EQ(Filtered(StreamObject(c.dict, z)), c.out) << c.dict;
}

TEST(PdfStream, ChainQueriesAndLongFilterLists) {
  const std::string object = StreamObject("/Filter [/AHx /Fl] /Type /Demo", "78>");
  auto parser = ParserOver(object);
  PdfValue v;
  parser->ReadValue(&v);
  ASSERT_TRUE(v.IsStream());
  PdfStream* outer = v.GetStream();
  EXPECT_EQ(outer->GetKind(), kFlate);
  PdfStream* inner = outer->GetWrappedStream();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetKind(), kAsciiHex);
  EXPECT_EQ(inner->GetWrappedStream(), outer->GetUnfilteredStream());
  EXPECT_EQ(outer->GetDictionary(), outer->GetSourceStream()->GetDictionary());
  EXPECT_TRUE(outer->GetDictionary()->IsType("Demo"));
  EXPECT_TRUE(outer->IsBinary(true) == false);  // below the hex stage the data are text
  EXPECT_EQ(outer->IsEncoder(), 0);
  // PostScript filter text: Flate only from level 3, the hex stage from level 2.
  EXPECT_EQ(outer->GetPostScriptFilter(2, ""), nullptr);
  std::unique_ptr<ByteString> text(outer->GetPostScriptFilter(3, " "));
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text->GetData()).find("/ASCIIHexDecode filter"), std::string::npos);
  EXPECT_NE(std::string(text->GetData()).find("/FlateDecode filter"), std::string::npos);
  // A filter list far longer than any real one ends in an empty stage instead of a chain thousands deep.
  std::string names;
  for (int i = 0; i < 100000; ++i) names += "/AHx ";
  EXPECT_EQ(Filtered(StreamObject("/Filter [" + names + "]", "3030>")), "");
}
