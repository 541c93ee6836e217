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

TEST(RasterGlyphCache, SetsShrinkToTheByteBudgetAndHugeSlotsGetNoCache) {
  struct Case {
    int64_t width, height;
    bool antiAliased;
    bool made;
    int32_t sets;
  } cases[] = {
      {15, 15, true, true, 8},         // 225 bytes x 64 slots: well inside 128 KiB
      {50, 50, true, true, 4},         // 2500 x 8 x 8 = 160,000 > 131,072: halved once
      {200, 200, true, true, 1},       // one set of 40,000-byte slots exceeds the budget on its own
      {724, 724, true, true, 1},       // 524,176 x 8 just under 4 MiB
      {725, 725, true, false, 0},      // just over: rendered each time instead
      {2000, 2000, false, true, 1},    // one-bit slots are an eighth of the size
      {20000, 20000, true, false, 0},  // what a careless cache would allocate hundreds of megabytes for
      {int64_t{1} << 40, 3, true, false, 0},
      {0, 10, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    auto cache = RasterGlyphCache::Create(c.width, c.height, c.antiAliased);
    ASSERT_EQ(cache != nullptr, c.made);
    if (!cache) continue;
    EXPECT_EQ(cache->GetSets(), c.sets);
    EXPECT_TRUE(cache->Validate());
  }
}

TEST(RasterGlyphCache, HitsRefreshAndMissesReplaceTheLeastRecentlyUsed) {
  auto cache = RasterGlyphCache::Create(8, 8, true);
  ASSERT_TRUE(cache);
  const int32_t sets = cache->GetSets();
  ASSERT_EQ(sets, 8);
  std::vector<uint8_t> buffer;
  RasterGlyphBitmap out;
  // Eight codes of one set fill it; code 0 is then refreshed by a hit.
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_FALSE(cache->Lookup(i * sets, 0, 0, &out));
    ASSERT_TRUE(cache->Store(i * sets, 0, 0, MakeGlyph(&buffer, 4, 4, static_cast<uint8_t>(10 + i)), &out));
    EXPECT_FALSE(out.freeData);
    EXPECT_EQ(out.data[0], 10 + i);
  }
  ASSERT_TRUE(cache->Lookup(0, 0, 0, &out));
  EXPECT_EQ(out.data[0], 10);
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, 3);
  // A ninth code evicts code 8 (the oldest now), not the refreshed code 0.
  ASSERT_TRUE(cache->Store(8 * sets, 0, 0, MakeGlyph(&buffer, 4, 4, 99), &out));
  EXPECT_TRUE(cache->Lookup(0, 0, 0, &out));
  EXPECT_FALSE(cache->Lookup(1 * sets, 0, 0, &out));
  EXPECT_TRUE(cache->Lookup(8 * sets, 0, 0, &out));
  EXPECT_EQ(out.data[0], 99);
  // Fractions are part of the key; other sets were never touched.
  EXPECT_FALSE(cache->Lookup(0, 1, 0, &out));
  EXPECT_FALSE(cache->Lookup(1, 0, 0, &out));
  EXPECT_EQ(cache->GetHits(), 3);
  EXPECT_TRUE(cache->Validate());
}

// A glyph drawn at all four quarter-pixel positions keeps every variant without evicting the glyphs that
// fill its own set.
TEST(RasterGlyphCache, QuarterPixelVariantsDoNotEvictTheirSet) {
  auto cache = RasterGlyphCache::Create(8, 8, true);
  ASSERT_TRUE(cache);
  const int32_t sets = cache->GetSets();
  std::vector<uint8_t> buffer;
  RasterGlyphBitmap out;
  for (int32_t i = 0; i < RasterGlyphCache::kWays; ++i) {
    ASSERT_TRUE(cache->Store(i * sets, 0, 0, MakeGlyph(&buffer, 4, 4, static_cast<uint8_t>(i)), &out));
  }
  for (int32_t f = 1; f < 4; ++f) {
    ASSERT_TRUE(cache->Store(0, f, 0, MakeGlyph(&buffer, 4, 4, static_cast<uint8_t>(100 + f)), &out));
  }
  for (int32_t i = 0; i < RasterGlyphCache::kWays; ++i) {
    ASSERT_TRUE(cache->Lookup(i * sets, 0, 0, &out)) << i;
    EXPECT_EQ(out.data[0], i);
  }
  for (int32_t f = 1; f < 4; ++f) {
    ASSERT_TRUE(cache->Lookup(0, f, 0, &out)) << f;
    EXPECT_EQ(out.data[0], 100 + f);
  }
  EXPECT_TRUE(cache->Validate());
}

TEST(RasterGlyphCache, GlyphsLargerThanASlotAreNotStored) {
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
