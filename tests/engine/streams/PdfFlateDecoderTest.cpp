// The inflate decoder against zlib's deflate: every level and strategy, with flushes at random points, and
// hand-made streams for the damaged and unusual cases.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "DecoderTestSupport.h"
#include "engine/document/PdfEmbeddedStream.h"
#include "engine/streams/PdfFlateDecoder.h"

using namespace decodertest;

namespace {

// Deflates data with zlib, ending a chunk with a random flush mode every now and then.
Bytes Compress(const Bytes& data, int level, int strategy, int windowBits, uint32_t seed) {
  std::mt19937 rng(seed);
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, data.size()) + data.size() / 4 + 4096);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  size_t pos = 0;
  static const int kFlushes[] = {Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK};
  while (pos < data.size()) {
    size_t n = std::min(data.size() - pos, static_cast<size_t>(1 + rng() % 20000));
    z.next_in = const_cast<uint8_t*>(data.data() + pos);
    z.avail_in = static_cast<uInt>(n);
    int flush = kFlushes[rng() % 5];
    EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
    EXPECT_EQ(z.avail_in, 0u);
    pos += n;
  }
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes Inflate(const Bytes& compressed, ReadMode mode = ReadMode::kBlock, uint32_t seed = 1) {
  return Decode(new PdfFlateDecoder(Source(compressed), 1, 1, 1, 8), mode, seed);
}

// zlib's own output for (possibly damaged) input: what it decodes before it stops.
Bytes ZlibInflate(const Bytes& compressed) {
  z_stream z{};
  inflateInit(&z);
  Bytes out;
  uint8_t chunk[65536];
  z.next_in = const_cast<uint8_t*>(compressed.data());
  z.avail_in = static_cast<uInt>(compressed.size());
  for (;;) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    int r = inflate(&z, Z_SYNC_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    if (r != Z_OK || (z.avail_in == 0 && z.avail_out != 0)) break;
  }
  inflateEnd(&z);
  return out;
}

// Writes deflate bit fields, least significant bit first; Huffman codes go most significant bit first.
class BitWriter {
 public:
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  // A literal/length symbol of the fixed code.
  void Fixed(int symbol) {
    if (symbol < 144) {
      Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
      Code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
      Code(symbol - 256, 7);
    } else {
      Code(0xc0 + symbol - 280, 8);
    }
  }
  void AlignByte() {
    while (count_ % 8) Bit(0);
  }
  void Byte(int b) { Bits(static_cast<uint32_t>(b), 8); }
  Bytes Finish() {
    AlignByte();
    return bytes_;
  }

 private:
  void Bit(uint32_t b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(b << (count_ % 8));
    ++count_;
  }
  Bytes bytes_;
  size_t count_ = 0;
};

Bytes ZlibHeader() { return Bytes{0x78, 0x9c}; }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(PdfFlateDecoder, MatchesZlibAtEveryLevelStrategyAndFlush) {
  static const int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  uint32_t seed = 7;
  for (int level = 0; level <= 9; ++level) {
    for (int strategy : kStrategies) {
      for (int kind = 0; kind < 4; ++kind) {
        ++seed;
        size_t size = 1 + (seed * 7919) % 90000;
        Bytes data = SampleData(kind, size, seed);
        int windowBits = 9 + static_cast<int>(seed % 7);
        Bytes z = Compress(data, level, strategy, windowBits, seed);
        ReadMode mode = static_cast<ReadMode>(seed % 3);
        ASSERT_EQ(Inflate(z, mode, seed), data)
            << "level " << level << " strategy " << strategy << " kind " << kind << " size " << size;
      }
    }
  }
}

TEST(PdfFlateDecoder, LargeStreamAcrossManyWindows) {
  Bytes data = SampleData(1, 3 << 20, 99);
  for (size_t i = 0; i < data.size(); i += 100000) data[i] = static_cast<uint8_t>(i);
  Bytes z = Compress(data, 6, Z_DEFAULT_STRATEGY, 15, 5);
  EXPECT_EQ(Inflate(z), data);
  EXPECT_EQ(Inflate(z, ReadMode::kMixed, 3), data);
}

TEST(PdfFlateDecoder, DamagedStreamsStopWhereZlibStops) {
  Bytes data = SampleData(1, 200000, 3);
  for (int level : {0, 1, 6, 9}) {
    Bytes z = Compress(data, level, Z_DEFAULT_STRATEGY, 15, level);
    for (size_t cut : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{100}, z.size() / 3, z.size() / 2,
                       z.size() - 9, z.size() - 4, z.size() - 1}) {
      Bytes truncated(z.begin(), z.begin() + cut);
      Bytes expected = ZlibInflate(truncated);
      EXPECT_EQ(Inflate(truncated), expected) << "level " << level << " cut at " << cut;
    }
  }
  // Bytes after the final block are never looked at.
  Bytes z = Compress(data, 6, Z_DEFAULT_STRATEGY, 15, 1);
  EXPECT_EQ(Inflate(Concat(z, Bytes(500, 0xff))), data);
}

TEST(PdfFlateDecoder, HeaderDecidesWhetherThereIsData) {
  Bytes body = Compress(Bytes{'a', 'b', 'c'}, 6, Z_DEFAULT_STRATEGY, 15, 1);
  EXPECT_EQ(Inflate(body), (Bytes{'a', 'b', 'c'}));
  Bytes badCheck = body;
  badCheck[1] ^= 1;
  EXPECT_TRUE(Inflate(badCheck).empty());
  Bytes notDeflate = body;
  notDeflate[0] = 0x77;  // method 7
  notDeflate[1] = static_cast<uint8_t>(31 - (0x77 * 256) % 31);
  EXPECT_TRUE(Inflate(notDeflate).empty());
  Bytes presetDictionary = body;
  presetDictionary[1] = 0x20;
  while ((0x78 * 256 + presetDictionary[1]) % 31) ++presetDictionary[1];
  EXPECT_TRUE(Inflate(presetDictionary).empty());
  EXPECT_TRUE(Inflate(Bytes{0x78}).empty());
  EXPECT_TRUE(Inflate(Bytes{}).empty());
}

TEST(PdfFlateDecoder, StoredBlocks) {
  // An empty stored block, a stored block whose NLEN is wrong (not checked), then a final fixed block.
  BitWriter w;
  w.Bits(0, 3);
  w.AlignByte();
  for (int b : {0x00, 0x00, 0xff, 0xff}) w.Byte(b);
  w.Bits(0, 3);
  w.AlignByte();
  for (int b : {0x03, 0x00, 0x12, 0x34, int{'x'}, int{'y'}, int{'z'}}) w.Byte(b);
  w.Bits(1, 1);
  w.Bits(1, 2);
  w.Fixed('!');
  w.Fixed(256);
  EXPECT_EQ(Inflate(Concat(ZlibHeader(), w.Finish())), (Bytes{'x', 'y', 'z', '!'}));

  // A stored block cut short delivers the bytes that are there.
  BitWriter cut;
  cut.Bits(1, 3);
  cut.AlignByte();
  for (int b : {0x0a, 0x00, 0xf5, 0xff, int{'p'}, int{'q'}}) cut.Byte(b);
  EXPECT_EQ(Inflate(Concat(ZlibHeader(), cut.Finish())), (Bytes{'p', 'q'}));
}

TEST(PdfFlateDecoder, StoredBlockAfterHuffmanBlockKeepsBufferedBytes) {
  // A fixed block followed by a stored block, as zlib writes on a sync flush: the bytes of the stored block's
  // header and data may already sit in the bit buffer when it starts.
  for (int literals = 0; literals < 20; ++literals) {
    BitWriter w;
    Bytes expected;
    w.Bits(0, 1);
    w.Bits(1, 2);
    for (int i = 0; i < literals; ++i) {
      w.Fixed('a' + i);
      expected.push_back(static_cast<uint8_t>('a' + i));
    }
    w.Fixed(256);
    w.Bits(1, 1);
    w.Bits(0, 2);
    w.AlignByte();
    for (int b : {0x05, 0x00, 0xfa, 0xff, 0x31, 0x32, 0x33, 0x34, 0x35}) w.Byte(b);
    expected.insert(expected.end(), {'1', '2', '3', '4', '5'});
    Bytes z = Concat(ZlibHeader(), w.Finish());
    EXPECT_EQ(Inflate(z), expected) << literals;
    EXPECT_EQ(Inflate(z, ReadMode::kChar), expected) << literals;
  }
}

TEST(PdfFlateDecoder, FixedCodeLengthsAndDistances) {
  // Distance 1 with length 258 repeats the last byte; length symbol 286, which only the fixed code can
  // express, copies 258 bytes too.
  for (int lengthSymbol : {285, 286, 287}) {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    w.Fixed('q');
    w.Fixed(lengthSymbol);
    w.Code(0, 5);  // distance symbol 0: distance 1
    w.Fixed(256);
    EXPECT_EQ(Inflate(Concat(ZlibHeader(), w.Finish())), Bytes(259, 'q')) << lengthSymbol;
  }
  // Distance symbol 30 is not a code: the stream ends after the bytes before it.
  BitWriter bad;
  bad.Bits(1, 1);
  bad.Bits(1, 2);
  bad.Fixed('q');
  bad.Fixed('r');
  bad.Fixed(257);
  bad.Code(30, 5);
  bad.Fixed('s');
  bad.Fixed(256);
  EXPECT_EQ(Inflate(Concat(ZlibHeader(), bad.Finish())), (Bytes{'q', 'r'}));
  // A reserved block type ends the data.
  BitWriter reserved;
  reserved.Bits(0, 1);
  reserved.Bits(1, 2);
  reserved.Fixed('k');
  reserved.Fixed(256);
  reserved.Bits(1, 1);
  reserved.Bits(3, 2);
  EXPECT_EQ(Inflate(Concat(ZlibHeader(), reserved.Finish())), (Bytes{'k'}));
}

TEST(PdfFlateDecoder, ReferenceBeforeTheStartReadsZerosOnEveryPass) {
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(1, 2);
  w.Fixed('a');
  w.Fixed(258);    // length 4
  w.Code(4, 5);    // distance symbol 4: 5 + 1 extra bit
  w.Bits(1, 1);    // distance 6
  w.Fixed(256);
  Bytes z = Concat(ZlibHeader(), w.Finish());
  Bytes expected{'a', 0, 0, 0, 0};
  PdfStream* s = new PdfFlateDecoder(Source(z), 1, 1, 1, 8);
  for (int pass = 0; pass < 3; ++pass) {
    s->Reset();
    EXPECT_EQ(ReadAll(s, ReadMode::kChar), expected) << pass;
  }
  delete s;
}

TEST(PdfFlateDecoder, ResetRestartsFromTheFirstByte) {
  Bytes data = SampleData(3, 150000, 8);
  Bytes z = Compress(data, 6, Z_DEFAULT_STRATEGY, 15, 2);
  for (int predictor : {1, 12}) {
    PdfStream* s = new PdfFlateDecoder(Source(z), predictor, 100, 1, 8);
    s->Reset();
    uint8_t head[1000];
    ASSERT_EQ(s->ReadBlock(head, sizeof head), 1000);
    s->Reset();
    Bytes first = ReadAll(s, ReadMode::kBlock);
    s->Reset();
    EXPECT_EQ(ReadAll(s, ReadMode::kMixed, 4), first);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 1000), Bytes(head, head + 1000));
    if (predictor == 1) {
      EXPECT_EQ(first, data);
    }
    delete s;
  }
}

TEST(PdfFlateDecoder, InlineImageDataLeaveTheContentAfterThemUnread) {
  // An inline image is decoded straight out of its content stream; the bytes after its data must stay there
  // for the search for EI.
  Bytes pixels = SampleData(1, 3000, 4);
  Bytes z = Compress(pixels, 9, Z_DEFAULT_STRATEGY, 15, 6);
  const std::string tail = "\nEI Q";
  Bytes content = Concat(z, Bytes(tail.begin(), tail.end()));
  PdfStream* parent = Source(content);
  parent->Reset();
  EXPECT_EQ(Decode(new PdfFlateDecoder(new PdfEmbeddedStream(parent, nullptr, false, 0), 1, 1, 1, 8)), pixels);
  // At most the four checksum bytes may have been taken.
  int position = parent->GetPosition();
  EXPECT_GE(position, static_cast<int>(z.size()) - 4);
  EXPECT_LE(position, static_cast<int>(z.size()));
  delete parent;
}

TEST(PdfFlateDecoder, HuffmanTablesOfDamagedLengths) {
  // Over-subscribed lengths still make a table (later codes win); all-zero lengths match nothing.
  PdfFlateDecoder::HuffmanTable t;
  uint8_t over[4] = {1, 1, 1, 2};
  PdfFlateDecoder::BuildHuffmanTable(&t, over, 4);
  EXPECT_EQ(t.maxLength, 2);
  uint8_t none[5] = {0, 0, 0, 0, 0};
  PdfFlateDecoder::BuildHuffmanTable(&t, none, 5);
  EXPECT_EQ(t.maxLength, 0);
  EXPECT_EQ(t.entries[0], PdfFlateDecoder::HuffmanTable::kInvalid);
  PdfFlateDecoder::FreeHuffmanTable(&t);
}
