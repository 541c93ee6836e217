// The DCT decoder on hand-made JPEG streams: the inverse transform's accuracy and range, tables and headers that
// must be refused, extreme coefficients, hostile sizes and mutated files, inline-image framing and the factory.
#include <gtest/gtest.h>

#include <cmath>
#include <malloc.h>

#include <initializer_list>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "DctTestSupport.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfEmbeddedStream.h"
#include "engine/document/PdfValue.h"
#include "engine/streams/PdfDctTransform.h"

using namespace dcttest;
using decodertest::ReadMode;

namespace {

// Entropy-coded bits, most significant first; Finish pads with 1 bits and stuffs every 0xFF with 0x00.
class BitWriter {
 public:
  void Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      current_ = static_cast<uint8_t>((current_ << 1) | ((value >> i) & 1));
      if (++count_ == 8) Flush();
    }
  }
  // A coefficient the way JPEG codes it: its size category, then its bits.
  void Amplitude(int v, int size) { Put(static_cast<uint32_t>(v < 0 ? v + (1 << size) - 1 : v), size); }
  Bytes Finish() {
    while (count_ != 0) Put(1, 1);
    return out_;
  }

 private:
  void Flush() {
    out_.push_back(current_);
    if (current_ == 0xFF) out_.push_back(0);
    current_ = 0;
    count_ = 0;
  }
  Bytes out_;
  uint8_t current_ = 0;
  int count_ = 0;
};

int SizeOf(int v) {
  int s = 0;
  for (int a = std::abs(v); a; a >>= 1) ++s;
  return s;
}

struct FrameComponent {
  int id, h, v, quant;
};

struct ScanComponent {
  int id, dc, ac;
};

// Builds JPEG files segment by segment. Its standard tables are deliberately simple: DC table 0 codes size s
// as the 4-bit number s (15 as 11110), AC table 0 codes symbol rs as the 8-bit number rs (every symbol but
// 0xFF). No code is all ones, as libjpeg requires.
class JpegWriter {
 public:
  JpegWriter& Marker(uint8_t m) {
    data.push_back(0xFF);
    data.push_back(m);
    return *this;
  }
  JpegWriter& Segment(uint8_t m, const Bytes& payload) {
    Marker(m);
    data.push_back(static_cast<uint8_t>((payload.size() + 2) >> 8));
    data.push_back(static_cast<uint8_t>(payload.size() + 2));
    data.insert(data.end(), payload.begin(), payload.end());
    return *this;
  }
  JpegWriter& Dqt(int index, int value) {
    Bytes p{static_cast<uint8_t>((value > 255 ? 0x10 : 0) | index)};
    for (int i = 0; i < 64; ++i) {
      if (value > 255) p.push_back(static_cast<uint8_t>(value >> 8));
      p.push_back(static_cast<uint8_t>(value));
    }
    return Segment(0xDB, p);
  }
  JpegWriter& Sof(uint8_t marker, int width, int height, std::initializer_list<FrameComponent> components,
                  int precision = 8) {
    Bytes p{static_cast<uint8_t>(precision), static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
            static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(components.size())};
    for (const FrameComponent& c : components) {
      p.insert(p.end(), {static_cast<uint8_t>(c.id), static_cast<uint8_t>(c.h << 4 | c.v), static_cast<uint8_t>(c.quant)});
    }
    return Segment(marker, p);
  }
  JpegWriter& Dht(int classAndIndex, const int (&counts)[17], int symbolCount) {
    Bytes p{static_cast<uint8_t>(classAndIndex)};
    for (int l = 1; l <= 16; ++l) p.push_back(static_cast<uint8_t>(counts[l]));
    for (int i = 0; i < symbolCount; ++i) p.push_back(static_cast<uint8_t>(i));
    return Segment(0xC4, p);
  }
  JpegWriter& StandardTables(int index = 0) {
    int dc[17] = {};
    dc[4] = 15;
    dc[5] = 1;
    int ac[17] = {};
    ac[8] = 255;
    Dht(index, dc, 16);
    return Dht(0x10 | index, ac, 255);
  }
  JpegWriter& Sos(std::initializer_list<ScanComponent> components, int ss = 0, int se = 63, int ah = 0, int al = 0) {
    Bytes p{static_cast<uint8_t>(components.size())};
    for (const ScanComponent& c : components) {
      p.push_back(static_cast<uint8_t>(c.id));
      p.push_back(static_cast<uint8_t>(c.dc << 4 | c.ac));
    }
    p.insert(p.end(), {static_cast<uint8_t>(ss), static_cast<uint8_t>(se), static_cast<uint8_t>(ah << 4 | al)});
    return Segment(0xDA, p);
  }
  JpegWriter& Entropy(const Bytes& bytes) {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes data{0xFF, 0xD8};
};

void PutDcSize(BitWriter* bits, int size) {
  if (size < 15) {
    bits->Put(static_cast<uint32_t>(size), 4);
  } else {
    bits->Put(0x1E, 5);
  }
}

// Quantiser 1, a 16 x 16 one-component frame and the standard tables.
JpegWriter& GrayFrame(JpegWriter* w, uint8_t sof = 0xC0) {
  return w->Dqt(0, 1).Sof(sof, 16, 16, {{1, 1, 1, 0}}).StandardTables();
}

// One sequential block with the standard tables: a DC difference, then (zig-zag position, value) pairs.
void PutBlock(BitWriter* bits, int dcDifference, std::initializer_list<std::pair<int, int>> ac = {}) {
  const int size = SizeOf(dcDifference);
  PutDcSize(bits, size);
  bits->Amplitude(dcDifference, size);
  int k = 1;
  for (const auto& [position, value] : ac) {
    int run = position - k;
    for (; run >= 16; run -= 16) bits->Put(0xF0, 8);
    const int s = SizeOf(value);
    bits->Put(static_cast<uint32_t>(run << 4 | s), 8);
    bits->Amplitude(value, s);
    k = position + 1;
  }
  if (k <= 63) bits->Put(0x00, 8);  // end of block
}

// A gray 16 x 16 baseline image of four blocks with the given DC values (quantiser q).
Bytes GrayBaseline(std::initializer_list<int> dcs, int q = 1) {
  JpegWriter w;
  w.Dqt(0, q).Sof(0xC0, 16, 16, {{1, 1, 1, 0}}).StandardTables().Sos({{1, 0, 0}});
  BitWriter bits;
  int previous = 0;
  for (int dc : dcs) {
    PutBlock(&bits, dc - previous);
    previous = dc;
  }
  w.Entropy(bits.Finish()).Marker(0xD9);
  return w.data;
}

// Bytes the process holds on its heap now.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Float inverse DCT, the definition itself, for accuracy checks.
double ReferenceSample(const int32_t* coefficients, int x, int y) {
  double sum = 0;
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      const double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
      sum += cu * cv * coefficients[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
             std::cos((2 * y + 1) * v * M_PI / 16);
    }
  }
  return sum / 4 + 128;
}

}  // namespace

TEST(PdfDctTransform, DcOnlyBlocksAreFlat) {
  for (int dc = -PdfDctTransform::kCoefficientLimit; dc <= PdfDctTransform::kCoefficientLimit; dc += 3) {
    int32_t block[64] = {dc};
    uint8_t out[64];
    PdfDctTransform::InverseDct(block, out, 8);
    const uint8_t expected = PdfDctTransform::DcOnlySample(dc);
    for (uint8_t s : out) ASSERT_EQ(s, expected) << dc;
    ASSERT_NEAR(expected, std::clamp(dc / 8.0 + 128, 0.0, 255.0), 1.0) << dc;
  }
}

TEST(PdfDctTransform, CloseToTheDefinitionAndSafeAtTheLimits) {
  std::mt19937 rng(3);
  int worst = 0;
  double total = 0;
  const int blocks = 3000;
  for (int b = 0; b < blocks; ++b) {
    int32_t coefficients[64];
    // Photograph-like: large low frequencies, small high ones, many zeros.
    for (int i = 0; i < 64; ++i) {
      const int spread = i == 0 ? 900 : 400 / (1 + i / 4);
      coefficients[i] = rng() % 3 == 0 ? static_cast<int>(rng() % (2 * spread + 1)) - spread : 0;
    }
    int32_t block[64];
    std::copy(coefficients, coefficients + 64, block);
    uint8_t out[64];
    PdfDctTransform::InverseDct(block, out, 8);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const double expected = std::clamp(ReferenceSample(coefficients, x, y), 0.0, 255.0);
        const double e = std::abs(out[y * 8 + x] - expected);
        worst = std::max(worst, static_cast<int>(std::lround(e)));
        total += e;
      }
    }
  }
  EXPECT_LE(worst, 1);
  EXPECT_LT(total / (blocks * 64.0), 0.6);
  // Every coefficient at the limit with alternating signs: the sanitizer build would stop on an overflow.
  for (int pattern = 0; pattern < 4; ++pattern) {
    int32_t block[64];
    for (int i = 0; i < 64; ++i) {
      const bool negative = pattern == 0 ? false : pattern == 1 ? true : pattern == 2 ? i % 2 : (i / 8 + i) % 2;
      block[i] = negative ? -PdfDctTransform::kCoefficientLimit : PdfDctTransform::kCoefficientLimit;
    }
    uint8_t out[64];
    PdfDctTransform::InverseDct(block, out, 8);
  }
}

TEST(PdfDctDecoderCrafted, DcValuesAsLibjpegDecodesThem) {
  const Bytes data = GrayBaseline({-1000, -8, 40, 1016}, 1);
  const Image ours = Ours(data);
  ASSERT_EQ(ours.pixels.size(), 256u);
  const Image reference = LibjpegDecode(data);
  EXPECT_EQ(ours.pixels, reference.pixels);
  EXPECT_EQ(ours.pixels[0], PdfDctTransform::DcOnlySample(-1000));
  EXPECT_EQ(ours.pixels[8], PdfDctTransform::DcOnlySample(-8));
  EXPECT_EQ(ours.pixels[8 * 16], PdfDctTransform::DcOnlySample(40));
  EXPECT_EQ(ours.pixels[255], PdfDctTransform::DcOnlySample(1016));
}

// Amplitudes of 15 bits against 16-bit quantisers of 65535: products far beyond any sample must still be
// clipped, in every decoding path, without leaving 32-bit range.
TEST(PdfDctDecoderCrafted, ExtremeCoefficientsStayInRange) {
  auto extremeBlocks = [](BitWriter* bits, int blocks) {
    for (int b = 0; b < blocks; ++b) {
      PutDcSize(bits, 15);
      bits->Amplitude(b % 2 ? 32767 : -32767, 15);
      for (int k = 1; k < 64; ++k) {
        bits->Put(0x0F, 8);
        bits->Amplitude((k + b) % 3 ? 32767 : -32767, 15);
      }
    }
  };
  // Baseline, decoded as it is read.
  {
    JpegWriter w;
    w.Dqt(0, 65535).Sof(0xC1, 16, 16, {{1, 1, 1, 0}}).StandardTables().Sos({{1, 0, 0}});
    BitWriter bits;
    extremeBlocks(&bits, 4);
    w.Entropy(bits.Finish()).Marker(0xD9);
    EXPECT_EQ(Ours(w.data).pixels.size(), 256u);
  }
  // Separate-component sequential scans, held as coefficients.
  {
    JpegWriter w;
    w.Dqt(0, 65535).Sof(0xC0, 16, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}}).StandardTables();
    for (int id : {1, 2}) {
      BitWriter bits;
      extremeBlocks(&bits, 2);
      w.Sos({{id, 0, 0}}).Entropy(bits.Finish());
    }
    w.Marker(0xD9);
    EXPECT_EQ(Ours(w.data).pixels.size(), 16u * 8 * 2);
  }
  // Progressive, with the largest point transform: DC first, AC first, AC refinement.
  {
    JpegWriter w;
    w.Dqt(0, 65535).Sof(0xC2, 16, 8, {{1, 1, 1, 0}}).StandardTables();
    BitWriter dc;
    for (int b = 0; b < 2; ++b) {
      PutDcSize(&dc, 15);
      dc.Amplitude(32767, 15);
    }
    w.Sos({{1, 0, 0}}, 0, 0, 0, 13).Entropy(dc.Finish());
    BitWriter ac;
    for (int b = 0; b < 2; ++b) {
      for (int k = 1; k < 64; ++k) {
        ac.Put(0x0F, 8);
        ac.Amplitude(k % 2 ? 32767 : -32767, 15);
      }
    }
    w.Sos({{1, 0, 0}}, 1, 63, 0, 13).Entropy(ac.Finish());
    BitWriter refine;
    for (int b = 0; b < 2; ++b) {
      refine.Put(0x00, 8);  // end of band, then a correction bit for each of its 63 coefficients
      for (int k = 1; k < 64; ++k) refine.Put(1, 1);
    }
    w.Sos({{1, 0, 0}}, 1, 63, 13, 12).Entropy(refine.Finish()).Marker(0xD9);
    EXPECT_EQ(Ours(w.data).pixels.size(), 128u);
  }
}

// Tables and scans that must be refused: every case gives an empty stream, where an unchecked decoder would
// read past its tables or lay out buffers for a frame the data do not have.
TEST(PdfDctDecoderCrafted, RefusedTablesAndScans) {
  const Bytes good = GrayBaseline({0, 10, 20, 30});
  ASSERT_EQ(Ours(good).pixels.size(), 256u);
  BitWriter four;
  for (int i = 0; i < 4; ++i) PutBlock(&four, 0);
  const Bytes data = four.Finish();
  // Headers up to the scan's; the same four blocks follow each.
  const struct {
    const char* what;
    void (*headers)(JpegWriter*);
  } kRefused[] = {
      {"more than 256 symbols",
       [](JpegWriter* w) {
         int counts[17] = {};
         counts[8] = 200;
         counts[9] = 57;
         GrayFrame(w).Dht(0x11, counts, 257).Sos({{1, 0, 0}});
       }},
      {"DC selector 5", [](JpegWriter* w) { GrayFrame(w).Sos({{1, 5, 0}}); }},
      {"AC table 2 never defined", [](JpegWriter* w) { GrayFrame(w).Sos({{1, 0, 2}}); }},
      {"quantisation table 0 never defined",
       [](JpegWriter* w) { w->Dqt(1, 1).Sof(0xC0, 16, 16, {{1, 1, 1, 0}}).StandardTables().Sos({{1, 0, 0}}); }},
      {"sampling 3 against 2",
       [](JpegWriter* w) {
         w->Dqt(0, 1).Sof(0xC0, 24, 16, {{1, 3, 1, 0}, {2, 2, 1, 0}}).StandardTables().Sos({{1, 0, 0}, {2, 0, 0}});
       }},
      {"one component twice in a scan",
       [](JpegWriter* w) {
         w->Dqt(0, 1).Sof(0xC0, 16, 16, {{1, 1, 1, 0}, {2, 1, 1, 0}}).StandardTables().Sos({{1, 0, 0}, {1, 0, 0}});
       }},
      {"point transform 14", [](JpegWriter* w) { GrayFrame(w, 0xC2).Sos({{1, 0, 0}}, 0, 0, 0, 14); }},
      {"width 0",
       [](JpegWriter* w) { w->Dqt(0, 1).Sof(0xC0, 0, 16, {{1, 1, 1, 0}}).StandardTables().Sos({{1, 0, 0}}); }},
      {"scan of an unknown component", [](JpegWriter* w) { GrayFrame(w).Sos({{9, 0, 0}}); }},
      {"scan without a frame", [](JpegWriter* w) { w->Dqt(0, 1).StandardTables().Sos({{1, 0, 0}}); }},
  };
  for (const auto& r : kRefused) {
    JpegWriter w;
    r.headers(&w);
    w.Entropy(data).Marker(0xD9);
    EXPECT_TRUE(Ours(w.data).pixels.empty()) << r.what;
  }

  // A DC refinement scan reads no Huffman table, so its selectors need not name defined ones.
  JpegWriter w;
  GrayFrame(&w, 0xC2);
  BitWriter dc;
  for (int i = 0; i < 4; ++i) dc.Put(0, 4);
  w.Sos({{1, 0, 0}}, 0, 0, 0, 1).Entropy(dc.Finish());
  BitWriter refine;
  for (int i = 0; i < 4; ++i) refine.Put(1, 1);
  w.Sos({{1, 3, 3}}, 0, 0, 1, 0).Entropy(refine.Finish()).Marker(0xD9);
  const Image refined = Ours(w.data);
  ASSERT_EQ(refined.pixels.size(), 256u);
  EXPECT_EQ(refined.pixels[0], PdfDctTransform::DcOnlySample(1));
}

// A frame header after the first scan would describe buffers other than those in use: it ends the scans, and
// the picture is what the first frame's scans gave.
TEST(PdfDctDecoderCrafted, SecondFrameHeaderIsRefused) {
  JpegWriter w;
  w.Dqt(0, 8).Sof(0xC2, 16, 16, {{1, 1, 1, 0}}).StandardTables();
  BitWriter dc;
  for (int d : {80, 0, 0, 0}) {
    PutDcSize(&dc, SizeOf(d));
    dc.Amplitude(d, SizeOf(d));
  }
  w.Sos({{1, 0, 0}}, 0, 0, 0, 0).Entropy(dc.Finish());
  w.Sof(0xC2, 4000, 4000, {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}).Sos({{1, 0, 0}}, 1, 63, 0, 0);
  BitWriter ac;
  for (int i = 0; i < 4; ++i) {
    ac.Put(0x01, 8);
    ac.Amplitude(1, 1);
    ac.Put(0x00, 8);
  }
  w.Entropy(ac.Finish()).Marker(0xD9);
  auto* decoder = new PdfDctDecoder(decodertest::Source(w.data), -1);
  decoder->Reset();
  EXPECT_EQ(decoder->GetWidth(), 16);
  EXPECT_EQ(decoder->GetComponentCount(), 1);
  const Bytes out = decodertest::ReadAll(decoder, ReadMode::kBlock);
  delete decoder;
  ASSERT_EQ(out.size(), 256u);
  for (uint8_t s : out) EXPECT_EQ(s, PdfDctTransform::DcOnlySample(640));
}

// Over-full code tables and codes that match nothing fail quietly.
TEST(PdfDctDecoderCrafted, BrokenCodes) {
  JpegWriter w;
  int overfull[17] = {};
  overfull[1] = 3;
  overfull[2] = 5;
  w.Dqt(0, 1).Sof(0xC0, 16, 16, {{1, 1, 1, 0}}).StandardTables().Dht(0x00, overfull, 8).Sos({{1, 0, 0}});
  w.Entropy(Bytes(40, 0xFE)).Marker(0xD9);
  EXPECT_LE(Ours(w.data).pixels.size(), 256u);

  JpegWriter sparse;  // DC codes 00 and 01 only: 11... is no code
  int two[17] = {};
  two[2] = 2;
  sparse.Dqt(0, 1).Sof(0xC0, 16, 16, {{1, 1, 1, 0}}).StandardTables().Dht(0x00, two, 2).Sos({{1, 0, 0}});
  sparse.Entropy(Bytes{0xFE, 0xFE, 0xFE}).Marker(0xD9);
  EXPECT_TRUE(Ours(sparse.data).pixels.empty());
}

// Sizes the data cannot back: a progressive frame too large to hold is refused at once; a large one that the
// data barely start is held only as far as they reach, and a baseline one ends at its first missing block.
TEST(PdfDctDecoderCrafted, HostileSizes) {
  {
    JpegWriter w;
    w.Dqt(0, 1).Sof(0xC2, 65535, 65535, {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 2, 2, 0}}).StandardTables();
    w.Sos({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 0, 0, 0, 0).Entropy(Bytes(8, 0)).Marker(0xD9);
    EXPECT_TRUE(Ours(w.data).pixels.empty());
  }
  {
    JpegWriter w;
    w.Dqt(0, 1).Sof(0xC2, 30000, 30000, {{1, 1, 1, 0}}).StandardTables();
    w.Sos({{1, 0, 0}}, 0, 0, 0, 0).Entropy(Bytes(8, 0x11)).Marker(0xD9);
    // AC scans with end-of-band runs of 32767 blocks cover the whole frame in a few bytes each.
    for (int scan = 0; scan < 40; ++scan) {
      BitWriter bits;
      for (int run = 0; run < 450; ++run) {
        bits.Put(0xE0, 8);
        bits.Put(0x3FFF, 14);
      }
      w.Sos({{1, 0, 0}}, 1 + scan, 1 + scan, 0, 0).Entropy(bits.Finish());
    }
    w.Marker(0xD9);
    const size_t before = HeapInUse();
    std::unique_ptr<PdfDctDecoder> decoder(new PdfDctDecoder(decodertest::Source(w.data), -1));
    decoder->Reset();
    ASSERT_EQ(decoder->GetWidth(), 30000);
    Bytes row(30000);
    EXPECT_EQ(decoder->ReadBlock(row.data(), 30000), 30000);
    // Holding the whole frame would take 1.8 GB; the few blocks the data reach take one row of blocks.
    EXPECT_LT(HeapInUse() - before, size_t{8} << 20);
  }
  {
    // A flood of refinement scans, each a few bytes of end-of-band runs over the whole frame: blocks with
    // nothing to refine cost no work beyond a glance, and scans past the limit are not read.
    JpegWriter w;
    w.Dqt(0, 1).Sof(0xC2, 2000, 2000, {{1, 1, 1, 0}}).StandardTables();
    BitWriter dc;
    for (int i = 0; i < 250 * 250; ++i) PutDcSize(&dc, 0);
    w.Sos({{1, 0, 0}}, 0, 0, 0, 1).Entropy(dc.Finish());
    for (int scan = 0; scan < PdfDctDecoder::kMaxScans + 100; ++scan) {
      BitWriter bits;
      for (int run = 0; run < 2; ++run) {
        bits.Put(0xE0, 8);
        bits.Put(0x3FFF, 14);
      }
      w.Sos({{1, 0, 0}}, 1, 63, 1, 0).Entropy(bits.Finish());
    }
    const Image out = Ours(w.Marker(0xD9).data);
    ASSERT_EQ(out.pixels.size(), 2000u * 2000);
    EXPECT_EQ(std::count(out.pixels.begin(), out.pixels.end(), 128), 2000 * 2000);
  }
  {
    JpegWriter w;
    w.Dqt(0, 1).Sof(0xC0, 65535, 65535, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}}).StandardTables();
    w.Sos({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}).Entropy(Bytes(3, 0)).Marker(0xD9);
    EXPECT_TRUE(Ours(w.data).pixels.empty());
  }
}

// Inline image data are read straight out of the content stream: the decoder must take its bytes up to the
// end marker and not one more, and a missing end marker must not let it wander far into what follows.
TEST(PdfDctDecoderCrafted, InlineImageFraming) {
  const Bytes jpeg = GrayBaseline({1, 2, 3, 4});
  const std::string after = "\nEI Q 0 0 1 rg";
  for (bool withEnd : {true, false}) {
    Bytes content = jpeg;
    if (!withEnd) {
      // Without the end marker's two bytes.
      content.pop_back();
      content.pop_back();
    }
    content.insert(content.end(), after.begin(), after.end());
    content.resize(content.size() + 500, ' ');
    PdfStream* parent = decodertest::Source(content);
    parent->Reset();
    auto* decoder = new PdfDctDecoder(new PdfEmbeddedStream(parent, nullptr, false, 0), -1);
    decoder->Reset();
    EXPECT_EQ(decodertest::ReadAll(decoder, ReadMode::kBlock).size(), 256u);
    delete decoder;
    if (withEnd) {
      EXPECT_EQ(parent->GetPosition(), static_cast<int>(jpeg.size()));
    } else {
      EXPECT_LE(parent->GetPosition(), static_cast<int>(jpeg.size()) + 80);
    }
    delete parent;
  }
}

TEST(PdfDctDecoderCrafted, FilterFactoryPassesColorTransform) {
  testsupport::ScratchDir dir;
  const Image source = Photo(32, 16, 3, 2);
  const Bytes jpeg = LibjpegEncode(source, JCS_RGB, JCS_YCbCr, 90);
  PdfValue parameters;
  parameters.InitDictionary(static_cast<PdfXrefTable*>(nullptr));
  PdfValue zero;
  zero.InitInt(0);
  parameters.GetDictionary()->Add(DuplicateCString("ColorTransform"), &zero);
  for (const char* name : {"DCTDecode", "DCT"}) {
    PdfStream* stage = PdfStream::MakeFilter(name, decodertest::Source(jpeg), &parameters);
    ASSERT_EQ(stage->GetKind(), kDct);
    EXPECT_EQ(decodertest::Decode(stage), Ours(jpeg, 0).pixels) << name;
  }
  PdfStream* stage = PdfStream::MakeFilter("DCTDecode", decodertest::Source(jpeg), nullptr);
  EXPECT_EQ(decodertest::Decode(stage), Ours(jpeg, -1).pixels);
}

namespace {

Bytes Mutate(const Bytes& original, std::mt19937& rng) {
  static const std::vector<Bytes> kPieces = {{0xFF, 0xD9}, {0xFF, 0xD0}, {0xFF, 0xD4}, {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0},
                                             {0xFF, 0xC2, 0, 11, 8, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0x44, 0},
                                             {0xFF, 0xC4, 0, 3}, {0xFF, 0xDD, 0, 4, 0, 1}, {0xFF, 0xFF, 0xFF}, {0xFF, 0x00},
                                             {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 0, 0, 0, 0, 0, 2}};
  return decodertest::Mutate(original, rng, kPieces);
}

}  // namespace

// Damaged copies of files in every mode decode without a fault, end, and never claim more than their frame.
TEST(PdfDctDecoderCrafted, MutatedFilesTerminate) {
  std::vector<Bytes> bases;
  const Image colour = Photo(48, 40, 3, 21);
  const Image gray = Photo(40, 24, 1, 22);
  const Image cmyk = Photo(24, 24, 4, 23);
  bases.push_back(LibjpegEncode(colour, JCS_RGB, JCS_YCbCr, 80));
  bases.push_back(LibjpegEncode(colour, JCS_RGB, JCS_YCbCr, 80, true));
  bases.push_back(LibjpegEncode(gray, JCS_GRAYSCALE, JCS_GRAYSCALE, 90, true));
  bases.push_back(LibjpegEncode(cmyk, JCS_CMYK, JCS_YCCK, 85, true));
  bases.push_back(LibjpegEncode(cmyk, JCS_CMYK, JCS_CMYK, 85));
  {
    JpegWriter w;  // restarts after every MCU
    w.Dqt(0, 4).Sof(0xC0, 32, 16, {{1, 1, 1, 0}}).StandardTables().Segment(0xDD, Bytes{0, 1}).Sos({{1, 0, 0}});
    for (int i = 0; i < 8; ++i) {
      BitWriter bits;
      PutBlock(&bits, i * 5, {{1, -7}, {5, 3}, {40, 1}});
      w.Entropy(bits.Finish());
      if (i < 7) w.Marker(static_cast<uint8_t>(0xD0 + i));
    }
    bases.push_back(w.Marker(0xD9).data);
  }
  std::mt19937 rng(99);
  for (size_t b = 0; b < bases.size(); ++b) {
    ASSERT_FALSE(Ours(bases[b]).pixels.empty()) << b;
    for (int i = 0; i < 300; ++i) {
      const Bytes damaged = Mutate(bases[b], rng);
      const ReadMode mode = i % 5 == 0 ? ReadMode::kMixed : ReadMode::kBlock;
      const Image out = Ours(damaged, -1, mode, static_cast<uint32_t>(i));
      ASSERT_LE(out.pixels.size(), static_cast<size_t>(out.width) * out.height * out.components) << b << " " << i;
    }
  }
}
