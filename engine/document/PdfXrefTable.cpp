#include "engine/document/PdfXrefTable.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfObjectStream.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfSourceStream.h"
#include "engine/document/ReportError.h"

namespace {

// A dense entry array up to this many numbers is always fine; beyond it the array grows only while the numbers
// stored fill a good part of it, and far-off numbers go to the map.
constexpr int32_t kDenseFloor = 65536;

// How far after the keyword trailer a rebuild looks for the dictionary, and how many trailers it tries (from
// the last one back), so that a file of endless trailer lines cannot make the scan quadratic.
constexpr int32_t kTrailerSpan = 65536;
constexpr int32_t kMaxTrailerAttempts = 1024;

// Counts a nesting level for as long as it lives.
class NestingLevel {
 public:
  explicit NestingLevel(int32_t* counter) : counter_(counter) { ++*counter_; }
  ~NestingLevel() { --*counter_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  int32_t* counter_;
};

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The white space after startxref: space, tab, line feed, vertical tab, form feed, carriage return.
bool IsStartXrefSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads decimal digits at *p (at least one), saturating above INT32_MAX.
bool ReadDecimal(const char** p, const char* end, int64_t* value) {
  const char* s = *p;
  int64_t v = 0;
  while (s < end && IsDigit(static_cast<unsigned char>(*s))) {
    v = v * 10 + (*s - '0');
    if (v > INT32_MAX) v = static_cast<int64_t>(INT32_MAX) + 1;
    ++s;
  }
  if (s == *p) return false;
  *p = s;
  *value = v;
  return true;
}

bool SkipWhiteSpace(const char** p, const char* end) {
  const char* s = *p;
  while (s < end && PdfLexer::IsWhiteSpace(static_cast<unsigned char>(*s))) ++s;
  if (s == *p) return false;
  *p = s;
  return true;
}

// Reads one simple token and tells whether it is an integer.
bool ReadInt(PdfParser* parser, int32_t* value) {
  PdfValue token;
  parser->ReadValue(&token, true);
  if (!token.IsInt()) return false;
  *value = token.GetInt();
  return true;
}

// "num gen obj" as three simple tokens; gen may be null to accept any generation.
bool ReadObjectHeader(PdfParser* parser, int32_t* num, int32_t* gen) {
  PdfValue keyword;
  if (!ReadInt(parser, num) || !ReadInt(parser, gen)) return false;
  parser->ReadValue(&keyword, true);
  return keyword.IsCommand("obj");
}

struct ObjectPlace {
  int32_t offset;
  int32_t num;
  int32_t gen;
};

}  // namespace

// ---- PdfXrefEntryMap --------------------------------------------------------------------------------------

namespace {
inline uint32_t HashKey(int32_t key) { return static_cast<uint32_t>(key) * 2654435761u; }
}  // namespace

PdfXrefEntryMap::~PdfXrefEntryMap() { CheckedFree(slots_); }

PdfXrefEntry* PdfXrefEntryMap::Find(int32_t key) const {
  if (count_ == 0 || key < 0) return nullptr;
  const uint32_t mask = static_cast<uint32_t>(capacity_) - 1;
  for (uint32_t i = HashKey(key) & mask;; i = (i + 1) & mask) {
    if (slots_[i].key == key) return &slots_[i].entry;
    if (slots_[i].key < 0) return nullptr;
  }
}

PdfXrefEntry* PdfXrefEntryMap::Insert(int32_t key, bool* added) {
  if (added) *added = false;
  if (PdfXrefEntry* found = Find(key)) return found;
  // At most half full, so that probes stay short and always end at a free slot.
  if (static_cast<int64_t>(count_ + 1) * 2 > capacity_) Rehash(capacity_ == 0 ? 16 : capacity_ * 2);
  const uint32_t mask = static_cast<uint32_t>(capacity_) - 1;
  uint32_t i = HashKey(key) & mask;
  while (slots_[i].key >= 0) i = (i + 1) & mask;
  slots_[i].key = key;
  slots_[i].entry = PdfXrefEntry{-1, 0, 0};
  ++count_;
  if (added) *added = true;
  return &slots_[i].entry;
}

void PdfXrefEntryMap::Rehash(int32_t capacity) {
  Slot* fresh = CheckedAllocArrayOf<Slot>(capacity);
  for (int32_t i = 0; i < capacity; ++i) fresh[i].key = -1;
  const uint32_t mask = static_cast<uint32_t>(capacity) - 1;
  for (int32_t i = 0; i < capacity_; ++i) {
    if (slots_[i].key < 0) continue;
    uint32_t j = HashKey(slots_[i].key) & mask;
    while (fresh[j].key >= 0) j = (j + 1) & mask;
    fresh[j] = slots_[i];
  }
  CheckedFree(slots_);
  slots_ = fresh;
  capacity_ = capacity;
}

void PdfXrefEntryMap::Clear() {
  CheckedFree(slots_);
  slots_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

// ---- Parser services ----------------------------------------------------------------------------------------

void PdfXrefTable::ParserServices::Fetch(int32_t num, int32_t gen, PdfValue* out, int32_t depth) {
  table_->Fetch(num, gen, out, depth);
}

bool PdfXrefTable::ParserServices::FindStreamEnd(int32_t pos, int32_t* end) {
  return table_->FindStreamEnd(pos, end);
}

bool PdfXrefTable::ParserServices::SearchStreamEnd(int32_t pos, int32_t* end) {
  return table_->SearchStreamEnd(pos, end);
}

// ---- Construction -------------------------------------------------------------------------------------------

PdfXrefTable::PdfXrefTable(PdfSourceStream* base, bool rebuild) : base_(base) {
  startOffset_ = base_->GetStartOffset();
  if (rebuild) {
    if (!Rebuild()) {
      ok_ = false;
      errorCode_ = 3;
      return;
    }
  } else {
    int64_t offset = FindStartXref();
    if (offset == 0) {
      ok_ = false;
      errorCode_ = 3;
      return;
    }
    // Sections already read: a Prev chain that comes back to one of them ends there, with what was read.
    PdfXrefEntryMap read;
    for (bool first = true;; first = false) {
      if (offset >= 0 && offset <= INT32_MAX) read.Add(static_cast<int32_t>(offset));
      int64_t next = 0;
      bool more = ReadSection(offset, &next);
      if (first) origin_ = lastSectionWasStream_ ? Origin::kStream : Origin::kClassic;
      if (!more) break;
      if (next < 0 || next > INT32_MAX || read.Find(static_cast<int32_t>(next))) {
        ReportError(1, -1, "cross-reference sections refer back to one already read");
        break;
      }
      offset = next;
    }
    if (!ok_) {
      errorCode_ = 3;
      return;
    }
    PdfValue rootValue;
    if (PdfDictionary* trailer = GetTrailer()) trailer->LookupUnresolved("Root", &rootValue);
    if (rootValue.IsRef()) {
      root_ = rootValue.GetRef();
    } else if (!Rebuild()) {
      ok_ = false;
      errorCode_ = 3;
      return;
    }
  }
  BindToTable(&trailer_, 0);
  Validate();
}

void PdfXrefTable::BindToTable(PdfValue* value, int32_t depth) {
  // The trailer was read before the table existed: its containers learn it now, so that references inside
  // them (an Encrypt dictionary's entries, say) resolve.
  if (depth > 32) return;
  if (value->IsDictionary()) {
    PdfDictionary* dict = value->GetDictionary();
    dict->SetXref(this);
    for (int32_t i = 0; i < dict->GetLength(); ++i) {
      PdfValue item;
      dict->ValueAtUnresolved(i, &item);
      BindToTable(&item, depth + 1);
    }
  } else if (value->IsArray()) {
    PdfArray* array = value->GetArray();
    array->SetXref(this);
    for (int32_t i = 0; i < array->GetLength(); ++i) {
      PdfValue item;
      array->GetUnresolved(i, &item);
      BindToTable(&item, depth + 1);
    }
  }
}

PdfXrefTable::~PdfXrefTable() {
  documentCache_.reset();
  delete objectStream_;
  CheckedFree(dense_);
  CheckedFree(streamEnds_);
  CheckedFree(scannedObjectStreams_);
}

PdfDictionary* PdfXrefTable::GetTrailer() const {
  return trailer_.IsDictionary() ? trailer_.GetDictionary() : nullptr;
}

// ---- Entry storage ------------------------------------------------------------------------------------------

const PdfXrefEntry* PdfXrefTable::FindEntry(int32_t num) const {
  if (num < 0) return nullptr;
  const PdfXrefEntry* e = num < denseSize_ ? &dense_[num] : sparse_.Find(num);
  return e && !e->IsUnset() ? e : nullptr;
}

bool PdfXrefTable::GetEntry(int32_t num, PdfXrefEntry* out) const {
  const PdfXrefEntry* e = FindEntry(num);
  if (!e) return false;
  *out = *e;
  return true;
}

void PdfXrefTable::GrowDense(int32_t num) {
  int64_t capacity = denseSize_ == 0 ? 1024 : static_cast<int64_t>(denseSize_) * 2;
  while (capacity <= num) capacity *= 2;
  if (capacity > kMaxObjectNumber + 1) capacity = kMaxObjectNumber + 1;
  // An announced number far beyond the objects stored so far goes to the map instead.
  if (capacity > kDenseFloor && capacity > 4 * (static_cast<int64_t>(stored_) + 1)) return;
  const auto newSize = static_cast<int32_t>(capacity);
  dense_ = CheckedReallocArrayOf<PdfXrefEntry>(dense_, newSize);
  for (int32_t i = denseSize_; i < newSize; ++i) dense_[i] = PdfXrefEntry{-1, 0, 0};
  denseSize_ = newSize;
  if (sparse_.GetCount() == 0) return;
  // Entries the array now covers move into it.
  PdfXrefEntryMap rest;
  for (int32_t slot = 0; slot < sparse_.GetSlotCount(); ++slot) {
    int32_t key = sparse_.KeyAt(slot);
    if (key < 0) continue;
    if (key < denseSize_) {
      dense_[key] = sparse_.EntryAt(slot);
    } else {
      *rest.Insert(key) = sparse_.EntryAt(slot);
    }
  }
  sparse_.Clear();
  for (int32_t slot = 0; slot < rest.GetSlotCount(); ++slot) {
    if (rest.KeyAt(slot) >= 0) *sparse_.Insert(rest.KeyAt(slot)) = rest.EntryAt(slot);
  }
}

PdfXrefEntry* PdfXrefTable::EntryForWrite(int32_t num) {
  if (num < 0 || num > kMaxObjectNumber) return nullptr;
  if (num >= denseSize_) GrowDense(num);
  if (num < denseSize_) return &dense_[num];
  return sparse_.Insert(num);
}

void PdfXrefTable::SetIfUnset(int64_t num, int32_t offset, int32_t gen, int32_t type) {
  if (num < 0 || num > kMaxObjectNumber) return;
  PdfXrefEntry* e = EntryForWrite(static_cast<int32_t>(num));
  if (!e->IsUnset()) return;
  // A free entry never looks unset, so that it still hides what older sections say of the object.
  if (type == 0 && offset < 0) offset = 0;
  *e = PdfXrefEntry{offset, gen, type};
  ++stored_;
  if (num > maxObjectNumber_) maxObjectNumber_ = static_cast<int32_t>(num);
}

void PdfXrefTable::CoverNumbers(int64_t end) {
  if (end > kMaxObjectNumber + 1) end = kMaxObjectNumber + 1;
  if (end > size_) size_ = static_cast<int32_t>(end);
}

void PdfXrefTable::DropEntries() {
  delete objectStream_;
  objectStream_ = nullptr;
  CheckedFree(dense_);
  dense_ = nullptr;
  denseSize_ = 0;
  sparse_.Clear();
  size_ = 0;
  stored_ = 0;
  maxObjectNumber_ = -1;
  streamEndCount_ = 0;
  CheckedFree(scannedObjectStreams_);
  scannedObjectStreams_ = nullptr;
  scannedObjectStreamCount_ = 0;
}

int32_t PdfXrefTable::CountObjectsInUse() const {
  int32_t count = 0;
  for (int32_t i = 0; i < denseSize_; ++i) count += dense_[i].type == 1 || dense_[i].type == 2;
  for (int32_t slot = 0; slot < sparse_.GetSlotCount(); ++slot) {
    if (sparse_.KeyAt(slot) < 0) continue;
    int32_t type = sparse_.EntryAt(slot).type;
    count += type == 1 || type == 2;
  }
  return count;
}

// ---- Reading the sections -----------------------------------------------------------------------------------

int64_t PdfXrefTable::FindStartXref() {
  static constexpr char kKeyword[] = "startxref";
  constexpr int kKeywordLength = sizeof kKeyword - 1;
  uint8_t buffer[1024];
  base_->SetPosition(1024, -1);
  const int n = base_->ReadBlock(buffer, sizeof buffer);
  int i = n - kKeywordLength;
  while (i >= 0 && std::memcmp(buffer + i, kKeyword, kKeywordLength) != 0) --i;
  if (i < 0) return 0;
  int p = i + kKeywordLength;
  while (p < n && IsStartXrefSpace(buffer[p])) ++p;
  uint32_t value = 0;
  for (; p < n && IsDigit(buffer[p]); ++p) {
    uint32_t digit = buffer[p] - '0';
    if (value > (UINT32_MAX - digit) / 10) break;
    value = value * 10 + digit;
  }
  return value;
}

PdfParser* PdfXrefTable::MakeParser(int64_t offset, int64_t length, PdfXrefTable* xref, bool allowStreams) {
  const int64_t start = startOffset_ + offset;
  if (start < 0 || start > INT32_MAX) return nullptr;
  const bool limited = length >= 0;
  const auto span = static_cast<int32_t>(std::min<int64_t>(limited ? length : 0, INT32_MAX));
  PdfSourceStream* sub = base_->CreateSubStream(static_cast<int32_t>(start), limited, span, nullptr);
  if (!sub) return nullptr;
  // The lexer takes the stream's reference over.
  return new PdfParser(xref, new PdfLexer(xref, sub), allowStreams);
}

bool PdfXrefTable::ReadSection(int64_t offset, int64_t* next) {
  std::unique_ptr<PdfParser> parser(MakeParser(offset, -1, nullptr, true));
  if (parser) {
    PdfValue token;
    parser->ReadValue(&token, true);
    if (token.IsCommand("xref")) {
      lastSectionWasStream_ = false;
      return ReadClassicSection(parser.get(), offset, next);
    }
    if (token.IsInt()) {
      PdfValue gen, keyword;
      parser->ReadValue(&gen, true);
      parser->ReadValue(&keyword, true);
      if (gen.IsInt() && keyword.IsCommand("obj")) {
        PdfValue object;
        parser->ReadValue(&object, false);
        if (object.IsStream()) {
          lastSectionWasStream_ = true;
          return ReadXrefStream(&object, next);
        }
      }
    }
  }
  ReportError(1, static_cast<int32_t>(std::clamp<int64_t>(offset, -1, INT32_MAX)),
              "no cross-reference section at the offset given");
  ok_ = false;
  return false;
}

bool PdfXrefTable::ReadClassicSection(PdfParser* parser, int64_t offset, int64_t* next) {
  for (;;) {
    PdfValue token;
    parser->ReadValue(&token, true);
    if (token.IsInt()) {
      int64_t first = token.GetInt();
      int32_t n;
      if (!ReadInt(parser, &n) || first < 0 || n < 0 || first + n > INT32_MAX) break;
      CoverNumbers(first + n);
      // Entries are stored as they are read, so a count larger than the entries present costs nothing.
      for (int32_t k = 0; k < n; ++k) {
        int32_t entryOffset, gen;
        PdfValue keyword;
        if (!ReadInt(parser, &entryOffset) || !ReadInt(parser, &gen)) return ok_ = false;
        parser->ReadValue(&keyword, true);
        int32_t type;
        if (keyword.IsCommand("n")) {
          type = 1;
        } else if (keyword.IsCommand("f")) {
          type = 0;
        } else {
          return ok_ = false;
        }
        // A subsection said to start at 1 whose first entry is the head of the free list is one that was
        // numbered from 1 by mistake: it starts at 0.
        if (k == 0 && first == 1 && type == 0 && entryOffset == 0 && gen == 65535) first = 0;
        // An offset that wrapped around in the digits cannot be an object's place.
        if (type == 1 && entryOffset < 0) type = entryOffset = 0;
        SetIfUnset(first + k, entryOffset, gen, type);
      }
      continue;
    }
    if (!token.IsCommand("trailer")) break;
    PdfValue dict;
    parser->ReadValue(&dict, false);
    if (!dict.IsDictionary()) break;
    if (trailer_.IsNone()) dict.Copy(&trailer_);
    PdfValue xrefStm;
    dict.GetDictionary()->Lookup("XRefStm", &xrefStm, 0);
    if (xrefStm.IsInt()) {
      // A hybrid file: the stream lists the compressed objects this section leaves unset. Its own Prev is not
      // followed, and a stream read once adds nothing the second time.
      if (xrefStreamsRead_.Add(xrefStm.GetInt() < 0 ? INT32_MAX : xrefStm.GetInt())) {
        int64_t ignored;
        const bool wasStream = lastSectionWasStream_;
        ReadSection(xrefStm.GetInt(), &ignored);
        lastSectionWasStream_ = wasStream;
        if (!ok_) return false;
      }
    }
    PdfValue prev;
    dict.GetDictionary()->LookupUnresolved("Prev", &prev);
    int64_t prevOffset;
    if (prev.IsInt()) {
      prevOffset = prev.GetInt();
    } else if (prev.IsRef()) {
      prevOffset = prev.GetRefNum();
    } else {
      return false;
    }
    if (prevOffset == offset) return false;
    *next = prevOffset;
    return true;
  }
  ReportError(1, -1, "damaged cross-reference table");
  return ok_ = false;
}

bool PdfXrefTable::ReadXrefStream(PdfValue* streamValue, int64_t* next) {
  PdfStream* stream = streamValue->GetStream();
  PdfDictionary* dict = stream->GetDictionary();
  if (!dict) return ok_ = false;
  PdfValue sizeValue, widths, index;
  dict->LookupUnresolved("Size", &sizeValue);
  if (!sizeValue.IsInt() || sizeValue.GetInt() < 0) return ok_ = false;
  CoverNumbers(sizeValue.GetInt());
  dict->LookupUnresolved("W", &widths);
  if (!widths.IsArray() || widths.GetArray()->GetLength() < 3) return ok_ = false;
  int w[3];
  for (int i = 0; i < 3; ++i) {
    PdfValue item;
    widths.GetArray()->Get(i, &item);
    if (!item.IsInt() || item.GetInt() < 0 || item.GetInt() > 4) return ok_ = false;
    w[i] = item.GetInt();
  }
  const int entryBytes = w[0] + w[1] + w[2];

  // The (first, count) ranges: the Index pairs, or the one range (0, Size).
  dict->LookupUnresolved("Index", &index);
  int32_t rangeCount = 1;
  if (index.IsArray()) rangeCount = index.GetArray()->GetLength() / 2;
  stream->Reset();
  bool ok = true;
  bool beyondLimit = false;
  for (int32_t r = 0; ok && !beyondLimit && r < rangeCount; ++r) {
    int64_t first = 0;
    int64_t n = sizeValue.GetInt();
    if (index.IsArray()) {
      PdfValue a, b;
      index.GetArray()->Get(2 * r, &a);
      index.GetArray()->Get(2 * r + 1, &b);
      if (!a.IsInt() || !b.IsInt() || a.GetInt() < 0 || b.GetInt() < 0 ||
          static_cast<int64_t>(a.GetInt()) + b.GetInt() > INT32_MAX) {
        ok = false;
        break;
      }
      first = a.GetInt();
      n = b.GetInt();
    }
    CoverNumbers(first + n);
    for (int64_t k = 0; k < n; ++k) {
      const int64_t num = first + k;
      if (num > kMaxObjectNumber) {
        // Nothing beyond the limit is kept; the entries read so far stand.
        ReportError(1, -1, "cross-reference stream lists objects beyond the limit");
        beyondLimit = true;
        break;
      }
      uint8_t bytes[12];
      if (stream->ReadBlock(bytes, entryBytes) != entryBytes) {
        ok = false;
        break;
      }
      // Fields are big-endian, up to 4 bytes each, so they are taken in 64 bits.
      uint64_t field[3];
      const uint8_t* p = bytes;
      for (int f = 0; f < 3; ++f) {
        uint64_t v = 0;
        for (int b = 0; b < w[f]; ++b) v = (v << 8) | *p++;
        field[f] = v;
      }
      if (w[0] == 0) field[0] = 1;
      if (field[0] > 2) {
        ok = false;
        break;
      }
      auto type = static_cast<int32_t>(field[0]);
      // Places the table cannot address (an offset past 2 GB, an object stream beyond the limit) make the
      // entry a free one: the object cannot be reached, and older sections still do not speak for it.
      if ((type == 1 && field[1] > INT32_MAX) || (type == 2 && field[1] > kMaxObjectNumber) ||
          (type != 0 && field[2] > INT32_MAX)) {
        type = 0;
        field[1] = field[2] = 0;
      }
      SetIfUnset(num, static_cast<int32_t>(std::min<uint64_t>(field[1], INT32_MAX)),
                 static_cast<int32_t>(std::min<uint64_t>(field[2], INT32_MAX)), type);
    }
  }
  stream->Close();
  if (!ok) {
    ReportError(1, -1, "damaged cross-reference stream");
    return ok_ = false;
  }
  if (trailer_.IsNone()) trailer_.InitDictionary(dict);
  PdfValue prev;
  dict->LookupUnresolved("Prev", &prev);
  if (!prev.IsInt()) return false;
  *next = prev.GetInt();
  return true;
}

// ---- Rebuild --------------------------------------------------------------------------------------------------

bool PdfXrefTable::Rebuild() {
  DropEntries();
  origin_ = Origin::kRebuilt;
  int32_t* trailers = nullptr;
  int32_t trailerCount = 0;
  std::unique_ptr<int32_t, void (*)(void*)> trailersOwner(nullptr, CheckedFree);
  ScanLines(&trailers, &trailerCount);
  trailersOwner.reset(trailers);

  // The last trailer in the file with a Root reference wins.
  PdfValue trailer;
  int64_t trailerPosition = -1;
  for (int32_t i = trailerCount - 1, tries = 0; i >= 0 && tries < kMaxTrailerAttempts; --i, ++tries) {
    if (ParseScannedTrailer(trailers[i], &trailer)) {
      trailerPosition = trailers[i];
      break;
    }
  }
  if (trailerPosition < 0) trailer.Free();

  // A scan of lines finds only objects stored in the file: objects inside object streams, and files whose
  // trailer is a cross-reference stream or was cut off, need a look into the objects themselves.
  PdfRef catalog{-1, -1};
  IndexScannedObjects(&trailer, &trailerPosition, &catalog);

  if (trailerPosition >= 0) {
    PdfValue rootValue;
    trailer.GetDictionary()->LookupUnresolved("Root", &rootValue);
    root_ = rootValue.GetRef();
    trailer_ = std::move(trailer);
    if (catalog.num > 0 && !(root_ == catalog)) {
      // A Root that leads nowhere, in a file that holds a catalog: the catalog is the better guess.
      PdfValue rootObject;
      Fetch(root_.num, root_.gen, &rootObject, 0);
      if (!rootObject.IsDictionary()) root_ = catalog;
    }
    return true;
  }
  if (catalog.num <= 0) return false;
  // No trailer survived: one is made for the catalog found, keeping what an older trailer said otherwise.
  PdfValue made;
  made.InitDictionary(this);
  if (PdfDictionary* old = GetTrailer()) {
    for (int32_t i = 0; i < old->GetLength(); ++i) {
      const char* key = old->KeyAt(i);
      if (std::strcmp(key, "Root") == 0 || std::strcmp(key, "Prev") == 0 || std::strcmp(key, "XRefStm") == 0)
        continue;
      PdfValue value;
      old->ValueAtUnresolved(i, &value);
      made.GetDictionary()->Add(DuplicateCString(key), &value);
    }
  }
  PdfValue rootRef;
  rootRef.InitRef(catalog.num, catalog.gen);
  made.GetDictionary()->Add(DuplicateCString("Root"), &rootRef);
  trailer_ = std::move(made);
  root_ = catalog;
  return true;
}

void PdfXrefTable::ScanLines(int32_t** trailerPositions, int32_t* trailerCount) {
  int32_t capacity = 0;
  base_->Reset();
  char line[256];
  const char* const end = line + sizeof line - 1;
  for (;;) {
    const int32_t pos = base_->GetPosition();
    // Cleared first: the line may hold NUL bytes, so its end is found by the buffer's size, not by a NUL.
    std::memset(line, 0, sizeof line);
    if (!base_->ReadLine(line, sizeof line)) break;
    const char* p = line;
    while (p < end && PdfLexer::IsWhiteSpace(static_cast<unsigned char>(*p))) ++p;
    const int64_t offset = static_cast<int64_t>(pos) - startOffset_;
    if (std::strncmp(p, "trailer", 7) == 0) {
      if (*trailerCount == capacity) {
        capacity = capacity == 0 ? 16 : capacity * 2;
        *trailerPositions = CheckedReallocArrayOf<int32_t>(*trailerPositions, capacity);
      }
      (*trailerPositions)[(*trailerCount)++] = static_cast<int32_t>(offset + (p - line) + 7);
    } else if (IsDigit(static_cast<unsigned char>(*p))) {
      int64_t num, gen;
      if (!ReadDecimal(&p, end, &num) || !SkipWhiteSpace(&p, end) || !ReadDecimal(&p, end, &gen) ||
          !SkipWhiteSpace(&p, end) || end - p < 3 || std::strncmp(p, "obj", 3) != 0) {
        continue;
      }
      if (num < 1 || num > kMaxObjectNumber || gen > INT32_MAX) continue;
      PdfXrefEntry* e = EntryForWrite(static_cast<int32_t>(num));
      // Of two headers the higher generation wins, and of equal ones the later.
      if (e->type == 1 && e->gen > gen) continue;
      if (e->IsUnset()) ++stored_;
      *e = PdfXrefEntry{static_cast<int32_t>(offset), static_cast<int32_t>(gen), 1};
      if (num > maxObjectNumber_) maxObjectNumber_ = static_cast<int32_t>(num);
      CoverNumbers(num + 1);
    } else if (std::strncmp(p, "endstream", 9) == 0) {
      AppendStreamEnd(pos);
    }
  }
  base_->Close();
}

bool PdfXrefTable::ParseScannedTrailer(int32_t pos, PdfValue* out) {
  std::unique_ptr<PdfParser> parser(MakeParser(pos, kTrailerSpan, nullptr, false));
  if (!parser) return false;
  parser->ReadValue(out, false);
  if (!out->IsDictionary()) return false;
  PdfValue root;
  out->GetDictionary()->LookupUnresolved("Root", &root);
  return root.IsRef();
}

void PdfXrefTable::IndexScannedObjects(PdfValue* trailer, int64_t* trailerPosition, PdfRef* catalog) {
  // Every object found, in file order; each is read only up to where the next one begins, so the whole pass
  // reads the file about once.
  int32_t count = 0;
  for (int32_t i = 0; i < denseSize_; ++i) count += dense_[i].type == 1;
  for (int32_t slot = 0; slot < sparse_.GetSlotCount(); ++slot) {
    count += sparse_.KeyAt(slot) >= 0 && sparse_.EntryAt(slot).type == 1;
  }
  if (count == 0) return;
  std::unique_ptr<ObjectPlace, void (*)(void*)> places(CheckedAllocArrayOf<ObjectPlace>(count), CheckedFree);
  int32_t n = 0;
  for (int32_t i = 0; i < denseSize_; ++i) {
    if (dense_[i].type == 1) places.get()[n++] = ObjectPlace{dense_[i].offset, i, dense_[i].gen};
  }
  for (int32_t slot = 0; slot < sparse_.GetSlotCount(); ++slot) {
    const PdfXrefEntry& e = sparse_.EntryAt(slot);
    if (sparse_.KeyAt(slot) >= 0 && e.type == 1) places.get()[n++] = ObjectPlace{e.offset, sparse_.KeyAt(slot), e.gen};
  }
  ObjectPlace* list = places.get();
  std::sort(list, list + count, [](const ObjectPlace& a, const ObjectPlace& b) { return a.offset < b.offset; });

  int32_t* objectStreams = nullptr;
  int32_t objectStreamCount = 0;
  int32_t objectStreamCapacity = 0;
  std::unique_ptr<int32_t, void (*)(void*)> objectStreamsOwner(nullptr, CheckedFree);
  for (int32_t i = 0; i < count; ++i) {
    const int64_t length = i + 1 < count ? static_cast<int64_t>(list[i + 1].offset) - list[i].offset : -1;
    std::unique_ptr<PdfParser> parser(MakeParser(list[i].offset, length, nullptr, false));
    if (!parser) continue;
    int32_t num, gen;
    if (!ReadObjectHeader(parser.get(), &num, &gen)) continue;
    PdfValue object;
    parser->ReadValue(&object, false);
    if (!object.IsDictionary()) continue;
    PdfDictionary* dict = object.GetDictionary();
    if (dict->IsType("ObjStm")) {
      if (objectStreamCount == objectStreamCapacity) {
        objectStreamCapacity = objectStreamCapacity == 0 ? 16 : objectStreamCapacity * 2;
        objectStreams = CheckedReallocArrayOf<int32_t>(objectStreamsOwner.release(), objectStreamCapacity);
        objectStreamsOwner.reset(objectStreams);
      }
      objectStreams[objectStreamCount++] = list[i].num;
    } else if (dict->IsType("XRef")) {
      // The dictionary of a cross-reference stream is a trailer; a later one wins as trailers do.
      PdfValue root;
      dict->LookupUnresolved("Root", &root);
      if (root.IsRef() && list[i].offset > *trailerPosition) {
        object.Copy(trailer);
        *trailerPosition = list[i].offset;
      }
    } else if (dict->IsType("Catalog")) {
      *catalog = PdfRef{list[i].num, list[i].gen};
    }
  }
  places.reset();
  for (int32_t i = 0; i < objectStreamCount; ++i) AddObjectStreamEntries(objectStreams[i], catalog);
  scannedObjectStreams_ = objectStreamsOwner.release();
  scannedObjectStreamCount_ = objectStreamCount;
}

void PdfXrefTable::AddObjectStreamEntries(int32_t streamNum, PdfRef* catalog) {
  PdfObjectStream stream(this, streamNum);
  if (!stream.IsOk()) return;
  for (int32_t i = 0; i < stream.GetCount(); ++i) {
    const int32_t num = stream.GetObjectNumber(i);
    if (num < 1 || num > kMaxObjectNumber) continue;
    PdfXrefEntry* e = EntryForWrite(num);
    // An object found in the file itself keeps its place; of two object streams the later one wins.
    if (e->type == 1) continue;
    if (e->IsUnset()) ++stored_;
    *e = PdfXrefEntry{streamNum, i, 2};
    if (num > maxObjectNumber_) maxObjectNumber_ = num;
    CoverNumbers(static_cast<int64_t>(num) + 1);
    PdfValue object;
    stream.GetObject(i, num, &object);
    if (object.IsDictionary() && object.GetDictionary()->IsType("Catalog")) *catalog = PdfRef{num, 0};
  }
}

void PdfXrefTable::AppendStreamEnd(int32_t pos) {
  if (streamEndCount_ == streamEndCapacity_) {
    // Doubling, so that a file made of endstream lines stays linear.
    int64_t capacity = streamEndCapacity_ == 0 ? 64 : static_cast<int64_t>(streamEndCapacity_) * 2;
    if (capacity > INT32_MAX / 4) throw AllocException();
    streamEnds_ = CheckedReallocArrayOf<int32_t>(streamEnds_, static_cast<int32_t>(capacity));
    streamEndCapacity_ = static_cast<int32_t>(capacity);
  }
  streamEnds_[streamEndCount_++] = pos;
}

bool PdfXrefTable::FindStreamEnd(int32_t pos, int32_t* end) const {
  if (streamEndCount_ == 0 || streamEnds_[streamEndCount_ - 1] < pos) return false;
  *end = *std::lower_bound(streamEnds_, streamEnds_ + streamEndCount_, pos);
  return true;
}

bool PdfXrefTable::SearchStreamEnd(int32_t pos, int32_t* end) {
  if (pos < 0) return false;
  if (searchFrom_ >= 0 && pos >= searchFrom_ && pos <= searchKeyword_) {
    if (searchEnd_ < 0) return false;
    *end = searchEnd_ < pos ? pos : searchEnd_;
    return true;
  }
  if (searchBudget_ <= 0) return false;
  PdfSourceStream* sub = base_->CreateSubStream(pos, false, 0, nullptr);
  if (!sub) return false;
  static const char kKeyword[] = "endstream";
  constexpr int32_t kKeywordLength = 9;
  // The block is read after the last bytes of the one before, so that a keyword across two blocks is found.
  constexpr int32_t kBlock = 16384, kKeep = kKeywordLength + 2;
  uint8_t buffer[kKeep + kBlock];
  int32_t kept = 0;
  int64_t scanned = 0;
  int64_t found = -1;  // position of the keyword
  int32_t eolBefore = 0;
  try {
    sub->Reset();
    while (found < 0 && scanned < kMaxStreamEndSearch && scanned < searchBudget_) {
      const int32_t n = sub->ReadBlock(buffer + kept, kBlock);
      if (n <= 0) break;
      const int32_t total = kept + n;
      for (int32_t i = 0; i + kKeywordLength <= total; ++i) {
        if (buffer[i] != 'e' || std::memcmp(buffer + i, kKeyword, kKeywordLength) != 0) continue;
        found = pos + scanned - kept + i;
        if (i >= 1 && buffer[i - 1] == '\n') eolBefore = (i >= 2 && buffer[i - 2] == '\r') ? 2 : 1;
        if (i >= 1 && buffer[i - 1] == '\r') eolBefore = 1;
        break;
      }
      scanned += n;
      kept = total < kKeep ? total : kKeep;
      std::memmove(buffer, buffer + total - kept, static_cast<size_t>(kept));
    }
    sub->Close();
  } catch (...) {
    sub->Release();
    throw;
  }
  sub->Release();
  searchBudget_ -= scanned;
  searchFrom_ = pos;
  if (found < 0) {
    searchKeyword_ = static_cast<int32_t>(std::min<int64_t>(pos + scanned, INT32_MAX));
    searchEnd_ = -1;
    return false;
  }
  searchKeyword_ = static_cast<int32_t>(found);
  searchEnd_ = static_cast<int32_t>(std::max<int64_t>(pos, found - eolBefore));
  *end = searchEnd_;
  return true;
}

// ---- Fetching ---------------------------------------------------------------------------------------------------

PdfValue* PdfXrefTable::Fetch(int32_t num, int32_t gen, PdfValue* out, int32_t depth) {
  out->InitNull();
  const PdfXrefEntry* e = FindEntry(num);
  if (!e || e->type == 0) return out;
  if (fetchNesting_ >= kMaxFetchNesting) {
    ReportError(1, -1, "objects refer to each other too deeply");
    return out;
  }
  NestingLevel level(&fetchNesting_);
  const PdfXrefEntry entry = *e;
  if (entry.type == 1) {
    if (entry.gen != gen) return out;
    std::unique_ptr<PdfParser> parser(MakeParser(entry.offset, -1, this, true));
    int32_t foundNum, foundGen;
    if (!parser || !ReadObjectHeader(parser.get(), &foundNum, &foundGen) || foundNum != num || foundGen != gen) {
      ReportError(1, -1, "object {0:d} is not where the table says", num);
      return out;
    }
    parser->SetPlainMetadata(plainMetadata_);
    parser->ReadValue(out, false, encrypted_ ? fileKey_ : nullptr, static_cast<int32_t>(algorithm_), keyLength_, num,
                      gen, depth);
    return out;
  }
  // Compressed: the entry names the object stream and the index in it; the generation is not compared.
  const PdfXrefEntry* holder = FindEntry(entry.offset);
  if (!holder || holder->type != 1) return out;
  if (PdfObjectStream* stream = GetObjectStream(entry.offset)) stream->GetObject(entry.gen, num, out);
  return out;
}

PdfObjectStream* PdfXrefTable::GetObjectStream(int32_t streamNum) {
  if (objectStream_ && objectStream_->GetStreamObjectNumber() == streamNum) return objectStream_;
  // An object stream whose own data (its Length, say) lie inside itself, directly or through other object
  // streams, would be built again and again: while it is being built it has no objects to give.
  for (int32_t i = 0; i < buildingCount_; ++i) {
    if (building_[i] == streamNum) {
      ReportError(1, -1, "object stream {0:d} needs itself to be read", streamNum);
      return nullptr;
    }
  }
  if (buildingCount_ == kMaxFetchNesting) return nullptr;
  delete objectStream_;
  objectStream_ = nullptr;
  building_[buildingCount_] = streamNum;
  std::unique_ptr<PdfObjectStream> stream;
  {
    NestingLevel level(&buildingCount_);
    stream = std::make_unique<PdfObjectStream>(this, streamNum);
  }
  if (!stream->IsOk()) return nullptr;
  // Building may have cached another object stream meanwhile (one holding this one's Length).
  delete objectStream_;
  objectStream_ = stream.release();
  return objectStream_;
}

// ---- Encryption ---------------------------------------------------------------------------------------------

void PdfXrefTable::SetEncryption(int32_t permissions, bool ownerAuthorized, const uint8_t* fileKey, int32_t keyLength,
                                 int32_t encryptionVersion, PdfCryptAlgorithm algorithm, const ByteString* /*ownerKey*/,
                                 const ByteString* /*userKey*/, const ByteString* /*fileId*/) {
  encrypted_ = true;
  keyLength_ = std::clamp<int32_t>(keyLength, 0, static_cast<int32_t>(sizeof fileKey_));
  if (fileKey && keyLength_ > 0) std::memcpy(fileKey_, fileKey, static_cast<size_t>(keyLength_));
  algorithm_ = algorithm;
  permissions_ = permissions;
  ownerAuthorized_ = ownerAuthorized;
  encryptionVersion_ = encryptionVersion;
  // Objects read before (none in the normal order of opening) were read as plain text.
  delete objectStream_;
  objectStream_ = nullptr;
  // A rebuild could not read encrypted object streams; now it can.
  PdfRef catalog{-1, -1};
  for (int32_t i = 0; i < scannedObjectStreamCount_; ++i) AddObjectStreamEntries(scannedObjectStreams_[i], &catalog);
}

void PdfXrefTable::Validate() const {
#ifdef VELLUMOR_VALIDATE
  for (int32_t slot = 0; slot < sparse_.GetSlotCount(); ++slot) {
    int32_t key = sparse_.KeyAt(slot);
    if (key >= 0 && (key < denseSize_ || key > kMaxObjectNumber)) std::abort();
    if (key >= 0 && !sparse_.EntryAt(slot).IsUnset() && key > maxObjectNumber_) std::abort();
  }
  for (int32_t i = 0; i < denseSize_; ++i) {
    if (!dense_[i].IsUnset() && i > maxObjectNumber_) std::abort();
  }
  for (int32_t i = 1; i < streamEndCount_; ++i) {
    if (streamEnds_[i - 1] > streamEnds_[i]) std::abort();
  }
#endif
}
