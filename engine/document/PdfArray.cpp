/*
 * Keeps an array's items in a growable buffer, built with placement new and destroyed one by one,
 * and shares the array through a reference count that deletes it at zero. Reads either resolve an
 * item through the stored xref or copy it as it stands.
 */
#include "engine/document/PdfArray.h"

#include <cstdlib>
#include <utility>

#include "base/CheckedAlloc.h"
#include "base/GrowableStorage.h"

void* PdfArray::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfArray::operator delete(void* p) { CheckedFree(p); }

PdfArray::PdfArray(PdfXrefTable* xref) : xref_(xref) {}

PdfArray::~PdfArray() {
  for (int32_t i = 0; i < length_; ++i) items_[i].~PdfValue();
  CheckedFree(items_);
}

void PdfArray::Release() {
  if (--refCount_ == 0) delete this;
}

void PdfArray::Add(PdfValue* value) {
  // Moving out first empties *value before growth can throw, and the local then frees the payload
  // on unwinding.
  PdfValue taken(std::move(*value));
  if (length_ == capacity_) GrowStorage(&items_, &capacity_, length_);
  new (&items_[length_]) PdfValue(std::move(taken));
  ++length_;
}

PdfValue* PdfArray::Get(int32_t i, PdfValue* out) const {
  if (i < 0 || i >= length_) return out->InitNull();
  return items_[i].Resolve(xref_, out, 0);
}

PdfValue* PdfArray::GetUnresolved(int32_t i, PdfValue* out) const {
  if (i < 0 || i >= length_) return out->InitNull();
  return items_[i].Copy(out);
}

void PdfArray::Validate() const {
#ifdef VELLUMOR_VALIDATE
  if (refCount_ < 1 || length_ < 0 || length_ > capacity_ || (capacity_ > 0 && !items_)) std::abort();
#endif
}
