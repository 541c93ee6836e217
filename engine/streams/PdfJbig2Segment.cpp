/*
 * Allocates the bitmap-pointer arrays of symbol and pattern dictionaries with every entry null,
 * and frees them along with every bitmap they still hold. SetBitmap takes ownership and deletes
 * whatever bitmap the slot held before. An index past the count is ignored, and the unique_ptr
 * passed in then destroys its bitmap.
 */
#include "engine/streams/PdfJbig2Segment.h"

#include "base/CheckedAlloc.h"
#include "engine/streams/PdfArithmeticContexts.h"
#include "engine/streams/PdfJbig2Bitmap.h"

PdfJbig2SymbolDictionary::PdfJbig2SymbolDictionary(uint32_t number, uint32_t count)
    : PdfJbig2Segment(number), count_(count) {
  // The cap keeps count times the pointer size within a positive int32, since count is cast to
  // int32_t for CheckedAllocArray.
  if (count > 0x7FFFFFFF / sizeof(void*)) throw AllocException();
  bitmaps_ = static_cast<PdfJbig2Bitmap**>(CheckedAllocArray(static_cast<int32_t>(count), sizeof(void*)));
  for (uint32_t i = 0; i < count; ++i) bitmaps_[i] = nullptr;
}

PdfJbig2SymbolDictionary::~PdfJbig2SymbolDictionary() {
  for (uint32_t i = 0; i < count_; ++i) delete bitmaps_[i];
  CheckedFree(bitmaps_);
}

void PdfJbig2SymbolDictionary::SetBitmap(uint32_t i, std::unique_ptr<PdfJbig2Bitmap> bitmap) {
  if (i >= count_) return;
  delete bitmaps_[i];
  bitmaps_[i] = bitmap.release();
}

PdfJbig2PatternDictionary::PdfJbig2PatternDictionary(uint32_t number, uint32_t count)
    : PdfJbig2Segment(number), count_(count) {
  // The same bound as the symbol dictionary, for the same int32_t cast.
  if (count > 0x7FFFFFFF / sizeof(void*)) throw AllocException();
  bitmaps_ = static_cast<PdfJbig2Bitmap**>(CheckedAllocArray(static_cast<int32_t>(count), sizeof(void*)));
  for (uint32_t i = 0; i < count; ++i) bitmaps_[i] = nullptr;
}

PdfJbig2PatternDictionary::~PdfJbig2PatternDictionary() {
  for (uint32_t i = 0; i < count_; ++i) delete bitmaps_[i];
  CheckedFree(bitmaps_);
}

void PdfJbig2PatternDictionary::SetBitmap(uint32_t i, std::unique_ptr<PdfJbig2Bitmap> bitmap) {
  if (i >= count_) return;
  delete bitmaps_[i];
  bitmaps_[i] = bitmap.release();
}
