#include "engine/content/PdfPath.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "base/CheckedAlloc.h"

namespace {

constexpr int32_t kInitialCapacity = 16;  // the subpath pointer array
// A subpath starts with room for its start point and three more (a triangle, or a curve); it grows by
// doubling and is cut to what it holds once the next subpath starts.
constexpr int32_t kSubpathRoom = 4;
// Arrays larger than this live on the heap, where growing them moves nothing and wastes no block space.
constexpr int32_t kPooledMax = 1024;
constexpr size_t kFirstBlock = 1024;
constexpr size_t kLargestBlock = size_t{64} << 20;

// Doubles a capacity until it holds `needed`, refusing sizes past what the allocator accepts.
int32_t GrownCapacity(int32_t capacity, int64_t needed) {
  int64_t c = capacity > 0 ? capacity : kSubpathRoom;
  while (c < needed) c *= 2;
  if (c > INT32_MAX / 16) throw AllocException();
  return static_cast<int32_t>(c);
}

// Bytes of the x, y and curve arrays of `capacity` points laid end to end, kept 8-byte aligned.
size_t ArrayBytes(int32_t capacity) {
  const size_t c = static_cast<size_t>(capacity);
  return 16 * c + ((4 * c + 7) & ~size_t{7});
}

// Points the three arrays of `sub`-like fields into one piece.
void LayOut(char* base, int32_t capacity, double** x, double** y, int32_t** curve) {
  *x = reinterpret_cast<double*>(base);
  *y = reinterpret_cast<double*>(base + 8 * static_cast<size_t>(capacity));
  *curve = reinterpret_cast<int32_t*>(base + 16 * static_cast<size_t>(capacity));
}

}  // namespace

PdfSubpath::PdfSubpath(double x0, double y0) {
  capacity = kSubpathRoom;
  x = CheckedAllocArrayOf<double>(capacity);
  y = CheckedAllocArrayOf<double>(capacity);
  curve = CheckedAllocArrayOf<int32_t>(capacity);
  x[0] = x0;
  y[0] = y0;
  curve[0] = 0;
  count = 1;
}

PdfSubpath::PdfSubpath(const PdfSubpath* other) {
  capacity = std::max(other->count, 1);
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
  if (pooled_) return;
  CheckedFree(x);
  CheckedFree(y);
  CheckedFree(curve);
}

void PdfSubpath::Reserve(int32_t extra) {
  if (capacity - count >= extra) return;
  const int32_t newCapacity = GrownCapacity(capacity, static_cast<int64_t>(count) + extra);
  if (pooled_) {
    // Arrays in a path's block cannot grow here: they move to the heap.
    CheckedUniquePtr<double> nx(CheckedAllocArrayOf<double>(newCapacity));
    CheckedUniquePtr<double> ny(CheckedAllocArrayOf<double>(newCapacity));
    int32_t* nc = CheckedAllocArrayOf<int32_t>(newCapacity);
    std::memcpy(nx.get(), x, sizeof(double) * count);
    std::memcpy(ny.get(), y, sizeof(double) * count);
    std::memcpy(nc, curve, sizeof(int32_t) * count);
    x = nx.release();
    y = ny.release();
    curve = nc;
    pooled_ = 0;
  } else {
    x = CheckedReallocArrayOf<double>(x, newCapacity);
    y = CheckedReallocArrayOf<double>(y, newCapacity);
    curve = CheckedReallocArrayOf<int32_t>(curve, newCapacity);
  }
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

PdfPath::~PdfPath() { Clear(); }

void PdfPath::Clear() {
  // Every subpath object lies in the blocks; only arrays that moved to the heap need freeing.
  for (int32_t i = 0; i < count; ++i) subpaths[i]->~PdfSubpath();
  CheckedFree(subpaths);
  subpaths = nullptr;
  count = capacity = 0;
  while (blocks_) {
    Block* prev = blocks_->prev;
    CheckedFree(blocks_);
    blocks_ = prev;
  }
  movePending = 0;
  moveX = moveY = 0;
  lastUse = false;
}

void* PdfPath::Carve(size_t bytes) {
  bytes = (bytes + 7) & ~size_t{7};
  if (!blocks_ || blocks_->size - blocks_->used < bytes) {
    size_t size = blocks_ ? std::min(2 * blocks_->size, kLargestBlock) : kFirstBlock;
    size = std::max(size, bytes);
    auto* block = static_cast<Block*>(CheckedAlloc(static_cast<int32_t>(sizeof(Block) + size)));
    block->prev = blocks_;
    block->size = size;
    block->used = 0;
    blocks_ = block;
  }
  char* at = reinterpret_cast<char*>(blocks_ + 1) + blocks_->used;
  blocks_->used += bytes;
  return at;
}

bool PdfPath::EndsBlock(const PdfSubpath* sub) const {
  return sub->pooled_ && blocks_ &&
         reinterpret_cast<const char*>(sub->x) + ArrayBytes(sub->capacity) ==
             reinterpret_cast<const char*>(blocks_ + 1) + blocks_->used;
}

void PdfPath::Append(PdfSubpath* sub) { subpaths[count++] = sub; }

void PdfPath::StartSubpath(double x0, double y0, int32_t room) {
  TrimLast();
  if (count == capacity) {
    const int32_t newCapacity = capacity > 0 ? capacity * 2 : kInitialCapacity;
    if (newCapacity > INT32_MAX / 16) throw AllocException();
    subpaths = CheckedReallocArrayOf<PdfSubpath*>(subpaths, newCapacity);
    capacity = newCapacity;
  }
  const bool pooled = room <= kPooledMax;
  char* at = static_cast<char*>(Carve(sizeof(PdfSubpath) + (pooled ? ArrayBytes(room) : 0)));
  auto* sub = new (at) PdfSubpath();
  if (pooled) {
    sub->pooled_ = 1;
    LayOut(at + sizeof(PdfSubpath), room, &sub->x, &sub->y, &sub->curve);
    sub->capacity = room;
  } else {
    try {
      sub->Reserve(room);  // heap arrays
    } catch (...) {
      sub->~PdfSubpath();  // frees whichever array it got
      throw;
    }
  }
  sub->x[0] = x0;
  sub->y[0] = y0;
  sub->curve[0] = 0;
  sub->count = 1;
  Append(sub);
}

void PdfPath::ReserveLast(int32_t extra) {
  PdfSubpath* sub = subpaths[count - 1];
  if (sub->capacity - sub->count >= extra) return;
  const int32_t newCapacity = GrownCapacity(sub->capacity, static_cast<int64_t>(sub->count) + extra);
  if (!sub->pooled_ || newCapacity > kPooledMax) {
    sub->Reserve(extra);
    return;
  }
  const size_t grow = ArrayBytes(newCapacity) - ArrayBytes(sub->capacity);
  const size_t n = static_cast<size_t>(sub->count);
  double *x, *y;
  int32_t* curve;
  if (EndsBlock(sub) && blocks_->size - blocks_->used >= grow) {
    // In place: y and curve move up to their new starts, curve first since it moves furthest.
    LayOut(reinterpret_cast<char*>(sub->x), newCapacity, &x, &y, &curve);
    std::memmove(curve, sub->curve, 4 * n);
    std::memmove(y, sub->y, 8 * n);
    blocks_->used += grow;
  } else {
    LayOut(static_cast<char*>(Carve(ArrayBytes(newCapacity))), newCapacity, &x, &y, &curve);
    std::memcpy(x, sub->x, 8 * n);
    std::memcpy(y, sub->y, 8 * n);
    std::memcpy(curve, sub->curve, 4 * n);
  }
  sub->x = x;
  sub->y = y;
  sub->curve = curve;
  sub->capacity = newCapacity;
}

void PdfPath::TrimLast() {
  if (count == 0) return;
  PdfSubpath* sub = subpaths[count - 1];
  if (sub->capacity == sub->count) return;
  if (!sub->pooled_) {
    // Heap arrays shrink where they are (the capacity first, so that it holds whichever shrink fails).
    sub->capacity = sub->count;
    sub->x = CheckedReallocArrayOf<double>(sub->x, sub->count);
    sub->y = CheckedReallocArrayOf<double>(sub->y, sub->count);
    sub->curve = CheckedReallocArrayOf<int32_t>(sub->curve, sub->count);
    return;
  }
  if (!EndsBlock(sub)) return;
  const size_t n = static_cast<size_t>(sub->count);
  double *x, *y;
  int32_t* curve;
  LayOut(reinterpret_cast<char*>(sub->x), sub->count, &x, &y, &curve);
  std::memmove(y, sub->y, 8 * n);
  std::memmove(curve, sub->curve, 4 * n);
  blocks_->used -= ArrayBytes(sub->capacity) - ArrayBytes(sub->count);
  sub->y = y;
  sub->curve = curve;
  sub->capacity = sub->count;
}

PdfPath* PdfPath::Copy() const {
  auto* p = new PdfPath();
  try {
    p->movePending = movePending;
    p->moveX = moveX;
    p->moveY = moveY;
    for (int32_t i = 0; i < count; ++i) {
      const PdfSubpath* from = subpaths[i];
      p->StartSubpath(from->x[0], from->y[0], from->count);
      PdfSubpath* to = p->subpaths[p->count - 1];
      std::memcpy(to->x, from->x, sizeof(double) * from->count);
      std::memcpy(to->y, from->y, sizeof(double) * from->count);
      std::memcpy(to->curve, from->curve, sizeof(int32_t) * from->count);
      to->count = from->count;
      to->closed = from->closed;
    }
  } catch (...) {
    delete p;
    throw;
  }
  return p;
}

void PdfPath::MoveTo(double px, double py) {
  movePending = 1;
  moveX = px;
  moveY = py;
}

PdfSubpath* PdfPath::OpenSubpath() {
  if (movePending) {
    StartSubpath(moveX, moveY, kSubpathRoom);
  } else if (count > 0 && subpaths[count - 1]->closed) {
    const PdfSubpath* last = subpaths[count - 1];
    StartSubpath(last->x[last->count - 1], last->y[last->count - 1], kSubpathRoom);
  }
  movePending = 0;
  return count > 0 ? subpaths[count - 1] : nullptr;
}

// Without a current point (a caller that skipped HasCurrentPoint) the segment is dropped rather than
// written before the first subpath.
void PdfPath::LineTo(double px, double py) {
  if (PdfSubpath* sub = OpenSubpath()) {
    ReserveLast(1);
    sub->LineTo(px, py);
  }
}

void PdfPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (PdfSubpath* sub = OpenSubpath()) {
    ReserveLast(3);
    sub->CurveTo(x1, y1, x2, y2, x3, y3);
  }
}

void PdfPath::Close() {
  if (movePending) {
    StartSubpath(moveX, moveY, kSubpathRoom);
    movePending = 0;
  }
  if (count > 0) {
    ReserveLast(1);
    subpaths[count - 1]->Close();
  }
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
