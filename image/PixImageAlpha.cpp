// PixImage alpha plane and selection mask: one byte per pixel each, rows bottom-up without padding.
#include <cstring>

#include "image/ImageAlloc.h"
#include "image/PixImage.h"
#include "image/PixImageRows.h"

namespace {

// One byte per pixel with no row padding, so a plane is exactly width × height bytes, counted in
// 64 bits (3000 × 2000 gives 6,000,000).
int64_t PlaneSize(const BITMAPINFOHEADER& h) { return int64_t{h.biWidth} * h.biHeight; }

// Copies a source plane into a plane of an image of the same size, allocating it when needed; false when the
// source has none, the sizes differ or memory is short (the old plane then stays as it was).
bool CopyPlane(uint8_t*& plane, const uint8_t* source, const BITMAPINFOHEADER& from, const BITMAPINFOHEADER& to,
               bool toHasPicture) {
  // An existing plane is overwritten in place. Only a missing one is allocated, and a failed
  // allocation leaves the plane pointer untouched.
  if (!source || !toHasPicture || from.biWidth != to.biWidth || from.biHeight != to.biHeight) return false;
  const int64_t size = PlaneSize(to);
  uint8_t* target = plane ? plane : static_cast<uint8_t*>(ImageAlloc(size));
  if (!target) return false;
  std::memcpy(target, source, static_cast<size_t>(size));
  plane = target;
  return true;
}

}  // namespace

// ---- Alpha ----

bool PixImage::CreateAlpha() {
  // An existing plane is kept as it is. A new one starts at 255 everywhere, and none is made
  // without a picture.
  if (!Alpha && Dib) {
    Alpha = static_cast<uint8_t*>(ImageAlloc(PlaneSize(Header)));
    if (Alpha) std::memset(Alpha, 255, static_cast<size_t>(PlaneSize(Header)));
  }
  return Alpha != nullptr;
}

void PixImage::DeleteAlpha() {
  ImageFree(Alpha);
  Alpha = nullptr;
}

void PixImage::ClearAlpha() {
  if (Alpha) std::memset(Alpha, 0, static_cast<size_t>(PlaneSize(Header)));
}

void PixImage::InvertAlpha() {
  if (!Alpha) return;
  int64_t n = PlaneSize(Header);
  // Each value becomes 255 minus itself, so 0 turns into 255 and 200 into 55.
  for (int64_t i = 0; i < n; ++i) Alpha[i] = static_cast<uint8_t>(255 - Alpha[i]);
}

bool PixImage::CopyAlphaFrom(const PixImage* source) {
  if (!source || !CopyPlane(Alpha, source->Alpha, source->Header, Header, Dib != nullptr)) return false;
  Info.AlphaMax = source->Info.AlphaMax;
  return true;
}

bool PixImage::SetAlphaFromGray(const PixImage* source) {
  if (!source || !source->HasGrayPalette() || !Dib || source->GetWidth() != GetWidth() ||
      source->GetHeight() != GetHeight())
    return false;
  // Reuses an existing plane, or creates an opaque one, then overwrites it row by row. Only width
  // bytes of each source row are copied, so row padding is dropped.
  if (!CreateAlpha()) return false;
  int64_t width = GetWidth();
  for (int32_t y = 0; y < GetHeight(); ++y) {
    std::memcpy(Alpha + y * width, source->GetBits(static_cast<uint32_t>(y)), static_cast<size_t>(width));
  }
  return true;
}

void PixImage::SetAlpha(int64_t x, int64_t y, uint8_t value) {
  // Row-major without padding: with width 10, pixel (3, 2) sits at 2 × 10 + 3 = 23.
  if (Alpha && IsInside(x, y)) Alpha[y * GetWidth() + x] = value;
}

uint8_t PixImage::GetAlpha(int64_t x, int64_t y) const {
  if (!Alpha || !IsInside(x, y)) return 0;
  return Alpha[y * GetWidth() + x];
}

uint8_t* PixImage::GetAlphaPointer(int64_t x, int64_t y) const {
  if (!Alpha || !IsInside(x, y)) return nullptr;
  return Alpha + y * GetWidth() + x;
}

// No null or bounds check; the caller must guarantee a plane and a pixel inside the picture.
uint8_t PixImage::GetAlphaUnchecked(int64_t x, int64_t y) const { return Alpha[y * GetWidth() + x]; }

bool PixImage::FlipAlpha() {
  if (!Alpha) return false;
  return PixFlipRows(Alpha, GetWidth(), GetHeight());
}

bool PixImage::MirrorAlpha() {
  if (!Alpha) return false;
  // The mirrored copy is a new buffer, and the old one is freed only after it exists, so a failure
  // keeps the plane intact.
  uint8_t* mirrored = PixMirrorPlane(Alpha, GetWidth(), GetHeight());
  if (!mirrored) return false;
  ImageFree(Alpha);
  Alpha = mirrored;
  return true;
}

// ---- Selection ----

bool PixImage::CreateSelection() {
  // Any old mask goes first, so a failed allocation leaves no selection. A zeroed mask selects
  // nothing.
  DeleteSelection();
  if (!Dib) return false;
  Selection = static_cast<uint8_t*>(ImageAllocZeroed(PlaneSize(Header)));
  return Selection != nullptr;
}

bool PixImage::DeleteSelection() {
  ImageFree(Selection);
  Selection = nullptr;
  // left = width and right = 0, top = 0 and bottom = height: a box with no pixels inside.
  Info.SelectionBox = PixSelectionBox{GetWidth(), 0, 0, GetHeight()};
  return true;
}

bool PixImage::IsSelected(int64_t x, int64_t y) const {
  // Without a mask every pixel counts as selected; coordinates are not checked here.
  if (!Selection) return true;
  return Selection[y * GetWidth() + x] != 0;
}

bool PixImage::CopySelectionFrom(const PixImage* source) {
  if (!source || !CopyPlane(Selection, source->Selection, source->Header, Header, Dib != nullptr)) return false;
  Info.SelectionBox = source->Info.SelectionBox;
  return true;
}

void PixImage::SetSelected(int64_t x, int64_t y, uint8_t value) {
  if (Selection && IsInside(x, y)) Selection[y * GetWidth() + x] = value;
}

uint8_t PixImage::GetSelectedUnchecked(int64_t x, int64_t y) const { return Selection[y * GetWidth() + x]; }

bool PixImage::FlipSelection() {
  if (!Selection || !PixFlipRows(Selection, GetWidth(), GetHeight())) return false;
  PixSelectionBox& box = Info.SelectionBox;
  int32_t top = box.top;
  // Rows y become height − 1 − y: with height 100, bottom 10 and top 30 become bottom 70 and top
  // 90.
  box.top = GetHeight() - box.bottom;
  box.bottom = GetHeight() - top;
  return true;
}

bool PixImage::MirrorSelection() {
  if (!Selection) return false;
  uint8_t* mirrored = PixMirrorPlane(Selection, GetWidth(), GetHeight());
  if (!mirrored) return false;
  ImageFree(Selection);
  Selection = mirrored;
  PixSelectionBox& box = Info.SelectionBox;
  int32_t right = box.right;
  // Same reflection across columns: with width 100, left 10 and right 30 become left 70 and right
  // 90.
  box.right = GetWidth() - box.left;
  box.left = GetWidth() - right;
  return true;
}
