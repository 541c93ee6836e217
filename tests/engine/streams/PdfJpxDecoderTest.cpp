// The JPX stream itself: JP2 boxes around a codestream, what the stream delivers and how it packs samples, the
// image parameters it reports, and the damaged or oversized data it refuses.
#include <gtest/gtest.h>

#include "JpxTestSupport.h"
#include "engine/document/PdfStream.h"

namespace {

using namespace jpxtest;

// Raw samples (one byte each, or two big-endian bytes above 8 bits) encoded by the outside encoder.
Bytes Encode(const Bytes& raw, const std::string& format, const std::string& options = "") {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in.raw"), out = dir.File("out.j2k");
  testsupport::WriteFileBytes(in, raw.data(), raw.size());
  std::string log;
  if (testsupport::RunCommand("opj_compress -i " + in + " -F " + format + " -o " + out + " " + options + " 2>&1",
                              &log) != 0) {
    ADD_FAILURE() << log;
    return {};
  }
  return ReadFile(out);
}

Bytes Be32Bytes(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

Bytes Box(const char* type, const Bytes& payload) {
  Bytes b = Be32Bytes(static_cast<uint32_t>(payload.size() + 8));
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Image header: height, width, components, bits byte, compression type.
Bytes ImageHeader(uint32_t h, uint32_t w, int nc, int bpc, int compression = 7) {
  return Box("ihdr", Cat({Be32Bytes(h), Be32Bytes(w),
                          Bytes{static_cast<uint8_t>(nc >> 8), static_cast<uint8_t>(nc), static_cast<uint8_t>(bpc),
                                static_cast<uint8_t>(compression), 0, 0}}));
}

// An enumerated colour box (colr) with its precedence.
Bytes Colour(uint32_t space, int precedence, const Bytes& extra = {}) {
  return Box("colr", Cat({Bytes{1, static_cast<uint8_t>(precedence), 0}, Be32Bytes(space), extra}));
}

Bytes Jp2(const Bytes& header, const Bytes& codestream) {
  return Cat({Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}), Box("ftyp", Cat({Bytes{'j', 'p', '2', ' '}, Be32Bytes(0),
                                                                      Bytes{'j', 'p', '2', ' '}})),
              Box("jp2h", header), Box("jp2c", codestream)});
}

// A 9 × 7 three-component picture.
Bytes RgbSamples() {
  Bytes raw;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 63; ++i) raw.push_back(static_cast<uint8_t>(i * 4 + c * 50));
  }
  return raw;
}

Bytes Delivered(const Bytes& data, int componentLimit = 0) {
  auto* d = new PdfJpxDecoder(decodertest::Source(data));
  d->SetComponentLimit(componentLimit);
  return decodertest::Decode(d, decodertest::ReadMode::kMixed, 3);
}

struct Parameters {
  int bits;
  PdfStreamColorMode mode;
};

Parameters ImageParameters(const Bytes& data) {
  Parameters p{-1, PdfStreamColorMode::kNone};
  PdfStream* s = PdfStream::MakeFilter("JPXDecode", decodertest::Source(data), nullptr);
  EXPECT_EQ(s->GetKind(), kJpx);
  s->GetImageParameters(&p.bits, &p.mode);
  delete s;
  return p;
}

TEST(PdfJpxDecoder, DeliversSamplesPackedAtEachComponentsDepth) {
  // Components interleaved per sample, rows padded to a byte: 1-bit samples in the top bits, 4-bit ones two to
  // a byte, 16-bit ones most significant byte first, 12-bit ones scaled to 16 bits.
  struct Case {
    const char* what;
    Bytes raw;
    const char* format;
    Bytes expected;
  } cases[] = {
      {"1-bit, 3 wide", {1, 0, 1, 0, 1, 1}, "3,2,1,1,u", {0xA0, 0x60}},
      {"4-bit, 3 wide", {1, 2, 3, 15, 14, 13}, "3,2,1,4,u", {0x12, 0x30, 0xFE, 0xD0}},
      {"16-bit", {0x12, 0x34, 0xAB, 0xCD}, "2,1,1,16,u", {0x12, 0x34, 0xAB, 0xCD}},
      {"12-bit", {0x0A, 0xBC, 0x00, 0x01}, "2,1,1,12,u", {0xAB, 0xCA, 0x00, 0x10}},
      {"two 8-bit components", {1, 2, 3, 4, 5, 6}, "3,1,2,8,u", {1, 4, 2, 5, 3, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Delivered(Encode(c.raw, c.format, "-n 1")), c.expected);
  }
}

TEST(PdfJpxDecoder, JP2BoxesAroundTheCodestreamDeliverTheSameSamples) {
  const Bytes cs = Encode(RgbSamples(), "9,7,3,8,u", "-n 2");
  const Bytes bare = Delivered(cs);
  ASSERT_EQ(bare.size(), 9u * 7 * 3);
  EXPECT_EQ(Delivered(Jp2(Cat({ImageHeader(7, 9, 3, 7), Colour(16, 0)}), cs)), bare);
  // Extended and open-ended box lengths, unknown boxes between.
  Bytes xl = Cat({Be32Bytes(1), Bytes{'j', 'p', '2', 'c'}, Be32Bytes(0), Be32Bytes(static_cast<uint32_t>(cs.size() + 16)), cs});
  EXPECT_EQ(Delivered(Cat({Box("jp2h", Cat({ImageHeader(7, 9, 3, 7), Colour(16, 0)})), Box("xml ", {'<', '/', '>'}), xl})),
            bare);
  EXPECT_EQ(Delivered(Cat({Box("jp2h", ImageHeader(7, 9, 3, 7)), Be32Bytes(0), Bytes{'j', 'p', '2', 'c'}, cs})),
            bare);
  // Only the colour components a colour space describes.
  const Bytes two = Delivered(cs, 2);
  ASSERT_EQ(two.size(), 9u * 7 * 2);
  for (size_t i = 0; i < 63; ++i) {
    EXPECT_EQ(two[2 * i], bare[3 * i]);
    EXPECT_EQ(two[2 * i + 1], bare[3 * i + 1]);
  }
}

TEST(PdfJpxDecoder, PaletteImageReadForMoreComponentsGivesThePaletteColours) {
  const Bytes file = ReadFile(CorpusDir() + "/indexed-small.jp2");
  // As coded: one index per sample; read for three components: the palette's colours.
  EXPECT_EQ(Delivered(file), (Bytes{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Delivered(file, 3), (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0}));
  const Parameters p = ImageParameters(file);
  EXPECT_EQ(p.bits, 8);
  EXPECT_EQ(p.mode, PdfStreamColorMode::kDeviceRgb);
}

TEST(PdfJpxDecoder, ColourSpecificationWithTheHigherPrecedenceWins) {
  const Bytes cs = Encode(RgbSamples(), "9,7,3,8,u", "-n 2");
  struct Case {
    Bytes boxes;
    int space;
  } cases[] = {
      {Cat({Colour(17, 0), Colour(16, 1)}), 16},
      {Cat({Colour(16, 0), Colour(17, 0)}), 16},
      {Cat({Colour(16, 2), Colour(17, -1)}), 16},
      {Cat({Box("colr", {2, 5, 0, 1, 2, 3}), Colour(12, 0)}), 12},
  };
  for (const auto& c : cases) {
    const Bytes file = Jp2(Cat({ImageHeader(7, 9, 3, 7), c.boxes}), cs);
    PdfJpxDecoder d(decodertest::Source(file));
    d.Reset();
    EXPECT_EQ(d.GetColourSpecification().enumeratedSpace, c.space);
    EXPECT_EQ(d.GetWidth(), 9);
    d.Close();
  }
}

TEST(PdfJpxDecoder, BadContainersAndCodestreamsDeliverNothing) {
  const Bytes cs = Encode(RgbSamples(), "9,7,3,8,u", "-n 2");
  ASSERT_FALSE(Delivered(cs).empty());
  Bytes noEnd(cs.begin(), cs.end() - 2);
  // A second tile part whose header carries a coding style: the styles are fixed by then.
  Bytes laterCod = cs;
  const Bytes part = {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 28, 1, 2, 0xFF, 0x52, 0, 12, 0,
                      0, 0, 1, 0, 5, 4, 4, 0, 1, 0xFF, 0x93};
  laterCod.insert(laterCod.end() - 2, part.begin(), part.end());
  const struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"codestream without its end marker", noEnd},
      {"coding style in a later tile part", laterCod},
      {"image header with another compression type", Jp2(Cat({ImageHeader(7, 9, 3, 7, 6), Colour(16, 0)}), cs)},
      {"CIELab colour box of length 11", Jp2(Cat({ImageHeader(7, 9, 3, 7), Colour(14, 0, {0, 0, 0, 0})}), cs)},
      {"unknown enumerated colour space", Jp2(Cat({ImageHeader(7, 9, 3, 7), Colour(99, 0)}), cs)},
      {"image header with another component count", Jp2(Cat({ImageHeader(7, 9, 4, 7), Colour(16, 0)}), cs)},
      {"bits-per-component box of the wrong length", Jp2(Cat({ImageHeader(7, 9, 3, 255), Box("bpcc", {7, 7})}), cs)},
      {"box running past the data", Cat({Box("jp2h", ImageHeader(7, 9, 3, 7)), Be32Bytes(100000), Bytes{'j', 'p', '2', 'c'}, cs})},
      {"empty data", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Delivered(c.data).empty());
  }
  // The same tile part without the segment is fine.
  Bytes laterEmpty = cs;
  const Bytes emptyPart = {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 14, 1, 2, 0xFF, 0x93};
  laterEmpty.insert(laterEmpty.end() - 2, emptyPart.begin(), emptyPart.end());
  EXPECT_EQ(Delivered(laterEmpty), Delivered(cs));
  // A CIELab box of 7 bytes (default ranges) or 35 bytes is fine.
  EXPECT_FALSE(Delivered(Jp2(Cat({ImageHeader(7, 9, 3, 7), Colour(14, 0)}), cs)).empty());
  EXPECT_FALSE(Delivered(Jp2(Cat({ImageHeader(7, 9, 3, 7), Colour(14, 0, Bytes(28, 1))}), cs)).empty());
}

TEST(PdfJpxDecoder, PictureSizeTheDataCannotBackFailsAtOnce) {
  Bytes cs = Encode(RgbSamples(), "9,7,3,8,u", "-n 2");
  ASSERT_GT(cs.size(), 20u);
  // SIZ follows SOC: Xsiz and Ysiz at bytes 8 and 12; with one tile of that size.
  for (int field : {8, 12, 24, 28}) {
    const Bytes v = Be32Bytes(100000);
    std::copy(v.begin(), v.end(), cs.begin() + field);
  }
  PdfJpxDecoder d(decodertest::Source(cs));
  d.Reset();
  EXPECT_EQ(d.GetWidth(), 0);
  EXPECT_EQ(d.ReadChar(), -1);
  d.Close();
}

// Packet-header bits, most significant first, with a 0 bit stuffed after every 0xFF byte.
class HeaderWriter {
 public:
  HeaderWriter& Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((value >> i) & 1);
    return *this;
  }
  HeaderWriter& Ones(int n) {
    for (int i = 0; i < n; ++i) Bit(1);
    return *this;
  }
  Bytes Finish() {
    while (bits_ != 0) Bit(0);
    return out_;
  }

 private:
  void Bit(uint32_t b) {
    cur_ = (cur_ << 1) | b;
    if (++bits_ == limit_) {
      out_.push_back(static_cast<uint8_t>(cur_));
      limit_ = cur_ == 0xFF ? 7 : 8;
      cur_ = 0;
      bits_ = 0;
    }
  }
  Bytes out_;
  uint32_t cur_ = 0;
  int bits_ = 0;
  int limit_ = 8;
};

// An 8 × 8 gray codestream of one tile, one layer and no wavelet levels around the given packet bytes.
Bytes OnePacketCodestream(const Bytes& packet) {
  Bytes cs = {0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0};
  for (uint32_t v : {8u, 8u, 0u, 0u, 8u, 8u, 0u, 0u}) {
    const Bytes b = Be32Bytes(v);
    cs.insert(cs.end(), b.begin(), b.end());
  }
  cs.insert(cs.end(), {0, 1, 7, 1, 1});
  cs.insert(cs.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1});
  cs.insert(cs.end(), {0xFF, 0x5C, 0, 4, 0x40, 0x40});
  const Bytes psot = Be32Bytes(static_cast<uint32_t>(14 + packet.size()));
  cs.insert(cs.end(), {0xFF, 0x90, 0, 10, 0, 0});
  cs.insert(cs.end(), psot.begin(), psot.end());
  cs.insert(cs.end(), {0, 1, 0xFF, 0x93});
  cs.insert(cs.end(), packet.begin(), packet.end());
  cs.insert(cs.end(), {0xFF, 0xD9});
  return cs;
}

TEST(PdfJpxDecoder, CodeBlockLengthsBeyondTheCountersFailTheImage) {
  // Present, included, no zero bit-planes; then a pass count and a length-bit growth, and a length of that
  // many one bits after it. The well-formed packet decodes; lengths of 34 bits (64 passes with 25 length-bit
  // increments) or more than the data fail the image instead of wrapping round.
  struct Case {
    const char* what;
    int passCode, passBits, increments, lengthBits;
    uint32_t length;
    bool decodes;
  } cases[] = {
      {"one pass, three bytes", 0, 1, 0, 3, 3, true},
      {"length past the data", 0, 1, 0, 3, 7, false},
      {"34-bit length", (0x1FF << 7) | 27, 16, 25, 34, 0xFFFFFFFF, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderWriter w;
    w.Put(1, 1).Put(1, 1).Put(1, 1).Put(static_cast<uint32_t>(c.passCode), c.passBits).Ones(c.increments).Put(0, 1);
    if (c.lengthBits > 32) w.Ones(c.lengthBits - 32);
    w.Put(c.length, std::min(c.lengthBits, 32));
    Bytes packet = w.Finish();
    packet.insert(packet.end(), {0x12, 0x34, 0x56});
    EXPECT_EQ(Delivered(OnePacketCodestream(packet)).size(), c.decodes ? 64u : 0u);
  }
}

TEST(PdfJpxDecoder, ImageParametersComeFromTheBoxesOrTheCodestream) {
  const Bytes rgb = Encode(RgbSamples(), "9,7,3,8,u", "-n 2");
  Bytes cmykRaw = RgbSamples();
  cmykRaw.insert(cmykRaw.end(), 63, 9);
  const Bytes cmyk = Encode(cmykRaw, "9,7,4,8,u", "-n 2");
  const Bytes gray12 = Encode(Bytes(2 * 63, 1), "9,7,1,12,u", "-n 2");
  const struct Case {
    const char* what;
    Bytes data;
    int bits;
    PdfStreamColorMode mode;
  } cases[] = {
      {"sRGB box, 8 bits", Jp2(Cat({ImageHeader(7, 9, 3, 7), Colour(16, 0)}), rgb), 8, PdfStreamColorMode::kDeviceRgb},
      {"bare 4-component codestream", cmyk, 8, PdfStreamColorMode::kDeviceCmyk},
      {"bare 12-bit gray codestream", gray12, 16, PdfStreamColorMode::kDeviceGray},
      {"greyscale box wins over the count", Jp2(Cat({ImageHeader(7, 9, 3, 7), Colour(17, 0)}), rgb), 8,
       PdfStreamColorMode::kDeviceGray},
      {"signed samples: the sign is no depth", Jp2(Cat({ImageHeader(7, 9, 3, 0x87), Colour(16, 0)}), rgb), 8,
       PdfStreamColorMode::kDeviceRgb},
      {"no colour box: the codestream's count", Jp2(ImageHeader(7, 9, 3, 7), rgb), 8, PdfStreamColorMode::kDeviceRgb},
      {"nothing usable", Bytes{1, 2, 3}, -1, PdfStreamColorMode::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Parameters p = ImageParameters(c.data);
    EXPECT_EQ(p.bits, c.bits);
    EXPECT_EQ(p.mode, c.mode);
  }
}

}  // namespace
