#include "engine/raster/RasterFreeTypeFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include FT_OUTLINE_H
#include FT_SIZES_H

#include "base/CheckedAlloc.h"
#include "engine/raster/RasterFreeTypeEngine.h"
#include "engine/raster/RasterFreeTypeFontFile.h"
#include "engine/raster/RasterPath.h"

namespace {

// A double as 16.16 fixed point, truncated, and held to what a 32-bit 16.16 value can say.
FT_Fixed ToFixed(double v) {
  const double f = v * 65536.0;
  if (!(f > -2147483647.0)) return std::isnan(f) ? 0 : -2147483647;
  if (f > 2147483647.0) return 2147483647;
  return static_cast<FT_Fixed>(f);
}

// A box coordinate in pixels, truncated toward zero and held inside 32 bits (the box is clamped further).
int64_t ToBoxPixel(double v) {
  if (!(v > -2147483647.0)) return std::isnan(v) ? 0 : -2147483647;
  if (v > 2147483647.0) return 2147483647;
  return static_cast<int64_t>(v);
}

// Outline decomposition into a RasterPath in text space: 26.6 points scaled by the text scale.
struct OutlineSink {
  RasterPath* path;
  double scale;
  bool needClose;
  double X(const FT_Vector* p) const { return static_cast<double>(p->x) * scale / 64.0; }
  double Y(const FT_Vector* p) const { return static_cast<double>(p->y) * scale / 64.0; }
};

int OutlineMoveTo(const FT_Vector* to, void* data) {
  auto* sink = static_cast<OutlineSink*>(data);
  if (sink->needClose) {
    sink->path->Close(false);
    sink->needClose = false;
  }
  sink->path->MoveTo(sink->X(to), sink->Y(to));
  return 0;
}

int OutlineLineTo(const FT_Vector* to, void* data) {
  auto* sink = static_cast<OutlineSink*>(data);
  sink->path->LineTo(sink->X(to), sink->Y(to));
  sink->needClose = true;
  return 0;
}

int OutlineConicTo(const FT_Vector* control, const FT_Vector* to, void* data) {
  auto* sink = static_cast<OutlineSink*>(data);
  double x0 = 0, y0 = 0;
  if (!sink->path->GetCurrentPoint(&x0, &y0)) return 0;  // nothing to start the curve from
  const double xc = sink->X(control), yc = sink->Y(control);
  const double x3 = sink->X(to), y3 = sink->Y(to);
  // The quadratic curve as a cubic: control points a third of the way from each end to the conic control.
  constexpr double kThird = 0.3333333333333333;
  sink->path->CurveTo((x0 + 2 * xc) * kThird, (y0 + 2 * yc) * kThird, (2 * xc + x3) * kThird,
                      (2 * yc + y3) * kThird, x3, y3);
  sink->needClose = true;
  return 0;
}

int OutlineCubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* data) {
  auto* sink = static_cast<OutlineSink*>(data);
  sink->path->CurveTo(sink->X(control1), sink->Y(control1), sink->X(control2), sink->Y(control2), sink->X(to),
                      sink->Y(to));
  sink->needClose = true;
  return 0;
}

struct GlyphDone {
  void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};

// Whether the outline's bitmap would pass the pixel bound (with a pixel of slack on each side).
bool TooLarge(const FT_Outline& outline) {
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  const int64_t w = ((static_cast<int64_t>(box.xMax) - box.xMin) >> 6) + 2;
  const int64_t h = ((static_cast<int64_t>(box.yMax) - box.yMin) >> 6) + 2;
  const int64_t limit = RasterFreeTypeFont::kMaxGlyphPixels;
  return w > limit || h > limit || w * h > limit;
}

// Copies FreeType's bitmap into a new block in the layout the rasteriser reads: coverage bytes when
// antiAliased, else bits. Gray and one-bit sources are converted into each other; other pixel modes (colour
// strikes, two- and four-bit grays, LCD) give null.
uint8_t* CopyBitmap(const FT_Bitmap& bitmap, bool antiAliased) {
  const int32_t width = static_cast<int32_t>(bitmap.width), height = static_cast<int32_t>(bitmap.rows);
  const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256;
  if (!gray && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return nullptr;
  const int32_t srcRowBytes = gray ? width : (width + 7) >> 3;
  const int32_t pitch = bitmap.pitch;
  if (std::abs(static_cast<int64_t>(pitch)) < srcRowBytes) return nullptr;
  const int32_t rowBytes = antiAliased ? width : (width + 7) >> 3;
  auto* data = static_cast<uint8_t*>(CheckedAllocArray(height, rowBytes));
  for (int32_t row = 0; row < height; ++row) {
    // A negative pitch stores the rows bottom-up.
    const int64_t srcRow = pitch >= 0 ? row : height - 1 - row;
    const uint8_t* src = bitmap.buffer + srcRow * std::abs(static_cast<int64_t>(pitch));
    uint8_t* dst = data + static_cast<int64_t>(row) * rowBytes;
    if (gray == antiAliased) {
      std::memcpy(dst, src, static_cast<size_t>(rowBytes));
    } else if (antiAliased) {
      for (int32_t x = 0; x < width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else {
      std::memset(dst, 0, static_cast<size_t>(rowBytes));
      for (int32_t x = 0; x < width; ++x) {
        if (src[x] >= 128) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
  }
  return data;
}

}  // namespace

RasterFreeTypeFont::RasterFreeTypeFont(RasterFreeTypeFontFile* file, const double m[4], const double t[4])
    : RasterFont(file, m, t, file->GetEngine()->IsAntiAliased()), file_(file), face_(file->GetFace()) {
  const RasterFreeTypeEngine* engine = file->GetEngine();
  const bool antiAliased = IsAntiAliased();
  if (engine->IsHintingOff()) {
    loadFlags_ = antiAliased ? (FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) : FT_LOAD_NO_HINTING;
  } else if (file->IsTrueType()) {
    loadFlags_ = antiAliased ? (FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT) : 0;
  } else if (file->IsType1()) {
    loadFlags_ = antiAliased ? (FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) : FT_LOAD_TARGET_LIGHT;
  } else {
    loadFlags_ = antiAliased ? FT_LOAD_NO_BITMAP : 0;
  }

  if (FT_New_Size(face_, &size_) != 0) {
    size_ = nullptr;
    return;
  }
  FT_Activate_Size(size_);
  // The glyph's vertical extent in pixels; a non-finite matrix gives the smallest size.
  const double extent = std::floor(std::sqrt(m[2] * m[2] + m[3] * m[3]) + 0.5);
  const int32_t pixelSize = extent >= kMaxPixelSize ? kMaxPixelSize : (extent >= 1 ? static_cast<int32_t>(extent) : 1);
  if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    FT_Done_Size(size_);
    size_ = nullptr;
    return;
  }
  pixelSize_ = pixelSize;
  textScale_ = std::sqrt(t[2] * t[2] + t[3] * t[3]) / pixelSize;

  // The glyph box from the face's box. Boxes above 20000 units are taken to be in 16.16 units.
  int64_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  const FT_BBox& bbox = face_->bbox;
  const double div = bbox.xMax > 20000 ? 65536.0 : 1.0;
  const double unitsPerEm = face_->units_per_EM;
  if (unitsPerEm > 0) {  // fonts of bitmaps only have none: they keep the default box below
    const double scale = div * unitsPerEm;
    for (int i = 0; i < 4; ++i) {
      const double bx = static_cast<double>((i & 1) ? bbox.xMax : bbox.xMin);
      const double by = static_cast<double>((i & 2) ? bbox.yMax : bbox.yMin);
      const int64_t x = ToBoxPixel((m[0] * bx + m[2] * by) / scale);
      const int64_t y = ToBoxPixel((m[1] * bx + m[3] * by) / scale);
      if (i == 0 || x < xMin) xMin = x;
      if (i == 0 || x > xMax) xMax = x;
      if (i == 0 || y < yMin) yMin = y;
      if (i == 0 || y > yMax) yMax = y;
    }
  }
  if (xMax == xMin) {
    xMin = 0;
    xMax = pixelSize;
  }
  if (yMax == yMin) {
    yMin = 0;
    yMax = static_cast<int64_t>(1.2 * pixelSize);
  }
  SetGlyphBox(xMin, yMin, xMax, yMax);

  glyphTransform_ = {ToFixed(m[0] / pixelSize), ToFixed(m[2] / pixelSize), ToFixed(m[1] / pixelSize),
                     ToFixed(m[3] / pixelSize)};
  // A text matrix without vertical extent (a zero font size) has no outline scale; such fonts give no
  // outlines rather than dividing by zero.
  const double outlineDiv = textScale_ * pixelSize;
  if (std::isfinite(textScale_) && outlineDiv > 0) {
    outlineTransform_ = {ToFixed(t[0] / outlineDiv), ToFixed(t[2] / outlineDiv), ToFixed(t[1] / outlineDiv),
                         ToFixed(t[3] / outlineDiv)};
  } else {
    textScale_ = 0;
  }
}

RasterFreeTypeFont::~RasterFreeTypeFont() {
  for (CachedOutline& o : outlines_) {
    if (o.glyph) FT_Done_Glyph(o.glyph);
  }
  // Sizes would otherwise pile up on the face while it lives, one per font ever made from it.
  if (size_) FT_Done_Size(size_);
}

bool RasterFreeTypeFont::Activate(FT_Matrix* transform, FT_Vector* offset) const {
  if (!size_) return false;
  FT_Activate_Size(size_);  // several fonts share one face
  FT_Set_Transform(face_, transform, offset);
  return true;
}

FT_Glyph RasterFreeTypeFont::OutlineAt(FT_UInt index) {
  CachedOutline& slot = outlines_[index % kOutlineSlots];
  if (slot.glyph && slot.index == index) return slot.glyph;
  FT_Matrix transform = glyphTransform_;
  if (!Activate(&transform, nullptr) || FT_Load_Glyph(face_, index, loadFlags_) != 0) return nullptr;
  if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(face_->glyph, &glyph) != 0) return nullptr;
  if (slot.glyph) FT_Done_Glyph(slot.glyph);
  slot = {index, glyph};
  return glyph;
}

bool RasterFreeTypeFont::MakeGlyph(int32_t code, int32_t xFraction, int32_t, RasterGlyphBitmap* out) {
  FT_UInt index = 0;
  if (!file_->MapCode(code, &index)) return false;
  return RenderGlyph(index, std::clamp(xFraction, 0, 3), out);
}

bool RasterFreeTypeFont::RenderGlyph(FT_UInt index, int32_t xFraction, RasterGlyphBitmap* out) {
  // Quarter pixels in 26.6 units. Loading with the offset moves the loaded outline by it as its last step,
  // so moving the outline loaded at 0 gives the same points.
  FT_Vector offset = {static_cast<FT_Pos>(xFraction * 16), 0};
  const FT_Render_Mode mode = IsAntiAliased() ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
  const FT_Bitmap* bitmap = nullptr;
  FT_Int left = 0, top = 0;
  std::unique_ptr<FT_GlyphRec_, GlyphDone> rendered;
  if (FT_Glyph outline = OutlineAt(index)) {
    FT_Glyph copy = nullptr;
    if (FT_Glyph_Copy(outline, &copy) != 0) return false;
    rendered.reset(copy);
    if (FT_Glyph_Transform(copy, nullptr, &offset) != 0 || TooLarge(reinterpret_cast<FT_OutlineGlyph>(copy)->outline)) {
      return false;
    }
    // On success the outline copy is replaced by (and freed for) its bitmap.
    if (FT_Glyph_To_Bitmap(&copy, mode, nullptr, 1) != 0) return false;
    static_cast<void>(rendered.release());
    rendered.reset(copy);
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(copy);
    bitmap = &bitmapGlyph->bitmap;
    left = bitmapGlyph->left;
    top = bitmapGlyph->top;
  } else {
    // No outline (a bitmap strike): loaded at the position and rendered in the slot.
    FT_Matrix transform = glyphTransform_;
    if (!Activate(&transform, &offset) || FT_Load_Glyph(face_, index, loadFlags_) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && TooLarge(slot->outline)) return false;
    if (FT_Render_Glyph(slot, mode) != 0) return false;
    bitmap = &slot->bitmap;
    left = slot->bitmap_left;
    top = slot->bitmap_top;
  }
  if (bitmap->width == 0 || bitmap->rows == 0 || static_cast<int64_t>(bitmap->width) * bitmap->rows > kMaxGlyphPixels) {
    return false;
  }
  uint8_t* data = CopyBitmap(*bitmap, IsAntiAliased());
  const int32_t width = static_cast<int32_t>(bitmap->width), height = static_cast<int32_t>(bitmap->rows);
  if (!data) return false;
  out->x = -left;
  out->y = top;
  out->width = width;
  out->height = height;
  out->antiAliased = IsAntiAliased();
  out->Own(data);
  return true;
}

std::unique_ptr<RasterPath> RasterFreeTypeFont::GetGlyphPath(int32_t code) {
  FT_Matrix transform = outlineTransform_;
  FT_UInt index = 0;
  if (textScale_ == 0 || !file_->MapCode(code, &index) || !Activate(&transform, nullptr)) return nullptr;
  if (FT_Load_Glyph(face_, index, FT_LOAD_NO_BITMAP) != 0) return nullptr;
  FT_GlyphSlot slot = face_->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  auto path = std::make_unique<RasterPath>();
  OutlineSink sink{path.get(), textScale_, false};
  static const FT_Outline_Funcs kFuncs = {OutlineMoveTo, OutlineLineTo, OutlineConicTo, OutlineCubicTo, 0, 0};
  FT_Outline_Decompose(&slot->outline, &kFuncs, &sink);
  if (sink.needClose) path->Close(false);
  return path;
}
