// The bi-level (JBIG2) decoder: every file of the decoder corpus, as a JBIG2Decode stream in a PDF (with
// JBIG2Globals where it has global segments), decodes bit for bit to jbig2dec's page; damaged copies end
// cleanly; the stream's rules on hand-made segments.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <random>
#include <string>

#include "DecoderTestSupport.h"
#include "Jbig2TestSupport.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfJbig2Decoder.h"
#include "engine/streams/PdfJbig2Internal.h"
#include "support/TestSupport.h"
#include "tests/engine/document/PdfFileBuilder.h"

using namespace decodertest;

namespace {

std::string CorpusDir() { return testsupport::SharedDir() + "/corpus/decoders/jbig2/"; }

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> names;
  if (DIR* d = opendir(CorpusDir().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 6 && n.substr(n.size() - 6) == ".jbig2") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Decodes the page through a PDF image stream: the filter and, when there are globals, a JBIG2Globals stream.
// At most limit bytes are read (decoding itself happens in full when the stream is reset).
Bytes DecodeInPdf(const jbig2test::EmbeddedJbig2& e, size_t limit = SIZE_MAX) {
  pdftest::PdfFileBuilder b;
  std::string parms;
  if (!e.globals.empty()) {
    b.Stream(2, "", std::string(e.globals.begin(), e.globals.end()));
    parms = " /DecodeParms << /JBIG2Globals 2 0 R >>";
  }
  b.Stream(1, "/Filter /JBIG2Decode" + parms, std::string(e.page.begin(), e.page.end()));
  b.ClassicXref("");
  pdftest::MemoryXref xref(b.Data());
  PdfValue object;
  xref->Fetch(1, 0, &object, 0);
  if (!object.IsStream() || object.GetStream()->GetKind() != kJbig2) return Bytes{0xde, 0xad};
  PdfStream* s = object.GetStream();
  s->Reset();
  Bytes out;
  if (limit == SIZE_MAX) {
    out = ReadAll(s, ReadMode::kMixed, static_cast<uint32_t>(e.page.size()));
  } else {
    out.resize(limit);
    out.resize(static_cast<size_t>(s->ReadBlock(out.data(), static_cast<int>(limit))));
  }
  s->Close();
  return out;
}

// Rows with the padding bits after the last pixel cleared; invert turns the stream's 0 = black into 1 = black.
Bytes AsPbmRows(Bytes rows, int width, bool invert) {
  const size_t rowBytes = (width + 7) / 8;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (invert) rows[i] ^= 0xFF;
    if (width % 8 && i % rowBytes == rowBytes - 1) rows[i] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
  }
  return rows;
}

}  // namespace

TEST(PdfJbig2Decoder, CorpusDecodesLikeJbig2dec) {
  ASSERT_TRUE(testsupport::HaveProgram("jbig2dec")) << "jbig2dec missing";
  testsupport::ScratchDir dir;
  const std::vector<std::string> files = CorpusFiles();
  ASSERT_EQ(files.size(), 109u);
  // jbig2dec refuses intermediate generic regions and retained coding contexts (it reports the file as broken
  // and gives a white page); those files encode the corpus's common picture, which jbig2dec decodes from
  // bitmap.jbig2.
  const jbig2test::Pbm common = jbig2test::Jbig2decPage(CorpusDir() + "bitmap.jbig2", dir.path());
  ASSERT_GT(common.width, 0);
  int matched = 0;
  for (const std::string& name : files) {
    const std::string path = CorpusDir() + name;
    jbig2test::EmbeddedJbig2 e = jbig2test::Embed(testsupport::ReadFileBytes(path));
    ASSERT_TRUE(e.ok) << name;
    bool flagged = false;
    jbig2test::Pbm ref = jbig2test::Jbig2decPage(path, dir.path(), &flagged);
    // Files on which jbig2dec goes wrong without saying so; each encodes the common picture like the others.
    static const char* const kJbig2decWrong[] = {
        "bitmap-refine-page-subrect.jbig2",               // noise in a refined page sub-rectangle
        "bitmap-halftone-composite.jbig2",                // stripes where patterns are combined by XNOR
        "bitmap-symbol-manyrefs.jbig2",                   // a white page
        "bitmap-symbol-symhuffrefineone.jbig2",           // noise in a Huffman-coded refined symbol
        "bitmap-symbol-texthuffrefinecustom.jbig2",       // a white page
        "bitmap-symbol-texthuffrefinecustomposdims.jbig2",  // a white page
    };
    for (const char* wrong : kJbig2decWrong) flagged |= name == wrong;
    if (flagged) ref = common;
    ASSERT_GT(ref.width, 0) << name;
    Bytes got = AsPbmRows(DecodeInPdf(e), ref.width, true);
    Bytes want = AsPbmRows(ref.rows, ref.width, false);
    EXPECT_EQ(got.size(), want.size()) << name;
    const bool same = got == want;
    EXPECT_TRUE(same) << name << (flagged ? " (compared with the common picture)" : "");

    matched += same;
  }
  EXPECT_EQ(matched, 109);
}

TEST(PdfJbig2Decoder, DamagedCopiesEndCleanly) {
  // Truncated and bit-flipped copies of every corpus file: no crash, no hang, and never more output than the
  // page information of the intact file allows.
  std::mt19937 rng(11);
  for (const std::string& name : CorpusFiles()) {
    jbig2test::EmbeddedJbig2 e = jbig2test::Embed(testsupport::ReadFileBytes(CorpusDir() + name));
    ASSERT_TRUE(e.ok) << name;
    for (int m = 0; m < 6; ++m) {
      jbig2test::EmbeddedJbig2 d = e;
      Bytes& target = (m % 5 == 4 && !d.globals.empty()) ? d.globals : d.page;
      if (m < 2) {
        target.resize(target.size() * (m + 1) / 3);
      } else {
        for (int f = 0; f < 1 + m % 3; ++f) {
          target[rng() % target.size()] ^= static_cast<uint8_t>(1 << (rng() % 8));
        }
      }
      EXPECT_LE(DecodeInPdf(d, 1 << 20).size(), size_t{1} << 20) << name << " mutation " << m;
    }
  }
}

namespace {

void Put32(Bytes* b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One segment with a short-form header (up to four referred-to segments, one-byte page association).
Bytes Segment(uint32_t number, int type, const Bytes& data, std::vector<uint8_t> refs = {}) {
  Bytes b;
  Put32(&b, number);
  b.push_back(static_cast<uint8_t>(type));
  b.push_back(static_cast<uint8_t>(refs.size() << 5));
  b.insert(b.end(), refs.begin(), refs.end());
  b.push_back(1);
  Put32(&b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes PageInfo(uint32_t width, uint32_t height, uint8_t flags = 0, uint16_t striping = 0) {
  Bytes d;
  Put32(&d, width);
  Put32(&d, height);
  Put32(&d, 0);
  Put32(&d, 0);
  d.push_back(flags);
  d.push_back(static_cast<uint8_t>(striping >> 8));
  d.push_back(static_cast<uint8_t>(striping));
  return d;
}

// The region information of a region segment: w x h at (x, y), combined with op.
Bytes RegionInfo(uint32_t w, uint32_t h, int x, int y, uint8_t op) {
  Bytes d;
  Put32(&d, w);
  Put32(&d, h);
  Put32(&d, static_cast<uint32_t>(x));
  Put32(&d, static_cast<uint32_t>(y));
  d.push_back(op);
  return d;
}

// An MMR generic region of w x h white pixels (one vertical-0 code per row) at (x, y).
Bytes WhiteRegion(uint32_t w, uint32_t h, int x, int y, uint8_t op) {
  Bytes d = RegionInfo(w, h, x, y, op);
  d.push_back(0x01);  // MMR
  for (uint32_t i = 0; i < (h + 7) / 8; ++i) d.push_back(0xFF);
  return d;
}

Bytes BytesFromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A white 8 x 2 page holding one 8 x 2 MMR generic region of the given codes, and what it must decode to.
Bytes MmrPage(const Bytes& codes) {
  Bytes r = Cat({RegionInfo(8, 2, 0, 0, 0), Bytes{0x01}, codes});
  return Cat({Segment(0, 48, PageInfo(8, 2)), Segment(1, 38, r)});
}

struct MmrCase {
  const char* name;
  Bytes codes;
  Bytes expected;  // rows as decoded, 0 = black
};

Bytes DecodeJbig2(const Bytes& data) {
  PdfValue none;
  return Decode(new PdfJbig2Decoder(Source(data), &none), ReadMode::kMixed);
}

}  // namespace

TEST(PdfJbig2Decoder, SegmentAndPageRules) {
  const uint8_t kBlackDefault = 0x04;
  const uint8_t kReplace = 4;
  Bytes eightRowsBlack(8, 0x00);
  struct Case {
    const char* name;
    Bytes data;
    Bytes expected;  // decoded rows, 0 = black
  };
  // Unknown height with stripes of at most 2 rows: a region at rows 4 and 5 grows the page to 6 rows, rows 2
  // and 3 holding the default (black) pixel.
  Bytes grown = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF};
  Bytes clipped = {0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00, 0xF0};
  Bytes longRefs = Segment(1, 50, {});
  longRefs[5] = 0xE0;  // count 9 in the long form: four bytes of count, two of retention flags, nine numbers
  longRefs.insert(longRefs.begin() + 6, {0x00, 0x00, 0x09, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  const Case cases[] = {
      {"no page information", Segment(1, 38, WhiteRegion(8, 1, 0, 0, 0)), {}},
      {"white page", Segment(0, 48, PageInfo(8, 2)), {0xFF, 0xFF}},
      {"black default pixel", Segment(0, 48, PageInfo(8, 2, kBlackDefault)), {0x00, 0x00}},
      {"region before the page information",
       Cat({Segment(1, 38, WhiteRegion(8, 1, 0, 0, 0)), Segment(0, 48, PageInfo(8, 2))}), {}},
      {"page of unknown height grows",
       Cat({Segment(0, 48, PageInfo(8, 0xFFFFFFFF, kBlackDefault, 0x8002)),
            Segment(1, 38, WhiteRegion(8, 2, 0, 4, kReplace))}),
       grown},
      {"end of page is skipped",
       Cat({Segment(0, 48, PageInfo(8, 2, kBlackDefault)), Segment(1, 49, {}),
            Segment(2, 38, WhiteRegion(8, 1, 0, 1, kReplace))}),
       {0x00, 0xFF}},
      {"unread segment data is skipped",
       Cat({Segment(0, 48, Cat({PageInfo(8, 2, kBlackDefault), Bytes{1, 2, 3}})),
            Segment(2, 38, WhiteRegion(8, 1, 0, 0, kReplace))}),
       {0xFF, 0x00}},
      {"a handler reading past its length stops decoding",
       Cat({Segment(0, 48, PageInfo(8, 2, kBlackDefault)),
            [] {
              Bytes s = Segment(2, 38, WhiteRegion(8, 1, 0, 0, kReplace));
              s[10] = 17;  // the data length, one byte short of the region header
              return s;
            }(),
            Segment(3, 38, WhiteRegion(8, 1, 0, 1, kReplace))}),
       {0xFF, 0x00}},
      {"regions are clipped to the page",
       Cat({Segment(0, 48, PageInfo(12, 4, kBlackDefault)), Segment(1, 38, WhiteRegion(8, 2, 8, 2, kReplace)),
            Segment(2, 38, WhiteRegion(8, 8, -20, 0, kReplace))}),
       clipped},
      {"long referred-to count", Cat({Segment(0, 48, PageInfo(8, 1)), longRefs}), {0xFF}},
      {"a page too large for memory is refused", Segment(0, 48, PageInfo(0xFFFFFFFF, 0xFFFFFFFF)), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeJbig2(c.data), c.expected) << c.name;
}

// MMR rows of an 8 x 2 region on a white page (rows as decoded, 0 = black). Row 1 is horizontal (2 white, 3
// black) and vertical 0 to the width: pixels 2 to 4 black. Row 2 opens a black run at 2 with vertical 0; then
// a pass to the end keeps it black to the row end, while a mode code that cannot be read (zero bits) ends the
// row with the rest of it white. A row cut after a whole horizontal run keeps that run.
TEST(PdfJbig2Decoder, MmrRowsCutByABadCodeStayWhiteAfterIt) {
  const MmrCase cases[] = {
      {"a pass to the row end", {0x2F, 0x62, 0x00, 0x00}, {0xC7, 0xC0}},
      {"a code that cannot be read", {0x2F, 0x60, 0x00, 0x00}, {0xC7, 0xFF}},
      {"a cut after a closed run keeps the run", {0x2F, 0x4B, 0xC0, 0x00, 0x00}, {0xC7, 0xC7}},
  };
  for (const MmrCase& c : cases) EXPECT_EQ(DecodeJbig2(MmrPage(c.codes)), c.expected) << c.name;
}

// A pass carries the current colour on to b2; when the row then ends on a mode code that cannot be read, the
// run the pass coded still holds up to b2 and only the rest of the row is white. Row 1 of these 8 x 2 regions
// is H(1 white, 1 black), H(2 white, 1 black), V0 (pixels 1 and 4 black) unless said otherwise. jbig2dec,
// MuPDF and Ghostscript decode every case alike.
TEST(PdfJbig2Decoder, MmrPassBeforeACutRowKeepsItsRun) {
  const MmrCase cases[] = {
      // Row 2: V0 opens black at 1, a pass takes it to b2 = 4, then zero bits: pixels 1-3 black.
      {"a black pass, then a cut", {0x23, 0xA2, 0xEB, 0x10, 0x00, 0x00}, {0xB7, 0x8F}},
      // Row 2: V0, the same pass, V0 closes the run at 5 and V0 reaches the width: pixels 1-4 black.
      {"a pass inside a whole row", {0x23, 0xA2, 0xEB, 0x1C}, {0xB7, 0x87}},
      // Row 1: H(2 white, 3 black), V0. Row 2: a pass while white (to 5), then a cut: all white.
      {"a white pass, then a cut", {0x2F, 0x44, 0x00, 0x00}, {0xC7, 0xFF}},
  };
  for (const MmrCase& c : cases) EXPECT_EQ(DecodeJbig2(MmrPage(c.codes)), c.expected) << c.name;

  // The same region as an image of a page.
  const std::vector<unsigned char> file =
      testsupport::ReadFileBytes(testsupport::SharedDir() + "/fixtures/turn5/mmr-pass.pdf");
  ASSERT_FALSE(file.empty());
  pdftest::MemoryXref xref(std::string(file.begin(), file.end()));
  PdfValue image;
  xref->Fetch(5, 0, &image, 0);
  ASSERT_TRUE(image.IsStream() && image.GetStream()->GetKind() == kJbig2);
  PdfStream* s = image.GetStream();
  s->Reset();
  EXPECT_EQ(ReadAll(s, ReadMode::kMixed), (Bytes{0xB7, 0x8F}));
  s->Close();
}

// A code table of some 65,000 lines of two bits each (16 KB of data) is read and built in n log n steps, and
// the page after it still decodes. A table whose lines run past its segment's data is refused as soon as they
// do, and decoding ends there as after any segment that reads past its end.
TEST(PdfJbig2Decoder, AHugeCodeTableEndsQuickly) {
  const uint8_t kBlackDefault = 0x04;
  const uint8_t kReplace = 4;
  auto table = [](uint32_t high, size_t lineBytes) {
    Bytes d = {0x00};  // one-bit prefix lengths and range lengths, no out-of-band line
    Put32(&d, 0);
    Put32(&d, high);
    d.insert(d.end(), lineBytes, 0xAA);  // every line: prefix length 1, range length 0
    return d;
  };
  struct Case {
    size_t lineBytes;
    Bytes expected;
  } cases[] = {{16384 + 4, {0x00, 0xFF}}, {100, {0x00, 0x00}}};
  for (const Case& c : cases) {
    const Bytes page = Cat({Segment(0, 48, PageInfo(8, 2, kBlackDefault)), Segment(1, 53, table(65500, c.lineBytes)),
                            Segment(2, 38, WhiteRegion(8, 1, 0, 1, kReplace))});
    EXPECT_EQ(DecodeJbig2(page), c.expected) << c.lineBytes;
  }
}

// Generic regions cost work in proportion to their area, whatever their data: a region wholly beside the page
// is passed over (the segment after it still applies), and once the regions of a page have covered it many
// times over, further ones are refused, so thousands of large regions of a few bytes each end soon.
TEST(PdfJbig2Decoder, LargeRegionsBesideOrBeyondThePageEndQuickly) {
  const uint8_t kBlackDefault = 0x04;
  const uint8_t kReplace = 4;
  // An arithmetic generic region (template 0, the usual adaptive pixels) of w x h at (x, y) from four bytes.
  auto arithmeticRegion = [kReplace](uint32_t w, uint32_t h, int x, int y) {
    Bytes d = RegionInfo(w, h, x, y, kReplace);
    d.push_back(0x00);
    for (int8_t a : {3, -1, -3, -1, 2, -2, -2, -2}) d.push_back(static_cast<uint8_t>(a));
    d.insert(d.end(), {0x12, 0x34, 0x56, 0x78});
    return d;
  };
  const Bytes beside = Cat({Segment(0, 48, PageInfo(8, 2, kBlackDefault)),
                            Segment(1, 38, arithmeticRegion(1024, 1024, 1000, 0)),
                            Segment(2, 38, WhiteRegion(8, 1, 0, 1, kReplace))});
  EXPECT_EQ(DecodeJbig2(beside), (Bytes{0x00, 0xFF}));

  // Adaptive pixels and 211 bytes of arithmetic data (found by fuzzing) that decode a large region without
  // running out: each 399 x 2048 region below costs as much as the page.
  const Bytes data = BytesFromHex(
      "00000000000001fffffffffffffffffcb781c2218d9a041d0741e1d3c3a0f7bde1ef77ddf0eddb8786e5bd034a1b87b72bb907841b"
      "70836e9bd30dfba6dc9a0fe1069b7083de9ab74d7eaf4edbebd356fadfdbeafd35fafd3bb5bf09f695be17b4136ed2bc00000000000"
      "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000a9"
      "c2a292b004c8c2a34f3f589fe60178b054933ac6c750c406eec59f6baa83452fd6fb13e96bbe0fde6caa366aa2d26df380a7a56e46cd"
      "202dbf5e59ba");
  Bytes many = Segment(0, 48, PageInfo(399, 2048, kBlackDefault));
  for (uint32_t i = 1; i <= 1000; ++i) {
    Bytes region = RegionInfo(399, 2048, 0, 0, kReplace);
    region.push_back(0x00);  // arithmetic, template 0
    region.insert(region.end(), data.begin(), data.end());
    const Bytes s = Segment(i, 38, region);
    many.insert(many.end(), s.begin(), s.end());
  }
  EXPECT_EQ(DecodeJbig2(many).size(), 50u * 2048);
}

// Arithmetic data cut short of their end-of-data marker (some encoders leave it out) decode as the marked data
// do: past the segment's data the decoder reads 0xFF bytes, never the next segment's header. A segment follows
// each cut one, so a decoder that ran on would read it.
TEST(PdfJbig2Decoder, DataWithoutTheEndMarkerDecodeAsMarkedData) {
  const Bytes endOfPage = {0x00, 0x00, 0x00, 0x09, 49, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
  for (const char* name : {"bitmap.jbig2", "bitmap-symbol.jbig2", "bitmap-symbol-refine.jbig2"}) {
    jbig2test::EmbeddedJbig2 e = jbig2test::Embed(testsupport::ReadFileBytes(CorpusDir() + name));
    ASSERT_TRUE(e.ok) << name;
    const Bytes marked = DecodeInPdf(e);
    ASSERT_FALSE(marked.empty()) << name;
    jbig2test::EmbeddedJbig2 cut = e;
    cut.page = jbig2test::WithoutEndMarkers(e.page);
    ASSERT_LT(cut.page.size(), e.page.size()) << name;
    cut.page.insert(cut.page.end(), endOfPage.begin(), endOfPage.end());
    EXPECT_EQ(DecodeInPdf(cut), marked) << name;
  }
}

// A Huffman-coded symbol dictionary whose data end after its counts: its codes would read on through the
// next segment and then made-up bits at the stream's end, where each height class decodes without a symbol, for
// millions of classes. It stops once its reads pass its segment's data.
TEST(PdfJbig2Decoder, AHuffmanDictionaryStopsWhereItsDataEnd) {
  struct CountingSource : PdfMemoryStream {
    using PdfMemoryStream::PdfMemoryStream;
    int ReadChar() override {
      const int c = PdfMemoryStream::ReadChar();
      if (c < 0) ++readsAtEnd;
      return c;
    }
    int64_t readsAtEnd = 0;
  };
  Bytes dictionary = {0x00, 0x01};  // Huffman, the standard tables
  Put32(&dictionary, 1);            // exported
  Put32(&dictionary, 1000);         // new symbols, none of them in the data
  const Bytes page = Cat({Segment(0, 48, PageInfo(8, 2)), Segment(1, 0, dictionary), Segment(2, 48, PageInfo(8, 2))});
  auto* source = new CountingSource(page.data(), 0, static_cast<int>(page.size()), nullptr);
  PdfValue none;
  PdfJbig2Decoder decoder(source, &none);
  decoder.Reset();
  while (decoder.ReadChar() >= 0) {
  }
  EXPECT_LT(source->readsAtEnd, 100);
  decoder.Close();
}

// Pages of real sheet sizes decode: a 20000 x 15000 page (37.5 MB of bits, an A1 sheet at 600 dpi) filled by a
// white region over a black default. A page no memory could hold is still refused (SegmentAndPageRules).
TEST(PdfJbig2Decoder, LargeSheetsDecode) {
  const uint32_t w = 20000, h = 15000;
  const Bytes page = Cat({Segment(0, 48, PageInfo(w, h, 0x04)), Segment(1, 38, WhiteRegion(w, h, 0, 0, 4))});
  const Bytes out = DecodeJbig2(page);
  ASSERT_EQ(out.size(), size_t{(w + 7) / 8} * h);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0xFF), static_cast<std::ptrdiff_t>(out.size()));
}
