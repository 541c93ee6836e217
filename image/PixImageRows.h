// Row-level helpers of the image container shared by pixel access, transforms, colour reduction and codecs:
// reading and writing packed palette indexes, the gray formula, and the bit-field pixel expansion.
#pragma once

#include <cstdint>

// Palette index of pixel x in a packed row of 1, 4 or 8 bits (0 for other depths).
inline uint8_t PixRowIndex(const uint8_t* row, uint32_t bits, int64_t x) {
  switch (bits) {
    case 8: return row[x];
    case 4: return static_cast<uint8_t>((x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4);
    case 1: return static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
    default: return 0;
  }
}

// Stores an index into pixel x of a packed row (kept to the bits of the depth; nothing for other depths).
inline void PixRowSetIndex(uint8_t* row, uint32_t bits, int64_t x, uint8_t index) {
  switch (bits) {
    case 8: row[x] = index; break;
    case 4: {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (index & 15)) : static_cast<uint8_t>((b & 0x0F) | (index << 4));
      break;
    }
    case 1: {
      uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
      uint8_t& b = row[x >> 3];
      b = (index & 1) ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
      break;
    }
    default: break;
  }
}

// Packs width palette indexes, one byte each, into a row of 1, 4 or 8 bits (kept to the bits of the depth),
// whole bytes at a time; the unused bits of a last partial byte become 0. Nothing for other depths.
inline void PixPackIndexRow(const uint8_t* indexes, int64_t width, uint32_t bits, uint8_t* row) {
  int64_t x = 0;
  switch (bits) {
    case 8:
      for (; x < width; ++x) row[x] = indexes[x];
      break;
    case 4:
      for (; x + 1 < width; x += 2) row[x >> 1] = static_cast<uint8_t>((indexes[x] << 4) | (indexes[x + 1] & 15));
      if (x < width) row[x >> 1] = static_cast<uint8_t>(indexes[x] << 4);
      break;
    case 1: {
      for (; x + 8 <= width; x += 8) {
        const uint8_t* p = indexes + x;
        row[x >> 3] = static_cast<uint8_t>((p[0] & 1) << 7 | (p[1] & 1) << 6 | (p[2] & 1) << 5 | (p[3] & 1) << 4 |
                                           (p[4] & 1) << 3 | (p[5] & 1) << 2 | (p[6] & 1) << 1 | (p[7] & 1));
      }
      uint8_t last = 0;
      for (int64_t i = 0; x + i < width; ++i) last = static_cast<uint8_t>(last | (indexes[x + i] & 1) << (7 - i));
      if (x < width) row[x >> 3] = last;
      break;
    }
    default:
      break;
  }
}

// Gray level of a colour: (306 red + 601 green + 117 blue) >> 10.
inline uint8_t PixGray(uint32_t red, uint32_t green, uint32_t blue) {
  return static_cast<uint8_t>((306 * red + 601 * green + 117 * blue) >> 10);
}

// Expansion of 16- or 32-bit bit-field pixels into blue-green-red bytes. A 16-bit word w gives blue = low 8 bits
// of (w & blue) << (8 - r), green = (w & green) >> (r + g - 8), red = (w & red) >> (r + g + b - 8), with r, g, b
// the bits set in the low 16 bits of each mask; a 32-bit pixel gives each channel from the byte its mask
// points at. Shifts that masks from a file would make negative or too wide turn round or give 0.
class PixBitfields {
 public:
  PixBitfields(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t bits)
      : red_(redMask), green_(greenMask), blue_(blueMask), bits_(bits) {
    int r = __builtin_popcount(redMask & 0xFFFF);
    int g = __builtin_popcount(greenMask & 0xFFFF);
    int b = __builtin_popcount(blueMask & 0xFFFF);
    blueShift_ = 8 - r;
    greenShift_ = -(r + g - 8);
    redShift_ = -(r + g + b - 8);
    redByte_ = BytePosition(redMask);
    greenByte_ = BytePosition(greenMask);
    blueByte_ = BytePosition(blueMask);
  }

  // Converts width pixels of a packed source row into 3-byte pixels, last pixel first, so that a 16-bit row may
  // sit at the start of its own destination.
  void ExpandRow(const uint8_t* source, uint8_t* destination, int64_t width) const {
    if (bits_ == 16) {
      for (int64_t x = width - 1; x >= 0; --x) {
        uint32_t w = source[2 * x] | (static_cast<uint32_t>(source[2 * x + 1]) << 8);
        uint8_t* d = destination + 3 * x;
        d[0] = static_cast<uint8_t>(Shift(w & blue_, blueShift_));
        d[1] = static_cast<uint8_t>(Shift(w & green_, greenShift_));
        d[2] = static_cast<uint8_t>(Shift(w & red_, redShift_));
      }
    } else if (bits_ == 32) {
      for (int64_t x = width - 1; x >= 0; --x) {
        const uint8_t* s = source + 4 * x;
        uint8_t* d = destination + 3 * x;
        uint8_t b = s[blueByte_], g = s[greenByte_], r = s[redByte_];
        d[0] = b;
        d[1] = g;
        d[2] = r;
      }
    }
  }

 private:
  // Left shift for positive n, right shift for negative n.
  static uint32_t Shift(uint32_t v, int n) {
    if (n >= 32 || n <= -32) return 0;
    return n >= 0 ? v << n : v >> -n;
  }
  static int BytePosition(uint32_t mask) {
    return ((mask >> 8) != 0) + ((mask >> 16) != 0) + ((mask >> 24) != 0);
  }

  uint32_t red_, green_, blue_, bits_;
  int blueShift_, greenShift_, redShift_;
  int redByte_, greenByte_, blueByte_;
};

// Interleaves a row of 3-byte pixels (blue, green, red) with its alpha values into 4-byte pixels.
inline void PixRowWithAlpha(const uint8_t* pixels, const uint8_t* alpha, uint8_t* out, int64_t width) {
  for (int64_t x = 0; x < width; ++x) {
    out[4 * x] = pixels[3 * x];
    out[4 * x + 1] = pixels[3 * x + 1];
    out[4 * x + 2] = pixels[3 * x + 2];
    out[4 * x + 3] = alpha[x];
  }
}

// Exchanges row i and row height - 1 - i of a buffer of height rows of rowBytes bytes; false when the temporary
// row cannot be had.
bool PixFlipRows(uint8_t* rows, int64_t rowBytes, int64_t height);
// A new plane (ImageAlloc) holding every row of a width x height byte plane reversed, or null.
uint8_t* PixMirrorPlane(const uint8_t* plane, int64_t width, int64_t height);
