// PixImage colour reduction: the standard palettes of 1, 4 and 8 bits and DecreaseBpp, which maps a picture onto
// a palette by nearest colour, with or without error diffusion.
#include <algorithm>
#include <array>
#include <cstring>

#include "image/ImageAlloc.h"
#include "image/NearestIndexMemo.h"
#include "image/PixImage.h"
#include "image/PixImageRows.h"

namespace {

// Builds a palette entry from 0xRRGGBB: the low byte becomes blue, the next byte green and the
// high byte red, with reserved 0. For example, Rgb(0x800000) has red 0x80.
constexpr RGBQUAD Rgb(uint32_t rgb) {
  return RGBQUAD{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16), 0};
}

constexpr std::array<RGBQUAD, 2> kStandard1 = {Rgb(0x000000), Rgb(0xFFFFFF)};

constexpr std::array<RGBQUAD, 16> kStandard4 = {
    Rgb(0x000000), Rgb(0x800000), Rgb(0x008000), Rgb(0x808000), Rgb(0x000080), Rgb(0x800080),
    Rgb(0x008080), Rgb(0xC0C0C0), Rgb(0x808080), Rgb(0xFF0000), Rgb(0x00FF00), Rgb(0xFFFF00),
    Rgb(0x0000FF), Rgb(0xFF00FF), Rgb(0x00FFFF), Rgb(0xFFFFFF)};

// The 256-entry palette: 10 fixed colours, 18 hues of 6 tints and 6 shades, 20 grays, 10 fixed colours.
std::array<RGBQUAD, 256> BuildStandard8() {
  std::array<RGBQUAD, 256> t{};
  const uint32_t head[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                             0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0};
  const uint32_t tail[10] = {0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                             0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // Entries 0-9 and 246-255 are fixed, entries 10-225 come from the hues and entries 226-245 from
  // the grays.
  for (int i = 0; i < 10; ++i) {
    t[i] = Rgb(head[i]);
    t[246 + i] = Rgb(tail[i]);
  }
  // Channel codes of each hue, red-green-blue: M full, A and F two partial levels, 0 none.
  const char* hues[18] = {"MA0", "MF0", "M00", "M0F", "M0A", "M0M", "A0M", "F0M", "00M",
                          "0FM", "0AM", "0MM", "0MA", "0MF", "0M0", "FM0", "AM0", "MM0"};
  const int darkM[6] = {0xFF, 0xDC, 0xB9, 0x96, 0x73, 0x50};
  const int darkA[6] = {0xAA, 0x92, 0x7A, 0x62, 0x4A, 0x32};
  const int darkF[6] = {0x55, 0x49, 0x3D, 0x31, 0x25, 0x19};
  // Hue h fills 12 entries from 10 + 12h: six tints at +0..+5 and six shades at +6..+11. Hue 17
  // therefore ends at entry 225.
  for (int h = 0; h < 18; ++h) {
    const char* code = hues[h];
    // Hues made only of full and absent channels get 0xFE in their first shade, so that shade does
    // not repeat a colour of the fixed tail. For example, M00 gives 0xFE0000 rather than 0xFF0000.
    const bool onlyFullAndNone = std::all_of(code, code + 3, [](char c) { return c == 'M' || c == '0'; });
    for (int k = 0; k < 6; ++k) {
      // Tints darken as k grows: at k = 2, 'A' gives 0xF0 - 28 = 0xD4, 'F' gives 0xE3 - 56 = 0xAB
      // and '0' gives 0xD4 - 70 = 0x8E.
      auto light = [k](char c) {
        switch (c) {
          case 'M': return 0xFF;
          case 'A': return 0xF0 - 14 * k;
          case 'F': return 0xE3 - 28 * k;
          default: return 0xD4 - 35 * k;
        }
      };
      auto dark = [k, onlyFullAndNone, &darkM, &darkA, &darkF](char c) {
        switch (c) {
          case 'M': return k == 0 && onlyFullAndNone ? 0xFE : darkM[k];
          case 'A': return darkA[k];
          case 'F': return darkF[k];
          default: return 0;
        }
      };
      // The code's characters are red, green, blue, so code[2] feeds rgbBlue and code[0] feeds
      // rgbRed.
      t[10 + 12 * h + k] = RGBQUAD{static_cast<uint8_t>(light(code[2])), static_cast<uint8_t>(light(code[1])),
                                   static_cast<uint8_t>(light(code[0])), 0};
      t[16 + 12 * h + k] = RGBQUAD{static_cast<uint8_t>(dark(code[2])), static_cast<uint8_t>(dark(code[1])),
                                   static_cast<uint8_t>(dark(code[0])), 0};
    }
  }
  // The grays fall from 0xF2 in steps of 12: j = 19 gives 0xF2 - 228 = 0x0E.
  for (int j = 0; j < 20; ++j) {
    const uint8_t v = static_cast<uint8_t>(0xF2 - 12 * j);
    t[226 + j] = RGBQUAD{v, v, v, 0};
  }
  return t;
}

}  // namespace

void PixImage::SetStandardPalette() {
  if (!Dib) return;
  // Built once, on the first call that reaches this line.
  static const std::array<RGBQUAD, 256> kStandard8 = BuildStandard8();
  switch (Header.biBitCount) {
    case 1: SetPalette(kStandard1.data(), 2); break;
    case 4: SetPalette(kStandard4.data(), 16); break;
    case 8: SetPalette(kStandard8.data(), 256); break;
    // Other depths keep their palette and leave the NearestValid flag as it was.
    default: return;
  }
  // The palette has changed, so the nearest-colour state is marked stale.
  Info.NearestValid = false;
}

// Draws the picture into a work image of the target depth, using the given palette or the standard
// one when palette is null. Transfer then moves the work image into this picture. A non-zero count
// sets the important colours and the number of palette entries read.
bool PixImage::DecreaseBpp(uint32_t bits, bool errorDiffusion, const RGBQUAD* palette, uint32_t count) {
  if (!Dib) return false;
  if (bits > Header.biBitCount) {
    SetLastError("DecreaseBpp: target BPP greater than source BPP");
    return false;
  }
  // At the same depth nothing is done when count is 0 or fewer important colours are already
  // marked. For example, 8 bits with biClrImportant 16 and count 32 returns true untouched.
  if (bits == Header.biBitCount &&
      (count == 0 || (Header.biClrImportant != 0 && Header.biClrImportant < count)))
    return true;

  const int64_t width = GetWidth();
  const int32_t height = GetHeight();
  PixImage work;
  if (!MakeWorkImage(work, width, height, bits, true)) return false;
  if (count) work.SetImportantColors(count);
  // A palette with count 0 is read for 1 << bits entries, so 256 entries for 8 bits.
  if (!palette) work.SetStandardPalette();
  else work.SetPalette(palette, count ? count : 1u << bits);

  const uint32_t depth = Header.biBitCount;
  const uint32_t target = work.GetBpp();
  int32_t stoppedAt = height;
  if (!errorDiffusion) {
    // Palette sources map index to index; true-colour sources go through the colour memo.
    uint8_t indexMap[256] = {};
    // Each source palette entry is matched once, so a palette pixel later costs one table lookup.
    for (uint32_t i = 0; i < GetColorCount(); ++i) indexMap[i] = work.GetNearestIndex(GetPalette()[i]);
    NearestIndexMemo memo(work);
    for (int32_t y = 0; y < height; ++y) {
      if (EscapeRequested()) {
        stoppedAt = y;
        break;
      }
      // The product is computed in 64 bits, so a large y * 100 does not overflow; a height of 0
      // never enters the loop.
      Info.Progress = static_cast<int32_t>(int64_t{y} * 100 / height);
      const uint8_t* s = GetBits(static_cast<uint32_t>(y));
      uint8_t* d = work.GetBits(static_cast<uint32_t>(y));
      if (depth == 24) {
        // No 24-bit key can equal UINT32_MAX, so the first pixel of each row always looks its
        // colour up; after that, runs of one colour reuse the last index.
        uint32_t lastKey = UINT32_MAX;
        uint8_t lastIndex = 0;
        for (int64_t x = 0; x < width; ++x, s += 3) {
          const uint32_t key = s[0] | (s[1] << 8) | (static_cast<uint32_t>(s[2]) << 16);
          if (key != lastKey) {
            lastKey = key;
            lastIndex = memo.Find(s[0], s[1], s[2]);
          }
          if (target == 8) d[x] = lastIndex;
          else PixRowSetIndex(d, target, x, lastIndex);
        }
      } else {
        for (int64_t x = 0; x < width; ++x) PixRowSetIndex(d, target, x, indexMap[PixRowIndex(s, depth, x)]);
      }
    }
  } else {
    for (int32_t y = 0; y < height; ++y) {
      if (EscapeRequested()) {
        stoppedAt = y;
        break;
      }
      Info.Progress = static_cast<int32_t>(int64_t{y} * 100 / height);
      for (int64_t x = 0; x < width; ++x) {
        const RGBQUAD c = GetPixelColor(x, y);
        // After storing the pixel, reading it back gives the colour the work image actually holds,
        // q, and the error is c - q.
        work.SetPixelColorUnchecked(x, y, c, false);
        const RGBQUAD q = work.GetPixelColorUnchecked(x, y, false);
        const int32_t errorRed = c.rgbRed - q.rgbRed;
        const int32_t errorGreen = c.rgbGreen - q.rgbGreen;
        const int32_t errorBlue = c.rgbBlue - q.rgbBlue;
        // The weights 7, 2, 4 and 1 sixteenths; neighbours outside the picture are skipped by the setter.
        auto spread = [&](int64_t nx, int64_t ny, int32_t weight) {
          RGBQUAD n = GetPixelColor(nx, ny);
          // The error is spread into this picture's own pixels, so the source changes as it is
          // scanned. The division truncates: an error of 20 adds 20 * 7 / 16 = 8 to the right
          // neighbour.
          n.rgbRed = static_cast<uint8_t>(std::clamp(n.rgbRed + errorRed * weight / 16, 0, 255));
          n.rgbGreen = static_cast<uint8_t>(std::clamp(n.rgbGreen + errorGreen * weight / 16, 0, 255));
          n.rgbBlue = static_cast<uint8_t>(std::clamp(n.rgbBlue + errorBlue * weight / 16, 0, 255));
          SetPixelColor(nx, ny, n, false);
        };
        spread(x + 1, y, 7);
        spread(x - 1, int64_t{y} + 1, 2);
        spread(x, int64_t{y} + 1, 4);
        spread(x + 1, int64_t{y} + 1, 1);
      }
    }
  }
  // stoppedAt is height unless an escape came; either way, the work image replaces this picture.
  work.ClearRowsFrom(stoppedAt);
  return Transfer(&work);
}
