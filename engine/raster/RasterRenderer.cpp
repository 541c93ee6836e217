/*
 * Sets the renderer up and tears it down, keeps its stack of saved states, and clears the page.
 * Each constructor checks the size and allocates the first state, then Init builds the coverage
 * row, the anti-alias buffer and the gamma table. SaveState and RestoreState push and pop states
 * linked through next, and the destructor pops them all. Both clears write the colour and then let
 * ClearAlphaAndCoverBitmap set alpha and cover the bitmap. UnmarkedBlocksAreClear checks that
 * blocks without a drawn mark still hold that colour at alpha 0.
 */
#include "engine/raster/RasterRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Refuses bitmaps whose pixel or sub-sample coordinates would not fit the scanner's integer range.
void CheckDrawableSize(const RasterBitmap* bitmap, bool vectorAntialias) {
  // With anti-aliasing the scanner works in sub-samples four times the pixel coordinates, so the
  // pixel limit is a quarter of the range.
  const int32_t limit = vectorAntialias ? kRasterIntLimit / 4 : kRasterIntLimit;
  if (bitmap->GetWidth() > limit || bitmap->GetHeight() > limit) throw AllocException();
}

}  // namespace

RasterRenderer::RasterRenderer(RasterBitmap* bitmap, bool vectorAntialias, const RasterHalftoneSettings* settings)
    : bitmap_(bitmap) {
  CheckDrawableSize(bitmap, vectorAntialias);
  state_ = new RasterState(bitmap->GetWidth(), bitmap->GetHeight(), vectorAntialias, settings);
  Init(vectorAntialias);
}

RasterRenderer::RasterRenderer(RasterBitmap* bitmap, bool vectorAntialias, const RasterHalftone& screen)
    : bitmap_(bitmap) {
  CheckDrawableSize(bitmap, vectorAntialias);
  state_ = new RasterState(bitmap->GetWidth(), bitmap->GetHeight(), vectorAntialias, screen);
  Init(vectorAntialias);
}

void RasterRenderer::Init(bool vectorAntialias) {
  vectorAntialias_ = vectorAntialias;
  try {
    // At least one byte, so a zero-width bitmap still gets a coverage row.
    shapeRow_.resize(static_cast<size_t>(std::max(bitmap_->GetWidth(), 1)));
    if (vectorAntialias) aaBuffer_ = std::make_unique<RasterBitmap>(4 * bitmap_->GetWidth(), 4, 1, kMono1, false, true);
  } catch (...) {
    delete state_;
    throw;
  }
  if (vectorAntialias) {
    for (int32_t i = 0; i <= 16; ++i) {
      // Coverage rises with the count of set sub-samples to the power 1.5: 8 of 16 gives 255 *
      // 0.3536 = 90.16, stored as 90; 0 gives 0 and 16 gives 255.
      aaGamma_[i] = static_cast<uint8_t>(std::floor(255.0 * std::pow(i / 16.0, 1.5) + 0.5));
    }
  }
  ClearModifiedRegion();
}

RasterRenderer::~RasterRenderer() {
  while (state_->next) RestoreState();
  // The loop above popped every saved state, so only the bottom state is left to free.
  delete state_;
}

void RasterRenderer::SaveState() {
  std::unique_ptr<RasterState> copy = state_->Copy();
  // The stack is a singly linked list from the current state down to the first; the copy links to
  // the old top before it becomes current.
  copy->next = state_;
  state_ = copy.release();
}

RasterError RasterRenderer::RestoreState() {
  // The bottom state is never popped, so state_ is never null.
  if (!state_->next) return kRasterNoSavedState;
  RasterState* saved = state_->next;
  delete state_;
  state_ = saved;
  return kRasterOk;
}

void RasterRenderer::SetTransform(const double m[6]) { std::memcpy(state_->transform, m, 6 * sizeof(double)); }

RasterError RasterRenderer::ClipToPath(const RasterPath& path, bool evenOdd) {
  return state_->GetClip()->ClipToPath(path, state_->transform, state_->flatness, evenOdd);
}

void RasterRenderer::SetNonIsolatedGroup(RasterBitmap* backdrop, int32_t x, int32_t y) {
  groupBackdrop_ = backdrop;
  groupBackdropX_ = x;
  groupBackdropY_ = y;
  state_->inNonIsolatedGroup = true;
}

void RasterRenderer::ClearModifiedRegion() {
  modXMin_ = bitmap_->GetWidth();
  modYMin_ = bitmap_->GetHeight();
  modXMax_ = -1;
  modYMax_ = -1;
}

void RasterRenderer::ClearAlphaAndCoverBitmap(uint8_t alpha) {
  const int32_t width = bitmap_->GetWidth(), height = bitmap_->GetHeight();
  // A flattened page's plane is clear underneath: clearing it to 0 again takes no pass.
  const bool clearAlready = bitmap_->TakeClearAlphaPlane();
  uint8_t* plane = bitmap_->GetAlphaPlane();
  if (plane && !(clearAlready && alpha == 0)) {
    std::memset(plane, alpha, static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  // The region grows without marking blocks: the marks count what was drawn since this clear.
  ExtendModifiedX(0);
  ExtendModifiedY(0);
  ExtendModifiedX(width - 1);
  ExtendModifiedY(height - 1);
}

namespace {

// memset that reads first and writes only the words that differ: most of a page's last drawn area is paper
// still, and reading it back costs less than writing every line of it again.
void SetBytesWhereDifferent(uint8_t* p, uint8_t value, int64_t n) {
  // Multiplying by 0x0101010101010101 repeats the byte in all eight: 0xFF gives a word of all
  // ones.
  const uint64_t pattern = uint64_t{value} * 0x0101010101010101u;
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if (word != pattern) std::memcpy(p + i, &pattern, sizeof pattern);
  }
  // The last n mod 8 bytes are written without reading them first.
  for (; i < n; ++i) p[i] = value;
}

}  // namespace

void RasterRenderer::ClearWithin(const uint8_t color[3], uint8_t alpha, int32_t xMin, int32_t yMin, int32_t xMax,
                                 int32_t yMax) {
  RasterBitmap* bm = bitmap_;
  uint8_t* drawnBlocks = drawnBlocks_;
  const RasterPixelFormat format = bm->GetFormat();
  // A 1-bit row packs eight pixels a byte, so the rectangle need not fall on byte edges; such a
  // bitmap, or one without rows, is cleared whole.
  if (format == kMono1 || !bm->HasRows()) {
    Clear(color, alpha);
    return;
  }
  const int32_t width = bm->GetWidth(), height = bm->GetHeight();
  // The x bounds are 64-bit so that multiplying them by three bytes a pixel cannot overflow.
  const int64_t x0 = std::max(xMin, 0), x1 = std::min(xMax, width - 1);
  const int32_t y0 = std::max(yMin, 0), y1 = std::min(yMax, height - 1);
  if (x0 <= x1) {
    const int64_t bpp = format == kMono8 ? 1 : 3;
    const int64_t n = (x1 - x0 + 1) * bpp;
    RasterScratch<uint8_t> run(static_cast<int32_t>(n));  // the rectangle's row, in the format's byte order
    // kBgr8 stores blue first, so the colour's third byte leads and its first comes last.
    const uint8_t b0 = format == kBgr8 ? color[2] : color[0];
    const uint8_t b2 = format == kBgr8 ? color[0] : color[2];
    for (int64_t i = 0; i < n; i += bpp) {
      run[i] = b0;
      if (bpp == 3) {
        run[i + 1] = color[1];
        run[i + 2] = b2;
      }
    }
    // A gray (white paper, mostly) is one byte repeated: set, with no source row to read.
    const bool gray = bpp == 1 || (color[0] == color[1] && color[1] == color[2]);
    const int64_t blocksPerRow = DrawnBlocksPerRow(width);
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* row = bm->GetData() + static_cast<int64_t>(y) * bm->GetRowSize() + x0 * bpp;
      if (drawnBlocks) {
        // Only what the last page may have drawn: every other block is paper already.
        uint8_t* mark = drawnBlocks + static_cast<int64_t>(y) * blocksPerRow;
        // Pixel x lies in block x >> 3: x0 = 10 and x1 = 30 give blocks 1 to 3.
        const int64_t last = x1 >> 3;
        for (int64_t b = x0 >> 3; b <= last; ++b) {
          // While eight whole marks still lie at or before the last block, one zero word skips
          // them all: b += 7 plus the loop's step moves eight.
          if (b + 8 <= last) {
            uint64_t word;
            std::memcpy(&word, mark + b, sizeof word);
            if (word == 0) {
              b += 7;
              continue;
            }
          }
          if (!mark[b]) continue;
          // The block is rewritten now, so its mark is reset, as the clears' contract requires.
          mark[b] = 0;
          // The block's pixels cut to the rectangle: block 1 with x0 = 10 covers 10 to 15.
          const int64_t from = std::max<int64_t>(8 * b, x0), to = std::min<int64_t>(8 * b + 7, x1);
          uint8_t* dst = row + (from - x0) * bpp;
          const uint8_t* src = run.get() + (from - x0) * bpp;
          if (to - from == 7 && bpp == 3) {
            std::memcpy(dst, src, 24);  // a whole block of a colour format, the usual case, as fixed moves
          } else {
            std::memcpy(dst, src, static_cast<size_t>((to - from + 1) * bpp));
          }
        }
        // With marks, only the marked blocks of the row are written.
        continue;
      }
      if (gray) {
        SetBytesWhereDifferent(row, b0, n);
      } else {
        std::memcpy(row, run.get(), static_cast<size_t>(n));
      }
    }
  }
  // The alpha plane is set over the whole bitmap, not only the rectangle.
  ClearAlphaAndCoverBitmap(alpha);
}

void RasterRenderer::Clear(const uint8_t color[3], uint8_t alpha) {
  RasterBitmap* bm = bitmap_;
  const int32_t width = bm->GetWidth(), height = bm->GetHeight();
  // Zeroing every mark means no block counts as drawn after the clear.
  if (drawnBlocks_) {
    std::memset(drawnBlocks_, 0, static_cast<size_t>(height) * static_cast<size_t>(DrawnBlocksPerRow(width)));
  }
  if (bm->HasRows()) {
    uint8_t* base = bm->GetRowsBase();
    const int64_t rowBytes = bm->GetRowBytes();
    const size_t bytes = static_cast<size_t>(rowBytes * height);
    const RasterPixelFormat format = bm->GetFormat();
    if (format == kMono1) {
      // A 1-bit page takes each pixel from the colour's top bit: values of 128 and above set every
      // bit.
      std::memset(base, (color[0] & 0x80) ? 0xFF : 0x00, bytes);
    } else if (format == kMono8 || (color[0] == color[1] && color[1] == color[2])) {
      // This also fills the row padding with the colour; the loop below sets it back to zero.
      std::memset(base, color[0], bytes);
      // The in-memory padding stays zero, as a BMP file wants it.
      const int64_t pixelBytes = format == kMono8 ? width : 3 * int64_t{width};
      if (rowBytes > pixelBytes) {
        for (int32_t y = 0; y < height; ++y) {
          std::memset(base + y * rowBytes + pixelBytes, 0, static_cast<size_t>(rowBytes - pixelBytes));
        }
      }
    } else {
      // One row in the format's byte order, its in-memory padding zero, copied to every row.
      uint8_t* first = base;
      const uint8_t b0 = format == kBgr8 ? color[2] : color[0];
      const uint8_t b2 = format == kBgr8 ? color[0] : color[2];
      for (int64_t x = 0; x < width; ++x) {
        first[3 * x] = b0;
        first[3 * x + 1] = color[1];
        first[3 * x + 2] = b2;
      }
      // The padding is zeroed once in the first row, and the row is then copied whole, padding
      // included.
      std::memset(first + 3 * static_cast<int64_t>(width), 0, static_cast<size_t>(rowBytes - 3 * int64_t{width}));
      for (int32_t y = 1; y < height; ++y) std::memcpy(base + y * rowBytes, first, static_cast<size_t>(rowBytes));
    }
  }
  ClearAlphaAndCoverBitmap(alpha);
}

bool RasterRenderer::UnmarkedBlocksAreClear(const uint8_t color[3], int32_t xMin, int32_t yMin, int32_t xMax,
                                            int32_t yMax, int32_t* badX, int32_t* badY) const {
  RasterBitmap* bm = bitmap_;
  // A page flattened already reads as opaque; asking for its plane would write that out.
  if (!drawnBlocks_ || !bm->HasRows() || bm->IsAlphaDeferredOpaque()) return true;
  const uint8_t* alpha = bm->GetAlphaPlane();
  const RasterPixelFormat format = bm->GetFormat();
  const int32_t width = bm->GetWidth();
  const int32_t x0 = std::max(xMin, 0), x1 = std::min(xMax, width - 1);
  const int32_t y0 = std::max(yMin, 0), y1 = std::min(yMax, bm->GetHeight() - 1);
  const uint8_t b0 = format == kBgr8 ? color[2] : color[0];
  const uint8_t b2 = format == kBgr8 ? color[0] : color[2];
  const int64_t blocksPerRow = DrawnBlocksPerRow(width);
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* row = bm->GetData() + static_cast<int64_t>(y) * bm->GetRowSize();
    for (int32_t x = x0; x <= x1; ++x) {
      // A marked block may hold anything that was drawn there, so it is not checked.
      if (drawnBlocks_[y * blocksPerRow + (x >> 3)]) continue;
      // A pixel counts as paper only at alpha 0, or when the bitmap has no alpha plane.
      bool paper = !alpha || alpha[static_cast<int64_t>(y) * width + x] == 0;
      switch (format) {
        case kMono1:
          // The leftmost pixel of a byte is its top bit: x = 10 reads byte 1, shifted right by 5.
          paper = paper && (((row[x >> 3] >> (7 - (x & 7))) & 1) != 0) == ((color[0] & 0x80) != 0);
          break;
        case kMono8:
          paper = paper && row[x] == color[0];
          break;
        case kRgb8:
        case kBgr8: {
          const uint8_t* p = row + 3 * static_cast<int64_t>(x);
          paper = paper && p[0] == b0 && p[1] == color[1] && p[2] == b2;
          break;
        }
      }
      // Rows are scanned top to bottom, so the first pixel that fails is the one reported.
      if (!paper) {
        *badX = x;
        *badY = y;
        return false;
      }
    }
  }
  return true;
}
