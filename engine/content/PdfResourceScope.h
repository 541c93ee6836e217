// One level of resource dictionaries in the content interpreter (a page, a form, a pattern or a glyph
// procedure), linked to the enclosing level; lookups search from the innermost level outward.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/document/PdfValue.h"
#include "engine/fonts/PdfFontDictionary.h"

class PdfDictionary;
class PdfFont;
class PdfPattern;
class PdfResourceUses;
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
  // While watched, every lookup that reaches this scope (one that the scopes inside it do not answer) is added
  // to uses with what it found; the watcher ends with Unwatch or with the uses object.
  void Watch(const std::shared_ptr<PdfResourceUses>& uses) const;
  void Unwatch(const PdfResourceUses* uses) const;
  // Whether the lookups of record (PdfResourceUses::GetBytes) find from this scope what they found where the
  // record was made. Each is a lookup here, counted and seen by watchers, as what was kept from the record is
  // drawn with these names again.
  bool ResolvesAlike(const std::string& record) const;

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
  // Fonts are kept apart from the other sub-dictionaries; kFont names them in records.
  enum Category {
    kXObject,
    kColorSpace,
    kPattern,
    kShading,
    kExtGState,
    kProperties,
    kCategoryCount,
    kFont = kCategoryCount
  };

  // The first scope from this one outward whose sub-dictionary holds name, with the entry as written in
  // *out; null when none does. identity, when given, receives what a record holds of the result.
  const PdfResourceScope* Find(Category category, const char* name, PdfValue* out,
                               std::string* identity = nullptr) const;
  // The font the tag names from here outward: the scope that answered in *holder (null when none did), and
  // *unusable set when that scope's font dictionary could not be built.
  PdfFont* FindFont(const char* name, const PdfResourceScope** holder, bool* unusable) const;
  // What a lookup found, as a record holds it: the reference, a digest of a direct entry as written, or that
  // holder is null (nothing was found).
  static std::string Identity(Category category, const char* name, const PdfValue* entry,
                              const PdfResourceScope* holder);
  static std::string FontIdentity(const PdfFont* font, bool unusable);
  // Adds a lookup to the watchers of the scopes from this one out to holder (to the last scope when null).
  void Record(Category category, const char* name, const std::string& found, const PdfResourceScope* holder) const;
  // Find, resolved when resolve is set; a name not found is reported when report is set.
  bool Lookup(Category category, const char* name, PdfValue* out, bool resolve, bool report) const;

  PdfXrefTable* xref_;
  // The fonts of the Font entry; null without one. A Font entry given by reference owns the identities of
  // its fonts; one written in line has none.
  std::unique_ptr<PdfFontDictionary> fonts_;
  // The resolved sub-dictionaries (kNull when absent or not a dictionary), indexed by Category.
  PdfValue dicts_[kCategoryCount];
  PdfResourceScope* next_;
  uint64_t serial_;
  mutable uint64_t consults_ = 0;
  mutable std::vector<std::weak_ptr<PdfResourceUses>> watchers_;
  // Identities of direct entries worked out here, by category byte and name; at most kMaxDirectIdentities.
  static constexpr size_t kMaxDirectIdentities = 16;
  mutable std::vector<std::pair<std::string, std::string>> directIdentities_;
};
