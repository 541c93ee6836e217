// PdfArray: a PDF array, shared by reference count (a new one has count 1). It keeps the cross-reference
// table through which the references it holds are resolved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/document/PdfValue.h"

class PdfArray {
 public:
  explicit PdfArray(PdfXrefTable* xref);
  PdfArray(const PdfArray&) = delete;
  PdfArray& operator=(const PdfArray&) = delete;

  // Containers are made with new across the engine: running out of memory raises AllocException.
  static void* operator new(size_t size);
  static void operator delete(void* p);

  void AddRef() { ++refCount_; }
  // Drops one reference; the last one deletes the array with every item.
  void Release();
  int32_t GetRefCount() const { return refCount_; }

  // Moves value in: afterwards *value is kNone, also when growing throws (the payload is then freed).
  void Add(PdfValue* value);
  // Item i resolved through the array's xref at depth 0; kNull outside 0..length-1. Returns out.
  PdfValue* Get(int32_t i, PdfValue* out) const;
  // A copy of item i; kNull outside the range. Returns out.
  PdfValue* GetUnresolved(int32_t i, PdfValue* out) const;
  // Item i itself, borrowed while the array lives unchanged, for reading without a copy; null outside the range.
  const PdfValue* PeekUnresolved(int32_t i) const { return i >= 0 && i < length_ ? &items_[i] : nullptr; }
  int32_t GetLength() const { return length_; }
  int32_t GetCapacity() const { return capacity_; }

  PdfXrefTable* GetXref() const { return xref_; }
  void SetXref(PdfXrefTable* xref) { xref_ = xref; }

  void Validate() const;

 private:
  ~PdfArray();

  PdfXrefTable* xref_;
  PdfValue* items_ = nullptr;
  int32_t capacity_ = 0;
  int32_t length_ = 0;
  int32_t refCount_ = 1;
};
