// PdfDictionary: a PDF dictionary, an ordered list of key and value entries searched linearly (the first of
// duplicate keys wins), shared by reference count (a new one has count 1). It keeps the cross-reference table
// through which the references it holds are resolved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/document/PdfValue.h"

class PdfDictionary {
 public:
  explicit PdfDictionary(PdfXrefTable* xref);
  PdfDictionary(const PdfDictionary&) = delete;
  PdfDictionary& operator=(const PdfDictionary&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  void AddRef() { ++refCount_; }
  // Drops one reference; the last one deletes the dictionary with every key and value.
  void Release();
  int32_t GetRefCount() const { return refCount_; }

  // Appends an entry without a duplicate check. key is a NUL-terminated name without its slash from
  // CheckedAlloc (DuplicateCString); key and value are both taken over, also when growing throws: afterwards
  // *value is kNone and the key belongs to the dictionary (or is freed).
  void Add(char* key, PdfValue* value);
  // The first entry with an equal key, resolved through the dictionary's xref at depth; kNull when absent.
  PdfValue* Lookup(const char* key, PdfValue* out, int32_t depth) const;
  // A copy of the first entry's value with an equal key; kNull when absent.
  PdfValue* LookupUnresolved(const char* key, PdfValue* out) const;
  // True when the first Type entry is a name equal to name (a Type given by reference is not followed).
  bool IsType(const char* name) const;

  int32_t GetLength() const { return length_; }
  int32_t GetCapacity() const { return capacity_; }
  // Positional access for 0 <= i < length; outside it KeyAt gives null and ValueAtUnresolved kNull.
  const char* KeyAt(int32_t i) const;
  PdfValue* ValueAtUnresolved(int32_t i, PdfValue* out) const;
  // Entry i's value itself, borrowed while the dictionary lives unchanged; null outside the range.
  const PdfValue* PeekValueAt(int32_t i) const { return i >= 0 && i < length_ ? &entries_[i].value : nullptr; }

  PdfXrefTable* GetXref() const { return xref_; }
  // The trailer is read before its table exists; the table binds it afterwards.
  void SetXref(PdfXrefTable* xref) { xref_ = xref; }

  void Validate() const;

 private:
  struct Entry {
    char* key;
    PdfValue value;
  };
  ~PdfDictionary();
  const Entry* Find(const char* key) const;

  PdfXrefTable* xref_;
  Entry* entries_ = nullptr;
  int32_t capacity_ = 0;
  int32_t length_ = 0;
  int32_t refCount_ = 1;
};
