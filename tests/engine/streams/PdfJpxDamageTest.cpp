// Damaged JPEG 2000 data: truncated and mutated copies of every corpus file decode without a fault and end,
// and sizes the data cannot back fail before anything large is allocated.
#include <gtest/gtest.h>

#include <random>

#include "JpxTestSupport.h"

namespace {

using namespace jpxtest;

Bytes Mutate(const Bytes& original, std::mt19937& rng) {
  // Marker codes of the codestream and box types, spliced in to reach the parsers' odd paths.
  static const std::vector<Bytes> kPieces = {{0xFF, 0x90}, {0xFF, 0x91}, {0xFF, 0x92}, {0xFF, 0x93}, {0xFF, 0xD9},
                                             {0xFF, 0x52, 0, 12, 0, 4, 0xFF, 0xFF, 1, 33, 9, 9, 0xFF, 1},
                                             {0xFF, 0x5F, 0, 9, 0, 0, 0xFF, 0xFF, 33, 4, 4}, {0xFF, 0xFF, 0xFF},
                                             {0xFF, 0x61, 0, 5, 0, 0x80, 0x80}, {0xFF, 0x60, 0, 9, 0, 0, 0, 0, 2, 0xC0, 0},
                                             {0, 0, 0, 0, 'j', 'p', '2', 'c'}, {0, 0, 0, 1, 'j', 'p', '2', 'h'}};
  return decodertest::Mutate(original, rng, kPieces);
}

// Decodes damaged data to its end through every entry point; the output never exceeds the picture's rows.
void DecodeDamaged(const Bytes& data, uint32_t seed) {
  auto* d = new PdfJpxDecoder(decodertest::Source(data));
  int bits = -1;
  PdfStreamColorMode mode = PdfStreamColorMode::kNone;
  d->GetImageParameters(&bits, &mode);
  // Left alone when not found, else a whole bits-per-component byte plus one.
  EXPECT_TRUE(bits == -1 || (bits >= 1 && bits <= 256)) << bits;
  // Read for three components half of the time: colours through a palette, or the first three.
  if (seed % 2) d->SetComponentLimit(3);
  d->Reset();
  const int64_t limit = int64_t{d->GetWidth()} * d->GetHeight() * d->GetComponentCount() * 2 + d->GetHeight();
  const Bytes out = decodertest::ReadAll(d, seed % 4 == 0 ? decodertest::ReadMode::kMixed : decodertest::ReadMode::kBlock, seed);
  EXPECT_LE(static_cast<int64_t>(out.size()), limit);
  d->Close();
  delete d;
}

TEST(PdfJpxDamage, TruncatedCopiesOfEveryCorpusFileEnd) {
  ASSERT_EQ(CorpusFiles().size(), 48u) << CorpusDir();
  for (const auto& name : CorpusFiles()) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(CorpusDir() + "/" + name);
    for (int k = 1; k <= 12; ++k) {
      Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * k / 13));
      DecodeDamaged(cut, static_cast<uint32_t>(k));
    }
    // Cut inside the last few bytes, where EOC and the final packets sit.
    for (size_t k = 1; k <= 3 && k < file.size(); ++k) {
      DecodeDamaged(Bytes(file.begin(), file.end() - static_cast<std::ptrdiff_t>(k)), static_cast<uint32_t>(k));
    }
  }
}

TEST(PdfJpxDamage, MutatedCopiesOfEveryCorpusFileEnd) {
  std::mt19937 rng(28);
  ASSERT_EQ(CorpusFiles().size(), 48u) << CorpusDir();
  for (const auto& name : CorpusFiles()) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(CorpusDir() + "/" + name);
    for (int i = 0; i < 25; ++i) DecodeDamaged(Mutate(file, rng), static_cast<uint32_t>(i));
  }
}

}  // namespace
