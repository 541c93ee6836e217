// The drawing surface the metafile player draws on: anti-aliased filling of polygon sets (even-odd or nonzero)
// over a 24-bit picture, strokes turned into polygons, solid, hatched and pattern paints with the common ROP2
// mixes, a clip mask shared between saved states, and transformed picture blits. Coordinates are picture pixels
// with y downward; pixel (x, y) covers [x, x + 1) by [y, y + 1).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/PixImage.h"

struct CanvasPoint {
  double x;
  double y;
  bool operator==(const CanvasPoint&) const = default;
};

// One closed or open run of points.
struct CanvasFigure {
  std::vector<CanvasPoint> points;
  bool closed = false;
};
using CanvasShape = std::vector<CanvasFigure>;

// An affine map [a b c d e f]: (x, y) -> (a x + c y + e, b x + d y + f).
struct CanvasMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  CanvasPoint Apply(CanvasPoint p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // this after first.
  CanvasMatrix After(const CanvasMatrix& first) const;
  bool Invert(CanvasMatrix* out) const;
  // The factor lengths grow by, on average over directions.
  double Scale() const;
};

// What a fill or stroke lays down. Colours are 0x00RRGGBB.
struct CanvasPaint {
  enum class Kind : uint8_t { kSolid, kHatch, kPattern };
  Kind kind = Kind::kSolid;
  uint32_t color = 0;
  int32_t hatch = 0;        // HS_ style 0 to 5
  bool opaqueBack = false;  // hatch gaps take the background colour
  uint32_t back = 0xFFFFFF;
  std::shared_ptr<const PixImage> pattern;  // 24-bit, tiled from the picture's origin
  int32_t rop2 = 13;                        // R2_COPYPEN
};

struct CanvasStroke {
  double width = 1;      // in picture pixels; at most 1.5 draws as a one-pixel line
  bool cosmetic = true;  // one-pixel line that leaves out its last pixel
  int32_t cap = 0;       // 0 round, 1 square, 2 flat
  int32_t join = 0;      // 0 round, 1 bevel, 2 miter
  double miterLimit = 10;
  std::vector<double> dashes;  // on, off, ... in picture pixels; empty draws solid
};

class MetafileCanvas {
 public:
  // Region operations of clip paths: RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY.
  enum ClipMode : int32_t { kClipAnd = 1, kClipOr = 2, kClipXor = 3, kClipDiff = 4, kClipCopy = 5 };
  using Clip = std::shared_ptr<const std::vector<uint8_t>>;

  // The picture must be 24 bits per pixel; it stays the caller's.
  explicit MetafileCanvas(PixImage& picture);

  int64_t Width() const { return width_; }
  // True once the drawing done so far has used up the work one picture may take; later drawing is left out.
  bool Exhausted() const { return work_ >= budget_; }
  int64_t Height() const { return height_; }

  void Fill(const CanvasShape& shape, bool evenOdd, const CanvasPaint& paint);
  void Stroke(const CanvasShape& lines, const CanvasStroke& style, const CanvasPaint& paint);
  // The polygons a stroke covers, filled nonzero.
  static CanvasShape StrokeOutline(const CanvasShape& lines, const CanvasStroke& style);

  // The clip: null draws everywhere, else one coverage byte per pixel. Saved states keep the pointer.
  const Clip& GetClip() const { return clip_; }
  void SetClip(Clip clip) { clip_ = std::move(clip); }
  void CombineClip(const CanvasShape& shape, bool evenOdd, ClipMode mode);

  // Draws source pixels (x, y) of the 24-bit source's top-down view through map (source pixel space to picture)
  // where they land inside [sx0, sx1) by [sy0, sy1) of the source. rop is a raster operation's high word
  // (0xCC copy, 0xEE or, 0x88 and, 0x66 xor, 0x44 source and not destination, 0x33 not source).
  void Blit(const PixImage& source, double sx0, double sy0, double sx1, double sy1, const CanvasMatrix& map,
            uint8_t rop);

 private:
  template <class Sink>
  void Rasterize(const CanvasShape& shape, bool evenOdd, Sink&& sink);
  void PaintSpan(int64_t y, int64_t x0, int64_t x1, const float* coverage, const CanvasPaint& paint);
  uint8_t* Row(int64_t y) const { return bits_ + (height_ - 1 - y) * stride_; }

  PixImage& picture_;
  uint8_t* bits_;
  int64_t width_, height_, stride_;
  Clip clip_;
  std::vector<float> coverage_, carry_;
  int64_t work_ = 0;  // pixels and crossings handled, so that no file makes drawing crawl
  int64_t budget_;
};
