// Page-sized coverage planes (one byte a pixel) for soft masks, kept between operations so that a mask costs
// what it covers rather than the page: a plane is handed out all 0 and only the rectangle its last user
// declared is cleared again before it goes to the next.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/raster/RasterBitmap.h"

// A rectangle of pixels, inclusive; empty when xMin > xMax or yMin > yMax.
struct RasterPixelRect {
  int32_t xMin = 0;
  int32_t yMin = 0;
  int32_t xMax = -1;
  int32_t yMax = -1;
  bool IsEmpty() const { return xMin > xMax || yMin > yMax; }
};

class RasterMaskPlanes {
 public:
  // Free planes kept for later operations; planes still in use never count against it.
  static constexpr size_t kKeptFreePlanes = 2;

  // A kMono8 top-down plane of width x height whose every byte is 0. The caller may write inside `writable`
  // (cut to the plane) and nowhere else: that rectangle is what the next user's clearing covers. The plane is
  // free again once every holder of the returned pointer (render states included) has let it go. Throws
  // AllocException when a new plane cannot be allocated.
  std::shared_ptr<RasterBitmap> Acquire(int32_t width, int32_t height, RasterPixelRect writable);

  // Planes held, in use or not (for tests).
  size_t PlaneCount() const { return planes_.size(); }

  // Every plane is 0 outside the rectangle declared for it: what its users drew stayed inside. Reads the
  // whole of every plane, so it runs in the checking build only.
  bool Validate() const;

 private:
  struct Plane {
    std::shared_ptr<RasterBitmap> bitmap;
    RasterPixelRect dirty;  // every byte outside it is 0
  };

  std::vector<Plane> planes_;
};
