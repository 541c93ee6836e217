#include "engine/content/PdfResourceScope.h"

#include <atomic>
#include <utility>

#include "engine/content/PdfPattern.h"
#include "engine/content/PdfShading.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/ReportError.h"
#include "engine/fonts/PdfWrittenFormDigest.h"

namespace {

const char* const kCategoryKeys[] = {"XObject", "ColorSpace", "Pattern", "Shading", "ExtGState", "Properties"};

std::atomic<uint64_t> nextSerial{1};

}  // namespace

PdfResourceScope::PdfResourceScope(PdfXrefTable* xref, PdfDictionary* resources, PdfResourceScope* next)
    : xref_(xref), next_(next), serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (resources) resources->Lookup(kCategoryKeys[i], &dicts_[i], 0);
    if (!dicts_[i].IsDictionary()) dicts_[i].InitNull();
  }
  if (!resources) return;
  resources_.InitDictionary(resources);
  PdfValue fontEntry;
  resources->LookupUnresolved("Font", &fontEntry);
  if (fontEntry.IsRef()) {
    PdfValue fonts;
    const PdfRef owner = fontEntry.GetRef();
    if (fontEntry.Resolve(xref_, &fonts, 0)->IsDictionary()) {
      fonts_ = std::make_unique<PdfFontDictionary>(xref_, &owner, fonts.GetDictionary());
    }
  } else if (fontEntry.IsDictionary()) {
    fonts_ = std::make_unique<PdfFontDictionary>(xref_, nullptr, fontEntry.GetDictionary());
  }
}

void PdfResourceScope::CountReuse() const {
  for (const PdfResourceScope* scope = this; scope; scope = scope->next_) ++scope->consults_;
}

const std::string& PdfResourceScope::GetPlace() const {
  if (!place_.empty()) return place_;
  PdfWrittenFormDigest digest;
  if (resources_.IsDictionary() && !digest.AddDictionary(*resources_.GetDictionary())) {
    // Nested past what any file gives: a place of its own.
    digest = PdfWrittenFormDigest();
    digest.AddBytes(&serial_, sizeof serial_);
  }
  if (next_) {
    const std::string& outer = next_->GetPlace();
    digest.AddBytes(outer.data(), outer.size());
  }
  place_ = digest.Finish();
  return place_;
}

PdfFont* PdfResourceScope::LookupFont(const char* name, bool* unusable) const {
  if (unusable) *unusable = false;
  for (const PdfResourceScope* scope = this; scope; scope = scope->next_) {
    ++scope->consults_;
    if (!scope->fonts_) continue;
    if (PdfFont* font = scope->fonts_->Lookup(name)) return font;
    if (scope->fonts_->IsUnusable(name)) {
      ReportError(1, -1, "font resource '{0:s}' cannot be used", name);
      if (unusable) *unusable = true;
      return nullptr;
    }
  }
  ReportError(1, -1, "no font resource named '{0:s}'", name);
  return nullptr;
}

bool PdfResourceScope::Find(Category category, const char* name, PdfValue* out) const {
  for (const PdfResourceScope* scope = this; scope; scope = scope->next_) {
    ++scope->consults_;
    const PdfValue& dict = scope->dicts_[category];
    if (!dict.IsDictionary()) continue;
    dict.GetDictionary()->LookupUnresolved(name, out);
    if (!out->IsNull()) return true;
  }
  out->InitNull();
  return false;
}

bool PdfResourceScope::Lookup(Category category, const char* name, PdfValue* out, bool resolve, bool report) const {
  PdfValue entry;
  if (!Find(category, name, &entry)) {
    if (report) ReportError(1, -1, "no {0:s} resource named '{1:s}'", kCategoryKeys[category], name);
    out->InitNull();
    return false;
  }
  if (resolve) {
    entry.Resolve(xref_, out, 0);
  } else {
    *out = std::move(entry);
  }
  return true;
}

bool PdfResourceScope::LookupXObject(const char* name, PdfValue* out) const {
  return Lookup(kXObject, name, out, true, true);
}

bool PdfResourceScope::LookupXObjectUnresolved(const char* name, PdfValue* out) const {
  return Lookup(kXObject, name, out, false, true);
}

void PdfResourceScope::LookupColorSpace(const char* name, PdfValue* out) const {
  Lookup(kColorSpace, name, out, true, false);
}

PdfPattern* PdfResourceScope::LookupPattern(const char* name, int64_t* meshBudget) const {
  PdfValue entry, object;
  if (!Lookup(kPattern, name, &entry, false, true)) return nullptr;
  entry.Resolve(xref_, &object, 0);
  PdfPattern* pattern = PdfPattern::Parse(&object, meshBudget);
  // A tiling pattern remembers the object it was read from, so fills that select it anew can share its tile.
  if (pattern && pattern->patternType == 1 && entry.IsRef())
    static_cast<PdfTilingPattern*>(pattern)->object = entry.GetRef();
  return pattern;
}

PdfShading* PdfResourceScope::LookupShading(const char* name, int64_t* meshBudget) const {
  PdfValue entry;
  if (!Lookup(kShading, name, &entry, true, true)) return nullptr;
  return PdfShading::Parse(&entry, meshBudget);
}

bool PdfResourceScope::LookupExtGState(const char* name, PdfValue* out) const {
  return Lookup(kExtGState, name, out, true, true);
}

bool PdfResourceScope::LookupProperties(const char* name, PdfValue* out) const {
  return Lookup(kProperties, name, out, false, true);
}
