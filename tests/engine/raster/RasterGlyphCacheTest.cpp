#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/raster/RasterGlyphCache.h"

namespace {

// A glyph record over a buffer filled with one byte value.
RasterGlyphBitmap MakeGlyph(std::vector<uint8_t>* buffer, int32_t width, int32_t height, uint8_t value,
                            bool antiAliased = true) {
  const int32_t rowBytes = antiAliased ? width : (width + 7) >> 3;
  buffer->assign(static_cast<size_t>(rowBytes * height), value);
  RasterGlyphBitmap g;
  g.x = 1;
  g.y = height - 1;
  g.width = width;
  g.height = height;
  g.antiAliased = antiAliased;
  g.data = buffer->data();
  return g;
}

}  // namespace

TEST(RasterGlyphCache, BudgetHoldsEightLargestGlyphsAndHugeBoxesGetNoCache) {
  constexpr int64_t kEntry = RasterGlyphCache::kEntryBytes;
  struct Case {
    int64_t width, height;
    bool antiAliased;
    bool made;
    int64_t budget;
  } cases[] = {
      {15, 15, true, true, 0x20000},                  // 225-byte glyphs: well inside 128 KiB
      {50, 50, true, true, 0x20000},                  // 8 x 2,564 still inside
      {200, 200, true, true, 8 * (40000 + kEntry)},   // eight of the largest exceed 128 KiB on their own
      {724, 724, true, true, 8 * (524176 + kEntry)},  // 524,176 x 8 just under 4 MiB
      {725, 725, true, false, 0},                     // just over: rendered each time instead
      {2000, 2000, false, true, 8 * (500000 + kEntry)},  // one-bit glyphs are an eighth of the size
      {20000, 20000, true, false, 0},  // what a careless cache would allocate hundreds of megabytes for
      {int64_t{1} << 40, 3, true, false, 0},
      {0, 10, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    auto cache = RasterGlyphCache::Create(c.width, c.height, c.antiAliased);
    ASSERT_EQ(cache != nullptr, c.made);
    if (!cache) continue;
    EXPECT_EQ(cache->GetBudget(), c.budget);
    EXPECT_EQ(cache->GetBytes(), 0);  // nothing is allocated before a glyph comes
    EXPECT_TRUE(cache->Validate());
  }
}

// A budget of exactly eight 100 x 100 glyphs: the ninth drops the least recently used, and a hit refreshes.
TEST(RasterGlyphCache, HitsRefreshAndStoresDropTheLeastRecentlyUsed) {
  auto cache = RasterGlyphCache::Create(200, 200, true);
  ASSERT_TRUE(cache);
  const int64_t perGlyph = 100 * 100 + RasterGlyphCache::kEntryBytes;
  const int32_t fit = static_cast<int32_t>(cache->GetBudget() / perGlyph);
  ASSERT_GE(fit, 8);
  std::vector<uint8_t> buffer;
  RasterGlyphBitmap out;
  for (int32_t i = 0; i < fit; ++i) {
    EXPECT_FALSE(cache->Lookup(i, 0, 0, &out));
    ASSERT_TRUE(cache->Store(i, 0, 0, MakeGlyph(&buffer, 100, 100, static_cast<uint8_t>(10 + i)), &out));
    EXPECT_FALSE(out.OwnsData());
    EXPECT_EQ(out.data[0], 10 + i);
  }
  EXPECT_EQ(cache->GetCount(), fit);
  ASSERT_TRUE(cache->Lookup(0, 0, 0, &out));
  EXPECT_EQ(out.data[0], 10);
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, 99);
  // The next glyph drops code 1 (the oldest now), not the refreshed code 0.
  ASSERT_TRUE(cache->Store(fit, 0, 0, MakeGlyph(&buffer, 100, 100, 99), &out));
  EXPECT_TRUE(cache->Lookup(0, 0, 0, &out));
  EXPECT_FALSE(cache->Lookup(1, 0, 0, &out));
  EXPECT_TRUE(cache->Lookup(2, 0, 0, &out));
  EXPECT_TRUE(cache->Lookup(fit, 0, 0, &out));
  EXPECT_EQ(out.data[0], 99);
  // Fractions are part of the key.
  EXPECT_FALSE(cache->Lookup(0, 1, 0, &out));
  EXPECT_FALSE(cache->Lookup(0, 0, 1, &out));
  EXPECT_EQ(cache->GetHits(), 4);
  EXPECT_LE(cache->GetBytes(), cache->GetBudget());
  EXPECT_TRUE(cache->Validate());
  // One glyph of the largest size makes room for itself by dropping as many of the oldest small ones as it
  // needs (codes 3 to 6); the ones just used stay.
  ASSERT_TRUE(cache->Store(500, 0, 0, MakeGlyph(&buffer, 200, 200, 7), &out));
  EXPECT_TRUE(cache->Lookup(500, 0, 0, &out));
  for (int32_t code = 3; code <= 6; ++code) EXPECT_FALSE(cache->Lookup(code, 0, 0, &out)) << code;
  EXPECT_TRUE(cache->Lookup(7, 0, 0, &out));
  EXPECT_TRUE(cache->Lookup(2, 0, 0, &out));
  EXPECT_TRUE(cache->Validate());
}

// Glyphs take the bytes they need rather than a slot of the font's largest glyph: a text's worth of small
// glyphs at all four quarter-pixel positions stays whole in a cache for a box of 40 x 40 pixels.
TEST(RasterGlyphCache, SmallGlyphsAtEveryFractionAllStay) {
  auto cache = RasterGlyphCache::Create(40, 40, true);
  ASSERT_TRUE(cache);
  std::vector<uint8_t> buffer;
  RasterGlyphBitmap out;
  for (int32_t code = 0; code < 100; ++code) {
    for (int32_t f = 0; f < 4; ++f) {
      ASSERT_TRUE(cache->Store(code, f, 0, MakeGlyph(&buffer, 12, 16, static_cast<uint8_t>(code + f)), &out));
    }
  }
  for (int32_t code = 0; code < 100; ++code) {
    for (int32_t f = 0; f < 4; ++f) {
      ASSERT_TRUE(cache->Lookup(code, f, 0, &out)) << code << " " << f;
      EXPECT_EQ(out.data[12 * 16 - 1], code + f);
    }
  }
  EXPECT_EQ(cache->GetMisses(), 0);
  EXPECT_TRUE(cache->Validate());
}

// Storing a glyph the cache holds already replaces it.
TEST(RasterGlyphCache, StoringAgainReplaces) {
  auto cache = RasterGlyphCache::Create(8, 8, true);
  ASSERT_TRUE(cache);
  std::vector<uint8_t> buffer;
  RasterGlyphBitmap out;
  ASSERT_TRUE(cache->Store(5, 2, 0, MakeGlyph(&buffer, 4, 4, 1), &out));
  ASSERT_TRUE(cache->Store(5, 2, 0, MakeGlyph(&buffer, 3, 2, 2), &out));
  EXPECT_EQ(cache->GetCount(), 1);
  ASSERT_TRUE(cache->Lookup(5, 2, 0, &out));
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.data[0], 2);
  EXPECT_TRUE(cache->Validate());
}

TEST(RasterGlyphCache, GlyphsLargerThanTheBoxAreNotStored) {
  auto cache = RasterGlyphCache::Create(6, 5, false);
  ASSERT_TRUE(cache);
  std::vector<uint8_t> buffer;
  RasterGlyphBitmap out;
  EXPECT_FALSE(cache->Store(1, 0, 0, MakeGlyph(&buffer, 7, 5, 0xFF, false), &out));
  EXPECT_FALSE(cache->Store(1, 0, 0, MakeGlyph(&buffer, 6, 6, 0xFF, false), &out));
  EXPECT_FALSE(cache->Store(1, 0, 0, MakeGlyph(&buffer, 6, 5, 0xFF, true), &out));  // wrong depth
  EXPECT_FALSE(cache->Lookup(1, 0, 0, &out));
  ASSERT_TRUE(cache->Store(1, 0, 0, MakeGlyph(&buffer, 6, 5, 0xFC, false), &out));
  EXPECT_FALSE(out.antiAliased);
  EXPECT_EQ(out.data[4], 0xFC);
  EXPECT_TRUE(cache->Validate());
}
