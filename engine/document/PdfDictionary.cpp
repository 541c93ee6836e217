/*
 * Stores a dictionary's entries in a growable array of CheckedAlloc'd C-string keys and PdfValues
 * built in place. Add appends, and Find scans from the front, so every lookup returns the first
 * match. Lookup resolves references through the held xref, while the Unresolved variants copy the
 * stored value. Release frees the object when the count reaches zero, destroying each entry and
 * freeing its key before the array itself.
 */
#include "engine/document/PdfDictionary.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/CheckedAlloc.h"
#include "base/GrowableStorage.h"

// Instances come from CheckedAlloc, so the delete in Release pairs with CheckedFree.
void* PdfDictionary::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfDictionary::operator delete(void* p) { CheckedFree(p); }

PdfDictionary::PdfDictionary(PdfXrefTable* xref) : xref_(xref) {}

PdfDictionary::~PdfDictionary() {
  for (int32_t i = 0; i < length_; ++i) {
    // Entries are built with placement new, so each value's destructor is run by hand and only the
    // first length_ slots hold live entries.
    CheckedFree(entries_[i].key);
    entries_[i].~Entry();
  }
  CheckedFree(entries_);
}

void PdfDictionary::Release() {
  if (--refCount_ == 0) delete this;
}

void PdfDictionary::Add(char* key, PdfValue* value) {
  // Taking the value before anything can throw is what leaves the caller's value consumed on every
  // path, including a failed growth.
  PdfValue taken(std::move(*value));
  if (!key) key = DuplicateCString("");  // lookups compare keys as text: never store a null one
  if (length_ == capacity_) {
    try {
      GrowStorage(&entries_, &capacity_, length_);
    } catch (...) {
      CheckedFree(key);
      throw;
    }
  }
  // The slot is raw storage from GrowStorage, so the entry is constructed in place rather than
  // assigned.
  new (&entries_[length_]) Entry{key, std::move(taken)};
  ++length_;
}

const PdfDictionary::Entry* PdfDictionary::Find(const char* key) const {
  for (int32_t i = 0; i < length_; ++i) {
    if (std::strcmp(entries_[i].key, key) == 0) return &entries_[i];
  }
  return nullptr;
}

PdfValue* PdfDictionary::Lookup(const char* key, PdfValue* out, int32_t depth) const {
  const Entry* e = Find(key);
  return e ? e->value.Resolve(xref_, out, depth) : out->InitNull();
}

PdfValue* PdfDictionary::LookupUnresolved(const char* key, PdfValue* out) const {
  const Entry* e = Find(key);
  return e ? e->value.Copy(out) : out->InitNull();
}

bool PdfDictionary::IsType(const char* name) const {
  const Entry* e = Find("Type");
  return e && e->value.IsName(name);
}

const char* PdfDictionary::KeyAt(int32_t i) const { return i >= 0 && i < length_ ? entries_[i].key : nullptr; }

PdfValue* PdfDictionary::ValueAtUnresolved(int32_t i, PdfValue* out) const {
  if (i < 0 || i >= length_) return out->InitNull();
  return entries_[i].value.Copy(out);
}

void PdfDictionary::Validate() const {
#ifdef VELLUMOR_VALIDATE
  if (refCount_ < 1 || length_ < 0 || length_ > capacity_ || (capacity_ > 0 && !entries_)) std::abort();
  for (int32_t i = 0; i < length_; ++i) {
    if (!entries_[i].key) std::abort();
  }
#endif
}
