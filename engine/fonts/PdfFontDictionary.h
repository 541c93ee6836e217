// The fonts of one resource font dictionary, looked up by their resource tag. A font that cannot be built
// leaves its slot null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/PdfValue.h"

class PdfDictionary;
class PdfFont;
class PdfXrefTable;

class PdfFontDictionary {
 public:
  // A referenced font dictionary is known by its reference; one written in line gets an identity from the
  // document (PdfFontCache::InventIdentity), which neither its place nor ownerRef (the resource font
  // dictionary's reference, or null) decides: fonts at the same place of two dictionaries differ.
  PdfFontDictionary(PdfXrefTable* xref, const PdfRef* ownerRef, PdfDictionary* fontResources);
  ~PdfFontDictionary();
  PdfFontDictionary(const PdfFontDictionary&) = delete;
  PdfFontDictionary& operator=(const PdfFontDictionary&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  // The first font whose tag equals tag byte for byte, or null.
  PdfFont* Lookup(const char* tag) const;
  // Whether tag names a font dictionary of this resource dictionary that could not be built.
  bool IsUnusable(const char* tag) const;
  int32_t GetCount() const { return count_; }
  PdfFont* GetFont(int32_t i) const { return i >= 0 && i < count_ ? fonts_[i] : nullptr; }

 private:
  PdfFont** fonts_ = nullptr;
  int32_t count_ = 0;
  // What keeps fonts_ alive: fonts are shared with the document's font cache, but for those of in-line
  // dictionaries the document does not remember (PdfFontCache::InventIdentity).
  std::vector<std::shared_ptr<PdfFont>> owned_;
  std::vector<std::string> unusableTags_;
};
