// One level of resource dictionaries in the content interpreter (a page, a form, a pattern or a glyph
// procedure), linked to the enclosing level; lookups search from the innermost level outward.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/document/PdfValue.h"
#include "engine/fonts/PdfFontDictionary.h"

class PdfDictionary;
class PdfFont;
class PdfPattern;
class PdfShading;

class PdfResourceScope {
 public:
  // Over a resource dictionary (null for none) inside the enclosing scope next (null at the page).
  PdfResourceScope(PdfXrefTable* xref, PdfDictionary* resources, PdfResourceScope* next);
  ~PdfResourceScope() = default;
  PdfResourceScope(const PdfResourceScope&) = delete;
  PdfResourceScope& operator=(const PdfResourceScope&) = delete;

  PdfResourceScope* GetNext() const { return next_; }
  // A number no other scope of this process has had, so a kept result can name the scope it was made in.
  uint64_t GetSerial() const { return serial_; }
  // How many lookups have consulted this scope: a change while nested content ran tells that the content
  // read names from here or farther out.
  uint64_t GetConsultCount() const { return consults_; }
  // Counts a lookup in this scope and every one outside it without making one: something kept from such a
  // lookup earlier is used again, and whoever watches the counts must see the use.
  void CountReuse() const;
  // What the names looked up from here resolve to: a digest of this scope's resource dictionary as written
  // and of the scopes outside it. Scopes over the same resources in the same places (a form drawn again) share
  // it; made on first use.
  const std::string& GetPlace() const;

  // The font whose resource tag is the name; null (after a report) when no scope has it. *unusable, when given,
  // tells whether the innermost scope naming it holds a font dictionary that could not be built.
  PdfFont* LookupFont(const char* name, bool* unusable = nullptr) const;
  // The entry of the first scope that holds the name, resolved; false (after a report) when none does.
  bool LookupXObject(const char* name, PdfValue* out) const;
  // The same entry as written: a reference stays a reference.
  bool LookupXObjectUnresolved(const char* name, PdfValue* out) const;
  // The resolved entry, or null without a report: device and pattern space names need no resources.
  void LookupColorSpace(const char* name, PdfValue* out) const;
  // A new pattern (or shading) built from the entry, owned by the caller; null when none is found (reported)
  // or it does not build.
  // meshBudget bounds the mesh data read (PdfShading::Parse).
  PdfPattern* LookupPattern(const char* name, int64_t* meshBudget = nullptr) const;
  PdfShading* LookupShading(const char* name, int64_t* meshBudget = nullptr) const;
  bool LookupExtGState(const char* name, PdfValue* out) const;
  // The property list as written (a reference to an optional-content group stays a reference).
  bool LookupProperties(const char* name, PdfValue* out) const;

 private:
  enum Category { kXObject, kColorSpace, kPattern, kShading, kExtGState, kProperties, kCategoryCount };

  // The entry of the first scope from this one outward whose sub-dictionary holds name, as written; false
  // when none does.
  bool Find(Category category, const char* name, PdfValue* out) const;
  // Find, resolved when resolve is set; a name not found is reported when report is set.
  bool Lookup(Category category, const char* name, PdfValue* out, bool resolve, bool report) const;

  PdfXrefTable* xref_;
  // The fonts of the Font entry; null without one. A Font entry given by reference owns the identities of
  // its fonts; one written in line has none.
  std::unique_ptr<PdfFontDictionary> fonts_;
  // The resolved sub-dictionaries (kNull when absent or not a dictionary), indexed by Category.
  PdfValue dicts_[kCategoryCount];
  PdfValue resources_;  // the resource dictionary, or kNull
  PdfResourceScope* next_;
  uint64_t serial_;
  mutable uint64_t consults_ = 0;
  mutable std::string place_;
};
