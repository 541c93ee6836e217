// The ASCII85 and ASCIIHex decoders: ASCII85 text from an outside encoder (Python's base64.a85encode) decodes
// to its bytes; the edge cases of both on small inputs.
#include <gtest/gtest.h>

#include <string>

#include "DecoderTestSupport.h"
#include "engine/streams/PdfAscii85Decoder.h"
#include "engine/streams/PdfAsciiHexDecoder.h"
#include "support/TestSupport.h"

using namespace decodertest;

namespace {

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes A85(const std::string& text, ReadMode mode = ReadMode::kBlock) {
  Bytes in = FromText(text);
  return Decode(new PdfAscii85Decoder(Source(in)), mode);
}

Bytes Hex(const std::string& text, ReadMode mode = ReadMode::kBlock) {
  Bytes in = FromText(text);
  return Decode(new PdfAsciiHexDecoder(Source(in)), mode);
}

}  // namespace

TEST(PdfAscii85Decoder, MatchesPythonEncoder) {
  testsupport::ScratchDir dir;
  std::vector<Bytes> inputs;
  for (int n = 0; n < 12; ++n) inputs.push_back(SampleData(0, n, n));  // every tail length
  inputs.push_back(SampleData(0, 5000, 1));
  inputs.push_back(Bytes(37, 0));                                        // z groups and a zero tail
  Bytes mixed = SampleData(2, 3001, 2);
  inputs.push_back(mixed);
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string in = dir.File("in" + std::to_string(i));
    testsupport::WriteFileBytes(in, inputs[i].data(), inputs[i].size());
  }
  // Each file is encoded twice: plain, and wrapped at 60 columns so that line ends appear inside groups.
  std::string script =
      "import base64,sys\n"
      "d=sys.argv[1]\n"
      "for i in range(int(sys.argv[2])):\n"
      "  b=open(d+'/in%d'%i,'rb').read()\n"
      "  open(d+'/plain%d'%i,'wb').write(base64.a85encode(b)+b'~>')\n"
      "  open(d+'/wrapped%d'%i,'wb').write(base64.a85encode(b,wrapcol=60)+b'\\r\\n~>')\n";
  testsupport::WriteFileBytes(dir.File("enc.py"), script.data(), script.size());
  ASSERT_EQ(testsupport::RunCommand("/usr/bin/python3 " + dir.File("enc.py") + " " + dir.path() + " " +
                                    std::to_string(inputs.size())),
            0);
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (const char* form : {"plain", "wrapped"}) {
      Bytes text = testsupport::ReadFileBytes(dir.File(form + std::to_string(i)));
      EXPECT_EQ(Decode(new PdfAscii85Decoder(Source(text)), static_cast<ReadMode>(i % 3), i), inputs[i])
          << form << " " << i;
    }
  }
}

TEST(PdfAscii85Decoder, GroupsAndEnds) {
  EXPECT_EQ(A85("z~>"), Bytes(4, 0));
  EXPECT_EQ(A85("!!!!!~>"), Bytes(4, 0));
  EXPECT_EQ(A85("!!~>"), Bytes(1, 0));
  EXPECT_EQ(A85("!~>"), Bytes{});
  EXPECT_EQ(A85("9jqo^"), FromText("Man "));     // no end marker: the input end ends the data
  EXPECT_EQ(A85("9j qo\n^~>"), FromText("Man "));  // white space anywhere
  EXPECT_EQ(A85(std::string("9j\0qo^~>", 8)), FromText("Man "));  // NUL is white space here
  EXPECT_EQ(A85("9jqoz~>").size(), 4u);  // z inside a group is an ordinary (out of range) character
  // A vertical tab is not white space: it enters the group and the arithmetic wraps.
  EXPECT_EQ(A85("\v!!!!~>").size(), 4u);
  EXPECT_EQ(A85("z z~>", ReadMode::kChar), Bytes(8, 0));
}

TEST(PdfAsciiHexDecoder, Digits) {
  struct Case {
    std::string in;
    Bytes out;
  };
  const Case cases[] = {
      {"4a1>", {0x4a, 0x10}},
      {"4 a>", {0x4a}},
      {"4G>", {0x40}},
      {"4a", {0x4a}},
      {"4", {0x40}},
      {"\t4\x0b" "A\r\n4\fa>", {0x4a, 0x4a}},
      {std::string("4\0a>", 4), {0x40, 0xa0}},  // NUL is not white space: it counts as the digit 0
      {">4a", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(c.in), c.out) << c.in;
    EXPECT_EQ(Hex(c.in, ReadMode::kMixed), c.out) << c.in;
  }
}

TEST(PdfAsciiDecoders, ResetGivesTheSameBytesAgain) {
  Bytes a85 = FromText("87cURD]i,\"Ebo80~>");
  Bytes hex = FromText("48656c6c6f>");
  for (PdfStream* s : {static_cast<PdfStream*>(new PdfAscii85Decoder(Source(a85))),
                       static_cast<PdfStream*>(new PdfAsciiHexDecoder(Source(hex)))}) {
    s->Reset();
    s->PeekChar();
    s->ReadChar();
    s->Reset();
    Bytes first = ReadAll(s, ReadMode::kChar);
    s->Reset();
    EXPECT_EQ(ReadAll(s, ReadMode::kBlock), first);
    EXPECT_FALSE(first.empty());
    delete s;
  }
}
