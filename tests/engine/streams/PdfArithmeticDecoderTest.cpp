// The arithmetic decoder: the coding procedure's published test sequence, round trips through a test-side
// encoder (decisions in many contexts, integers, symbol IDs), the rules for the data end and for markers, and
// restarting with a continuation run.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "DecoderTestSupport.h"
#include "MqTestEncoder.h"
#include "engine/streams/PdfArithmeticDecoder.h"

using namespace decodertest;

namespace {

// A memory source, reset and ready to read, deleted with the scope.
struct ResetSource {
  explicit ResetSource(const Bytes& data) : stream(Source(data)) { stream->Reset(); }
  ~ResetSource() { delete stream; }
  PdfStream* stream;
};

}  // namespace

TEST(PdfArithmeticDecoder, DecodesThePublishedTestSequence) {
  // 256 decisions in one context and their coded form from the coder's test sequence.
  const Bytes decisions = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA,
                           0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7, 0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
  const Bytes coded = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20, 0x00, 0x00, 0x41, 0x0D, 0xBB,
                       0x86, 0xF4, 0x31, 0x7F, 0xFF, 0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
  mqtest::Encoder encoder(1);
  for (int i = 0; i < 256; ++i) encoder.Bit(0, (decisions[i / 8] >> (7 - i % 8)) & 1);
  EXPECT_EQ(encoder.Finish(), coded);  // the test encoder agrees with the published bytes

  for (bool bounded : {false, true}) {
    ResetSource src(coded);
    PdfArithmeticDecoder decoder;
    PdfArithmeticContexts table(1);
    if (bounded) {
      decoder.SetStream(src.stream, static_cast<int>(coded.size()));
    } else {
      decoder.SetStream(src.stream);
    }
    decoder.Start();
    Bytes out(32, 0);
    for (int i = 0; i < 256; ++i) out[i / 8] |= static_cast<uint8_t>(decoder.DecodeBit(0, &table) << (7 - i % 8));
    EXPECT_EQ(out, decisions) << "bounded " << bounded;
  }
}

TEST(PdfArithmeticDecoder, RoundTripsDecisionsIntegersAndSymbolIds) {
  // Decisions in 64 contexts, integers (every prefix range, both signs, out-of-band) and symbol IDs of 0 to 8
  // bits, interleaved in one coded run; each kind has its own table on the decoding side.
  enum Kind { kBit, kInt, kOob, kIaid };
  struct Item {
    Kind kind;
    int cx;  // context, or code length for symbol IDs
    int value;
  };
  constexpr int kIntBase = 64;
  constexpr int kIaidBase = 64 + 512;
  struct Case {
    int flipOdds;  // out of 16: how often a decision is not the context's likely value
    uint32_t seed;
  } cases[] = {{8, 1}, {2, 2}, {0, 3}};
  for (const Case& c : cases) {
    std::mt19937 rng(c.seed);
    std::vector<Item> items;
    mqtest::Encoder encoder(kIaidBase + 9 * 1024);
    for (int i = 0; i < 6000; ++i) {
      int pick = static_cast<int>(rng() % 10);
      if (pick < 6) {
        int cx = static_cast<int>(rng() % 64);
        int d = static_cast<int>(rng() % 16) < c.flipOdds ? 1 - (cx & 1) : (cx & 1);
        items.push_back({kBit, cx, d});
        encoder.Bit(cx, d);
      } else if (pick < 8) {
        static const uint32_t kMagnitudes[] = {3, 19, 83, 339, 4435, 1u << 20, 0x7FFFFFFF};
        uint32_t m = kMagnitudes[rng() % 7];
        int v = static_cast<int>(rng() % (m + 1));
        if (rng() % 2) v = -v;
        items.push_back({kInt, 0, v});
        encoder.Int(v, false, kIntBase);
      } else if (pick < 9) {
        items.push_back({kOob, 0, 0});
        encoder.Int(0, true, kIntBase);
      } else {
        int len = static_cast<int>(rng() % 9);
        int id = static_cast<int>(rng() % (1u << len));
        items.push_back({kIaid, len, id});
        encoder.Iaid(static_cast<uint32_t>(len), static_cast<uint32_t>(id), kIaidBase + len * 1024);
      }
    }
    const Bytes coded = encoder.Finish();

    ResetSource src(coded);
    PdfArithmeticDecoder decoder;
    PdfArithmeticContexts bits(64), ints(512);
    std::vector<std::unique_ptr<PdfArithmeticContexts>> ids;
    for (int len = 0; len < 9; ++len) ids.push_back(std::make_unique<PdfArithmeticContexts>(1 << (len + 1)));
    decoder.SetStream(src.stream);
    decoder.Start();
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      int got = -12345;
      switch (it.kind) {
        case kBit:
          ASSERT_EQ(decoder.DecodeBit(static_cast<uint32_t>(it.cx), &bits), it.value) << "item " << i;
          break;
        case kInt:
          ASSERT_TRUE(decoder.DecodeInt(&got, &ints)) << "item " << i;
          ASSERT_EQ(got, it.value) << "item " << i;
          break;
        case kOob:
          ASSERT_FALSE(decoder.DecodeInt(&got, &ints)) << "item " << i;
          ASSERT_EQ(got, -12345);  // out-of-band leaves the output alone
          break;
        case kIaid:
          ASSERT_EQ(decoder.DecodeIaid(static_cast<uint32_t>(it.cx), ids[it.cx].get()),
                    static_cast<uint32_t>(it.value))
              << "item " << i;
          break;
      }
    }
    // Unbounded reading stops at the closing marker and counts only what it took.
    EXPECT_LE(decoder.GetByteCounter(), coded.size());
  }
}

TEST(PdfArithmeticDecoder, DataEndAndMarkerRules) {
  // An empty stream reads as 0xFF bytes; unbounded, the two taken before the marker rule stops reading are
  // counted.
  {
    Bytes empty;
    ResetSource src(empty);
    PdfArithmeticDecoder decoder;
    PdfArithmeticContexts table(1);
    decoder.SetStream(src.stream);
    decoder.Start();
    for (int i = 0; i < 100; ++i) decoder.DecodeBit(0, &table);
    EXPECT_EQ(decoder.GetByteCounter(), 2u);
  }
  // Bounded with length 0: the stream is never touched, and Cleanup reads nothing.
  {
    Bytes data = {1, 2, 3};
    ResetSource src(data);
    PdfArithmeticDecoder decoder;
    PdfArithmeticContexts table(1);
    decoder.SetStream(src.stream, 0);
    decoder.Start();
    for (int i = 0; i < 100; ++i) decoder.DecodeBit(0, &table);
    decoder.Cleanup();
    EXPECT_EQ(decoder.GetByteCounter(), 0u);
    EXPECT_EQ(src.stream->ReadChar(), 1);
  }
  // FF 90: unbounded decoding stops taking bytes at the marker; bounded decoding takes both as data.
  {
    Bytes data = {0x12, 0x34, 0xFF, 0x90, 0x55, 0x66, 0x77};
    for (bool bounded : {false, true}) {
      ResetSource src(data);
      PdfArithmeticDecoder decoder;
      PdfArithmeticContexts table(1);
      if (bounded) {
        decoder.SetStream(src.stream, static_cast<int>(data.size()));
      } else {
        decoder.SetStream(src.stream);
      }
      decoder.Start();
      for (int i = 0; i < 200; ++i) decoder.DecodeBit(0, &table);
      if (bounded) {
        EXPECT_EQ(src.stream->ReadChar(), -1);
      } else {
        EXPECT_EQ(decoder.GetByteCounter(), 4u);
        EXPECT_EQ(src.stream->ReadChar(), 0x55);
      }
    }
  }
  // A symbol ID of 0 bits decodes nothing.
  {
    Bytes data = {0x00, 0x00};
    ResetSource src(data);
    PdfArithmeticDecoder decoder;
    PdfArithmeticContexts table(2);
    decoder.SetStream(src.stream);
    decoder.Start();
    EXPECT_EQ(decoder.DecodeIaid(0, &table), 0u);
    EXPECT_EQ(table.Data()[1], 0);
  }
}

TEST(PdfArithmeticDecoder, RestartContinuesAsOneRun) {
  // One coded run is cut in two at every byte and after a varying number of decisions; whenever the decisions
  // before the cut came out right (made-up bytes may have entered the register by then), every decision after
  // the restart must match the single run too.
  std::mt19937 rng(7);
  mqtest::Encoder encoder(8);
  std::vector<int> truth;
  for (int i = 0; i < 800; ++i) {
    int cx = static_cast<int>(rng() % 8);
    int d = static_cast<int>(rng() % 8) < 2 ? 1 : 0;
    truth.push_back(d);
    encoder.Bit(cx, d);
  }
  std::mt19937 replay(7);
  std::vector<int> contexts;
  for (int i = 0; i < 800; ++i) {
    contexts.push_back(static_cast<int>(replay() % 8));
    replay();
  }
  Bytes coded = encoder.Finish();
  ASSERT_GT(coded.size(), 8u);
  coded.erase(coded.end() - 2, coded.end());  // the closing marker is not data here
  {
    // The single bounded run is the reference (its last decisions rest on the made-up bytes).
    ResetSource src(coded);
    PdfArithmeticDecoder decoder;
    PdfArithmeticContexts table(8);
    decoder.SetStream(src.stream, static_cast<int>(coded.size()));
    decoder.Start();
    for (int i = 0; i < 800; ++i) truth[i] = decoder.DecodeBit(static_cast<uint32_t>(contexts[i]), &table);
  }
  int checkedCuts = 0;
  for (size_t cut = 1; cut + 1 < coded.size(); ++cut) {
    for (int before : {4, 40, 200, 400}) {
      ResetSource src(coded);
      PdfArithmeticDecoder decoder;
      PdfArithmeticContexts table(8);
      decoder.SetStream(src.stream, static_cast<int>(cut));
      decoder.Start();
      bool sameBefore = true;
      int i = 0;
      for (; i < before; ++i) sameBefore &= decoder.DecodeBit(static_cast<uint32_t>(contexts[i]), &table) == truth[i];
      if (!sameBefore) continue;
      decoder.Restart(static_cast<int>(coded.size() - cut));
      for (; i < 800; ++i) {
        ASSERT_EQ(decoder.DecodeBit(static_cast<uint32_t>(contexts[i]), &table), truth[i])
            << "cut " << cut << " restart after " << before << " decision " << i;
      }
      ++checkedCuts;
    }
  }
  EXPECT_GT(checkedCuts, 100);
}

TEST(PdfArithmeticContexts, ResetCopyAndEntries) {
  PdfArithmeticContexts table(19);
  EXPECT_EQ(table.GetSize(), 19);
  table.SetEntry(3, 46, 1);
  table.SetEntry(18, 4, 0);
  EXPECT_EQ(table.Data()[3], 93);
  EXPECT_EQ(table.Data()[18], 8);
  std::unique_ptr<PdfArithmeticContexts> copy(table.Copy());
  EXPECT_EQ(copy->GetSize(), 19);
  EXPECT_EQ(Bytes(copy->Data(), copy->Data() + 19), Bytes(table.Data(), table.Data() + 19));
  table.Reset();
  EXPECT_EQ(Bytes(table.Data(), table.Data() + 19), Bytes(19, 0));
  table.CopyFrom(copy.get());
  EXPECT_EQ(table.Data()[3], 93);
}
