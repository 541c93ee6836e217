// Random mutations of real and built font files go through every parser and the rewriter: they must come out
// clean under the sanitizers, and every lookup must stay in range.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "FontTestSupport.h"
#include "base/CheckedAlloc.h"
#include "engine/fonts/FontFileCff.h"
#include "engine/fonts/FontFileIdentify.h"
#include "engine/fonts/FontFileTrueType.h"
#include "engine/fonts/FontFileType1.h"

using fonttest::Bytes;

namespace {

// Output callback for WriteRepaired that appends each written chunk to the Bytes passed as `data`.
void Sink(void* data, const char* bytes, int n) {
  static_cast<Bytes*>(data)->insert(static_cast<Bytes*>(data)->end(), bytes, bytes + n);
}

void ExerciseCff(const FontFileCff& cff) {
  (void)cff.GetName();
  if (const char* const* enc = cff.GetEncoding()) {
    size_t total = 0;
    // Each of the 256 slots may hold a name, and a bounded name keeps the total at most 256 × 255.
    for (int i = 0; i < 256; ++i) total += enc[i] ? std::strlen(enc[i]) : 0;
    EXPECT_LE(total, 256u * 255u);
  }
  int count = 0;
  int* map = cff.GetCidToGlyphMap(&count);
  // Every CID must map to an existing glyph index, since a damaged charset or FDSelect could
  // otherwise yield an index past the glyph table.
  for (int i = 0; i < count; ++i) EXPECT_LT(map[i], cff.GetGlyphCount());
  // The map belongs to the caller and is released with CheckedFree.
  CheckedFree(map);
  for (int g = 0; g < cff.GetGlyphCount() && g < 50; ++g) {
    char* s = cff.MakeSidString(cff.GetCharsetValue(g));
    CheckedFree(s);
    (void)cff.GetFdIndex(g);
  }
}

void ExerciseTrueType(const FontFileTrueType& font, int depth) {
  // The loop starts at -1 and ends at the cmap count, so both neighbours of the valid index range
  // are tried. The codes go below zero and past 0xFFFF.
  for (int i = -1; i <= font.GetCmapCount(); ++i) {
    for (int code : {-5, 0, 32, 65, 255, 256, 0x4E00, 0xF041, 0xFFFF, 0x10000}) (void)font.MapCodeToGlyph(i, code);
  }
  for (const char* name : {"A", ".notdef", "space", "zero", "uni4E00"}) (void)font.MapNameToGlyph(name);
  int count = 0;
  int* map = font.GetCffCidToGlyphMap(&count);
  CheckedFree(map);
  Bytes out;
  font.WriteRepaired(&Sink, &out, nullptr, nullptr);
  // Depth stops the recursion after one re-read. Empty output, which the rewriter gives for fonts
  // it does not write, is skipped.
  if (depth == 0 && !out.empty()) {
    // What the rewriter writes is read again and rewritten once more.
    FontFileTrueType again(out.data(), static_cast<int32_t>(out.size()), false);
    if (again.IsOk()) ExerciseTrueType(again, 1);
  }
}

void ExerciseAll(const Bytes& data) {
  fonttest::ByteSource src{&data};
  (void)IdentifyFontStream(&fonttest::ByteSource::Next, &src);
  const int32_t length = static_cast<int32_t>(data.size());
  if (std::unique_ptr<FontFileCff> cff{FontFileCff::FromMemory(data.data(), length)}) ExerciseCff(*cff);
  // Face 1 exercises collections; for a single font it must simply fail IsOk.
  for (int face = 0; face < 2; ++face) {
    FontFileTrueType font(data.data(), length, false, face);
    if (font.IsOk()) ExerciseTrueType(font, 0);
  }
  std::unique_ptr<FontFileType1> t1(FontFileType1::FromMemory(data.data(), length));
  (void)t1->GetName();
  (void)t1->GetEncoding();
}

Bytes Mutate(const Bytes& in, std::mt19937& rng) {
  Bytes b = in;
  if (b.empty()) return b;
  // Returns a value from 0 to limit - 1; limit is never zero because empty input returned above.
  auto pick = [&](size_t limit) { return std::uniform_int_distribution<size_t>(0, limit - 1)(rng); };
  // Structure sits at the start: half of the changes go to the first kilobyte.
  auto position = [&] { return pick(rng() % 2 ? std::min<size_t>(b.size(), 1024) : b.size()); };
  // Half of the mutations overwrite 1 to 16 random bytes, a quarter write one boundary word, and a
  // quarter truncate.
  switch (rng() % 4) {
    case 0:
    case 1: {
      int n = 1 + static_cast<int>(rng() % 16);
      for (int i = 0; i < n; ++i) b[position()] = static_cast<uint8_t>(rng());
      break;
    }
    case 2: {
      static const uint32_t words[] = {0, 1, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000, 12};
      // Clearing the low bit puts the word at an even offset.
      size_t at = position() & ~size_t{1};
      uint32_t w = words[rng() % 8];
      // Writes the word high byte first, stopping at the end of the buffer for a word that would
      // overhang it.
      for (int k = 0; k < 4 && at + k < b.size(); ++k) b[at + k] = static_cast<uint8_t>(w >> (24 - 8 * k));
      break;
    }
    default:
      // pick returns at most size - 1, so truncation always removes at least one byte and can
      // leave none.
      b.resize(pick(b.size()));
      break;
  }
  return b;
}

TEST(FontFileMutation, ParsersSurviveDamagedFiles) {
  std::vector<Bytes> inputs;
  for (const char* path : {"/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf",
                           "/usr/share/fonts/opentype/urw-base35/D050000L.otf",
                           "/usr/share/fonts/X11/Type1/D050000L.pfb",
                           "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1"}) {
    inputs.push_back(fonttest::ReadFile(path));
    ASSERT_FALSE(inputs.back().empty()) << path;
  }
  fonttest::CffSpec cid;
  cid.cid = true;
  cid.glyphs = 40;
  cid.fdCount = 3;
  cid.charsetOffset = -1;
  cid.charset = {2, 0, 10, 0, 38};
  cid.encodingOffset = -2;
  cid.fdSelect = {3, 0, 2, 0, 0, 1, 0, 20, 2, 0, 40};
  inputs.push_back(fonttest::BuildCff(cid));
  fonttest::CffSpec named;
  named.glyphs = 8;
  named.strings = {"one", "two"};
  named.charsetOffset = -1;
  named.charset = {0, 0, 1, 1, 135, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6};
  named.encodingOffset = -1;
  named.encoding = {0x81, 1, 65, 6, 1, 200, 1, 135};
  inputs.push_back(fonttest::BuildCff(named));
  // A collection of the TrueType and OpenType CFF inputs, so collection face lookup is mutated
  // too.
  inputs.push_back(fonttest::Collection({inputs[0], inputs[1]}));

  // A fixed seed makes every run mutate the same bytes, so a failure can be reproduced.
  std::mt19937 rng(20240611);
  for (const Bytes& input : inputs) {
    ExerciseAll(input);
    // Each mutation starts again from the intact input, so damage does not pile up across
    // iterations.
    for (int i = 0; i < 120; ++i) ExerciseAll(Mutate(input, rng));
  }
}

}  // namespace
