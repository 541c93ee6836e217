#include "engine/content/PdfPath.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <utility>

#include "base/CheckedAlloc.h"

namespace {

constexpr int32_t kInitialCapacity = 16;

// Doubles a capacity until it holds `needed`, refusing sizes past what the allocator accepts.
int32_t GrownCapacity(int32_t capacity, int32_t needed) {
  int64_t c = capacity > 0 ? capacity : kInitialCapacity;
  while (c < needed) c *= 2;
  if (c > INT32_MAX / 16) throw AllocException();
  return static_cast<int32_t>(c);
}

}  // namespace

PdfSubpath::PdfSubpath(double x0, double y0) {
  capacity = kInitialCapacity;
  x = CheckedAllocArrayOf<double>(capacity);
  y = CheckedAllocArrayOf<double>(capacity);
  curve = CheckedAllocArrayOf<int32_t>(capacity);
  x[0] = x0;
  y[0] = y0;
  curve[0] = 0;
  count = 1;
}

PdfSubpath::PdfSubpath(const PdfSubpath* other) {
  capacity = other->capacity;
  count = other->count;
  closed = other->closed;
  x = CheckedAllocArrayOf<double>(capacity);
  y = CheckedAllocArrayOf<double>(capacity);
  curve = CheckedAllocArrayOf<int32_t>(capacity);
  std::memcpy(x, other->x, sizeof(double) * count);
  std::memcpy(y, other->y, sizeof(double) * count);
  std::memcpy(curve, other->curve, sizeof(int32_t) * count);
}

PdfSubpath::~PdfSubpath() {
  CheckedFree(x);
  CheckedFree(y);
  CheckedFree(curve);
}

void PdfSubpath::Reserve(int32_t extra) {
  if (capacity - count >= extra) return;
  int32_t newCapacity = GrownCapacity(capacity, count + extra);
  x = CheckedReallocArrayOf<double>(x, newCapacity);
  y = CheckedReallocArrayOf<double>(y, newCapacity);
  curve = CheckedReallocArrayOf<int32_t>(curve, newCapacity);
  capacity = newCapacity;
}

void PdfSubpath::LineTo(double px, double py) {
  Reserve(1);
  x[count] = px;
  y[count] = py;
  curve[count] = 0;
  ++count;
}

void PdfSubpath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  Reserve(3);
  x[count] = x1;
  y[count] = y1;
  curve[count] = 1;
  x[count + 1] = x2;
  y[count + 1] = y2;
  curve[count + 1] = 1;
  x[count + 2] = x3;
  y[count + 2] = y3;
  curve[count + 2] = 0;
  count += 3;
}

void PdfSubpath::Close() {
  if (x[count - 1] != x[0] || y[count - 1] != y[0]) LineTo(x[0], y[0]);
  closed = 1;
}

PdfPath::PdfPath() {
  capacity = kInitialCapacity;
  subpaths = CheckedAllocArrayOf<PdfSubpath*>(capacity);
}

PdfPath::~PdfPath() {
  for (int32_t i = 0; i < count; ++i) delete subpaths[i];
  CheckedFree(subpaths);
}

PdfPath* PdfPath::Copy() const {
  auto p = std::make_unique<PdfPath>();
  p->movePending = movePending;
  p->moveX = moveX;
  p->moveY = moveY;
  for (int32_t i = 0; i < count; ++i) p->Append(std::make_unique<PdfSubpath>(subpaths[i]));
  return p.release();
}

void PdfPath::Append(std::unique_ptr<PdfSubpath> sub) {
  if (count == capacity) {
    int32_t newCapacity = GrownCapacity(capacity, count + 1);
    subpaths = CheckedReallocArrayOf<PdfSubpath*>(subpaths, newCapacity);
    capacity = newCapacity;
  }
  subpaths[count++] = sub.release();
}

void PdfPath::MoveTo(double px, double py) {
  movePending = 1;
  moveX = px;
  moveY = py;
}

PdfSubpath* PdfPath::OpenSubpath() {
  if (movePending) {
    Append(std::make_unique<PdfSubpath>(moveX, moveY));
  } else if (count > 0 && subpaths[count - 1]->closed) {
    const PdfSubpath* last = subpaths[count - 1];
    Append(std::make_unique<PdfSubpath>(last->x[last->count - 1], last->y[last->count - 1]));
  }
  movePending = 0;
  return count > 0 ? subpaths[count - 1] : nullptr;
}

// Without a current point (a caller that skipped HasCurrentPoint) the segment is dropped rather than
// written before the first subpath.
void PdfPath::LineTo(double px, double py) {
  if (PdfSubpath* sub = OpenSubpath()) sub->LineTo(px, py);
}

void PdfPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (PdfSubpath* sub = OpenSubpath()) sub->CurveTo(x1, y1, x2, y2, x3, y3);
}

void PdfPath::Close() {
  if (movePending) {
    Append(std::make_unique<PdfSubpath>(moveX, moveY));
    movePending = 0;
  }
  if (count > 0) subpaths[count - 1]->Close();
}

bool PdfPath::CurrentPoint(double* px, double* py) const {
  if (movePending) {
    *px = moveX, *py = moveY;
    return true;
  }
  if (count == 0) return false;
  const PdfSubpath* last = subpaths[count - 1];
  *px = last->x[last->count - 1], *py = last->y[last->count - 1];
  return true;
}

#ifdef VELLUMOR_VALIDATE
void PdfPath::Validate() const {
  assert(count >= 0 && count <= capacity);
  for (int32_t i = 0; i < count; ++i) {
    const PdfSubpath* s = subpaths[i];
    assert(s->count >= 1 && s->count <= s->capacity);
    // Control points come in pairs followed by an on-curve end point, and a subpath starts on the curve.
    assert(s->curve[0] == 0);
    for (int32_t j = 1; j < s->count;) {
      if (s->curve[j]) {
        assert(j + 2 < s->count && s->curve[j + 1] == 1 && s->curve[j + 2] == 0);
        j += 3;
      } else {
        ++j;
      }
    }
  }
}
#endif
