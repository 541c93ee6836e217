// Tiling-pattern fills of the raster device. A cell small enough is drawn once into a tile bitmap, which is
// then stamped at every cell position; larger cells are drawn one by one straight onto the current bitmap.
// The tile is kept for the next fills of the same pattern under the same transform and state, which stamp it
// again and draw only the parts of it none has drawn yet. Only cells that can touch the clip rectangle are
// visited, and the work a page may spend on patterns is bounded, since the cell counts come from the file and
// are not limited by the interpreter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfResourceScope.h"
#include "engine/content/PdfResourceUses.h"
#include "engine/content/PdfScopeExit.h"
#include "engine/document/PdfDictionary.h"
#include "engine/fonts/PdfFont.h"
#include "engine/raster/RasterOutputDevice.h"

namespace {

// Pattern boxes farther than this from the origin in device space are not drawn: cell positions there have
// lost their fractional precision, and no bitmap comes near.
constexpr double kBoxLimit = 4503599627370496.0;  // 2^52

// The cells (i, j) of a pattern fill whose device offset (i a + j b, i c + j d) lies in [lx, ux] x [ly, uy],
// within the interpreter's range x0 <= i < x1, y0 <= j < y1.
struct CellLattice {
  double a, b, c, d;
  double lx, ux, ly, uy;
  int64_t x0, x1, y0, y1;

  // The rows to look at: those whose j can reach the window, when the lattice can be inverted.
  void Rows(int64_t* first, int64_t* last) const {
    *first = y0;
    *last = y1 - 1;
    const double det = a * d - b * c;
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return;
    // j = (-c x + a y) / det over the corners of the window.
    double lo = INFINITY, hi = -INFINITY;
    for (double x : {lx, ux}) {
      for (double y : {ly, uy}) {
        const double j = (-c * x + a * y) / det;
        lo = std::min(lo, j);
        hi = std::max(hi, j);
      }
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) return;
    // Cut in doubles first: the window may lie far outside the int range of the rows.
    const double f = std::max(static_cast<double>(*first), std::floor(lo) - 1);
    const double l = std::min(static_cast<double>(*last), std::ceil(hi) + 1);
    if (f > l) {
      *first = 1;
      *last = 0;
      return;
    }
    *first = static_cast<int64_t>(f);
    *last = static_cast<int64_t>(l);
  }

  // The columns of row j that reach the window; false when none.
  bool Columns(int64_t j, int64_t* first, int64_t* last) const {
    double lo = static_cast<double>(x0), hi = static_cast<double>(x1 - 1);
    auto cut = [&](double coef, double offset, double l, double u) {
      if (coef == 0) {
        if (offset < l || offset > u) hi = lo - 1;
        return;
      }
      double p = (l - offset) / coef, q = (u - offset) / coef;
      if (p > q) std::swap(p, q);
      lo = std::max(lo, std::ceil(p));
      hi = std::min(hi, std::floor(q));
    };
    const double jj = static_cast<double>(j);
    cut(a, jj * b, lx, ux);
    cut(c, jj * d, ly, uy);
    if (!(lo <= hi)) return false;
    *first = static_cast<int64_t>(lo);
    *last = static_cast<int64_t>(hi);
    return true;
  }
};

// Puts the device's bitmap and rasteriser back, and the state's CTM, however the tile drawing ends.
class TileSwap {
 public:
  TileSwap(RasterBitmap** bitmap, RasterRenderer** renderer, PdfGraphicsState* state, double tx, double ty)
      : bitmap_(bitmap), renderer_(renderer), savedBitmap_(*bitmap), savedRenderer_(*renderer), state_(state),
        tx_(tx), ty_(ty) {}
  // The cell is drawn at its own origin, wherever the fill that asked for it lies: while it is drawn, the
  // state's clip box is the tile's (what the fill had clipped belongs to the page, not to the cell), so that
  // shadings and patterns inside the cell cover all of it.
  void Enter(RasterBitmap* bitmap, RasterRenderer* renderer) {
    *bitmap_ = bitmap;
    *renderer_ = renderer;
    translation_[0] = state_->ctm[4];
    translation_[1] = state_->ctm[5];
    clip_[0] = state_->clipMinX;
    clip_[1] = state_->clipMinY;
    clip_[2] = state_->clipMaxX;
    clip_[3] = state_->clipMaxY;
    state_->ShiftTransform(-tx_, -ty_);
    state_->clipMinX = 0;
    state_->clipMinY = 0;
    state_->clipMaxX = bitmap->GetWidth();
    state_->clipMaxY = bitmap->GetHeight();
    entered_ = true;
  }
  ~TileSwap() {
    if (!entered_) return;
    state_->clipMinX = clip_[0];
    state_->clipMinY = clip_[1];
    state_->clipMaxX = clip_[2];
    state_->clipMaxY = clip_[3];
    // Put back as it was, not shifted back: the sum can differ in the last bit, and the stamps that follow
    // are placed with this CTM.
    state_->ctm[4] = translation_[0];
    state_->ctm[5] = translation_[1];
    *bitmap_ = savedBitmap_;
    *renderer_ = savedRenderer_;
  }
  TileSwap(const TileSwap&) = delete;
  TileSwap& operator=(const TileSwap&) = delete;

 private:
  RasterBitmap** bitmap_;
  RasterRenderer** renderer_;
  RasterBitmap* savedBitmap_;
  RasterRenderer* savedRenderer_;
  PdfGraphicsState* state_;
  double tx_, ty_;
  double clip_[4] = {};
  double translation_[2] = {};
  bool entered_ = false;
};

class DepthCount {
 public:
  explicit DepthCount(int32_t* depth) : depth_(depth) { ++*depth_; }
  ~DepthCount() { --*depth_; }
  DepthCount(const DepthCount&) = delete;
  DepthCount& operator=(const DepthCount&) = delete;

 private:
  int32_t* depth_;
};

// A rectangle of tile pixels, x..x + w - 1 by y..y + h - 1.
struct TilePart {
  int64_t x, y, w, h;

  bool Empty() const { return w <= 0 || h <= 0; }
  int64_t Area() const { return Empty() ? 0 : w * h; }
  bool Contains(const TilePart& o) const {
    return !Empty() && o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h;
  }
  // The smallest rectangle holding both.
  TilePart Union(const TilePart& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    const int64_t ux = std::min(x, o.x), uy = std::min(y, o.y);
    return TilePart{ux, uy, std::max(x + w, o.x + o.w) - ux, std::max(y + h, o.y + o.h) - uy};
  }
  // The rectangle grown by a pixel on every side, cut to a tile of w x h.
  TilePart Margin(int64_t tileW, int64_t tileH) const {
    const int64_t x0 = std::max<int64_t>(x - 1, 0), y0 = std::max<int64_t>(y - 1, 0);
    return TilePart{x0, y0, std::min(x + w + 1, tileW) - x0, std::min(y + h + 1, tileH) - y0};
  }
  // What of this rectangle lies outside o, as at most four rectangles: the bands above and below o, and those
  // left and right of it. Returns their count.
  int32_t Minus(const TilePart& o, TilePart out[4]) const {
    const int64_t ox0 = std::max(x, o.x), oy0 = std::max(y, o.y);
    const int64_t ox1 = std::min(x + w, o.x + o.w), oy1 = std::min(y + h, o.y + o.h);
    if (o.Empty() || ox0 >= ox1 || oy0 >= oy1) {
      out[0] = *this;
      return Empty() ? 0 : 1;
    }
    int32_t n = 0;
    auto add = [&](int64_t ax, int64_t ay, int64_t aw, int64_t ah) {
      if (aw > 0 && ah > 0) out[n++] = TilePart{ax, ay, aw, ah};
    };
    add(x, y, w, oy0 - y);
    add(x, oy1, w, y + h - oy1);
    add(x, oy0, ox0 - x, oy1 - oy0);
    add(ox1, oy0, x + w - ox1, oy1 - oy0);
    return n;
  }
};

// How the cells of a fill meet along one device axis.
struct AxisJoin {
  // Neighbouring cells abut along this axis: the step equals the box and the cell lies square to the page.
  bool abuts = false;
  // The box's near and far edges cut the tile's first and last pixel (they do not lie on a pixel boundary).
  bool cutNear = false, cutFar = false;
  // The step in whole pixels when it is one, else 0; a tile one pixel longer than it is folded to that length.
  int64_t period = 0;
  // The neighbouring cell farther along the axis, as a step of the cell indices i and j.
  int32_t di = 0, dj = 0;
};

// Content that reaches the cell's box is anti-aliased against nothing where the box edge cuts a tile pixel;
// stamped next to each other, two such part-covered pixels would leave a light seam between cells. Where cells
// abut, such a border pixel is given the alpha of the nearest pixel inside the tile's border (never less than
// its own), as if the content went on into the next cell, so a translucent fill keeps its coverage and an
// opaque one has no seam. Only pixels of the part given are looked at; the pixels read lie in it too (see
// NeedWithInner), and none of them is ever changed here, so the result does not depend on the order in which
// the parts of a tile are drawn.
void SealTileBorder(RasterBitmap* tile, const TilePart& part, const AxisJoin& columns, const AxisJoin& rows) {
  uint8_t* alpha = tile->GetAlphaPlane();
  const int64_t w = tile->GetWidth(), h = tile->GetHeight();
  if (!alpha || w < 3 || h < 3) return;
  const int64_t x1 = part.x + part.w, y1 = part.y + part.h;
  auto seal = [&](int64_t x, int64_t y, int64_t ix, int64_t iy) {
    uint8_t& a = alpha[y * w + x];
    if (a) a = std::max(a, alpha[iy * w + ix]);
  };
  auto inner = [](int64_t v, int64_t n) { return std::clamp<int64_t>(v, 1, n - 2); };
  if (columns.abuts) {
    for (int64_t x : {int64_t{0}, w - 1}) {
      if (x < part.x || x >= x1 || !(x == 0 ? columns.cutNear : columns.cutFar)) continue;
      for (int64_t y = part.y; y < y1; ++y) seal(x, y, x == 0 ? 1 : w - 2, inner(y, h));
    }
  }
  if (rows.abuts) {
    for (int64_t y : {int64_t{0}, h - 1}) {
      if (y < part.y || y >= y1 || !(y == 0 ? rows.cutNear : rows.cutFar)) continue;
      for (int64_t x = part.x; x < x1; ++x) seal(x, y, inner(x, w), y == 0 ? 1 : h - 2);
    }
  }
}

// The part grown so that every border pixel it holds has the inner pixel SealTileBorder reads in it too.
TilePart NeedWithInner(TilePart p, int64_t w, int64_t h) {
  if (w < 3 || h < 3) return p;
  auto grow = [](int64_t* start, int64_t* length, int64_t n) {
    int64_t end = *start + *length;
    if (*start == 0) end = std::max<int64_t>(end, 2);
    if (end == n) *start = std::min<int64_t>(*start, n - 2);
    *length = end - *start;
  };
  grow(&p.x, &p.w, w);
  grow(&p.y, &p.h, h);
  return p;
}

// A tile one pixel longer than a whole-pixel step holds the same device pixel at both ends, each part of it
// drawn by one cell: the last column (row) is put into the first, keeping the larger alpha and its colour, and
// the stamps are the step long, so the cells meet without overlapping.
void FoldTile(RasterBitmap* tile, bool columns, bool rows) {
  uint8_t* alpha = tile->GetAlphaPlane();
  if (!alpha || !tile->HasRows() || tile->GetFormat() == kMono1) return;
  const int64_t w = tile->GetWidth(), h = tile->GetHeight();
  const int64_t bpp = tile->GetFormat() == kMono8 ? 1 : 3;
  auto fold = [&](int64_t from, int64_t to) {
    const int64_t fx = from % w, fy = from / w, tx = to % w, ty = to / w;
    if (alpha[from] <= alpha[to]) return;
    alpha[to] = alpha[from];
    std::memcpy(tile->GetData() + ty * tile->GetRowSize() + tx * bpp,
                tile->GetData() + fy * tile->GetRowSize() + fx * bpp, static_cast<size_t>(bpp));
  };
  if (columns) {
    for (int64_t y = 0; y < h; ++y) fold(y * w + w - 1, y * w);
  }
  if (rows) {
    for (int64_t x = 0; x < w - (columns ? 1 : 0); ++x) fold((h - 1) * w + x, x);
  }
}

// Colour 0 and alpha 0 over a part of a tile, the rest left as it is. A 1-bit tile is cleared whole.
void ClearTilePart(RasterBitmap* tile, const TilePart& part) {
  const RasterPixelFormat format = tile->GetFormat();
  uint8_t* alpha = tile->GetAlphaPlane();
  if (!tile->HasRows()) return;
  if (format == kMono1) {
    const int64_t height = tile->GetHeight();
    std::memset(tile->GetRowsBase(), 0, static_cast<size_t>(tile->GetRowBytes() * height));
    if (alpha) std::memset(alpha, 0, static_cast<size_t>(tile->GetWidth() * height));
    return;
  }
  const int64_t bpp = format == kMono8 ? 1 : 3;
  for (int64_t y = part.y; y < part.y + part.h; ++y) {
    std::memset(tile->GetData() + y * tile->GetRowSize() + part.x * bpp, 0, static_cast<size_t>(part.w * bpp));
    if (alpha) std::memset(alpha + y * tile->GetWidth() + part.x, 0, static_cast<size_t>(part.w));
  }
}

// How the cells meet along the device's columns and rows: the cell's x axis runs along device columns (or
// rows, turned by a quarter) and its step equals the box's width, likewise for y. di, dj are the device steps
// (x, y) between neighbouring cells along i and j; the box spans [xMin, xMax] x [yMin, yMax].
void CellJoins(const double m[6], const double c[6], const double bbox[4], double xStep, double yStep,
               const double di[2], const double dj[2], double xMin, double xMax, double yMin, double yMax,
               AxisJoin* columns, AxisJoin* rows) {
  *columns = *rows = AxisJoin{};
  // The cell's axes in device space.
  const double ax = m[0] * c[0] + m[1] * c[2], ay = m[0] * c[1] + m[1] * c[3];
  const double bx = m[2] * c[0] + m[3] * c[2], by = m[2] * c[1] + m[3] * c[3];
  const bool upright = ay == 0 && bx == 0, turned = ax == 0 && by == 0;
  if (!upright && !turned) return;
  auto same = [](double step, double size) {
    return std::fabs(std::fabs(step) - std::fabs(size)) <= 1e-6 * std::fabs(size);
  };
  const bool xAbuts = same(xStep, bbox[2] - bbox[0]), yAbuts = same(yStep, bbox[3] - bbox[1]);
  auto join = [](AxisJoin* axis, bool abuts, double step, double lo, double hi) {
    axis->abuts = abuts;
    if (!abuts) return;
    axis->cutNear = lo != std::floor(lo);
    axis->cutFar = hi != std::ceil(hi);
    const double whole = std::round(std::fabs(step));
    if (whole >= 1 && std::fabs(std::fabs(step) - whole) <= 1e-9 * whole) axis->period = static_cast<int64_t>(whole);
  };
  join(columns, upright ? xAbuts : yAbuts, upright ? di[0] : dj[0], xMin, xMax);
  join(rows, upright ? yAbuts : xAbuts, upright ? dj[1] : di[1], yMin, yMax);
  auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  if (upright) {
    columns->di = sign(di[0]);
    rows->dj = sign(dj[1]);
  } else {
    columns->dj = sign(dj[0]);
    rows->di = sign(di[1]);
  }
}

}  // namespace

// A tile kept from one pattern fill for the next: the cell as drawn under one key, which holds everything the
// drawing depends on, and the rectangle of it drawn so far (the rest of the tile is undefined).
struct RasterKeptTile {
  std::string key;
  // Held so that a stream and resource dictionary named in the key by address stay the same objects while it
  // is kept.
  PdfValue content, resources;
  // The resource scope (its serial) in which the cell's content looked up names its own resources lack; 0 when
  // it looked up none, so the tile serves a fill in any scope.
  uint64_t outerScope = 0;
  // Those names with what they resolved to, looked up again when the tile is used so that a Type 3 glyph
  // drawing it learns that it depends on them.
  std::shared_ptr<PdfResourceUses> uses;
  std::unique_ptr<RasterBitmap> bitmap;
  // A folded tile (FoldTile) is always drawn whole.
  TilePart drawn{0, 0, 0, 0};
};

namespace {

// Work of a pattern fill in the units of the page's pattern work (about a pixel composited each): a row of
// cells looked at, a stamp beyond its pixels, and one drawing of a cell's content beyond its pixels.
constexpr int64_t kRowWork = 16;
constexpr int64_t kStampWork = 64;
constexpr int64_t kCellDrawWork = 4096;

// The bytes of every value the drawing of a cell into a tile depends on, so that two fills whose keys are
// equal get the same tile pixel for pixel.
class TileKey {
 public:
  template <typename T>
  void Put(const T& value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void PutAll(const double* values, int32_t n) {
    for (int32_t i = 0; i < n; ++i) Put(values[i]);
  }
  void PutPattern(const RasterPattern* pattern) {
    uint8_t color[3] = {0, 0, 0};
    pattern->GetColor(0, 0, color);
    for (uint8_t c : color) Put(c);
  }
  // The inherited state the cell's content may read before it sets anything itself.
  void PutState(const PdfGraphicsState* s) {
    for (const PdfColorSpace* space : {s->fillColorSpace, s->strokeColorSpace}) {
      Put(space ? static_cast<int32_t>(space->Mode()) : -1);
      Put(space ? space->ComponentCount() : -1);
    }
    for (PdfColorComponent c : s->fillColor.c) Put(c);
    for (PdfColorComponent c : s->strokeColor.c) Put(c);
    Put(s->fillPattern != nullptr);
    Put(s->strokePattern != nullptr);
    Put(s->blendMode);
    Put(s->fillOpacity);
    Put(s->strokeOpacity);
    Put(s->fillOverprint);
    Put(s->strokeOverprint);
    Put(s->overprintMode);
    for (const PdfFunction* f : s->transfer) Put(f != nullptr);
    Put(s->lineWidth);
    Put(s->dashLength);
    if (s->dashArray) PutAll(s->dashArray, s->dashLength);
    Put(s->dashPhase);
    Put(s->flatness);
    Put(s->lineJoin);
    Put(s->lineCap);
    Put(s->miterLimit);
    Put(s->strokeAdjust);
    // A font by its object as well as its address, which a font dropped with its form's resources can pass on.
    Put(static_cast<const void*>(s->font));
    Put(s->font ? s->font->GetRef().num : 0);
    Put(s->font ? s->font->GetRef().gen : 0);
    Put(s->fontSize);
    PutAll(s->textMatrix, 6);
    Put(s->charSpacing);
    Put(s->wordSpacing);
    Put(s->horizontalScaling);
    Put(s->leading);
    Put(s->rise);
    Put(s->renderMode);
    Put(s->textClipStroke);
    Put(s->currentX);
    Put(s->currentY);
    Put(s->lineStartX);
    Put(s->lineStartY);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

bool RasterOutputDevice::SpendPatternWork(int64_t count, int64_t each) {
  // Compared by division first: the count of a hostile lattice times its cost need not fit 64 bits.
  if (patternWorkLeft_ >= 0 && count <= patternWorkLeft_ / each) {
    patternWorkLeft_ -= count * each;
    return true;
  }
  if (!patternStopReported_) {
    patternStopReported_ = true;
    pageNotices_.emplace_back("pattern fills left undrawn: they need more work than one page may spend on patterns.");
    if (printNotices_) std::fprintf(stderr, "Page %d: %s\n", pageNumber_, pageNotices_.back().c_str());
  }
  return false;
}

std::shared_ptr<RasterKeptTile> RasterOutputDevice::TakeKeptTile(const std::string& key, uint64_t scope) {
  for (auto it = keptTiles_.begin(); it != keptTiles_.end(); ++it) {
    if ((*it)->key != key || ((*it)->outerScope != 0 && (*it)->outerScope != scope)) continue;
    std::shared_ptr<RasterKeptTile> tile = std::move(*it);
    keptTiles_.erase(it);
    return tile;
  }
  return nullptr;
}

void RasterOutputDevice::KeepTile(std::shared_ptr<RasterKeptTile> tile) {
  keptTiles_.insert(keptTiles_.begin(), std::move(tile));
  int64_t pixels = 0;
  for (size_t i = 0; i < keptTiles_.size(); ++i) {
    const RasterBitmap* b = keptTiles_[i]->bitmap.get();
    pixels += int64_t{b->GetWidth()} * b->GetHeight();
    if (i > 0 && (i >= static_cast<size_t>(kMaxKeptTiles) || pixels > kMaxKeptTilePixels)) {
      keptTiles_.resize(i);
      break;
    }
  }
}

std::string RasterOutputDevice::PatternTileKey(PdfGraphicsState* state, PdfContentInterpreter* interpreter,
                                               PdfValue* content, PdfDictionary* resources, const double m[6],
                                               const double bbox[4], double xStep, double yStep, double tileX,
                                               double tileY, int64_t tileWidth, int64_t tileHeight) {
  // The key of a tile: the cell (its pattern, box and steps), where it lands in the tile (the transform the
  // cell is drawn with, the tile's size), the interpreter's context and the state the cell inherits, and the
  // device state a tile's rasteriser starts from. The resource scope the cell's outside names resolve in is
  // not in it: the kept tile names that scope when the drawing looked any name up there (TakeKeptTile). The
  // transform is the one the drawing will use, made by the same steps.
  if ((content && !content->IsStream()) || !renderer_->GetFillPattern()->IsStatic() ||
      !renderer_->GetStrokePattern()->IsStatic()) {
    return std::string();
  }
  double cellCtm[6], saved[6];
  const double savedClip[4] = {state->clipMinX, state->clipMinY, state->clipMaxX, state->clipMaxY};
  std::memcpy(saved, state->ctm, sizeof saved);
  state->ShiftTransform(-tileX, -tileY);
  state->ConcatTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
  std::memcpy(cellCtm, state->ctm, sizeof cellCtm);
  std::memcpy(state->ctm, saved, sizeof saved);
  state->clipMinX = savedClip[0];
  state->clipMinY = savedClip[1];
  state->clipMaxX = savedClip[2];
  state->clipMaxY = savedClip[3];
  TileKey key;
  // The pattern by its object when it has one: every selection of it reads the same stream and resources. A
  // pattern without one is named by the stream and resources it was read into, which the kept tile holds.
  const PdfRef object = interpreter ? interpreter->GetTiledPatternObject() : PdfRef{0, 0};
  key.Put(object.num);
  key.Put(object.gen);
  if (object.num <= 0) {
    key.Put(static_cast<const void*>(content ? content->GetStream() : nullptr));
    key.Put(static_cast<const void*>(resources));
  }
  key.PutAll(bbox, 4);
  key.PutAll(cellCtm, 6);
  key.Put(tileWidth);
  key.Put(tileHeight);
  key.Put(xStep);
  key.Put(yStep);
  if (interpreter) {
    key.Put(interpreter->GetFormDepth());
    key.PutAll(interpreter->GetBaseMatrix(), 6);
  }
  key.PutState(state);
  key.Put(patternDepth_);
  key.Put(pixelFormat_);
  key.Put(GroupPixelsInUse());
  key.Put(static_cast<const void*>(font_));
  key.Put(needFontUpdate_);
  key.PutPattern(renderer_->GetFillPattern());
  key.PutPattern(renderer_->GetStrokePattern());
  return key.Bytes();
}

void RasterOutputDevice::DrawPatternCell(PdfGraphicsState*, PdfContentInterpreter* interpreter, PdfValue* content,
                                         PdfDictionary* resources, const double matrix[6], const double bbox[4]) {
  if (interpreter) {
    interpreter->DrawForm(content, resources, matrix, bbox, false, false, nullptr, false, false, false, nullptr,
                          nullptr);
  }
}

void RasterOutputDevice::FillTilingPattern(PdfGraphicsState* state, PdfContentInterpreter* interpreter,
                                           PdfValue* patternContent, int, PdfDictionary* resources,
                                           const double m[6], const double bbox[4], int x0, int y0, int x1, int y1,
                                           double xStep, double yStep) {
  if (x0 >= x1 || y0 >= y1 || patternDepth_ >= kMaxPatternDepth) return;
  const double* c = state->ctm;

  // The cell's bounding box in device space.
  double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
  for (int32_t k = 0; k < 4; ++k) {
    const double bx = bbox[(k & 1) ? 2 : 0], by = bbox[(k & 2) ? 3 : 1];
    const double px = m[0] * bx + m[2] * by + m[4], py = m[1] * bx + m[3] * by + m[5];
    const double dx = c[0] * px + c[2] * py + c[4], dy = c[1] * px + c[3] * py + c[5];
    if (std::isnan(dx) || std::isnan(dy)) return;
    xMin = std::min(xMin, dx);
    xMax = std::max(xMax, dx);
    yMin = std::min(yMin, dy);
    yMax = std::max(yMax, dy);
  }
  if (xMin == xMax || yMin == yMax) return;
  if (!(std::fabs(xMin) < kBoxLimit && std::fabs(xMax) < kBoxLimit && std::fabs(yMin) < kBoxLimit &&
        std::fabs(yMax) < kBoxLimit)) {
    return;
  }
  // Whole pixels, exact in doubles at this magnitude.
  const double tileX = std::floor(xMin), tileY = std::floor(yMin);
  const double tileW = std::ceil(xMax) - tileX, tileH = std::ceil(yMax) - tileY;

  // The window of cell offsets that can touch the clip rectangle (cut to the bitmap), with a pixel to spare.
  const RasterClip* clip = renderer_->GetClip();
  const int64_t cx0 = std::max<int64_t>(clip->GetXMinI(), 0);
  const int64_t cy0 = std::max<int64_t>(clip->GetYMinI(), 0);
  const int64_t cx1 = std::min<int64_t>(clip->GetXMaxI(), bitmap_->GetWidth() - 1);
  const int64_t cy1 = std::min<int64_t>(clip->GetYMaxI(), bitmap_->GetHeight() - 1);
  if (cx0 > cx1 || cy0 > cy1) return;
  CellLattice lattice;
  lattice.a = xStep * (m[0] * c[0] + m[1] * c[2]);
  lattice.b = yStep * (m[2] * c[0] + m[3] * c[2]);
  lattice.c = xStep * (m[0] * c[1] + m[1] * c[3]);
  lattice.d = yStep * (m[2] * c[1] + m[3] * c[3]);
  if (!std::isfinite(lattice.a) || !std::isfinite(lattice.b) || !std::isfinite(lattice.c) ||
      !std::isfinite(lattice.d)) {
    return;
  }
  lattice.lx = static_cast<double>(cx0) - tileX - tileW - 1;
  lattice.ux = static_cast<double>(cx1) - tileX + 2;
  lattice.ly = static_cast<double>(cy0) - tileY - tileH - 1;
  lattice.uy = static_cast<double>(cy1) - tileY + 2;
  lattice.x0 = x0;
  lattice.x1 = x1;
  lattice.y0 = y0;
  lattice.y1 = y1;

  int64_t rowFirst, rowLast;
  lattice.Rows(&rowFirst, &rowLast);
  if (rowLast < rowFirst) return;
  // Rows come from int cell indices, so this product stays far inside 64 bits. Cells finer than the pixels
  // can give billions of rows: the work bound ends them.
  if (!SpendPatternWork(rowLast - rowFirst + 1, kRowWork)) return;
  int64_t cells = 0;
  for (int64_t j = rowFirst; j <= rowLast; ++j) {
    int64_t first, last;
    if (lattice.Columns(j, &first, &last)) cells += last - first + 1;
  }
  if (cells == 0) return;

  // Where cell (i, j) lands: the device offset of its tile's corner, rounded to whole pixels for a stamp.
  auto cellOffset = [&](int64_t i, int64_t j, double* ox, double* oy) {
    const double tx = static_cast<double>(i) * xStep, ty = static_cast<double>(j) * yStep;
    const double px = tx * m[0] + ty * m[2], py = tx * m[1] + ty * m[3];
    *ox = px * c[0] + py * c[2] + tileX;
    *oy = px * c[1] + py * c[3] + tileY;
  };
  const bool stamp = tileW * tileH <= static_cast<double>(kMaxTilePixels);
  if (!stamp) {
    // Large cells: each one's content runs straight onto the current bitmap, cut to the clip, and costs the
    // pixels of its own box there.
    const DepthCount depth(&patternDepth_);
    for (int64_t j = rowFirst; j <= rowLast; ++j) {
      int64_t first, last;
      if (!lattice.Columns(j, &first, &last)) continue;
      for (int64_t i = first; i <= last; ++i) {
        double ox, oy;
        cellOffset(i, j, &ox, &oy);
        const double w = std::min(ox + tileW, static_cast<double>(cx1 + 1)) - std::max(ox, static_cast<double>(cx0));
        const double h = std::min(oy + tileH, static_cast<double>(cy1 + 1)) - std::max(oy, static_cast<double>(cy0));
        // Both at most the clip's sides, so the product fits.
        const int64_t area =
            w > 0 && h > 0 ? static_cast<int64_t>(std::ceil(w)) * static_cast<int64_t>(std::ceil(h)) : 0;
        if (!SpendPatternWork(1, kCellDrawWork + area)) return;
        const double tx = static_cast<double>(i) * xStep, ty = static_cast<double>(j) * yStep;
        const double cell[6] = {m[0], m[1], m[2], m[3], tx * m[0] + ty * m[2] + m[4], tx * m[1] + ty * m[3] + m[5]};
        DrawPatternCell(state, interpreter, patternContent, resources, cell, bbox);
      }
    }
    return;
  }

  const int64_t tileWidth = static_cast<int64_t>(tileW), tileHeight = static_cast<int64_t>(tileH);
  AxisJoin columns, rows;
  {
    const double di[2] = {lattice.a, lattice.c}, dj[2] = {lattice.b, lattice.d};
    CellJoins(m, c, bbox, xStep, yStep, di, dj, xMin, xMax, yMin, yMax, &columns, &rows);
  }
  // A tile one pixel longer than a whole-pixel step is folded and stamped the step long.
  const bool canFold = pixelFormat_ != kMono1;
  const bool foldColumns = canFold && columns.abuts && columns.period > 0 && tileWidth == columns.period + 1;
  const bool foldRows = canFold && rows.abuts && rows.period > 0 && tileHeight == rows.period + 1;
  const int64_t stampWidth = foldColumns ? columns.period : tileWidth;
  const int64_t stampHeight = foldRows ? rows.period : tileHeight;

  // Every stamp costs a little beyond its pixels, which are charged once they are known.
  if (!SpendPatternWork(cells, kStampWork)) return;
  // Abutting cells whose step is not a whole number of pixels: stamps placed at whole pixels would overlap
  // by a pixel or two, darkening a translucent fill there. Each stamp ends where the next one along the axis
  // begins, so every pixel is covered once: its sealed border stands in for what the next cell would add to
  // the pixel they share. A neighbour outside the interpreter's range cuts nothing.
  const bool cutColumns = columns.abuts && !foldColumns, cutRows = rows.abuts && !foldRows;
  auto stampEnd = [&](const AxisJoin& axis, bool cut, int64_t i, int64_t j, int64_t at, bool alongX) {
    const int64_t ni = i + axis.di, nj = j + axis.dj;
    if (!cut || ni < x0 || ni >= x1 || nj < y0 || nj >= y1) return INT64_MAX;
    double nx, ny;
    cellOffset(ni, nj, &nx, &ny);
    const int64_t next = RasterFloorToInt((alongX ? nx : ny) + 0.5);
    return next > at ? next - at : INT64_MAX;
  };
  // Where each stamp lands, cut to the clip rectangle; the part of the tile it shows is (sx, sy, w, h).
  auto forEachStamp = [&](auto&& visit) {
    for (int64_t j = rowFirst; j <= rowLast; ++j) {
      int64_t first, last;
      if (!lattice.Columns(j, &first, &last)) continue;
      for (int64_t i = first; i <= last; ++i) {
        double ox, oy;
        cellOffset(i, j, &ox, &oy);
        const int64_t x = RasterFloorToInt(ox + 0.5), y = RasterFloorToInt(oy + 0.5);
        const int64_t sx = std::max<int64_t>(0, cx0 - x), sy = std::max<int64_t>(0, cy0 - y);
        const int64_t w =
            std::min(std::min(stampWidth, stampEnd(columns, cutColumns, i, j, x, true)), cx1 + 1 - x) - sx;
        const int64_t h = std::min(std::min(stampHeight, stampEnd(rows, cutRows, i, j, y, false)), cy1 + 1 - y) - sy;
        if (w > 0 && h > 0) visit(x, y, TilePart{sx, sy, w, h});
      }
    }
  };

  // Only the part of the tile that some stamp shows is drawn: a fill clipped to a small area (a glyph, a
  // small shape) then costs that area, not the whole cell, as cells drawn one by one do. A few stamps that
  // show far-apart parts of the tile (a small fill across the corner where cells meet) each draw their own
  // part instead of the box around all of them. A folded tile is drawn whole.
  constexpr int64_t kMaxSeparateParts = 4;
  int64_t ux0 = stampWidth, uy0 = stampHeight, ux1 = -1, uy1 = -1, shown = 0, stamps = 0;
  forEachStamp([&](int64_t, int64_t, const TilePart& p) {
    ux0 = std::min(ux0, p.x);
    uy0 = std::min(uy0, p.y);
    ux1 = std::max(ux1, p.x + p.w - 1);
    uy1 = std::max(uy1, p.y + p.h - 1);
    shown += p.w * p.h;
    ++stamps;
  });
  if (stamps == 0) return;
  // The stamps' pixels: each at most the clip's area, and no more stamps than the work bound let through.
  if (!SpendPatternWork(1, std::max<int64_t>(shown, 1))) return;
  const bool folding = foldColumns || foldRows;
  const TilePart whole =
      folding ? TilePart{0, 0, tileWidth, tileHeight} : TilePart{ux0, uy0, ux1 - ux0 + 1, uy1 - uy0 + 1};
  const bool separate = !folding && stamps <= kMaxSeparateParts && 2 * shown < whole.Area();

  const std::string key = PatternTileKey(state, interpreter, patternContent, resources, m, bbox, xStep, yStep, tileX,
                                         tileY, tileWidth, tileHeight);
  PdfResourceScope* scope = interpreter ? interpreter->GetResources() : nullptr;
  std::shared_ptr<RasterKeptTile> kept = key.empty() ? nullptr : TakeKeptTile(key, scope ? scope->GetSerial() : 0);
  if (kept && scope && kept->outerScope != 0 && kept->uses) scope->ResolvesAlike(kept->uses->GetBytes());
  if (!kept) {
    kept = std::make_shared<RasterKeptTile>();
    kept->bitmap = std::make_unique<RasterBitmap>(static_cast<int32_t>(tileWidth), static_cast<int32_t>(tileHeight),
                                                  rowPad_, pixelFormat_, true, bitmapTopDown_);
    if (!key.empty()) {
      kept->key = key;
      if (patternContent) patternContent->Copy(&kept->content);
      if (resources) kept->resources.InitDictionary(resources);
    }
  }
  RasterBitmap* tile = kept->bitmap.get();
  // A format without whole bytes per pixel is cleared whole, so what was drawn before does not stay.
  if (tile->GetFormat() == kMono1 || !tile->HasRows()) kept->drawn = TilePart{0, 0, 0, 0};

  const DepthCount depth(&patternDepth_);
  // One cell, at its own origin, into the given piece of the tile (cleared before).
  auto drawPiece = [&](const TilePart& piece) {
    std::unique_ptr<RasterRenderer> tileRenderer = NewSwappedRenderer(tile, vectorAntialias_, state);
    tileRenderer->GetClip()->ClipToRect(static_cast<double>(piece.x), static_cast<double>(piece.y),
                                        static_cast<double>(piece.x + piece.w), static_cast<double>(piece.y + piece.h));
    // Edges snapped to whole pixels inside the cell would open gaps between stamps placed a fraction of a
    // pixel apart; the cell's content keeps its exact edges, and the border is sealed after.
    tileRenderer->SetStrokeAdjust(false);
    TileSwap swap(&bitmap_, &renderer_, state, tileX, tileY);
    swap.Enter(tile, tileRenderer.get());
    renderer_->SetTransform(state->ctm);
    // Names the cell's resources lack are looked up from the scope of the fill: the tile then belongs to it.
    const uint64_t consulted = scope ? scope->GetConsultCount() : 0;
    const bool outerTilePart = drawingTilePart_;
    drawingTilePart_ = true;
    if (scope) {
      if (!kept->uses) kept->uses = std::make_shared<PdfResourceUses>();
      scope->Watch(kept->uses);
    }
    const PdfScopeExit restore([&] {
      drawingTilePart_ = outerTilePart;
      if (scope) scope->Unwatch(kept->uses.get());
    });
    DrawPatternCell(state, interpreter, patternContent, resources, m, bbox);
    if (scope && scope->GetConsultCount() != consulted) kept->outerScope = scope->GetSerial();
  };
  // Makes the tile hold the part needed: what is drawn already grows to the box around both, where that box
  // is not much larger than the two, and only what is new is drawn; otherwise the part is drawn afresh. False
  // when the page's pattern work has run out.
  auto provide = [&](TilePart need) {
    need = NeedWithInner(need, tileWidth, tileHeight);
    if (kept->drawn.Contains(need)) return true;
    TilePart grown = kept->drawn.Union(need);
    if (folding || grown.Area() > 2 * (kept->drawn.Area() + need.Area())) {
      kept->drawn = TilePart{0, 0, 0, 0};
      grown = need;
    }
    if (!SpendPatternWork(1, kCellDrawWork + grown.Area() - kept->drawn.Area())) return false;
    // The new pixels, and a pixel more on every side (a group in the cell is cut to the clip with a pixel to
    // spare, and one that is not isolated reads what lies below it there), are cleared; what is drawn stays.
    TilePart pieces[4];
    const int32_t clears = grown.Margin(tileWidth, tileHeight).Minus(kept->drawn, pieces);
    for (int32_t k = 0; k < clears; ++k) ClearTilePart(tile, pieces[k]);
    // Should the drawing throw, the tile is not kept: it is out of the list until the fill ends.
    const int32_t n = grown.Minus(kept->drawn, pieces);
    for (int32_t k = 0; k < n; ++k) drawPiece(pieces[k]);
    SealTileBorder(tile, grown, columns, rows);
    if (folding) FoldTile(tile, foldColumns, foldRows);
    kept->drawn = grown;
    return true;
  };
  auto stampAt = [&](int64_t x, int64_t y, const TilePart& p) {
    renderer_->Composite(tile, static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), static_cast<int32_t>(x + p.x),
                         static_cast<int32_t>(y + p.y), static_cast<int32_t>(p.w), static_cast<int32_t>(p.h), false,
                         false);
  };

  // Stamps at the cell positions, rounded to whole pixels, row by row.
  bool complete = true;
  if (separate) {
    forEachStamp([&](int64_t x, int64_t y, const TilePart& p) {
      if (!complete || !(complete = provide(p))) return;
      stampAt(x, y, p);
    });
  } else if ((complete = provide(whole))) {
    forEachStamp(stampAt);
  }
  // A tile whose cell took more names of the fill's place than can be recorded is not kept.
  if (complete && !kept->key.empty() && !(kept->uses && kept->uses->IsOverflowed())) KeepTile(std::move(kept));
}
