/*
 * Resolves resource names for the content interpreter by walking a chain of scopes from the
 * innermost outward, each holding its category sub-dictionaries and font dictionary from
 * construction. Every lookup goes through Find or FindFont, which count consults and, when a
 * watched scope is passed, build an identity string that Record hands to watchers from here out to
 * the answering scope. ResolvesAlike replays a saved record through the same lookups and compares
 * identities. Identities start with R (reference), D (digest of a direct entry), U (direct entry
 * with no written form, tied to a scope serial), N (nothing found), F (font reference) or X
 * (unusable font).
 */
#include "engine/content/PdfResourceScope.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "engine/content/PdfPattern.h"
#include "engine/content/PdfResourceUses.h"
#include "engine/content/PdfShading.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/ReportError.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/PdfWrittenFormDigest.h"

namespace {

// Indexed by Category, so the order must match the enum; Lookup also uses these strings to name
// the category in its report.
const char* const kCategoryKeys[] = {"XObject", "ColorSpace", "Pattern", "Shading", "ExtGState", "Properties"};

// Relaxed ordering is enough because only distinct values matter, not their order against other
// memory.
std::atomic<uint64_t> nextSerial{1};

}  // namespace

PdfResourceScope::PdfResourceScope(PdfXrefTable* xref, PdfDictionary* resources, PdfResourceScope* next)
    : xref_(xref), next_(next), serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (resources) resources->Lookup(kCategoryKeys[i], &dicts_[i], 0);
    // Anything but a dictionary, including every category when resources is null, becomes null, so
    // Find skips the scope with one check.
    if (!dicts_[i].IsDictionary()) dicts_[i].InitNull();
  }
  if (!resources) return;
  PdfValue fontEntry;
  // Read unresolved so a Font entry given by reference can pass its reference on as the owner of
  // its fonts' identities.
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

// Kept as a weak pointer: a scope never keeps a uses object alive.
void PdfResourceScope::Watch(const std::shared_ptr<PdfResourceUses>& uses) const { watchers_.push_back(uses); }

void PdfResourceScope::Unwatch(const PdfResourceUses* uses) const {
  // Besides the given uses, any watcher whose object has already gone is dropped in the same pass.
  std::erase_if(watchers_, [&](const std::weak_ptr<PdfResourceUses>& w) {
    const std::shared_ptr<PdfResourceUses> held = w.lock();
    return !held || held.get() == uses;
  });
}

std::string PdfResourceScope::Identity(Category category, const char* name, const PdfValue* entry,
                                       const PdfResourceScope* holder) {
  if (!holder) return "N";
  if (entry->IsRef()) {
    const PdfRef ref = entry->GetRef();
    std::string id = "R";
    // The raw bytes of num and gen are appended, so identities are binary and may hold zero bytes;
    // ResolvesAlike compares them by length and memcmp.
    id.append(reinterpret_cast<const char*>(&ref.num), sizeof ref.num);
    id.append(reinterpret_cast<const char*>(&ref.gen), sizeof ref.gen);
    return id;
  }
  // A direct entry's digest is worked out once in the scope that holds it: a kept glyph checks it each time
  // it is shown.
  std::string key(1, static_cast<char>(category));
  key += name;
  for (const auto& [known, id] : holder->directIdentities_) {
    if (known == key) return id;
  }
  std::string id(1, 'D');
  PdfWrittenFormDigest digest;
  if (digest.Add(*entry)) {
    id += digest.Finish();
  } else {
    // Nothing that a file can write in place: known by the scope that holds it alone.
    id[0] = 'U';
    // The serial differs in every scope, so a record holding this identity matches only lookups
    // answered by this same scope.
    id.append(reinterpret_cast<const char*>(&holder->serial_), sizeof holder->serial_);
  }
  // Past sixteen cached entries the digest is simply worked out again on each call.
  if (holder->directIdentities_.size() < kMaxDirectIdentities) holder->directIdentities_.emplace_back(key, id);
  return id;
}

std::string PdfResourceScope::FontIdentity(const PdfFont* font, bool unusable) {
  if (unusable) return "X";
  if (!font) return "N";
  const PdfRef ref = font->GetRef();
  std::string id = "F";
  id.append(reinterpret_cast<const char*>(&ref.num), sizeof ref.num);
  id.append(reinterpret_cast<const char*>(&ref.gen), sizeof ref.gen);
  return id;
}

void PdfResourceScope::Record(Category category, const char* name, const std::string& found,
                              const PdfResourceScope* holder) const {
  // With holder null the walk runs to the outermost scope, since the failed lookup passed every
  // scope.
  for (const PdfResourceScope* scope = this; scope; scope = scope->next_) {
    bool expired = false;
    for (const std::weak_ptr<PdfResourceUses>& w : scope->watchers_) {
      if (const std::shared_ptr<PdfResourceUses> uses = w.lock()) {
        uses->Add(static_cast<uint8_t>(category), name, found);
      } else {
        expired = true;
      }
    }
    // Expired watchers are erased after the loop so the vector is not changed while it is
    // iterated.
    if (expired) std::erase_if(scope->watchers_, [](const std::weak_ptr<PdfResourceUses>& w) { return w.expired(); });
    // Scopes outside holder were never consulted by this lookup, so their watchers do not see it.
    if (scope == holder) break;
  }
}

bool PdfResourceScope::ResolvesAlike(const std::string& record) const {
  return PdfResourceUses::ForEach(record, [&](const PdfResourceUses::Entry& e) {
    std::string now;
    if (e.category == kFont) {
      const PdfResourceScope* holder = nullptr;
      bool unusable = false;
      const PdfFont* font = FindFont(e.name, &holder, &unusable);
      now = FontIdentity(font, unusable);
    } else if (e.category < kCategoryCount) {
      PdfValue entry;
      Find(static_cast<Category>(e.category), e.name, &entry, &now);
    } else {
      return false;
    }
    return now.size() == e.foundLength && std::memcmp(now.data(), e.found, e.foundLength) == 0;
  });
}

PdfFont* PdfResourceScope::FindFont(const char* name, const PdfResourceScope** holder, bool* unusable) const {
  *holder = nullptr;
  *unusable = false;
  PdfFont* font = nullptr;
  bool watched = false;
  for (const PdfResourceScope* scope = this; scope; scope = scope->next_) {
    // Every scope reached is counted, including those that do not hold the name.
    ++scope->consults_;
    watched |= !scope->watchers_.empty();
    if (!scope->fonts_) continue;
    font = scope->fonts_->Lookup(name);
    // A name marked unusable stops the search too: an outer font of the same name is not used
    // instead.
    if (font || scope->fonts_->IsUnusable(name)) {
      *holder = scope;
      *unusable = !font;
      break;
    }
  }
  // With no watched scope passed, no identity is built at all.
  if (watched) Record(kFont, name, FontIdentity(font, *unusable), *holder);
  return font;
}

PdfFont* PdfResourceScope::LookupFont(const char* name, bool* unusable) const {
  const PdfResourceScope* holder = nullptr;
  bool broken = false;
  PdfFont* font = FindFont(name, &holder, &broken);
  if (unusable) *unusable = broken;
  if (broken) {
    ReportError(1, -1, "font resource '{0:s}' cannot be used", name);
  } else if (!font) {
    ReportError(1, -1, "no font resource named '{0:s}'", name);
  }
  return font;
}

const PdfResourceScope* PdfResourceScope::Find(Category category, const char* name, PdfValue* out,
                                               std::string* identity) const {
  bool watched = false;
  const PdfResourceScope* holder = nullptr;
  // The loop ends as soon as a scope answers; a null entry counts as absent and the search goes on
  // outward.
  for (const PdfResourceScope* scope = this; scope && !holder; scope = scope->next_) {
    ++scope->consults_;
    watched |= !scope->watchers_.empty();
    const PdfValue& dict = scope->dicts_[category];
    if (!dict.IsDictionary()) continue;
    dict.GetDictionary()->LookupUnresolved(name, out);
    if (!out->IsNull()) holder = scope;
  }
  // Clears out so a caller never sees a leftover value from the last scope tried.
  if (!holder) out->InitNull();
  if (watched || identity) {
    std::string found = Identity(category, name, out, holder);
    if (watched) Record(category, name, found, holder);
    if (identity) *identity = std::move(found);
  }
  return holder;
}

bool PdfResourceScope::Lookup(Category category, const char* name, PdfValue* out, bool resolve, bool report) const {
  PdfValue entry;
  // Find is given no identity here, so identity work happens only when a watched scope is passed.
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
  // Kept unresolved so a tiling pattern can note the reference it came from.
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
