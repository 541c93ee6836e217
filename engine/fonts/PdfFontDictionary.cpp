#include "engine/fonts/PdfFontDictionary.h"

#include <cstring>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfDictionary.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/PdfFontCache.h"

void* PdfFontDictionary::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfFontDictionary::operator delete(void* p) { CheckedFree(p); }

PdfFontDictionary::PdfFontDictionary(PdfXrefTable* xref, const PdfRef* /*ownerRef*/, PdfDictionary* fontResources) {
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
      const char* tag = fontResources->KeyAt(i);
      // The same font dictionary builds the same font on every page and in every form that names it with the
      // same tag. A font written in line has no object: it gets an identity no other font of the document has,
      // as the font engine and the glyph caches know fonts by their identity alone, and shares its font only
      // where the document remembers that identity for what is written.
      PdfFontCache* cache = xref != nullptr ? PdfFontCache::Of(xref) : nullptr;
      bool shared = cache != nullptr;
      if (unresolved.IsRef()) {
        ref = unresolved.GetRef();
      } else if (cache) {
        ref = cache->InventIdentity(value.GetDictionary(), &shared);
      } else {
        ref = PdfFontCache::InventIdentityWithoutDocument();
      }
      if (shared) {
        if (std::shared_ptr<PdfFont> cached = cache->Find(ref, tag)) {
          fonts_[i] = cached.get();
          owned_.push_back(std::move(cached));
          continue;
        }
      }
      std::shared_ptr<PdfFont> font(PdfFont::Create(xref, tag, ref.num, ref.gen, value.GetDictionary()));
      if (!font->IsOk()) {
        unusableTags_.emplace_back(tag);
        continue;
      }
      if (shared) cache->Add(ref, tag, font);
      fonts_[i] = font.get();
      owned_.push_back(std::move(font));
    }
  } catch (...) {
    owned_.clear();
    CheckedFree(fonts_);
    throw;
  }
}

PdfFontDictionary::~PdfFontDictionary() {
  owned_.clear();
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
