// Helpers shared by the bi-level decoder's source files.
#pragma once

#include <cstdint>

#include "engine/streams/PdfImageMemoryBudget.h"

namespace jbig2 {

// One page or region bitmap may take half of the memory budget of a decoded image, so that a page and a region
// the size of the page fit in it together.
constexpr uint64_t kMaxBitmapBytes = PdfImageMemoryBudget::kBytes / 2;

inline bool BitmapSizeOk(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width < 0x7FFFFFFF && height < 0x7FFFFFFF &&
         (width + 7) / 8 * height <= kMaxBitmapBytes;
}

// An immediate region larger than a few times its page can only come from damaged data; decoding it would
// cost time in proportion to its size for nothing that lands on the page.
inline bool RegionFitsPage(uint64_t width, uint64_t height, uint64_t pageWidth, uint64_t pageHeight) {
  const uint64_t page = pageWidth * pageHeight;
  return width * height <= (page < (uint64_t{1} << 18) ? (uint64_t{1} << 20) : 4 * page);
}

// Symbols and patterns larger than this many pixels, together in one dictionary, only come from damaged data.
constexpr uint64_t kMaxSymbolPixels = uint64_t{1} << 24;

// Text and halftone regions stop drawing once they have combined this much area: real ones cover their region
// a few times at most, while damaged ones could repeat a large symbol without end.
inline uint64_t DrawingBudget(uint64_t width, uint64_t height) { return 16 * width * height + (uint64_t{1} << 22); }

}  // namespace jbig2

#include "engine/streams/PdfJbig2Decoder.h"

class PdfJbig2Bitmap;

struct PdfJbig2Decoder::GenericParams {
  bool mmr = false;
  int width = 0;
  int height = 0;
  int templ = 0;
  bool tpgdon = false;
  const PdfJbig2Bitmap* skip = nullptr;
  int atx[4] = {0, 0, 0, 0};
  int aty[4] = {0, 0, 0, 0};
  int64_t mmrDataLength = -1;  // negative when not given
};

struct PdfJbig2Decoder::RefinementParams {
  int width = 0;
  int height = 0;
  int templ = 0;
  bool tpgron = false;
  const PdfJbig2Bitmap* reference = nullptr;
  int dx = 0;
  int dy = 0;
  int atx[2] = {0, 0};
  int aty[2] = {0, 0};
};

struct PdfJbig2Decoder::TextParams {
  bool huffman = false;
  bool refine = false;
  int width = 0;
  int height = 0;
  uint32_t instances = 0;
  int logStrips = 0;
  uint32_t symbolCount = 0;
  const PdfJbig2HuffmanTableEntry* symbolCodes = nullptr;  // Huffman symbol-ID table, or null
  uint32_t symbolCodeLength = 0;
  PdfJbig2Bitmap** symbols = nullptr;
  int defaultPixel = 0;
  int op = 0;
  bool transposed = false;
  int corner = 0;
  int sOffset = 0;
  // FS, DS, DT, RDW, RDH, RDX, RDY, RSIZE.
  const PdfJbig2HuffmanTableEntry* tables[8] = {};
  int refinementTemplate = 0;
  int refAtx[2] = {0, 0};
  int refAty[2] = {0, 0};
};
