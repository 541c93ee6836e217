#include "engine/raster/RasterType3GlyphCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "tests/engine/raster/RasterTestHelpers.h"

namespace {

RasterType3GlyphCache Make(int32_t w, int32_t h, bool aa = true) {
  return RasterType3GlyphCache(12, 0, 1, 0, 0, -1, -2, -3, w, h, true, aa);
}

// A kMono8 glyph bitmap of w x h filled with value.
std::unique_ptr<RasterBitmap> GlyphBitmap(int32_t w, int32_t h, uint8_t value) {
  auto bm = std::make_unique<RasterBitmap>(w, h, 1, kMono8, false, true);
  std::memset(bm->GetRowsBase(), value, static_cast<size_t>(bm->GetRowBytes()) * h);
  return bm;
}

}  // namespace

TEST(RasterType3GlyphCache, SetsShrinkWithTheGlyphSize) {
  struct Case {
    int32_t w, h;
    bool aa;
    int32_t size, sets;
  };
  for (const Case& c : {Case{30, 30, true, 900, 8}, Case{50, 50, true, 2500, 4}, Case{100, 100, true, 10000, 1},
                        Case{100, 100, false, 1300, 8}, Case{17, 3, false, 9, 8}}) {
    RasterType3GlyphCache cache = Make(c.w, c.h, c.aa);
    EXPECT_EQ(cache.GetGlyphSize(), c.size) << c.w;
    EXPECT_EQ(cache.GetSets(), c.sets) << c.w;
    EXPECT_TRUE(cache.IsValidBox());
    EXPECT_TRUE(cache.Validate());
  }
}

// Unreasonable boxes fall back to 100 x 100; the size is checked before the product is formed.
TEST(RasterType3GlyphCache, UnreasonableBoxesFallBack) {
  const int32_t big = std::numeric_limits<int32_t>::max();
  struct Case {
    int32_t w, h;
  };
  for (const Case& c : {Case{400, 300}, Case{0, 10}, Case{10, -1}, Case{big, big}, Case{big, 2}, Case{65536, 65536},
                        Case{-big, -big}}) {
    RasterType3GlyphCache cache = Make(c.w, c.h);
    EXPECT_EQ(cache.GetGlyphWidth(), 100) << c.w << " x " << c.h;
    EXPECT_EQ(cache.GetGlyphHeight(), 100);
    EXPECT_FALSE(cache.IsValidBox());
    EXPECT_EQ(cache.GetGlyphX(), -2);  // the offset is kept
  }
  RasterType3GlyphCache edge = Make(1000, 100);  // exactly 100,000 pixels is still fine
  EXPECT_TRUE(edge.IsValidBox());
  EXPECT_EQ(edge.GetSets(), 1);
}

TEST(RasterType3GlyphCache, MatchesFontAndLinearTransformExactly) {
  RasterType3GlyphCache cache = Make(10, 10);
  const double same[4] = {1, 0, 0, -1}, other[4] = {1, 0, 0, -1.0000001};
  EXPECT_TRUE(cache.Matches(12, 0, same));
  EXPECT_FALSE(cache.Matches(12, 1, same));
  EXPECT_FALSE(cache.Matches(13, 0, same));
  EXPECT_FALSE(cache.Matches(12, 0, other));
}

// A reserved slot is invisible until its bitmap has been copied in.
TEST(RasterType3GlyphCache, ReservedSlotIsNeverFoundBeforeItIsFilled) {
  RasterType3GlyphCache cache = Make(6, 4);
  EXPECT_EQ(cache.Lookup(65), -1);
  const int32_t slot = cache.Reserve(65);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(cache.Lookup(65), -1);
  std::unique_ptr<RasterBitmap> bm = GlyphBitmap(6, 4, 0xAB);
  EXPECT_FALSE(cache.Fill(slot, 66, *bm));  // not the code it was reserved for
  EXPECT_EQ(cache.Lookup(65), -1);
  EXPECT_TRUE(cache.Fill(slot, 65, *bm));
  EXPECT_EQ(cache.Lookup(65), slot);
  EXPECT_FALSE(cache.Fill(slot, 65, *bm));  // filled once
  const RasterGlyphBitmap g = cache.GetGlyph(slot);
  EXPECT_EQ(g.x, 2);
  EXPECT_EQ(g.y, 3);
  EXPECT_EQ(g.width, 6);
  EXPECT_EQ(g.height, 4);
  EXPECT_TRUE(g.antiAliased);
  EXPECT_FALSE(g.OwnsData());
  EXPECT_EQ(g.data[0], 0xAB);
  EXPECT_EQ(g.data[23], 0xAB);

  // A bitmap too small or of the wrong format is refused.
  const int32_t next = cache.Reserve(65 + 8);
  EXPECT_FALSE(cache.Fill(next, 73, *GlyphBitmap(5, 4, 1)));
  RasterBitmap mono(6, 4, 1, kMono1, false, true);
  EXPECT_FALSE(cache.Fill(next, 73, mono));
  EXPECT_EQ(cache.Lookup(73), -1);
}

// Nested glyphs of the same set can take over a slot while its own glyph is still being drawn: the outer
// glyph's fill must then not land in a slot that now belongs to another code.
TEST(RasterType3GlyphCache, SlotTakenOverByNestedGlyphsIsNotFilled) {
  RasterType3GlyphCache cache = Make(4, 4);
  const int32_t outer = cache.Reserve(1);
  int32_t inner = -1;
  for (int i = 1; i <= 8; ++i) inner = cache.Reserve(1 + 8 * i);  // same set; the eighth takes the outer slot
  EXPECT_EQ(inner, outer);
  EXPECT_FALSE(cache.Fill(outer, 1, *GlyphBitmap(4, 4, 9)));
  EXPECT_EQ(cache.Lookup(1), -1);
  EXPECT_TRUE(cache.Fill(inner, 65, *GlyphBitmap(4, 4, 7)));
  EXPECT_EQ(cache.Lookup(65), inner);
}

TEST(RasterType3GlyphCache, FirstInFirstOutWithinASet) {
  RasterType3GlyphCache cache = Make(30, 30);  // 8 sets
  ASSERT_EQ(cache.GetSets(), 8);
  std::unique_ptr<RasterBitmap> bm = GlyphBitmap(30, 30, 1);
  for (int i = 0; i < 8; ++i) {
    const int32_t code = 3 + 8 * i;  // all in set 3
    const int32_t slot = cache.Reserve(code);
    EXPECT_GE(slot, 24);
    EXPECT_LT(slot, 32);
    ASSERT_TRUE(cache.Fill(slot, code, *bm));
  }
  EXPECT_GE(cache.Lookup(3), 0);  // a hit does not refresh the slot
  const int32_t ninth = cache.Reserve(3 + 64);
  ASSERT_TRUE(cache.Fill(ninth, 3 + 64, *bm));
  EXPECT_EQ(cache.Lookup(3), -1);
  for (int i = 1; i < 9; ++i) EXPECT_GE(cache.Lookup(3 + 8 * i), 0) << i;
  EXPECT_TRUE(cache.Validate());
  // Other sets are untouched.
  EXPECT_EQ(cache.Lookup(4), -1);

  // With one set, codes 5 and 13 share it.
  RasterType3GlyphCache one = Make(100, 100);
  ASSERT_EQ(one.GetSets(), 1);
  std::unique_ptr<RasterBitmap> big = GlyphBitmap(100, 100, 2);
  const int32_t a = one.Reserve(5);
  const int32_t b = one.Reserve(13);
  EXPECT_NE(a, b);
  EXPECT_TRUE(one.Fill(a, 5, *big));
  EXPECT_TRUE(one.Fill(b, 13, *big));
  EXPECT_EQ(one.Lookup(5), a);
  EXPECT_EQ(one.Lookup(13), b);
}

// A 1-bit cache keeps whole-byte rows and draws through the rasteriser like any glyph.
TEST(RasterType3GlyphCache, OneBitSlotDrawsThroughTheRasteriser) {
  RasterType3GlyphCache cache(1, 0, 1, 0, 0, 1, -1, -2, 10, 2, true, false);
  EXPECT_EQ(cache.GetGlyphSize(), 4);
  RasterBitmap bm(10, 2, 1, kMono1, false, true);
  std::memset(bm.GetRowsBase(), 0, static_cast<size_t>(bm.GetRowBytes()) * 2);
  bm.GetData()[0] = 0x81;                 // row 0: pixels 0 and 7
  bm.GetData()[bm.GetRowSize() + 1] = 0x40;  // row 1: pixel 9
  const int32_t slot = cache.Reserve(7);
  ASSERT_TRUE(cache.Fill(slot, 7, bm));
  rastertest::Canvas cv(20, 20, kMono8, true, false, 255, 0);
  const RasterGlyphBitmap glyph = cache.GetGlyph(slot);
  ASSERT_EQ(cv->FillGlyph(5, 5, &glyph), kRasterOk);
  // The glyph box starts at origin + (glyph x, glyph y) = (4, 3).
  EXPECT_EQ(cv.Alpha(4, 3), 255);
  EXPECT_EQ(cv.Alpha(11, 3), 255);
  EXPECT_EQ(cv.Alpha(13, 4), 255);
  EXPECT_EQ(cv.CountInked(255), 3);
}

// A glyph kept for a place is found there alone; one kept for no place is found everywhere. The same code can
// be kept for two places at once.
TEST(RasterType3GlyphCache, GlyphsKeptForAPlaceAreFoundThereAlone) {
  RasterType3GlyphCache cache = Make(4, 4);
  const auto bm = GlyphBitmap(4, 4, 5);
  const std::string here = "here", there = "there", elsewhere = "elsewhere";
  const int32_t placed = cache.Reserve(65);
  ASSERT_TRUE(cache.Fill(placed, 65, *bm, here));
  EXPECT_EQ(cache.Lookup(65, &here), placed);
  EXPECT_EQ(cache.Lookup(65, &there), -1);
  EXPECT_EQ(cache.Lookup(65), -1);
  EXPECT_TRUE(cache.HoldsPlaced(65));
  const int32_t other = cache.Reserve(65);
  ASSERT_TRUE(cache.Fill(other, 65, *bm, there));
  EXPECT_EQ(cache.Lookup(65, &here), placed);
  EXPECT_EQ(cache.Lookup(65, &there), other);
  const int32_t anywhere = cache.Reserve(66);
  ASSERT_TRUE(cache.Fill(anywhere, 66, *bm));
  EXPECT_FALSE(cache.HoldsPlaced(66));
  for (const std::string* place : {static_cast<const std::string*>(nullptr), &here, &elsewhere}) {
    EXPECT_EQ(cache.Lookup(66, place), anywhere);
  }
  EXPECT_TRUE(cache.Validate());
}
