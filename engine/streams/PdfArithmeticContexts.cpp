/*
 * Allocates, clears and copies the one-byte-per-context state table that the arithmetic decoder
 * reads and adapts; Copy and CopyFrom move the raw bytes, so a table's learned states can be kept
 * and put back.
 */
#include "engine/streams/PdfArithmeticContexts.h"

#include <cstring>

#include "base/CheckedAlloc.h"

// A negative size becomes 0, and Reset and both copies then skip their memset or memcpy.
PdfArithmeticContexts::PdfArithmeticContexts(int size) : size_(size > 0 ? size : 0) {
  table_ = static_cast<uint8_t*>(CheckedAllocArray(size_, 1));
  Reset();
}

PdfArithmeticContexts::~PdfArithmeticContexts() { CheckedFree(table_); }

void PdfArithmeticContexts::Reset() {
  if (size_ > 0) std::memset(table_, 0, static_cast<size_t>(size_));
}

std::unique_ptr<PdfArithmeticContexts> PdfArithmeticContexts::Copy() const {
  auto copy = std::make_unique<PdfArithmeticContexts>(size_);
  if (size_ > 0) std::memcpy(copy->table_, table_, static_cast<size_t>(size_));
  return copy;
}

void PdfArithmeticContexts::CopyFrom(const PdfArithmeticContexts* other) {
  // Only the smaller of the two sizes is copied; entries beyond it keep their old states.
  int n = other->size_ < size_ ? other->size_ : size_;
  if (n > 0) std::memcpy(table_, other->table_, static_cast<size_t>(n));
}
