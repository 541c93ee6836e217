// The pool of reused soft-mask planes: every plane handed out reads 0 everywhere, whatever its last user
// wrote inside the rectangle it declared, and a plane still held is never handed out again.
#include "engine/raster/RasterMaskPlanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Bytes of the plane that are not 0.
int64_t NonZero(const RasterBitmap& plane) {
  int64_t n = 0;
  for (int32_t y = 0; y < plane.GetHeight(); ++y) {
    for (int32_t x = 0; x < plane.GetWidth(); ++x) n += plane.GetData()[y * plane.GetRowSize() + x] != 0;
  }
  return n;
}

// Writes 255 over the part of r inside the plane, as a renderer confined to r would.
void Scribble(RasterBitmap* plane, RasterPixelRect r) {
  for (int32_t y = std::max(r.yMin, 0); y <= std::min(r.yMax, plane->GetHeight() - 1); ++y) {
    for (int32_t x = std::max(r.xMin, 0); x <= std::min(r.xMax, plane->GetWidth() - 1); ++x) {
      plane->GetData()[y * plane->GetRowSize() + x] = 255;
    }
  }
}

}  // namespace

TEST(RasterMaskPlanes, ReusedPlanesReadZeroEverywhere) {
  // Rectangles a user declares and fills, one after the other, on planes of the same size: inside, cut at
  // every edge, whole rows, whole plane, and empty.
  const RasterPixelRect rects[] = {{3, 2, 9, 5},    {-4, -3, 2, 1},  {15, 10, 30, 40}, {0, 4, 16, 6},
                                   {0, 0, 16, 11},  {5, 5, 4, 9},    {-9, -9, -1, -1}, {2, 2, 2, 2}};
  RasterMaskPlanes pool;
  const RasterBitmap* first = nullptr;
  for (const RasterPixelRect& r : rects) {
    std::shared_ptr<RasterBitmap> plane = pool.Acquire(17, 12, r);
    ASSERT_EQ(plane->GetWidth(), 17);
    ASSERT_EQ(plane->GetHeight(), 12);
    EXPECT_EQ(NonZero(*plane), 0) << r.xMin << "," << r.yMin << " " << r.xMax << "," << r.yMax;
    if (!first) first = plane.get();
    EXPECT_EQ(plane.get(), first);  // the free plane is reused, not a new one made
    Scribble(plane.get(), r);
  }
  EXPECT_EQ(pool.PlaneCount(), 1u);
}

TEST(RasterMaskPlanes, PlanesStillHeldAreNotHandedOut) {
  RasterMaskPlanes pool;
  std::shared_ptr<RasterBitmap> held = pool.Acquire(8, 8, {0, 0, 7, 7});
  Scribble(held.get(), {0, 0, 7, 7});
  std::weak_ptr<RasterBitmap> copyHeld = held;  // a saved render state would hold it the same way
  std::shared_ptr<RasterBitmap> other = pool.Acquire(8, 8, {1, 1, 2, 2});
  EXPECT_NE(other.get(), held.get());
  EXPECT_EQ(NonZero(*other), 0);
  EXPECT_EQ(NonZero(*held), 64);  // untouched by the second user
  held.reset();
  other.reset();
  // Both free now: the next user of the size gets one of them, cleared.
  std::shared_ptr<RasterBitmap> again = pool.Acquire(8, 8, {0, 0, 7, 7});
  EXPECT_EQ(NonZero(*again), 0);
  EXPECT_EQ(pool.PlaneCount(), 2u);
}

TEST(RasterMaskPlanes, FreePlanesOfOtherSizesAreNotHoarded) {
  RasterMaskPlanes pool;
  for (int32_t size = 4; size < 20; ++size) {
    std::shared_ptr<RasterBitmap> plane = pool.Acquire(size, size, {0, 0, size - 1, size - 1});
    Scribble(plane.get(), {0, 0, size - 1, size - 1});
    EXPECT_LE(pool.PlaneCount(), RasterMaskPlanes::kKeptFreePlanes);
  }
  // Ones still held are kept whatever their number.
  std::shared_ptr<RasterBitmap> a = pool.Acquire(5, 5, {}), b = pool.Acquire(6, 6, {}), c = pool.Acquire(7, 7, {});
  EXPECT_GE(pool.PlaneCount(), 3u);
  EXPECT_EQ(NonZero(*a) + NonZero(*b) + NonZero(*c), 0);
}

TEST(RasterMaskPlanes, ValidateCatchesAWriteOutsideTheDeclaredRectangle) {
  RasterMaskPlanes pool;
  std::shared_ptr<RasterBitmap> plane = pool.Acquire(10, 10, {2, 2, 5, 5});
  Scribble(plane.get(), {2, 2, 5, 5});
  EXPECT_TRUE(pool.Validate());
  plane->GetData()[6 * plane->GetRowSize() + 3] = 1;  // a row below the rectangle
  EXPECT_FALSE(pool.Validate());
  plane->GetData()[6 * plane->GetRowSize() + 3] = 0;
  plane->GetData()[3 * plane->GetRowSize() + 6] = 1;  // a column right of it
  EXPECT_FALSE(pool.Validate());
  plane->GetData()[3 * plane->GetRowSize() + 6] = 0;
}
