#include "engine/fonts/PdfFontCache.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "base/ByteString.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfSha256.h"
#include "engine/document/PdfXrefTable.h"
#include "engine/fonts/PdfFont.h"

namespace {

// Nesting a font dictionary's written form follows: deeper than the parser builds, so every dictionary read
// from a file is followed to its end; one built deeper is not remembered.
constexpr int32_t kMaxContentDepth = PdfParser::kMaxDepth + 1;

// Feeds the written form of a value into a digest, each item with its kind and length so that no two forms
// run together into the same bytes.
class ContentDigest {
 public:
  // Adds the written form of value, references as they stand: false when it holds something that has no such
  // form (a stream, which only an indirect object can be) or nests too deep.
  bool Write(const PdfValue& value, int32_t depth) {
    if (depth > kMaxContentDepth) return false;
    switch (value.GetKind()) {
      case PdfValueKind::kBool:
        Put('b', value.GetBool() ? 1 : 0);
        return true;
      case PdfValueKind::kInt:
        Put('i', value.GetInt());
        return true;
      case PdfValueKind::kReal: {
        uint8_t bytes[1 + sizeof(double)] = {'r'};
        const double r = value.GetReal();
        std::memcpy(bytes + 1, &r, sizeof r);
        sha_.Update(bytes, sizeof bytes);
        return true;
      }
      case PdfValueKind::kString:
        PutText('s', value.GetString()->GetData(), value.GetString()->GetLength());
        return true;
      case PdfValueKind::kName:
        PutText('n', value.GetName(), static_cast<int32_t>(std::strlen(value.GetName())));
        return true;
      case PdfValueKind::kNull:
        Put('z', 0);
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
      PutText('k', key, static_cast<int32_t>(std::strlen(key)));
      if (!Write(*dict.PeekValueAt(i), depth + 1)) return false;
    }
    return true;
  }

  std::string Finish() {
    uint8_t digest[32];
    sha_.Finish(digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
  }

 private:
  void Put(char kind, int32_t n) {
    uint8_t bytes[1 + sizeof n] = {static_cast<uint8_t>(kind)};
    std::memcpy(bytes + 1, &n, sizeof n);
    sha_.Update(bytes, sizeof bytes);
  }
  void PutText(char kind, const char* text, int32_t length) {
    Put(kind, length);
    sha_.Update(reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(length));
  }

  PdfSha256 sha_;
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
  ContentDigest digest;
  const bool written = digest.WriteDictionary(*fontDict, 0);
  std::string key = written ? digest.Finish() : std::string();
  std::lock_guard<std::mutex> lock(mutex_);
  if (written) {
    if (auto found = invented_.find(key); found != invented_.end()) {
      *remembered = true;
      return found->second;
    }
  }
  const PdfRef ref = InventedIdentity(inventedCount_++, false);
  *remembered = written;
  if (written) invented_.emplace(std::move(key), ref);
  return ref;
}

PdfRef PdfFontCache::InventIdentityWithoutDocument() {
  return InventedIdentity(inventedWithoutDocument.fetch_add(1, std::memory_order_relaxed), true);
}
