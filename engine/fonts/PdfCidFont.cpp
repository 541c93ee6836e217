/*
 * Builds a CID-keyed font from its font dictionary and first descendant: the collection name from
 * CIDSystemInfo, a to-Unicode map, the CMap of its Encoding, an optional CID-to-glyph table and
 * width and vertical ranges from W, W2, DW and DW2. The to-Unicode map is the ToUnicode stream,
 * identity for Unicode collections, or the collection's shared map, optionally remapped by font
 * name. DecodeNextChar then reads one code at a time through the CMap, looks up its Unicode values
 * and gives its advance in the CMap's writing mode. Metric ranges are sorted by first CID for
 * FindRange's binary search, and the font owns one reference each to its CMap and its to-Unicode
 * map.
 */
#include "engine/fonts/PdfCidFont.h"

#include <algorithm>
#include <cstring>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfStream.h"
#include "engine/fonts/PdfCMap.h"
#include "engine/fonts/PdfToUnicodeMap.h"

namespace {

// Collections whose CIDs are Unicode values when the font has no ToUnicode stream.
bool IsUnicodeCollection(const ByteString* collection) {
  return collection->CompareCString("Adobe-Identity") == 0 || collection->CompareCString("Adobe-UCS") == 0;
}

// Appends to a CheckedAlloc array, doubling its room.
template <typename T>
void Append(T** items, int32_t* count, int32_t* capacity, const T& item) {
  // Room grows 0, 16, 32, 64, ...; callers start capacity at 0, so the first append allocates.
  if (*count == *capacity) {
    int32_t grown = *capacity < 16 ? 16 : *capacity * 2;
    *items = CheckedReallocArrayOf<T>(*items, grown);
    *capacity = grown;
  }
  (*items)[(*count)++] = item;
}

// The index of the last range whose first CID is <= cid, or -1.
template <typename T>
int32_t FindRange(const T* ranges, int32_t count, uint32_t cid) {
  // Example: firsts 10, 20, 30 and cid 25: mid 1 gives lo 1, mid 2 gives hi 2, returns 1. Callers
  // must still check cid against that range's last.
  if (count == 0 || cid < ranges[0].first) return -1;
  int32_t lo = 0;
  int32_t hi = count;
  while (hi - lo > 1) {
    int32_t mid = (lo + hi) / 2;
    if (cid < ranges[mid].first) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return lo;
}

// Walks a W (count 1) or W2 (count 3) array: "first last v..." ranges and "first [v... v... ...]" lists, whose
// groups of count numbers go to consecutive CIDs. Values are scaled to text space; malformed parts are skipped.
template <typename Add>
void ReadMetricArray(PdfArray* a, int32_t count, Add add) {
  int32_t n = a->GetLength();
  double v[3];
  // The count numbers at a[i..], or false.
  auto numbers = [count, &v](PdfArray* array, int32_t i) {
    for (int32_t k = 0; k < count; ++k) {
      PdfValue x;
      if (!array->Get(i + k, &x)->IsNumber()) return false;
      // Values are in thousandths of text space: 500 becomes 0.5.
      v[k] = x.GetNumber() * 0.001;
    }
    return true;
  };
  for (int32_t i = 0; i + 1 < n;) {
    PdfValue first;
    PdfValue second;
    a->Get(i, &first);
    a->Get(i + 1, &second);
    // The range form needs count numbers after first and last inside the array. Example W [1 10
    // 500]: CIDs 1..10 get width 0.5.
    if (first.IsInt() && second.IsInt() && i + 1 + count < n) {
      if (numbers(a, i + 2)) add(static_cast<uint32_t>(first.GetInt()), static_cast<uint32_t>(second.GetInt()), v);
      // The group is passed over even when its numbers were not all numbers.
      i += 2 + count;
    } else if (first.IsInt() && second.IsArray()) {
      PdfArray* inner = second.GetArray();
      uint32_t cid = static_cast<uint32_t>(first.GetInt());
      // Example [20 [500 600]]: CID 20 gets 0.5 and CID 21 gets 0.6; a trailing group shorter than
      // count is ignored.
      for (int32_t j = 0; j + count <= inner->GetLength(); j += count) {
        if (!numbers(inner, j)) continue;  // skipped without using up a CID
        add(cid, cid, v);
        ++cid;
      }
      i += 2;
    } else {
      // Anything else moves on by one element to find the next group.
      i += 1;
    }
  }
}

}  // namespace

PdfCidFont::PdfCidFont(PdfXrefTable* xref, const char* tag, int32_t num, int32_t gen, ByteString* name,
                       PdfFontKind kind, PdfRef embeddedRef, PdfDictionary* fontDict)
    : PdfFont(tag, num, gen, name, kind, embeddedRef) {
  try {
    // ok_ records whether every required entry was found.
    ok_ = Build(xref, fontDict);
  } catch (...) {
    FreeMembers();  // the destructor does not run for a constructor that throws
    throw;
  }
}

PdfCidFont::~PdfCidFont() { FreeMembers(); }

void PdfCidFont::FreeMembers() {
  delete collection_;
  if (cmap_ != nullptr) cmap_->Release();
  if (toUnicode_ != nullptr) toUnicode_->Release();
  CheckedFree(widths_);
  CheckedFree(verticalMetrics_);
  CheckedFree(cidToGlyph_);
}

bool PdfCidFont::Build(PdfXrefTable* xref, PdfDictionary* fontDict) {
  ascent_ = 0.95;
  descent_ = -0.35;
  PdfValue descendants;
  PdfValue descendantValue;
  if (!fontDict->Lookup("DescendantFonts", &descendants, 0)->IsArray() ||
      !descendants.GetArray()->Get(0, &descendantValue)->IsDictionary()) {
    return false;
  }
  PdfDictionary* descendant = descendantValue.GetDictionary();
  ReadFontDescriptor(xref, descendant);

  PdfValue info;
  PdfValue registry;
  PdfValue ordering;
  if (!descendant->Lookup("CIDSystemInfo", &info, 0)->IsDictionary() ||
      !info.GetDictionary()->Lookup("Registry", &registry, 0)->IsString() ||
      !info.GetDictionary()->Lookup("Ordering", &ordering, 0)->IsString()) {
    return false;
  }
  // Registry "R" and Ordering "O" give the collection "R-O".
  collection_ = new ByteString(registry.GetString());
  collection_->AppendChar('-')->Append(ordering.GetString());

  PdfGlobalSettings* settings = PdfGlobalSettings::Current();
  bool shared = false;
  toUnicode_ = ReadToUnicodeMap(fontDict, 16, nullptr);
  if (toUnicode_ == nullptr) {
    // Without a ToUnicode stream the map is keyed by CID instead of by code.
    mapByCode_ = false;
    if (IsUnicodeCollection(collection_)) {
      toUnicode_ = PdfToUnicodeMap::MakeIdentity();
    } else if (settings != nullptr) {
      toUnicode_ = settings->AcquireCollectionUnicodeMap(collection_);
      // shared marks a map from the settings cache, which decides below whether to copy it before
      // remapping.
      shared = true;
    }
  }

  if (name_ != nullptr && settings != nullptr) {
    if (PdfToUnicodeMap* remap = settings->AcquireFontUnicodeRemap(name_)) {
      if (toUnicode_ == nullptr) {
        toUnicode_ = remap;
      } else {
        try {
          // The collection map is shared through the settings cache: remapping it in place would remap the
          // values again for every later font, so this font changes a copy of its own.
          if (shared && !toUnicode_->IsIdentity()) {
            PdfToUnicodeMap* own = toUnicode_->Copy();
            toUnicode_->Release();
            toUnicode_ = own;
          }
          // Each entry's first Unicode value is looked up in remap and replaced by its result;
          // entries remap does not know stay.
          for (int32_t c = 0; c < toUnicode_->GetTableLength(); ++c) {
            uint32_t values[kMaxUnicodeValues];
            if (toUnicode_->Lookup(static_cast<uint32_t>(c), values, 1) < 1) continue;
            uint32_t mapped[kMaxUnicodeValues];
            int32_t n = remap->Lookup(values[0], mapped, kMaxUnicodeValues);
            if (n > 0) toUnicode_->SetMapping(static_cast<uint32_t>(c), mapped, n);
          }
        } catch (...) {
          remap->Release();
          throw;
        }
        remap->Release();
      }
    }
  }

  PdfValue encoding;
  fontDict->Lookup("Encoding", &encoding, 0);
  if (encoding.IsNull() || encoding.IsNone()) return false;
  // A null cache sends a named CMap through the settings object's shared cache, as Parse does.
  cmap_ = PdfCMap::Parse(nullptr, collection_, &encoding);
  if (cmap_ == nullptr) return false;

  if (kind_ == PdfFontKind::kCidType2 || kind_ == PdfFontKind::kCidType0COpenType) ReadCidToGlyph(descendant);
  PdfValue dw;
  // A non-integer DW leaves the default width.
  if (descendant->Lookup("DW", &dw, 0)->IsInt()) defaultWidth_ = dw.GetInt() * 0.001;
  ReadWidths(descendant);
  ReadVerticalMetrics(descendant);
  return true;
}

void PdfCidFont::ReadCidToGlyph(PdfDictionary* descendant) {
  PdfValue v;
  descendant->Lookup("CIDToGIDMap", &v, 0);
  if (!v.IsStream()) return;  // Identity, absent or anything else: no map
  PdfStream* stream = v.GetStream();
  int32_t capacity = 64;
  cidToGlyph_ = CheckedAllocArrayOf<int>(capacity);
  stream->Reset();
  // Glyph indexes are big-endian pairs: bytes 01 02 give 258. An odd trailing byte is dropped, and
  // at kMaxCidToGlyphLength reading stops.
  while (cidToGlyphLength_ < kMaxCidToGlyphLength) {
    int hi = stream->ReadChar();
    if (hi < 0) break;
    int lo = stream->ReadChar();
    if (lo < 0) break;
    if (cidToGlyphLength_ == capacity) {
      cidToGlyph_ = CheckedReallocArrayOf<int>(cidToGlyph_, capacity * 2);
      capacity *= 2;
    }
    cidToGlyph_[cidToGlyphLength_++] = (hi << 8) | lo;
  }
  stream->Close();
}

void PdfCidFont::ReadWidths(PdfDictionary* descendant) {
  PdfValue w;
  if (!descendant->Lookup("W", &w, 0)->IsArray()) return;
  int32_t capacity = 0;
  ReadMetricArray(w.GetArray(), 1, [&](uint32_t first, uint32_t last, const double* v) {
    Append(&widths_, &widthCount_, &capacity, PdfCidWidthRange{first, last, v[0]});
  });
  // Stable, so ranges with equal first CIDs keep their array order.
  std::stable_sort(widths_, widths_ + widthCount_,
                   [](const PdfCidWidthRange& x, const PdfCidWidthRange& y) { return x.first < y.first; });
}

void PdfCidFont::ReadVerticalMetrics(PdfDictionary* descendant) {
  PdfValue dw2;
  // DW2 counts only with exactly two elements; each is taken only if it is a number.
  if (descendant->Lookup("DW2", &dw2, 0)->IsArray() && dw2.GetArray()->GetLength() == 2) {
    PdfValue x;
    if (dw2.GetArray()->Get(0, &x)->IsNumber()) defaultOriginY_ = x.GetNumber() * 0.001;
    if (dw2.GetArray()->Get(1, &x)->IsNumber()) defaultHeight_ = x.GetNumber() * 0.001;
  }
  PdfValue w2;
  if (!descendant->Lookup("W2", &w2, 0)->IsArray()) return;
  int32_t capacity = 0;
  ReadMetricArray(w2.GetArray(), 3, [&](uint32_t first, uint32_t last, const double* v) {
    Append(&verticalMetrics_, &verticalCount_, &capacity, PdfCidVerticalRange{first, last, v[0], v[1], v[2]});
  });
  std::stable_sort(verticalMetrics_, verticalMetrics_ + verticalCount_,
                   [](const PdfCidVerticalRange& x, const PdfCidVerticalRange& y) { return x.first < y.first; });
}

int32_t PdfCidFont::GetWritingMode() const { return cmap_ != nullptr ? cmap_->GetWritingMode() : 0; }

// Returns a new reference, which the caller releases.
PdfToUnicodeMap* PdfCidFont::GetToUnicodeMap() const {
  if (toUnicode_ != nullptr) toUnicode_->AddRef();
  return toUnicode_;
}

const ByteString* PdfCidFont::GetCollection() const { return cmap_ != nullptr ? cmap_->GetCollection() : nullptr; }

int32_t PdfCidFont::DecodeNextChar(const unsigned char* bytes, int32_t length, uint32_t* code, uint32_t* unicode,
                                   int32_t capacity, int32_t* unicodeCount, double* dx, double* dy, double* originX,
                                   double* originY) {
  if (cmap_ == nullptr || length <= 0) {
    *code = 0;
    *unicodeCount = 0;
    *dx = *dy = *originX = *originY = 0;
    // Without a CMap one byte is consumed, when there is any, with zero metrics.
    return length > 0 ? 1 : 0;
  }
  uint32_t c = 0;
  int32_t n = 0;
  uint32_t cid = cmap_->Lookup(bytes, length, &c, &n);
  *unicodeCount = toUnicode_ != nullptr ? toUnicode_->Lookup(mapByCode_ ? c : cid, unicode, capacity) : 0;
  if (*unicodeCount == 0 && capacity > 0) {
    PdfGlobalSettings* settings = PdfGlobalSettings::Current();
    if (settings != nullptr && settings->IsUnmappedCodeIdentityEnabled()) {
      // The CID itself is used as Unicode when the settings enable this and nothing else mapped.
      unicode[0] = cid;
      *unicodeCount = 1;
    }
  }
  *code = cid;
  if (cmap_->GetWritingMode() == 0) {
    double width = defaultWidth_;
    // Example: W [1 10 500] and CID 5 give range 0 and width 0.5; CID 11 is past its last and gets
    // defaultWidth_.
    int32_t r = FindRange(widths_, widthCount_, cid);
    if (r >= 0 && cid <= widths_[r].last) width = widths_[r].width;
    *dx = width;
    *dy = 0;
    *originX = 0;
    *originY = 0;
  } else {
    double height = defaultHeight_;
    // The default vertical origin is half the default width across and DW2's first value up.
    double vx = defaultWidth_ / 2;
    double vy = defaultOriginY_;
    int32_t r = FindRange(verticalMetrics_, verticalCount_, cid);
    if (r >= 0 && cid <= verticalMetrics_[r].last) {
      height = verticalMetrics_[r].height;
      vx = verticalMetrics_[r].originX;
      vy = verticalMetrics_[r].originY;
    }
    *dx = 0;
    *dy = height;
    *originX = vx;
    *originY = vy;
  }
  // n is the length from the CMap's Lookup, at least 1 here because length is positive.
  return n;
}
