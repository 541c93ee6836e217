#include "engine/fonts/PdfFontCache.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "base/ByteString.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfXrefTable.h"
#include "engine/fonts/PdfFont.h"

namespace {

// Nesting a font dictionary's written form follows (a font, its descendant, descriptor, style); deeper ones
// are not remembered.
constexpr int32_t kMaxContentDepth = 16;

class ContentWriter {
 public:
  explicit ContentWriter(std::string* out) : out_(out) {}

  // Appends the written form of value, references as they stand: false when it holds something that has no
  // such form (a stream, which only an indirect object can be) or passes the bounds.
  bool Write(const PdfValue& value, int32_t depth) {
    if (depth > kMaxContentDepth || out_->size() > PdfFontCache::kMaxContentBytes) return false;
    switch (value.GetKind()) {
      case PdfValueKind::kBool:
        Put('b', value.GetBool() ? 1 : 0);
        return true;
      case PdfValueKind::kInt:
        Put('i', value.GetInt());
        return true;
      case PdfValueKind::kReal: {
        char bytes[1 + sizeof(double)] = {'r'};
        const double r = value.GetReal();
        std::memcpy(bytes + 1, &r, sizeof r);
        out_->append(bytes, sizeof bytes);
        return true;
      }
      case PdfValueKind::kString:
        return PutText('s', value.GetString()->GetData(), value.GetString()->GetLength());
      case PdfValueKind::kName:
        return PutText('n', value.GetName(), static_cast<int32_t>(std::strlen(value.GetName())));
      case PdfValueKind::kNull:
        out_->push_back('z');
        return true;
      case PdfValueKind::kRef:
        Put('R', value.GetRefNum());
        Put('g', value.GetRefGen());
        return true;
      case PdfValueKind::kArray: {
        const PdfArray* array = value.GetArray();
        Put('a', array->GetLength());
        for (int32_t i = 0; i < array->GetLength(); ++i) {
          if (!Write(*array->PeekUnresolved(i), depth + 1)) return false;
        }
        return true;
      }
      case PdfValueKind::kDictionary:
        return WriteDictionary(*value.GetDictionary(), depth);
      default:
        return false;
    }
  }

  bool WriteDictionary(const PdfDictionary& dict, int32_t depth) {
    Put('d', dict.GetLength());
    for (int32_t i = 0; i < dict.GetLength(); ++i) {
      const char* key = dict.KeyAt(i);
      if (!PutText('k', key, static_cast<int32_t>(std::strlen(key))) || !Write(*dict.PeekValueAt(i), depth + 1)) {
        return false;
      }
    }
    return true;
  }

 private:
  void Put(char kind, int32_t n) {
    char bytes[1 + sizeof n] = {kind};
    std::memcpy(bytes + 1, &n, sizeof n);
    out_->append(bytes, sizeof bytes);
  }
  // False, with nothing appended, for a text that would pass the bound.
  bool PutText(char kind, const char* text, int32_t length) {
    if (out_->size() + static_cast<size_t>(length) > PdfFontCache::kMaxContentBytes) return false;
    Put(kind, length);
    out_->append(text, static_cast<size_t>(length));
    return true;
  }

  std::string* out_;
};

std::atomic<int64_t> inventedWithoutDocument{0};

}  // namespace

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

PdfRef PdfFontCache::InventedIdentity(int64_t n, bool withoutDocument) {
  constexpr int64_t kSpan = int64_t{INT32_MAX} - PdfXrefTable::kMaxObjectNumber;
  // Generations count up from kInventedGeneration for a document's fonts and down from the top for fonts of no
  // document, so the two never meet.
  const int64_t generation = withoutDocument ? INT32_MAX - n / kSpan : kInventedGeneration + n / kSpan;
  return PdfRef{static_cast<int32_t>(PdfXrefTable::kMaxObjectNumber + 1 + n % kSpan),
                static_cast<int32_t>(generation)};
}

PdfRef PdfFontCache::InventIdentity(const PdfDictionary* fontDict, bool* remembered) {
  std::string content;
  content.reserve(512);
  const bool written = ContentWriter(&content).WriteDictionary(*fontDict, 0) && content.size() <= kMaxContentBytes;
  std::lock_guard<std::mutex> lock(mutex_);
  if (written) {
    if (auto found = invented_.find(content); found != invented_.end()) {
      *remembered = true;
      return found->second;
    }
  }
  const PdfRef ref = InventedIdentity(inventedCount_++, false);
  *remembered = written && rememberedBytes_ + content.size() <= kMaxRememberedBytes;
  if (*remembered) {
    rememberedBytes_ += content.size();
    invented_.emplace(std::move(content), ref);
  }
  return ref;
}

PdfRef PdfFontCache::InventIdentityWithoutDocument() {
  return InventedIdentity(inventedWithoutDocument.fetch_add(1, std::memory_order_relaxed), true);
}
