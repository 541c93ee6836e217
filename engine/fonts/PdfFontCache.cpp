/*
 * Implements the per-document font cache. Of hangs one cache on the xref's document cache slot.
 * Find and Add keep the entries in least-recently-used order under a mutex, and the Invent
 * functions hand out references whose object numbers lie above kMaxObjectNumber, for fonts written
 * in line.
 */
#include "engine/fonts/PdfFontCache.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "base/ByteString.h"
#include "engine/document/PdfXrefTable.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/PdfWrittenFormDigest.h"

namespace {

// Process-wide counter for fonts of no document; being atomic, concurrent callers each get a
// distinct count.
std::atomic<int64_t> inventedWithoutDocument{0};

}  // namespace

PdfFontCache* PdfFontCache::Of(PdfXrefTable* xref) {
  std::shared_ptr<void>& slot = xref->GetDocumentCache();
  if (!slot) slot = std::make_shared<PdfFontCache>();
  return static_cast<PdfFontCache*>(slot.get());
}

std::shared_ptr<PdfFont> PdfFontCache::Find(PdfRef ref, const char* tag) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Searches from the newest entry. A hit that is not already last moves to the end, so entries_
  // stays ordered least recently used first.
  for (size_t i = entries_.size(); i-- > 0;) {
    Entry& e = entries_[i];
    if (!(e.ref == ref) || e.tag != tag) continue;
    std::shared_ptr<PdfFont> font = e.font;
    if (i + 1 < entries_.size()) {
      Entry moved = std::move(e);
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      entries_.push_back(std::move(moved));
    }
    return font;
  }
  return nullptr;
}

void PdfFontCache::Add(PdfRef ref, const char* tag, std::shared_ptr<PdfFont> font) {
  std::lock_guard<std::mutex> lock(mutex_);
  // At kMaxFonts the oldest entry is dropped. The shared_ptr keeps that font alive wherever it is
  // still held, and a duplicate ref and tag is not checked for.
  if (static_cast<int32_t>(entries_.size()) >= kMaxFonts) entries_.erase(entries_.begin());
  entries_.push_back({ref, tag, std::move(font)});
}

int32_t PdfFontCache::GetCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32_t>(entries_.size());
}

PdfRef PdfFontCache::InventedIdentity(int64_t n, bool withoutDocument) {
  // For n = kSpan + 3, the object is kMaxObjectNumber + 4; its generation is kInventedGeneration +
  // 1 for a document, and INT32_MAX - 1 for a font of no document.
  constexpr int64_t kSpan = int64_t{INT32_MAX} - PdfXrefTable::kMaxObjectNumber;
  // Generations count up from kInventedGeneration for a document's fonts and down from the top for fonts of no
  // document, so the two never meet.
  const int64_t generation = withoutDocument ? INT32_MAX - n / kSpan : kInventedGeneration + n / kSpan;
  return PdfRef{static_cast<int32_t>(PdfXrefTable::kMaxObjectNumber + 1 + n % kSpan),
                static_cast<int32_t>(generation)};
}

PdfRef PdfFontCache::InventIdentity(const PdfDictionary* fontDict, bool* remembered) {
  PdfWrittenFormDigest digest;
  const bool written = digest.AddDictionary(*fontDict);
  // A dictionary that cannot be written gets an empty key that is never stored, so it gets a fresh
  // identity on every call.
  std::string key = written ? digest.Finish() : std::string();
  std::lock_guard<std::mutex> lock(mutex_);
  if (written) {
    if (auto found = invented_.find(key); found != invented_.end()) {
      *remembered = true;
      return found->second;
    }
  }
  // The counter advances only on a miss, and while the lock is held.
  const PdfRef ref = InventedIdentity(inventedCount_++, false);
  *remembered = written;
  if (written) invented_.emplace(std::move(key), ref);
  return ref;
}

PdfRef PdfFontCache::InventIdentityWithoutDocument() {
  return InventedIdentity(inventedWithoutDocument.fetch_add(1, std::memory_order_relaxed), true);
}
