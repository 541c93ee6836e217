#include "engine/content/PdfResourceScope.h"

#include "engine/document/PdfDictionary.h"
#include "engine/document/ReportError.h"

namespace {

const char* const kCategoryKeys[] = {"XObject", "ColorSpace", "Pattern", "Shading", "ExtGState", "Properties"};

}  // namespace

PdfResourceScope::PdfResourceScope(PdfXrefTable* xref, PdfDictionary* resources, PdfResourceScope* next)
    : xref_(xref), next_(next) {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (resources) resources->Lookup(kCategoryKeys[i], &dicts_[i], 0);
    if (!dicts_[i].IsDictionary()) dicts_[i].InitNull();
  }
}

bool PdfResourceScope::Find(Category category, const char* name, PdfValue* out) const {
  for (const PdfResourceScope* scope = this; scope; scope = scope->next_) {
    const PdfValue& dict = scope->dicts_[category];
    if (!dict.IsDictionary()) continue;
    dict.GetDictionary()->LookupUnresolved(name, out);
    if (!out->IsNull()) return true;
  }
  out->InitNull();
  return false;
}

bool PdfResourceScope::FindResolved(Category category, const char* name, PdfValue* out, bool report) const {
  PdfValue entry;
  if (!Find(category, name, &entry)) {
    if (report) ReportError(1, -1, "no {0:s} resource named '{1:s}'", kCategoryKeys[category], name);
    out->InitNull();
    return false;
  }
  entry.Resolve(xref_, out, 0);
  return true;
}

bool PdfResourceScope::LookupXObject(const char* name, PdfValue* out) const {
  return FindResolved(kXObject, name, out, true);
}

bool PdfResourceScope::LookupXObjectUnresolved(const char* name, PdfValue* out) const {
  if (Find(kXObject, name, out)) return true;
  ReportError(1, -1, "no XObject resource named '{0:s}'", name);
  return false;
}

void PdfResourceScope::LookupColorSpace(const char* name, PdfValue* out) const {
  FindResolved(kColorSpace, name, out, false);
}

PdfPattern* PdfResourceScope::LookupPattern(const char* name) const {
  PdfValue entry;
  FindResolved(kPattern, name, &entry, true);
  // Building patterns arrives with the pattern fills; until then the entry is only looked up.
  return nullptr;
}

bool PdfResourceScope::LookupExtGState(const char* name, PdfValue* out) const {
  return FindResolved(kExtGState, name, out, true);
}

bool PdfResourceScope::LookupProperties(const char* name, PdfValue* out) const {
  if (Find(kProperties, name, out)) return true;
  ReportError(1, -1, "no Properties resource named '{0:s}'", name);
  return false;
}
