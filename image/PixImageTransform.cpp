// PixImage transforms: gray, flip, mirror, the quarter turns and free rotation, resampling in four modes,
// negative, RGB shift, depth increase and threshold. All but Flip, Negative and ShiftRgb build the result in a
// work image and move it into place with Transfer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/ImageAlloc.h"
#include "image/NearestIndexMemo.h"
#include "image/PixImage.h"
#include "image/PixImageRows.h"

namespace {

// Side of the square blocks the quarter turns walk, so that reads and writes stay in a small working set.
constexpr int64_t kRotateBlock = 64;

struct Bgr {
  uint8_t b, g, r;
};

// The selection box cut to the picture, so that a box from elsewhere never leads outside it.
PixSelectionBox ClampedBox(const PixSelectionBox& box, int32_t width, int32_t height) {
  // Each edge is clamped on its own, so a box with left -5 and right 300 on a 200-wide picture
  // becomes 0..200; a box whose left ends up at or past its right makes the loops over it run zero
  // times.
  PixSelectionBox c;
  c.left = std::clamp(box.left, 0, width);
  c.right = std::clamp(box.right, 0, width);
  c.bottom = std::clamp(box.bottom, 0, height);
  c.top = std::clamp(box.top, 0, height);
  return c;
}

// v + shift kept to 0..255, computed wide enough for any shift.
uint8_t ShiftByte(uint8_t v, int32_t shift) {
  // The sum is taken in 64 bits, so even an extreme int32 shift cannot overflow. For example, 250
  // shifted by 10 gives 260, which clamps to 255, and 20 shifted by -300 gives -280, which clamps
  // to 0.
  return static_cast<uint8_t>(std::clamp<int64_t>(int64_t{v} + shift, 0, 255));
}


}  // namespace

// ---- Gray ----

bool PixImage::GrayScale() {
  // Without a picture nothing changes and the call fails.
  if (!Dib) return false;
  const int64_t width = GetWidth();
  const int32_t height = GetHeight();
  const uint32_t bits = Header.biBitCount;
  RGBQUAD* palette = GetPalette();
  if (palette) {
    // The blue byte of every entry takes the entry's gray level; 8-bit pictures then become their gray levels.
    for (uint32_t i = 0; i < GetColorCount(); ++i)
      palette[i].rgbBlue = PixGray(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue);
    // The entries have changed, so nearest-colour answers worked out from the old palette no
    // longer hold.
    Info.NearestValid = false;
    // The blue byte already holds the gray level here, so the transparent index becomes that
    // level, which matches the index the pixel gets once 8-bit pixels are replaced by their gray
    // levels.
    if (Info.TransparentIndex >= 0)
      Info.TransparentIndex = GetPaletteColor(static_cast<uint8_t>(Info.TransparentIndex)).rgbBlue;
    if (bits == 8) {
      // The levels are copied out first because SetGrayPalette below overwrites the entries the
      // lookup reads.
      uint8_t gray[256];
      for (uint32_t i = 0; i < 256; ++i) gray[i] = palette[i].rgbBlue;
      for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = GetBits(static_cast<uint32_t>(y));
        for (int64_t x = 0; x < width; ++x) row[x] = gray[row[x]];
      }
      // After the remap each pixel's index equals its gray level, so the ramp palette (entry i is
      // gray i) shows the same grays.
      SetGrayPalette();
      return true;
    }
  }
  // 24-bit pictures and 1- and 4-bit ones become an 8-bit gray picture.
  PixImage work;
  // Pictures that reach this point get a fresh 8-bit image of the same size with a gray ramp, and
  // the result is moved into place at the end.
  if (!MakeWorkImage(work, width, height, 8, true)) return false;
  work.SetGrayPalette();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = GetBits(static_cast<uint32_t>(y));
    uint8_t* d = work.GetBits(static_cast<uint32_t>(y));
    // 24-bit rows store blue, green, red, so s[2] is red and s[0] is blue.
    if (bits == 24) {
      for (int64_t x = 0; x < width; ++x, s += 3) d[x] = PixGray(s[2], s[1], s[0]);
    } else {
      // For 1- and 4-bit pictures the palette loop above has already put each entry's gray level
      // in its blue byte, so that byte is the result index.
      for (int64_t x = 0; x < width; ++x) d[x] = palette[PixRowIndex(s, bits, x)].rgbBlue;
    }
  }
  return Transfer(&work);
}

// ---- Flip and mirror ----

bool PixImage::Flip(bool flipSelection, bool flipAlpha) {
  if (!Dib) return false;
  // Rows are reversed in place, using the padded row length as the stride. On failure the
  // selection and alpha are left alone.
  if (!PixFlipRows(Info.Bits, Info.EffectiveWidth, GetHeight())) return false;
  if (flipSelection) FlipSelection();
  if (flipAlpha) FlipAlpha();
  return true;
}

bool PixImage::Mirror(bool mirrorSelection, bool mirrorAlpha) {
  if (!Dib) return false;
  PixImage work;
  // The work image starts as a copy of this picture, so its size, depth and palette match; every
  // pixel of each row is then rewritten from its mirrored position.
  if (!work.Copy(this, false, true, true) || !work.IsValid()) return false;
  const int64_t width = GetWidth();
  const uint32_t bits = Header.biBitCount;
  for (int32_t y = 0; y < GetHeight(); ++y) {
    const uint8_t* s = GetBits(static_cast<uint32_t>(y));
    uint8_t* d = work.GetBits(static_cast<uint32_t>(y));
    if (bits == 24) {
      // Pixel x goes to width - 1 - x; with width 4, pixel 0 lands at 3 and pixel 3 lands at 0.
      for (int64_t x = 0; x < width; ++x) std::memcpy(d + 3 * (width - 1 - x), s + 3 * x, 3);
    } else if (bits == 8) {
      for (int64_t x = 0; x < width; ++x) d[width - 1 - x] = s[x];
    } else {
      // At 1 and 4 bits several pixels share a byte, so they move one index at a time.
      for (int64_t x = 0; x < width; ++x) PixRowSetIndex(d, bits, width - 1 - x, PixRowIndex(s, bits, x));
    }
  }
  // The planes are mirrored on the work image so that they travel with the pixels through
  // Transfer.
  if (mirrorSelection) work.MirrorSelection();
  if (mirrorAlpha) work.MirrorAlpha();
  return Transfer(&work);
}

// ---- Quarter turns ----

namespace {

// Copies pixels of a quarter turn: result (x', y') takes old (map(x', y')), block by block.
template <typename Map>
void RotateBlocks(const PixImage& from, PixImage& to, uint32_t bits, Map map, int32_t* progress, bool byColumn) {
  // Sizes come from the destination and each destination pixel asks map for its source, so every
  // result pixel is written exactly once and no clearing is needed.
  const int64_t newWidth = to.GetWidth();
  const int64_t newHeight = to.GetHeight();
  uint8_t* const toBits = to.GetBits(0);
  const uint8_t* const fromBits = from.GetBits(0);
  const int64_t toRow = to.GetEffectiveWidth();
  const int64_t fromRow = from.GetEffectiveWidth();
  // The result is split into 64 x 64 tiles. A 100-wide result has tiles starting at 0 and 64,
  // ending at 64 and 100.
  for (int64_t by = 0; by < newHeight; by += kRotateBlock) {
    for (int64_t bx = 0; bx < newWidth; bx += kRotateBlock) {
      const int64_t yEnd = std::min(by + kRotateBlock, newHeight);
      const int64_t xEnd = std::min(bx + kRotateBlock, newWidth);
      for (int64_t y = by; y < yEnd; ++y) {
        uint8_t* d = toBits + y * toRow;
        for (int64_t x = bx; x < xEnd; ++x) {
          auto [sx, sy] = map(x, y);
          const uint8_t* s = fromBits + sy * fromRow;
          if (bits == 24) {
            std::memcpy(d + 3 * x, s + 3 * sx, 3);
          } else if (bits == 8) {
            d[x] = s[sx];
          } else {
            PixRowSetIndex(d, bits, x, PixRowIndex(s, bits, sx));
          }
        }
      }
    }
    // Without byColumn, progress is updated after each band of tiles: for a 100-high result it
    // reads 64, then 100. With byColumn it is set only once, at the end.
    if (!byColumn) *progress = static_cast<int32_t>(100 * std::min(by + kRotateBlock, newHeight) / newHeight);
  }
  if (byColumn) *progress = 100;
}

// Sets the result bit of every set bit of a 1-bit picture; the result starts cleared, as Create makes it.
template <typename Map>
void RotateBits(const PixImage& from, PixImage& to, Map map) {
  // This walks source pixels rather than result pixels and writes only set bits, so it depends on
  // the result bits starting cleared.
  const int64_t width = from.GetWidth();
  uint8_t* const toBits = to.GetBits(0);
  const int64_t toRow = to.GetEffectiveWidth();
  for (int32_t y = 0; y < from.GetHeight(); ++y) {
    const uint8_t* s = from.GetBits(static_cast<uint32_t>(y));
    for (int64_t x = 0; x < width; ++x) {
      // Bits are packed most significant first: x = 10 reads byte 1 with mask 0x80 >> 2 = 0x20.
      if (!(s[x >> 3] & (0x80 >> (x & 7)))) continue;
      auto [tx, ty] = map(x, int64_t{y});
      toBits[ty * toRow + (tx >> 3)] |= static_cast<uint8_t>(0x80 >> (tx & 7));
    }
  }
}

}  // namespace

template <bool Clockwise>
bool PixImage::RotateQuarter(PixImage* destination) {
  if (!Dib) return false;
  // The result is h wide and w high.
  const int64_t w = GetWidth(), h = GetHeight();
  PixImage work;
  if (!MakeWorkImage(work, h, w, Header.biBitCount)) return false;
  work.SetPalette(GetPalette(), GetColorCount());
  // Where result (x', y') comes from: clockwise old (W - 1 - y', x'), counter-clockwise old (y', H - 1 - x').
  auto source = [w, h](int64_t x, int64_t y) {
    // With w = 4, clockwise result (0, 0) reads old (3, 0) and result (0, 3) reads old (0, 0).
    return Clockwise ? std::pair<int64_t, int64_t>{w - 1 - y, x} : std::pair<int64_t, int64_t>{y, h - 1 - x};
  };
  // At 1 bit the forward map is used, which sets only the bits that are on; every other depth uses
  // the backward map block by block.
  if (Header.biBitCount == 1) {
    // Where old (x, y) lands: clockwise (y, W - 1 - x), counter-clockwise (H - 1 - y, x).
    RotateBits(*this, work, [w, h](int64_t x, int64_t y) {
      return Clockwise ? std::pair<int64_t, int64_t>{y, w - 1 - x} : std::pair<int64_t, int64_t>{h - 1 - y, x};
    });
    Info.Progress = 100;
  } else {
    // Counter-clockwise turns pass byColumn, so they report progress only when finished.
    RotateBlocks(*this, work, Header.biBitCount, source, &Info.Progress, !Clockwise);
  }
  // The planes move with the pixels.
  auto turnPlane = [&](const uint8_t* from, uint8_t* to) {
    // The planes hold one byte per pixel with no padding, so old rows are w long and new rows are
    // h long; y runs over the new height, which is w.
    for (int64_t y = 0; y < w; ++y)
      for (int64_t x = 0; x < h; ++x) {
        auto [sx, sy] = source(x, y);
        to[y * h + x] = from[sy * w + sx];
      }
  };
  // A plane is turned only if the picture has one and the work image could create its own.
  if (Alpha && work.CreateAlpha()) turnPlane(Alpha, work.Alpha);
  if (Selection && work.CreateSelection()) turnPlane(Selection, work.Selection);
  const PixSelectionBox& old = Info.SelectionBox;
  const auto W = static_cast<int32_t>(w), H = static_cast<int32_t>(h);
  // The box fields are left, top, right, bottom. Clockwise with W = 100, a box with left 10, top
  // 20, right 30, bottom 5 becomes left 5, top 90, right 20, bottom 70.
  work.Info.SelectionBox = Clockwise ? PixSelectionBox{old.bottom, W - old.left, old.top, W - old.right}
                                     : PixSelectionBox{H - old.top, old.right, H - old.bottom, old.left};
  return TransferResult(work, destination);
}

bool PixImage::RotateLeft(PixImage* destination) { return RotateQuarter<false>(destination); }

bool PixImage::RotateRight(PixImage* destination) { return RotateQuarter<true>(destination); }

// ---- Free rotation ----

bool PixImage::Rotate(float angle, PixImage* destination) {
  if (!Dib) return false;
  // acos(0) is pi/2, so dividing by 90 turns degrees into radians; the sign is flipped, so an
  // angle of 90 gives -pi/2.
  const double radians = -angle * (std::acos(0.0) / 90.0);
  const float c = static_cast<float>(std::cos(radians));
  const float s = static_cast<float>(std::sin(radians));
  const float w = static_cast<float>(GetWidth());
  const float h = static_cast<float>(GetHeight());
  // These are the four corners (0,0), (w,0), (0,h), (w,h) after rotation. At angle 90, c is about
  // 0 and s is -1, so xs = {0, 0, h, h} and ys = {0, -w, 0, -w}, which gives a result h wide and w
  // high.
  const float xs[4] = {0.0f, w * c, -h * s, w * c - h * s};
  const float ys[4] = {0.0f, w * s, h * c, w * s + h * c};
  const float x1 = *std::min_element(xs, xs + 4), x2 = *std::max_element(xs, xs + 4);
  const float y1 = *std::min_element(ys, ys + 4), y2 = *std::max_element(ys, ys + 4);
  // Adding 0.5 before floor rounds the span of the corners to the nearest whole pixel.
  const int64_t newWidth = static_cast<int64_t>(std::floor(x2 + 0.5f - x1));
  const int64_t newHeight = static_cast<int64_t>(std::floor(y2 + 0.5f - y1));
  PixImage work;
  if (!MakeWorkImage(work, newWidth, newHeight, Header.biBitCount)) return false;
  work.SetPalette(GetPalette(), GetColorCount());
  // Alpha starts at zero everywhere because positions that fall outside the picture get alpha 0.
  if (Alpha && work.CreateAlpha()) work.ClearAlpha();

  const int64_t width = GetWidth(), height = GetHeight();
  const uint32_t bits = Header.biBitCount;
  const bool palette = HasPalette();
  // What positions outside the picture read: the fallbacks of the pixel getters.
  const uint8_t outsideIndex = palette ? GetPixelIndex(-1, -1) : 0;
  const RGBQUAD outsideColor = GetPixelColor(-1, -1, true);
  const int64_t startX = static_cast<int64_t>(x1), endX = static_cast<int64_t>(x2);
  const int64_t startY = static_cast<int64_t>(y1), endY = static_cast<int64_t>(y2);
  const uint8_t* const rows = Info.Bits;
  const int64_t stride = Info.EffectiveWidth;
  uint8_t* const alpha = work.Alpha;
  int64_t r = 0;
  // r counts result rows and also caps the loop at newHeight when the float span from startY to
  // endY yields one row more.
  for (int64_t y = startY; y <= endY && r < newHeight; ++r, ++y) {
    Info.Progress = static_cast<int32_t>(100 * r / newHeight);
    // On escape, the rows from r onward are left for ClearRowsFrom below.
    if (EscapeRequested()) break;
    uint8_t* d = work.GetBits(static_cast<uint32_t>(r));
    const float fy = static_cast<float>(y);
    for (int64_t k = 0, x = startX; x <= endX && k < newWidth; ++k, ++x) {
      const float fx = static_cast<float>(x);
      // Each result position is rotated back by the opposite angle to find its source, and adding
      // 0.5 before truncation rounds positive coordinates to the nearest pixel.
      const int64_t sx = static_cast<int64_t>(fx * c + fy * s + 0.5f);
      const int64_t sy = static_cast<int64_t>(fy * c - fx * s + 0.5f);
      const bool inside = sx >= 0 && sy >= 0 && sx < width && sy < height;
      if (palette) {
        const uint8_t index = inside ? PixRowIndex(rows + sy * stride, bits, sx) : outsideIndex;
        if (bits == 8) d[k] = index;
        else PixRowSetIndex(d, bits, k, index);
      } else {
        // RGBQUAD lays out blue, green and red one after another, so the outside colour can be
        // copied as three bytes starting at rgbBlue, just like a 24-bit pixel.
        const uint8_t* p = inside ? rows + sy * stride + 3 * sx : &outsideColor.rgbBlue;
        uint8_t* q = d + 3 * k;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
      }
      // Both alpha planes are unpadded, so a plane position is row times width plus column.
      if (alpha) alpha[r * newWidth + k] = inside ? Alpha[sy * width + sx] : 0;
    }
  }
  work.ClearRowsFrom(r);
  return TransferResult(work, destination);
}

// ---- Resampling ----

namespace {

// The cubic B-spline kernel.
float CubicKernel(float t) {
  // Traced through the formula: t = 0 gives 4/6, t = 1 gives 1/6, t = 2 gives 0. Negative t gives
  // the mirror values, for example t = -1 gives 1/6, and t below -2 gives 0.
  if (t > 2.0f) return 0.0f;
  auto p = [](float u) { return u > 0.0f ? u : 0.0f; };
  auto cube = [](float u) { return u * u * u; };
  return (cube(p(t + 2.0f)) - 4.0f * cube(p(t + 1.0f)) + 6.0f * cube(p(t)) - 4.0f * cube(p(t - 1.0f))) * 0.16666667f;
}

}  // namespace

bool PixImage::Resample(int64_t newWidth, int64_t newHeight, int mode, PixImage* destination) {
  // A non-positive target size is refused.
  if (!Dib || newWidth <= 0 || newHeight <= 0) return false;
  const int64_t width = GetWidth(), height = GetHeight();
  // When the size is unchanged, a destination gets a copy; without one, this picture already is
  // the result.
  if (newWidth == width && newHeight == height) {
    if (destination) destination->Copy(this, true, true, true);
    return true;
  }
  // Each scale is the number of source pixels per result pixel: shrinking 400 to 100 gives 4, and
  // enlarging 100 to 400 gives 0.25.
  const float xScale = static_cast<float>(static_cast<double>(width) / static_cast<double>(newWidth));
  const float yScale = static_cast<float>(static_cast<double>(height) / static_cast<double>(newHeight));
  PixImage work;
  if (!MakeWorkImage(work, newWidth, newHeight, Header.biBitCount)) return false;
  work.SetPalette(GetPalette(), GetColorCount());
  const uint32_t bits = Header.biBitCount;
  const bool palette = HasPalette();
  // Pixel reads and writes of the smooth modes: palette pictures read entries and store the nearest one (the
  // memo gives the answer the colour search gives).
  const uint8_t* const rows = Info.Bits;
  const int64_t stride = Info.EffectiveWidth;
  const RGBQUAD* const entries = GetPalette();
  // 24-bit bytes are read in the order blue, green, red, which matches the RGBQUAD field order.
  auto colorAt = [&](int64_t px, int64_t py) -> RGBQUAD {
    const uint8_t* row = rows + py * stride;
    if (palette) return entries[PixRowIndex(row, bits, px)];
    return RGBQUAD{row[3 * px], row[3 * px + 1], row[3 * px + 2], 0};
  };
  // Palette results go through the memo to find the nearest entry of the work image; 24-bit
  // results are stored as blue, green, red.
  auto store = [&](NearestIndexMemo& memo, int64_t x, int64_t y, uint8_t blue, uint8_t green, uint8_t red) {
    uint8_t* row = work.GetBits(static_cast<uint32_t>(y));
    if (palette) {
      PixRowSetIndex(row, bits, x, memo.Find(blue, green, red));
    } else {
      row[3 * x] = blue;
      row[3 * x + 1] = green;
      row[3 * x + 2] = red;
    }
  };
  // The first row an escape left unwritten.
  int64_t stoppedAt = newHeight;
  // Returns true on escape and records the row it stopped at, so only rows from there on are
  // cleared later.
  auto stop = [&](int64_t row) {
    Info.Progress = static_cast<int32_t>(100 * row / newHeight);
    if (!EscapeRequested()) return false;
    stoppedAt = row;
    return true;
  };

  if (mode == 1) {
    // Nearest pixel. A palette index maps to the work image's nearest entry of its colour; that answer depends
    // on the index alone, so it is worked out once per index.
    uint8_t indexMap[256] = {};
    // Palettes hold at most 256 entries, and indices beyond the colour count map to 0.
    for (uint32_t i = 0; i < GetColorCount(); ++i) indexMap[i] = work.GetNearestIndex(GetPalette()[i]);
    const RGBQUAD outsideColor = GetPixelColor(-1, -1, true);
    const uint8_t outsideIndex = palette ? work.GetNearestIndex(outsideColor) : 0;
    const double xs = xScale, ys = yScale;
    for (int64_t y = 0; y < newHeight; ++y) {
      if (stop(y)) break;
      // sy is y times the scale, truncated: with height 10 resized to 4 (scale 2.5), y = 3 reads
      // row 7.
      const int64_t sy = static_cast<int64_t>(static_cast<double>(y) * ys);
      // Rows past the picture have no source row, so every pixel in them takes the outside colour.
      const uint8_t* s = sy < height ? GetBits(static_cast<uint32_t>(sy)) : nullptr;
      uint8_t* d = work.GetBits(static_cast<uint32_t>(y));
      for (int64_t x = 0; x < newWidth; ++x) {
        const int64_t sx = static_cast<int64_t>(static_cast<double>(x) * xs);
        const bool inside = s && sx < width;
        if (!palette) {
          std::memcpy(d + 3 * x, inside ? s + 3 * sx : &outsideColor.rgbBlue, 3);
        } else if (bits == 8) {
          d[x] = inside ? indexMap[s[sx]] : outsideIndex;
        } else {
          PixRowSetIndex(d, bits, x, inside ? indexMap[PixRowIndex(s, bits, sx)] : outsideIndex);
        }
      }
    }
  } else if (mode == 2) {
    NearestIndexMemo memo(work);
    for (int64_t y = 0; y < newHeight; ++y) {
      if (stop(y)) break;
      // With scale 0.5 (a 2x enlargement), y = 3 gives fy = 1.0, so iy = 1 and dy = 0.
      const float fy = static_cast<float>(y) * yScale - 0.5f;
      const int64_t iy = static_cast<int64_t>(std::floor(fy));
      const float dy = fy - static_cast<float>(iy);
      for (int64_t x = 0; x < newWidth; ++x) {
        const float fx = static_cast<float>(x) * xScale - 0.5f;
        const int64_t ix = static_cast<int64_t>(std::floor(fx));
        const float dx = fx - static_cast<float>(ix);
        float red = 0, green = 0, blue = 0;
        for (int m = -1; m <= 2; ++m) {
          // Neighbours past an edge are clamped to it, so edge pixels are repeated.
          const int64_t py = std::clamp<int64_t>(iy + m, 0, height - 1);
          for (int n = -1; n <= 2; ++n) {
            // With dy = 0 the row weights are 1/6, 2/3, 1/6 and 0, which sum to 1; every weight is
            // non-negative, so each sum is an average of the 16 samples.
            const float weight = CubicKernel(static_cast<float>(m) - dy) * CubicKernel(dx - static_cast<float>(n));
            const int64_t px = std::clamp<int64_t>(ix + n, 0, width - 1);
            const RGBQUAD c = colorAt(px, py);
            red += weight * c.rgbRed;
            green += weight * c.rgbGreen;
            blue += weight * c.rgbBlue;
          }
        }
        // The sums are truncated toward zero.
        store(memo, x, y, static_cast<uint8_t>(static_cast<int32_t>(blue)),
              static_cast<uint8_t>(static_cast<int32_t>(green)), static_cast<uint8_t>(static_cast<int32_t>(red)));
      }
    }
  } else if (bits == 24 && width > newWidth && height > newHeight) {
    // Area averaging in thousandths of a pixel. The sums are 64-bit: with a large shrink factor a destination
    // pixel collects thousands of source pixels of up to 1000 x 255 each.
    // One slot more than a column count: a split past the last column (float rounding) lands there.
    const int64_t slots = 3 * newWidth + 6;
    // A single zeroed block holds two accumulators: current is the destination row being filled
    // and next is the row after it.
    int64_t* current = static_cast<int64_t*>(ImageAllocZeroed(slots * 2 * static_cast<int64_t>(sizeof(int64_t))));
    if (!current) {
      SetLastError("can't allocate memory");
      return false;
    }
    int64_t* next = current + slots;
    // area is the number of source pixels per destination pixel, in thousandths: scales of 2.5 and
    // 2 give 5000.
    const int64_t area = std::max<int64_t>(1, static_cast<int64_t>(xScale * yScale * 1000.0f));
    int64_t destinationRow = 0;
    // Writes the average of one finished column, and ignores rows or columns past the result.
    auto emit = [&](int64_t column) {
      if (destinationRow >= newHeight || column >= newWidth) return;
      uint8_t* d = work.GetBits(static_cast<uint32_t>(destinationRow)) + 3 * column;
      for (int ch = 0; ch < 3; ++ch) {
        d[ch] = static_cast<uint8_t>(std::clamp<int64_t>(current[3 * column + ch] / area, 0, 255));
      }
    };
    // yLimit is the source row at which the current destination row ends; rows below it go wholly
    // to current.
    float yLimit = yScale - 1.0f;
    for (int64_t y = 0; y < height; ++y) {
      Info.Progress = static_cast<int32_t>(100 * y / height);
      if (EscapeRequested()) {
        stoppedAt = destinationRow;
        break;
      }
      const uint8_t* s = GetBits(static_cast<uint32_t>(y));
      float xLimit = xScale - 1.0f;
      int64_t column = 0;
      if (static_cast<float>(y) < yLimit) {
        for (int64_t x = 0; x < width; ++x, s += 3) {
          int64_t* cur = current + 3 * column;
          // With xScale 2.5, xLimit starts at 1.5. Pixels 0 and 1 go wholly to column 0; pixel 2
          // splits f = 500 into column 0 and 500 into column 1, and xLimit becomes 4.0. Each
          // column thus collects 2.5 pixels' worth.
          if (static_cast<float>(x) < xLimit) {
            for (int ch = 0; ch < 3; ++ch) cur[ch] += 1000 * s[ch];
          } else {
            const int64_t f = static_cast<int64_t>((static_cast<float>(x) - xLimit) * 1000.0f);
            for (int ch = 0; ch < 3; ++ch) {
              cur[ch] += (1000 - f) * s[ch];
              cur[3 + ch] += f * s[ch];
            }
            column = std::min(column + 1, newWidth);
            xLimit += xScale;
          }
        }
      } else {
        // On a row that crosses a destination boundary, g thousandths of each pixel go to the next
        // destination row and the rest to the current one.
        const int64_t g = static_cast<int64_t>((static_cast<float>(y) - yLimit) * 1000.0f);
        for (int64_t x = 0; x < width; ++x, s += 3) {
          int64_t* cur = current + 3 * column;
          int64_t* nxt = next + 3 * column;
          if (static_cast<float>(x) < xLimit) {
            for (int ch = 0; ch < 3; ++ch) {
              cur[ch] += (1000 - g) * s[ch];
              nxt[ch] += g * s[ch];
            }
          } else {
            const int64_t f = static_cast<int64_t>((static_cast<float>(x) - xLimit) * 1000.0f);
            for (int ch = 0; ch < 3; ++ch) {
              const int64_t v = s[ch];
              // A pixel on both boundaries is split four ways; dividing by 1000 keeps the products
              // in thousandths.
              cur[ch] += v * (1000 - g) * (1000 - f) / 1000;
              nxt[ch] += v * g * (1000 - f) / 1000;
              cur[3 + ch] += v * f * (1000 - g) / 1000;
              nxt[3 + ch] = v * g * f / 1000;
            }
            // Once a column has received its last share on the boundary row, it is complete and is
            // written out.
            emit(column);
            column = std::min(column + 1, newWidth);
            xLimit += xScale;
          }
        }
        // The last column can fall short of its split point through float rounding, so it is
        // written after the row.
        if (column < newWidth) emit(column);
        // The next row's sums become current, and the old buffer is zeroed for reuse as next.
        std::swap(current, next);
        std::memset(next, 0, static_cast<size_t>(slots) * sizeof(int64_t));
        ++destinationRow;
        yLimit += yScale;
      }
    }
    // Unless escaped, the final partial destination row is written from whatever it has gathered.
    if (destinationRow < newHeight && stoppedAt == newHeight) {
      for (int64_t column = 0; column < newWidth; ++column) emit(column);
      ++destinationRow;
    }
    // Rows a shrink by a scale just above an integer may not reach are cleared too.
    if (stoppedAt == newHeight) stoppedAt = destinationRow;
    // The two halves may have been swapped, but they are contiguous, so the lower pointer is the
    // start of the block that was allocated.
    ImageFree(std::min(current, next));
  } else {
    // Bilinear.
    NearestIndexMemo memo(work);
    for (int64_t y = 0; y < newHeight; ++y) {
      if (stop(y)) break;
      const float fy = static_cast<float>(y) * yScale;
      const int64_t iy = std::min<int64_t>(static_cast<int64_t>(fy), height - 1);
      const int64_t iy1 = std::min<int64_t>(iy + 1, height - 1);
      const float dy = fy - static_cast<float>(iy);
      for (int64_t x = 0; x < newWidth; ++x) {
        const float fx = static_cast<float>(x) * xScale;
        const int64_t ix = std::min<int64_t>(static_cast<int64_t>(fx), width - 1);
        const int64_t ix1 = std::min<int64_t>(ix + 1, width - 1);
        const float dx = fx - static_cast<float>(ix);
        const RGBQUAD c00 = colorAt(ix, iy), c10 = colorAt(ix1, iy);
        const RGBQUAD c01 = colorAt(ix, iy1), c11 = colorAt(ix1, iy1);
        auto mix = [&](uint8_t v00, uint8_t v10, uint8_t v01, uint8_t v11) {
          // Each channel is interpolated down both columns by dy, then across by dx, and
          // truncated.
          const float a = v00 + dy * static_cast<float>(v01 - v00);
          const float b = v10 + dy * static_cast<float>(v11 - v10);
          return static_cast<uint8_t>(static_cast<int32_t>(a + dx * (b - a)));
        };
        store(memo, x, y, mix(c00.rgbBlue, c10.rgbBlue, c01.rgbBlue, c11.rgbBlue),
              mix(c00.rgbGreen, c10.rgbGreen, c01.rgbGreen, c11.rgbGreen),
              mix(c00.rgbRed, c10.rgbRed, c01.rgbRed, c11.rgbRed));
      }
    }
  }

  // Rows an escape or the area shrink left unwritten are cleared here.
  work.ClearRowsFrom(stoppedAt);
  // Alpha is always sampled from the nearest pixel, whatever the mode.
  if (Alpha && work.CreateAlpha()) {
    for (int64_t y = 0; y < newHeight; ++y) {
      const int64_t sy = static_cast<int64_t>(static_cast<double>(y) * yScale);
      for (int64_t x = 0; x < newWidth; ++x) {
        const int64_t sx = static_cast<int64_t>(static_cast<double>(x) * xScale);
        work.Alpha[y * newWidth + x] = GetAlpha(sx, sy);
      }
    }
  }
  return TransferResult(work, destination);
}

// ---- Tonal transforms ----

bool PixImage::Negative() {
  if (!Dib) return false;
  // Clamping keeps the selection loops inside the picture.
  const PixSelectionBox box = ClampedBox(Info.SelectionBox, GetWidth(), GetHeight());
  if (Header.biBitCount == 24) {
    if (Selection) {
      // Only pixels inside the box that IsSelected accepts are inverted.
      for (int32_t y = box.bottom; y < box.top; ++y) {
        uint8_t* row = GetBits(static_cast<uint32_t>(y));
        for (int32_t x = box.left; x < box.right; ++x) {
          if (!IsSelected(x, y)) continue;
          for (int ch = 0; ch < 3; ++ch) row[3 * x + ch] = static_cast<uint8_t>(255 - row[3 * x + ch]);
        }
      }
    } else {
      // Without a selection every byte is inverted, row padding included; ~v equals 255 - v.
      for (uint32_t i = 0; i < Header.biSizeImage; ++i) Info.Bits[i] = static_cast<uint8_t>(~Info.Bits[i]);
    }
    // The transparent colour is inverted too, so the same pixels stay transparent.
    RGBQUAD& t = Info.TransparentColor;
    t.rgbBlue = static_cast<uint8_t>(255 - t.rgbBlue);
    t.rgbGreen = static_cast<uint8_t>(255 - t.rgbGreen);
    t.rgbRed = static_cast<uint8_t>(255 - t.rgbRed);
    return true;
  }
  // A colour palette is inverted entry by entry and the pixels are left untouched, so any
  // selection does not limit the change.
  if (!HasGrayPalette()) {
    RGBQUAD* palette = GetPalette();
    for (uint32_t i = 0; i < GetColorCount(); ++i) {
      palette[i].rgbBlue = static_cast<uint8_t>(255 - palette[i].rgbBlue);
      palette[i].rgbGreen = static_cast<uint8_t>(255 - palette[i].rgbGreen);
      palette[i].rgbRed = static_cast<uint8_t>(255 - palette[i].rgbRed);
    }
    Info.NearestValid = false;
    return true;
  }
  // With a gray palette the indices are inverted instead. At 4 bits the mask is 15, and index 3
  // becomes (255 - 3) & 15 = 12, which is 15 - 3.
  if (Selection) {
    const uint8_t mask = static_cast<uint8_t>((1u << Header.biBitCount) - 1);
    for (int32_t y = 0; y < GetHeight(); ++y) {
      for (int32_t x = 0; x < GetWidth(); ++x) {
        if (IsSelected(x, y)) SetPixelIndexUnchecked(x, y, static_cast<uint8_t>((255 - GetPixelIndexUnchecked(x, y)) & mask));
      }
    }
  } else {
    // Inverting whole bytes inverts every packed index at once.
    for (uint32_t i = 0; i < Header.biSizeImage; ++i) Info.Bits[i] = static_cast<uint8_t>(~Info.Bits[i]);
  }
  return true;
}

bool PixImage::ShiftRgb(int32_t red, int32_t green, int32_t blue) {
  if (!Dib) return false;
  // Palette pictures shift their entries, which affects every pixel regardless of the selection.
  if (RGBQUAD* palette = GetPalette()) {
    for (uint32_t i = 0; i < GetColorCount(); ++i) {
      palette[i].rgbRed = ShiftByte(palette[i].rgbRed, red);
      palette[i].rgbGreen = ShiftByte(palette[i].rgbGreen, green);
      palette[i].rgbBlue = ShiftByte(palette[i].rgbBlue, blue);
    }
    Info.NearestValid = false;
    return true;
  }
  // The fields are left, top, right, bottom, so by default the box is the whole picture.
  PixSelectionBox box{0, GetHeight(), GetWidth(), 0};
  if (Selection) box = ClampedBox(Info.SelectionBox, GetWidth(), GetHeight());
  // Clamping table per channel: the shift is the same for every pixel.
  uint8_t table[3][256];
  // The order blue, green, red matches the byte order of a 24-bit pixel.
  const int32_t shift[3] = {blue, green, red};
  for (int ch = 0; ch < 3; ++ch)
    for (int32_t v = 0; v < 256; ++v) table[ch][v] = ShiftByte(static_cast<uint8_t>(v), shift[ch]);
  for (int32_t y = box.bottom; y < box.top; ++y) {
    uint8_t* row = GetBits(static_cast<uint32_t>(y));
    for (int32_t x = box.left; x < box.right; ++x) {
      if (!IsSelected(x, y)) continue;
      for (int ch = 0; ch < 3; ++ch) row[3 * x + ch] = table[ch][row[3 * x + ch]];
    }
  }
  return true;
}

bool PixImage::IncreaseBpp(uint32_t bits) {
  if (!Dib) return false;
  const uint32_t depth = Header.biBitCount;
  const int64_t width = GetWidth();
  const int32_t height = GetHeight();
  // Palette depths can only grow, for example 1 to 4, 1 to 8 or 4 to 8. Asking for the same depth
  // succeeds without changes, and asking for a lower one fails.
  if (bits == 4 || bits == 8) {
    if (depth == bits) return true;
    if (depth > bits) return false;
    PixImage work;
    if (!MakeWorkImage(work, width, height, bits, true)) return false;
    // Indices are copied unchanged along with the palette, so every pixel keeps its colour.
    work.SetPalette(GetPalette(), GetColorCount());
    for (int32_t y = 0; y < height; ++y) {
      if (EscapeRequested()) break;
      const uint8_t* s = GetBits(static_cast<uint32_t>(y));
      uint8_t* d = work.GetBits(static_cast<uint32_t>(y));
      for (int64_t x = 0; x < width; ++x) PixRowSetIndex(d, bits, x, PixRowIndex(s, depth, x));
    }
    return Transfer(&work);
  }
  // Apart from 4 and 8, only 24 bits is accepted.
  if (bits != 24) return false;
  if (depth == 24) return true;
  PixImage work;
  if (!MakeWorkImage(work, width, height, 24, true)) return false;
  // With no palette left in the result, the transparent index becomes the colour of its entry.
  if (Info.TransparentIndex >= 0) work.Info.TransparentColor = GetPaletteColor(static_cast<uint8_t>(Info.TransparentIndex));
  // If the palette carries alpha but the picture has no plane of its own, the result gets a plane
  // filled from the entries' reserved bytes.
  if (HasAlphaPalette() && !Alpha) work.CreateAlpha();
  const RGBQUAD* palette = GetPalette();
  for (int32_t y = 0; y < height; ++y) {
    if (EscapeRequested()) break;
    const uint8_t* s = GetBits(static_cast<uint32_t>(y));
    uint8_t* d = work.GetBits(static_cast<uint32_t>(y));
    for (int64_t x = 0; x < width; ++x) {
      RGBQUAD c = palette[PixRowIndex(s, depth, x)];
      // When the picture has its own alpha plane, it takes precedence over the entry's reserved
      // byte.
      if (Alpha) c.rgbReserved = Alpha[y * width + x];
      d[3 * x] = c.rgbBlue;
      d[3 * x + 1] = c.rgbGreen;
      d[3 * x + 2] = c.rgbRed;
      if (work.Alpha) work.Alpha[y * width + x] = c.rgbReserved;
    }
  }
  return Transfer(&work);
}

bool PixImage::Threshold(uint8_t level) {
  // GrayScale runs first and changes this picture even if a later step fails; afterwards each
  // pixel is one byte holding its gray level.
  if (!Dib || !GrayScale()) return false;
  const int64_t width = GetWidth();
  const int32_t height = GetHeight();
  PixImage work;
  if (!MakeWorkImage(work, width, height, 1, true)) return false;
  // Index 0 is black and index 1 is white; because the work bits start cleared, everything starts
  // black.
  work.SetPaletteColor(0, 0, 0, 0);
  work.SetPaletteColor(1, 255, 255, 255);
  for (int32_t y = 0; y < height; ++y) {
    if (EscapeRequested()) break;
    const uint8_t* s = GetBits(static_cast<uint32_t>(y));
    uint8_t* d = work.GetBits(static_cast<uint32_t>(y));
    for (int64_t x = 0; x < width; ++x) {
      // Only levels strictly above level turn white: with level 128, gray 128 stays black and 129
      // becomes white.
      if (s[x] > level) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
    }
  }
  return Transfer(&work);
}
