// PixImage pixel and palette access: pixels by index and by colour in every depth, the palette with its
// nearest-colour search and cache, transparency, and the expansion of bit-field pixels.
#include <cstring>

#include "image/PixImage.h"
#include "image/PixImageRows.h"

// ---- Pixels by index ----

uint8_t PixImage::GetPixelIndexUnchecked(int64_t x, int64_t y) const {
  // Unchecked: the caller ensures the point is inside and the picture has a palette; row y begins
  // y * EffectiveWidth bytes past Bits.
  return PixRowIndex(Info.Bits + static_cast<size_t>(y) * Info.EffectiveWidth, Header.biBitCount, x);
}

uint8_t PixImage::GetPixelIndex(int64_t x, int64_t y) const {
  // True-colour pictures (no palette entries) and empty pictures give index 0.
  if (!Dib || Header.biClrUsed == 0) return 0;
  if (!IsInside(x, y)) {
    // Outside the picture the transparent index answers if set, else the first byte of pixel data
    // as it stands.
    if (Info.TransparentIndex >= 0) return static_cast<uint8_t>(Info.TransparentIndex);
    return Info.Bits[0];
  }
  return GetPixelIndexUnchecked(x, y);
}

void PixImage::SetPixelIndexUnchecked(int64_t x, int64_t y, uint8_t index) {
  PixRowSetIndex(Info.Bits + static_cast<size_t>(y) * Info.EffectiveWidth, Header.biBitCount, x, index);
}

void PixImage::SetPixelIndex(int64_t x, int64_t y, uint8_t index) {
  if (!Dib || Header.biClrUsed == 0 || !IsInside(x, y)) return;
  SetPixelIndexUnchecked(x, y, index);
}

// ---- Pixels by colour ----

RGBQUAD PixImage::GetPixelColorUnchecked(int64_t x, int64_t y, bool withAlpha) const {
  RGBQUAD c;
  if (Header.biClrUsed) {
    // Palette pictures look the colour up; true-colour pixels are three bytes, blue first.
    c = GetPalette()[GetPixelIndexUnchecked(x, y)];
  } else {
    const uint8_t* p = Info.Bits + static_cast<size_t>(y) * Info.EffectiveWidth + static_cast<size_t>(x) * 3;
    c = RGBQUAD{p[0], p[1], p[2], 0};
  }
  if (Alpha && withAlpha) c.rgbReserved = GetAlphaUnchecked(x, y);
  return c;
}

RGBQUAD PixImage::GetPixelColor(int64_t x, int64_t y, bool withAlpha) const {
  if (!Dib || !IsInside(x, y)) {
    if (Info.TransparentIndex >= 0) {
      // Outside the picture a set transparent index answers with its palette colour, or with the
      // stored transparent colour at 24 bits. Otherwise the answer is pixel (0, 0), or the stored
      // transparent colour when there is no picture.
      if (Header.biBitCount < 24) return GetPaletteColor(static_cast<uint8_t>(Info.TransparentIndex));
      return Info.TransparentColor;
    }
    if (Dib) return GetPixelColor(0, 0, withAlpha);
    return Info.TransparentColor;
  }
  RGBQUAD c = GetPixelColorUnchecked(x, y, false);
  // True-colour pixels carry the reserved byte of the stored transparent colour unless alpha is
  // asked for.
  if (!Header.biClrUsed) c.rgbReserved = Info.TransparentColor.rgbReserved;
  if (Alpha && withAlpha) c.rgbReserved = GetAlphaUnchecked(x, y);
  return c;
}

void PixImage::SetPixelColorUnchecked(int64_t x, int64_t y, RGBQUAD color, bool setAlpha) {
  if (Header.biClrUsed) {
    // Palette pictures store the nearest palette index, so the colour read back may differ.
    SetPixelIndexUnchecked(x, y, GetNearestIndex(color));
  } else {
    uint8_t* p = Info.Bits + static_cast<size_t>(y) * Info.EffectiveWidth + static_cast<size_t>(x) * 3;
    p[0] = color.rgbBlue;
    p[1] = color.rgbGreen;
    p[2] = color.rgbRed;
  }
  if (setAlpha) SetAlpha(x, y, color.rgbReserved);
}

void PixImage::SetPixelColor(int64_t x, int64_t y, RGBQUAD color, bool setAlpha) {
  if (!Dib || !IsInside(x, y)) return;
  SetPixelColorUnchecked(x, y, color, setAlpha);
}

// Never touches alpha.
void PixImage::SetPixelRgb(int64_t x, int64_t y, COLORREF color) { SetPixelColor(x, y, RgbToQuad(color), false); }

// ---- Palette ----

RGBQUAD* PixImage::GetPalette() const {
  if (!Dib || Header.biClrUsed == 0) return nullptr;
  uint32_t headerSize;
  // The palette follows the DIB header, whose first four bytes give its size. memcpy reads it
  // without an aligned access.
  std::memcpy(&headerSize, Dib, sizeof headerSize);
  return reinterpret_cast<RGBQUAD*>(Dib + headerSize);
}

RGBQUAD PixImage::GetPaletteColor(uint8_t index) const {
  RGBQUAD* palette = GetPalette();
  // A missing palette or an index past the used count gives all zeros.
  if (!palette || index >= Header.biClrUsed) return RGBQUAD{0, 0, 0, 0};
  return palette[index];
}

bool PixImage::GetPaletteRgb(uint8_t index, uint8_t* red, uint8_t* green, uint8_t* blue) const {
  RGBQUAD* palette = GetPalette();
  if (!palette || index >= Header.biClrUsed) return false;
  if (red) *red = palette[index].rgbRed;
  if (green) *green = palette[index].rgbGreen;
  if (blue) *blue = palette[index].rgbBlue;
  return true;
}

void PixImage::SetPaletteColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  SetPaletteColor(index, RGBQUAD{blue, green, red, alpha});
}

void PixImage::SetPaletteColor(uint8_t index, RGBQUAD color) {
  RGBQUAD* palette = GetPalette();
  if (!palette || index >= Header.biClrUsed) return;
  palette[index] = color;
  Info.NearestValid = false;
}

void PixImage::SetPalette(const RGBQUAD* source, uint32_t count) {
  RGBQUAD* palette = GetPalette();
  if (!palette || !source) return;
  // At most biClrUsed entries are copied; entries past count keep their colours.
  uint32_t n = count < Header.biClrUsed ? count : Header.biClrUsed;
  std::memcpy(palette, source, n * sizeof(RGBQUAD));
  Info.NearestValid = false;
}

void PixImage::SetPalette(uint32_t count, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
  RGBQUAD* palette = GetPalette();
  if (!palette || !red) return;
  // Missing green reuses red and missing blue reuses green, so red alone gives grays.
  if (!green) green = red;
  if (!blue) blue = green;
  uint32_t n = count < Header.biClrUsed ? count : Header.biClrUsed;
  for (uint32_t i = 0; i < n; ++i) {
    palette[i].rgbRed = red[i];
    palette[i].rgbGreen = green[i];
    palette[i].rgbBlue = blue[i];
  }
  Info.NearestValid = false;
}

void PixImage::SetPalette(const uint8_t* rgbTriples, uint32_t count) {
  RGBQUAD* palette = GetPalette();
  if (!palette || !rgbTriples) return;
  uint32_t n = count < Header.biClrUsed ? count : Header.biClrUsed;
  for (uint32_t i = 0; i < n; ++i) {
    palette[i].rgbRed = rgbTriples[3 * i];
    palette[i].rgbGreen = rgbTriples[3 * i + 1];
    palette[i].rgbBlue = rgbTriples[3 * i + 2];
  }
  Info.NearestValid = false;
}

void PixImage::SetGrayPalette() {
  RGBQUAD* palette = GetPalette();
  if (!palette) return;
  uint32_t n = Header.biClrUsed;
  // Even steps from 0: 2 entries give 0 and 255, 16 give steps of 17, 3 give 0, 127, 254.
  uint32_t step = 255 / (n > 1 ? n - 1 : 1);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t v = static_cast<uint8_t>(i * step);
    palette[i].rgbBlue = palette[i].rgbGreen = palette[i].rgbRed = v;
  }
  // The cache answers for the palette it was filled from, so every palette writer drops it.
  Info.NearestValid = false;
}

bool PixImage::HasGrayPalette() const {
  RGBQUAD* palette = GetPalette();
  if (!palette) return false;
  for (uint32_t i = 0; i < Header.biClrUsed; ++i) {
    // Only entry i equal to i in all three channels passes, so a 16-entry ramp (0, 17, …) is not
    // gray here.
    if (palette[i].rgbBlue != i || palette[i].rgbGreen != i || palette[i].rgbRed != i) return false;
  }
  return true;
}

uint32_t PixImage::NearestSearchCount() const {
  // A nonzero important count limits the search: an 8-bit picture with 16 important colours
  // searches entries 0 to 15.
  uint32_t n = Header.biClrImportant ? Header.biClrImportant : Header.biClrUsed;
  // An important-colour count read from a file must not send the search past the palette.
  return n < Header.biClrUsed ? n : Header.biClrUsed;
}

uint8_t PixImage::SearchNearestIndex(RGBQUAD color) const {
  // The first entry at the smallest squared distance (reserved bytes ignored). All distances are worked out
  // first and then searched, which vectorises; the answer is the one a scan that stops at an exact match gives.
  const RGBQUAD* palette = GetPalette();
  const uint32_t n = NearestSearchCount();
  int32_t distance[256];
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t db = palette[i].rgbBlue - color.rgbBlue;
    const int32_t dg = palette[i].rgbGreen - color.rgbGreen;
    const int32_t dr = palette[i].rgbRed - color.rgbRed;
    distance[i] = db * db + dg * dg + dr * dr;
  }
  // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry always beats
  // it. For (10, 10, 10) against black and white, distances 300 and 180075 pick index 0.
  int32_t best = 200000;
  for (uint32_t i = 0; i < n; ++i) best = distance[i] < best ? distance[i] : best;
  for (uint32_t i = 0; i < n; ++i) {
    if (distance[i] == best) return static_cast<uint8_t>(i);
  }
  return 0;
}

uint8_t PixImage::GetNearestIndex(RGBQUAD color) {
  if (!Dib || Header.biClrUsed == 0) return 0;
  // The cache hits only on all four bytes equal, reserved included.
  if (Info.NearestValid && std::memcmp(&color, &Info.NearestColor, sizeof color) == 0) return Info.NearestIndex;
  Info.NearestColor = color;
  Info.NearestValid = true;
  Info.NearestIndex = SearchNearestIndex(color);
  return Info.NearestIndex;
}

// The two entries are swapped and every pixel's index rewritten, so the picture looks unchanged.
void PixImage::SwapIndex(uint8_t a, uint8_t b) {
  RGBQUAD* palette = GetPalette();
  if (!palette || a >= Header.biClrUsed || b >= Header.biClrUsed) return;
  RGBQUAD t = palette[a];
  palette[a] = palette[b];
  palette[b] = t;
  Info.NearestValid = false;
  int64_t width = GetWidth();
  for (int64_t y = 0; y < GetHeight(); ++y) {
    uint8_t* row = GetBits(static_cast<uint32_t>(y));
    for (int64_t x = 0; x < width; ++x) {
      uint8_t i = PixRowIndex(row, Header.biBitCount, x);
      // The else keeps a pixel just set to b from being swapped back.
      if (i == a) PixRowSetIndex(row, Header.biBitCount, x, b);
      else if (i == b) PixRowSetIndex(row, Header.biBitCount, x, a);
    }
  }
}

void PixImage::SwapRedBlue() {
  if (!Dib) return;
  // Palette pictures swap channels in the palette only; true-colour pictures swap bytes in every
  // row.
  if (RGBQUAD* palette = GetPalette()) {
    for (uint32_t i = 0; i < Header.biClrUsed; ++i) {
      uint8_t t = palette[i].rgbBlue;
      palette[i].rgbBlue = palette[i].rgbRed;
      palette[i].rgbRed = t;
    }
    Info.NearestValid = false;
    return;
  }
  for (int32_t y = 0; y < GetHeight(); ++y) RgbToBgr(GetBits(static_cast<uint32_t>(y)), int64_t{GetWidth()} * 3);
}

void PixImage::RgbToBgr(uint8_t* buffer, int64_t length) const {
  if (!buffer || Header.biBitCount != 24) return;
  int64_t n = length;
  if (n > Info.EffectiveWidth) n = Info.EffectiveWidth;
  if (n > int64_t{GetWidth()} * 3) n = int64_t{GetWidth()} * 3;
  // A trailing incomplete triple is left as is.
  for (int64_t i = 0; i + 2 < n; i += 3) {
    uint8_t t = buffer[i];
    buffer[i] = buffer[i + 2];
    buffer[i + 2] = t;
  }
}

RGBQUAD PixImage::RgbToQuad(COLORREF color) {
  // Alpha is always 0.
  return RGBQUAD{GetBValue(color), GetGValue(color), GetRValue(color), 0};
}

void PixImage::SetImportantColors(uint32_t count) {
  // Zero or more than 256 clears the count, so the whole palette is searched. 1-bit and 4-bit
  // pictures clamp it to 2 and 16, and other depths keep the previous value.
  if (count == 0 || count > 256) {
    Header.biClrImportant = 0;
  } else {
    switch (Header.biBitCount) {
      case 1: Header.biClrImportant = count < 2 ? count : 2; break;
      case 4: Header.biClrImportant = count < 16 ? count : 16; break;
      case 8: Header.biClrImportant = count; break;
      default: break;
    }
  }
  // Mirrored into the DIB's own header so it stays in step.
  if (Dib) reinterpret_cast<BITMAPINFOHEADER*>(Dib)->biClrImportant = Header.biClrImportant;
  // The search range changed, so an earlier answer may no longer hold.
  Info.NearestValid = false;
}

bool PixImage::HasAlphaPalette() const {
  RGBQUAD* palette = GetPalette();
  if (!palette) return false;
  for (uint32_t i = 0; i < Header.biClrUsed; ++i) {
    if (palette[i].rgbReserved) return true;
  }
  return false;
}

// ---- Transparency ----

void PixImage::SetTransparentIndex(int32_t index) {
  // An index at or past the palette size becomes 0; a negative one stays, meaning no transparent
  // index.
  Info.TransparentIndex = index < static_cast<int64_t>(Header.biClrUsed) ? index : 0;
}

void PixImage::SetTransparentColor(RGBQUAD color) {
  color.rgbReserved = 0;
  Info.TransparentColor = color;
}

RGBQUAD PixImage::GetTransparentColor() const {
  // True colour, or no transparent index, answers with the stored colour; otherwise the palette
  // entry.
  if (Header.biBitCount > 23 || Info.TransparentIndex < 0) return Info.TransparentColor;
  return GetPaletteColor(static_cast<uint8_t>(Info.TransparentIndex));
}

// ---- Bit fields and luminance ----

void PixImage::ExpandBitfields(const uint8_t* source, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                               uint32_t bits) {
  // Only a 24-bit picture takes expanded 16-bit or 32-bit pixels.
  if (!Dib || !source || Header.biBitCount != 24 || (bits != 16 && bits != 32)) return;
  PixBitfields fields(redMask, greenMask, blueMask, bits);
  int64_t width = GetWidth();
  // 16-bit rows are padded to 4 bytes: width 5 gives (6 / 2) * 4 = 12 bytes; at 32 bits it is 20.
  int64_t sourceRow = bits == 16 ? ((width + 1) / 2) * 4 : width * 4;
  for (int64_t y = GetHeight() - 1; y >= 0; --y) {
    fields.ExpandRow(source + y * sourceRow, GetBits(static_cast<uint32_t>(y)), width);
  }
}

int PixImage::CompareLuminance(const void* a, const void* b) {
  auto luminance = [](const void* p) {
    const uint8_t* c = static_cast<const uint8_t*>(p);
    // Weights sum to 1024, so the shift gives 0 to 255 with red at c[2] and blue at c[0]. The
    // result is negative when a is darker, for use as a sort comparator.
    return (306 * c[2] + 601 * c[1] + 117 * c[0]) >> 10;
  };
  return luminance(a) - luminance(b);
}
