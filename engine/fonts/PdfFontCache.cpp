#include "engine/fonts/PdfFontCache.h"

#include "engine/document/PdfXrefTable.h"
#include "engine/fonts/PdfFont.h"

PdfFontCache* PdfFontCache::Of(PdfXrefTable* xref) {
  std::shared_ptr<void>& slot = xref->GetDocumentCache();
  if (!slot) slot = std::make_shared<PdfFontCache>();
  return static_cast<PdfFontCache*>(slot.get());
}

std::shared_ptr<PdfFont> PdfFontCache::Find(PdfRef ref, const char* tag) {
  std::lock_guard<std::mutex> lock(mutex_);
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
  if (static_cast<int32_t>(entries_.size()) >= kMaxFonts) entries_.erase(entries_.begin());
  entries_.push_back({ref, tag, std::move(font)});
}

int32_t PdfFontCache::GetCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32_t>(entries_.size());
}
