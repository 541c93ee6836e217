/*
 * Recycles coverage planes. Acquire first looks for a plane that only this pool still holds and
 * that has the requested size. It clears just the rectangle recorded against that plane and then
 * records the caller's writable one. Failing that, it drops surplus free planes and makes a new
 * plane. The recorded rectangle is what makes the partial clear enough, and Validate checks it by
 * scanning every byte.
 */
#include "engine/raster/RasterMaskPlanes.h"

#include <algorithm>
#include <cstring>

#include "engine/raster/RasterTypes.h"

namespace {

RasterPixelRect CutTo(RasterPixelRect r, int32_t width, int32_t height) {
  r.xMin = std::max(r.xMin, 0);
  r.yMin = std::max(r.yMin, 0);
  r.xMax = std::min(r.xMax, width - 1);
  r.yMax = std::min(r.yMax, height - 1);
  return r;
}

void ZeroRect(RasterBitmap* plane, const RasterPixelRect& r) {
  if (r.IsEmpty() || !plane->HasRows()) return;
  const int64_t rowSize = plane->GetRowSize();
  // Since xMax was cut to width - 1, this holds only when the row size equals the width; padded
  // rows take the per-row loop.
  if (r.xMin == 0 && r.xMax + 1 == rowSize) {
    // Whole rows lie back to back: one pass.
    std::memset(plane->GetData() + r.yMin * rowSize, 0, static_cast<size_t>((r.yMax - r.yMin + 1) * rowSize));
    return;
  }
  for (int32_t y = r.yMin; y <= r.yMax; ++y) {
    std::memset(plane->GetData() + static_cast<int64_t>(y) * plane->GetRowSize() + r.xMin, 0,
                static_cast<size_t>(r.xMax - r.xMin + 1));
  }
}

bool ZeroOutside(const RasterBitmap& plane, const RasterPixelRect& r) {
  if (!plane.HasRows()) return true;
  for (int32_t y = 0; y < plane.GetHeight(); ++y) {
    const uint8_t* row = plane.GetData() + static_cast<int64_t>(y) * plane.GetRowSize();
    const bool rowInside = y >= r.yMin && y <= r.yMax;
    for (int32_t x = 0; x < plane.GetWidth(); ++x) {
      if (row[x] != 0 && !(rowInside && x >= r.xMin && x <= r.xMax)) return false;
    }
  }
  return true;
}

}  // namespace

bool RasterMaskPlanes::Validate() const {
  for (const Plane& p : planes_) {
    if (!ZeroOutside(*p.bitmap, p.dirty)) return false;
  }
  return true;
}

std::shared_ptr<RasterBitmap> RasterMaskPlanes::Acquire(int32_t width, int32_t height, RasterPixelRect writable) {
  RASTER_VALIDATE(*this);
  writable = CutTo(writable, width, height);
  // A free plane of the size: only what its last user may have written needs clearing.
  for (Plane& p : planes_) {
    // A use count of 1 means planes_ holds the only reference, so no caller or render state is
    // still drawing into it.
    if (p.bitmap.use_count() != 1 || p.bitmap->GetWidth() != width || p.bitmap->GetHeight() != height) continue;
    ZeroRect(p.bitmap.get(), p.dirty);
    p.dirty = writable;
    return p.bitmap;
  }
  // Free planes of other sizes beyond the kept number go before a new one is made.
  size_t free = 0;
  for (auto it = planes_.begin(); it != planes_.end();) {
    // With kKeptFreePlanes 2, the first free plane met is kept and the second and later ones are
    // erased, so once the new plane is let go at most two free planes remain.
    if (it->bitmap.use_count() == 1 && ++free >= kKeptFreePlanes) {
      it = planes_.erase(it);
    } else {
      ++it;
    }
  }
  auto bitmap = std::make_shared<RasterBitmap>(width, height, 1, kMono8, false, true, true);
  planes_.push_back(Plane{bitmap, writable});
  return bitmap;
}
