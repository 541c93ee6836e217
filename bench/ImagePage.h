// A synthetic rendered page for the image benchmarks: a Letter page at a given resolution, white paper with
// anti-aliased text lines, coloured boxes and a photo-like gradient, as the rasteriser hands pages over.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "image/PixImage.h"

inline std::unique_ptr<PixImage> MakeLetterPage(int dpi) {
  const uint32_t width = static_cast<uint32_t>(8.5 * dpi), height = static_cast<uint32_t>(11 * dpi);
  auto page = std::make_unique<PixImage>(width, height, 24, 0);
  page->Clear(255);
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const uint32_t line = static_cast<uint32_t>(dpi / 6);
  for (uint32_t top = height / 12; top + line < height * 2 / 3; top += line) {
    // A line of "words": dark glyph cores with gray anti-aliased edges.
    for (uint32_t x = width / 10; x < width * 9 / 10;) {
      const uint32_t word = 3 * line / 2 + next() % (3 * line);
      for (uint32_t y = top + line / 4; y < top + line * 3 / 4; ++y) {
        uint8_t* row = page->GetBits(height - 1 - y);
        for (uint32_t k = 0; k < word && x + k < width; ++k) {
          if (next() % 3 == 0) continue;
          const uint8_t v = static_cast<uint8_t>((next() % 4 == 0) ? next() % 256 : 0);
          std::memset(row + 3 * (x + k), v, 3);
        }
      }
      x += word + line / 2;
    }
  }
  // Coloured boxes and a gradient picture in the lower third.
  for (uint32_t y = height * 2 / 3; y < height * 9 / 10; ++y) {
    uint8_t* row = page->GetBits(height - 1 - y);
    for (uint32_t x = width / 10; x < width * 9 / 10; ++x) {
      uint8_t* p = row + 3 * x;
      if (x < width / 2) {
        p[0] = static_cast<uint8_t>(x * 255 / width);
        p[1] = static_cast<uint8_t>(y * 255 / height);
        p[2] = static_cast<uint8_t>((x + y) & 255);
      } else {
        const uint32_t box = (x / (width / 16) + y / (height / 20)) % 4;
        const uint8_t colours[4][3] = {{200, 30, 30}, {30, 160, 40}, {20, 40, 180}, {240, 240, 240}};
        std::memcpy(p, colours[box], 3);
      }
    }
  }
  page->SetXDpi(dpi);
  page->SetYDpi(dpi);
  return page;
}
