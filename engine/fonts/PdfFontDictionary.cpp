#include "engine/fonts/PdfFontDictionary.h"

#include <cstring>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfDictionary.h"
#include "engine/fonts/PdfFont.h"

void* PdfFontDictionary::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfFontDictionary::operator delete(void* p) { CheckedFree(p); }

PdfFontDictionary::PdfFontDictionary(PdfXrefTable* xref, const PdfRef* ownerRef, PdfDictionary* fontResources) {
  int32_t n = fontResources->GetLength();
  if (n <= 0) return;
  fonts_ = CheckedAllocArrayOf<PdfFont*>(n);
  for (int32_t i = 0; i < n; ++i) fonts_[i] = nullptr;
  count_ = n;
  try {
    for (int32_t i = 0; i < n; ++i) {
      PdfValue unresolved;
      PdfValue value;
      fontResources->ValueAtUnresolved(i, &unresolved);
      unresolved.Resolve(xref, &value, 0);
      if (!value.IsDictionary()) continue;
      PdfRef ref;
      if (unresolved.IsRef()) {
        ref = unresolved.GetRef();
      } else {
        ref = PdfRef{i, ownerRef != nullptr ? ownerRef->num + 100000 : 999999};
      }
      PdfFont* font = PdfFont::Create(xref, fontResources->KeyAt(i), ref.num, ref.gen, value.GetDictionary());
      if (!font->IsOk()) {
        delete font;
        font = nullptr;
        unusableTags_.emplace_back(fontResources->KeyAt(i));
      }
      fonts_[i] = font;
    }
  } catch (...) {
    for (int32_t i = 0; i < count_; ++i) delete fonts_[i];
    CheckedFree(fonts_);
    throw;
  }
}

PdfFontDictionary::~PdfFontDictionary() {
  for (int32_t i = 0; i < count_; ++i) delete fonts_[i];
  CheckedFree(fonts_);
}

bool PdfFontDictionary::IsUnusable(const char* tag) const {
  for (const std::string& t : unusableTags_) {
    if (t == tag) return true;
  }
  return false;
}

PdfFont* PdfFontDictionary::Lookup(const char* tag) const {
  for (int32_t i = 0; i < count_; ++i) {
    if (fonts_[i] != nullptr && fonts_[i]->GetTag()->CompareCString(tag) == 0) return fonts_[i];
  }
  return nullptr;
}
