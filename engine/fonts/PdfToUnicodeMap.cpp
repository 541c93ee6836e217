/*
 * Maps character codes to Unicode sequences for text extraction. A map without table_ is the
 * identity. Otherwise, a code below tableLength_ holds either one value directly (0 meaning
 * unmapped) or kMultiFlag plus an index into multi_ for a sequence. Codes past the table, at or
 * above kTableCodes, reach multi_ through far_. Every factory holds its new map in a MapHolder
 * until it returns, so a throw releases it. Maps are shared by AddRef and Release, and ToUnicode
 * CMap text is parsed recursively through usecmap against one shared assignment budget.
 */
#include "engine/fonts/PdfToUnicodeMap.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "base/FileHelpers.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/ReportError.h"

namespace {

using FileCloser = std::unique_ptr<FILE, int (*)(FILE*)>;

// Holds a new map until it is complete; a throw on the way releases it.
struct MapReleaser {
  // Release goes through the reference count instead of deleting directly.
  void operator()(PdfToUnicodeMap* map) const { map->Release(); }
};
using MapHolder = std::unique_ptr<PdfToUnicodeMap, MapReleaser>;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The digits of a "<...>" token (without its brackets), or false when it is not one.
bool HexStringDigits(const char* token, int32_t length, const char** digits, int32_t* n) {
  if (length < 2 || token[0] != '<' || token[length - 1] != '>') return false;
  *digits = token + 1;
  *n = length - 2;
  return true;
}

// The value of a "<...>" token, or false.
bool HexStringValue(const char* token, int32_t length, uint32_t* value) {
  const char* digits;
  int32_t n;
  return HexStringDigits(token, length, &digits, &n) && PdfPostScriptTokenizer::ParseHex(digits, n, value);
}

// The leading run of hexadecimal digits at s, at most 8 of them; false when there is none.
bool LeadingHex(const char* s, uint32_t* value) {
  int32_t n = 0;
  while (n < 8 && IsHexDigit(s[n])) ++n;
  return n > 0 && PdfPostScriptTokenizer::ParseHex(s, n, value);
}

}  // namespace

void* PdfToUnicodeMap::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfToUnicodeMap::operator delete(void* p) { CheckedFree(p); }

PdfToUnicodeMap::~PdfToUnicodeMap() {
  delete tag_;
  CheckedFree(table_);
  CheckedFree(multi_);
}

void PdfToUnicodeMap::AddRef() { refs_.Increment(); }

void PdfToUnicodeMap::Release() {
  // Deletes the map when Decrement returns true.
  if (refs_.Decrement()) delete this;
}

// An identity map or a CMap parsed from document text has no tag, so it never matches.
bool PdfToUnicodeMap::Matches(const ByteString* tag) const { return tag_ != nullptr && tag_->Equals(tag); }

// With no table, Lookup returns each code unchanged.
PdfToUnicodeMap* PdfToUnicodeMap::MakeIdentity() { return new PdfToUnicodeMap(); }

PdfToUnicodeMap* PdfToUnicodeMap::Make8Bit(const uint32_t values[256]) {
  MapHolder map(new PdfToUnicodeMap());
  map->table_ = CheckedAllocArrayOf<uint32_t>(256);
  map->tableLength_ = 256;
  // A value with kMultiFlag set becomes 0 (unmapped), because Lookup would otherwise read it as an
  // index into multi_, which this map leaves empty.
  for (int32_t i = 0; i < 256; ++i) map->table_[i] = (values[i] & kMultiFlag) ? 0 : values[i];
  return map.release();
}

PdfToUnicodeMap* PdfToUnicodeMap::Copy() const {
  MapHolder map(new PdfToUnicodeMap());
  if (table_ != nullptr && tableLength_ > 0) {
    map->table_ = CheckedAllocArrayOf<uint32_t>(tableLength_);
    std::memcpy(map->table_, table_, static_cast<size_t>(tableLength_) * sizeof(uint32_t));
  } else if (table_ != nullptr) {
    // A source table of length zero still gets a non-null table in the copy, so Lookup does not
    // treat the copy as the identity.
    map->table_ = CheckedAllocArrayOf<uint32_t>(1);  // an empty table, not an identity map
  }
  map->tableLength_ = tableLength_;
  if (multiCount_ > 0) {
    map->multi_ = CheckedAllocArrayOf<PdfToUnicodeMulti>(multiCount_);
    std::memcpy(map->multi_, multi_, static_cast<size_t>(multiCount_) * sizeof(PdfToUnicodeMulti));
    map->multiCount_ = map->multiCapacity_ = multiCount_;
  }
  // The far_ indices point into multi_, which was copied in the same order, so they stay valid.
  map->far_ = far_;
  return map.release();
}

PdfToUnicodeMap* PdfToUnicodeMap::ParseCMap(const ByteString* text, int32_t bits) {
  MapHolder map(new PdfToUnicodeMap());
  // The slots start at zero, so every code that the CMap does not map reads as unmapped.
  map->table_ = CheckedAllocArrayOf<uint32_t>(256);
  std::memset(map->table_, 0, 256 * sizeof(uint32_t));
  map->tableLength_ = 256;
  map->MergeCMap(text, bits);
  return map.release();
}

void PdfToUnicodeMap::MergeCMap(const ByteString* text, int32_t bits) {
  PdfPostScriptTokenizer::TextSource source{text->GetData(), text->GetLength(), 0};
  MergeCMapSource(PdfPostScriptTokenizer::GetTextChar, &source, bits);
}

void PdfToUnicodeMap::MergeCMapSource(PdfPostScriptTokenizer::GetCharFunc getChar, void* data, int32_t bits) {
  if (table_ == nullptr) return;  // an identity map has nothing to merge into
  // Each top-level merge gets a fresh budget, which every nested usecmap parse then draws on.
  int64_t budget = kMaxAssignments;
  ParseCMapText(getChar, data, bits, nullptr, &budget);
}

void PdfToUnicodeMap::GrowTable(uint32_t code) {
  if (code < static_cast<uint32_t>(tableLength_)) return;
  // With length 256, code 300 grows the table to 512. Code 5000 is beyond 512, so the length
  // becomes (5000 + 256) & ~255 = 5120. The new slots are zeroed, so they read as unmapped.
  uint32_t length = tableLength_ == 0 ? 256u : 2u * static_cast<uint32_t>(tableLength_);
  if (length <= code) length = (code + 256u) & ~255u;
  table_ = CheckedReallocArrayOf<uint32_t>(table_, static_cast<int32_t>(length));
  std::memset(table_ + tableLength_, 0, (length - static_cast<uint32_t>(tableLength_)) * sizeof(uint32_t));
  tableLength_ = static_cast<int32_t>(length);
}

void PdfToUnicodeMap::SetMulti(uint32_t code, const uint32_t* values, int32_t count) {
  int32_t index;
  // A code already holding a sequence reuses its slot, so remapping it does not grow multi_.
  if (table_[code] & kMultiFlag) {
    index = static_cast<int32_t>(table_[code] & ~kMultiFlag);  // a later mapping replaces the earlier one
  } else {
    index = AppendMulti();
  }
  PdfToUnicodeMulti& m = multi_[index];
  m.code = code;
  m.count = count < kMaxValues ? count : kMaxValues;
  for (int32_t i = 0; i < m.count; ++i) m.values[i] = values[i];
  table_[code] = kMultiFlag | static_cast<uint32_t>(index);
}

void PdfToUnicodeMap::SetFar(uint32_t code, const uint32_t* values, int32_t count) {
  auto found = far_.find(code);
  if (found == far_.end()) {
    // Once kMaxFarCodes distinct far codes exist, new ones are dropped, though existing ones can
    // still be replaced.
    if (far_.size() >= kMaxFarCodes) return;
    found = far_.emplace(code, AppendMulti()).first;
  }
  PdfToUnicodeMulti& m = multi_[found->second];  // a later mapping replaces the earlier one
  m.code = code;
  m.count = count < kMaxValues ? count : kMaxValues;
  for (int32_t i = 0; i < m.count; ++i) m.values[i] = values[i];
}

int32_t PdfToUnicodeMap::AppendMulti() {
  // This test also covers the first call, when count and capacity are both zero.
  if (multiCount_ == multiCapacity_) {
    // Doubling: a CMap of many ligature-like entries must not cost quadratic copying.
    int32_t grown = multiCapacity_ < 16 ? 16 : multiCapacity_ * 2;
    multi_ = CheckedReallocArrayOf<PdfToUnicodeMulti>(multi_, grown);
    multiCapacity_ = grown;
  }
  return multiCount_++;
}

bool PdfToUnicodeMap::ReadDestination(const char* digits, int32_t n, uint32_t* values, int32_t* count) {
  // Up to 4 hex digits form one value.
  if (n <= 4) {
    *count = 1;
    return PdfPostScriptTokenizer::ParseHex(digits, n, &values[0]);
  }
  // The destination is UTF-16BE: a surrogate pair stands for one character beyond the BMP.
  int32_t groups = n / 4;
  int32_t stored = 0;
  for (int32_t i = 0; i < groups && stored < kMaxValues; ++i) {
    uint32_t unit;
    if (!PdfPostScriptTokenizer::ParseHex(digits + 4 * i, 4, &unit)) return false;
    uint32_t low;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < groups &&
        PdfPostScriptTokenizer::ParseHex(digits + 4 * (i + 1), 4, &low) && low >= 0xDC00 && low <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    values[stored++] = unit;
  }
  *count = stored;
  return true;
}

void PdfToUnicodeMap::AddMapping(uint32_t code, const uint32_t* values, int32_t count, uint32_t offset) {
  // Codes above kMaxCode are dropped silently.
  if (code > kMaxCode) return;
  // A code goes to far_ only when it is past both kTableCodes and the current table. Codes below
  // kTableCodes grow the table instead.
  if (code >= kTableCodes && code >= static_cast<uint32_t>(tableLength_)) {
    uint32_t shifted[kMaxValues];
    for (int32_t i = 0; i < count; ++i) shifted[i] = values[i];
    // A bfrange offset raises only the last value. For example, the sequence 0066 0069 with offset
    // 1 becomes 0066 006A.
    shifted[count - 1] += offset;
    SetFar(code, shifted, count);
    return;
  }
  GrowTable(code);
  if (count == 1) {
    table_[code] = values[0] + offset;
    return;
  }
  uint32_t shifted[kMaxValues];
  for (int32_t i = 0; i < count; ++i) shifted[i] = values[i];
  shifted[count - 1] += offset;
  SetMulti(code, shifted, count);
}

void PdfToUnicodeMap::ParseCMapText(PdfPostScriptTokenizer::GetCharFunc getChar, void* data, int32_t bits,
                                    const UseLink* chain, int64_t* budget) {
  // Codes are clamped to this width; any bits value other than 8 or 16 counts as 32.
  const uint32_t maxCode = bits == 8 ? 0xFFu : bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  constexpr int32_t kSize = PdfPostScriptTokenizer::kTokenSize;
  PdfPostScriptTokenizer tokenizer(getChar, data);
  char tok[3][kSize];
  // tok[0] holds the previous token and tok[1] the current one, because an operator such as
  // usecmap takes its operand from the token before it.
  int32_t n[3] = {0, 0, 0};
  tokenizer.NextToken(tok[0], kSize, &n[0]);
  while (tokenizer.NextToken(tok[1], kSize, &n[1])) {
    // The budget is checked once per operator. When it runs out, parsing stops after one error.
    if (*budget <= 0) {
      ReportError(1, -1, "ToUnicode CMap maps more than {0:d} codes", static_cast<int32_t>(kMaxAssignments));
      return;
    }
    if (std::strcmp(tok[1], "usecmap") == 0 && tok[0][0] == '/') {
      const char* name = tok[0] + 1;
      int32_t depth = chain ? chain->depth + 1 : 1;
      // Refuses the nested file when it is deeper than kMaxUseDepth, or when its name already
      // appears among the enclosing usecmap files, so a cycle ends.
      bool refused = depth > kMaxUseDepth;
      for (const UseLink* l = chain; l != nullptr && !refused; l = l->outer) refused = std::strcmp(l->name, name) == 0;
      PdfGlobalSettings* settings = PdfGlobalSettings::Current();
      if (refused) {
        ReportError(1, -1, "ToUnicode CMap {0:s} uses itself or nests too deep", name);
      } else if (settings != nullptr) {
        ByteString fileName(name);
        if (FILE* f = settings->OpenToUnicodeFile(&fileName)) {
          FileCloser closer(f, std::fclose);
          ByteString nameCopy(name);  // tok[0] is reused below
          // The link lives in this frame and is valid only for the nested call. That call shares
          // bits and the budget, so its mappings merge into this map.
          UseLink link{nameCopy.GetData(), chain, depth};
          ParseCMapText(PdfPostScriptTokenizer::GetFileChar, f, bits, &link, budget);
        }
      }
    } else if (std::strcmp(tok[1], "beginbfchar") == 0) {
      while (tokenizer.NextSectionEntry("endbfchar", 2, tok, n)) {
        const char* valueDigits;
        int32_t valueN;
        uint32_t code;
        // An entry whose code or destination is not a hex string is skipped without cost. A
        // destination that fails to parse still costs one unit.
        if (HexStringValue(tok[0], n[0], &code) && HexStringDigits(tok[1], n[1], &valueDigits, &valueN)) {
          uint32_t values[kMaxValues];
          int32_t count;
          if (ReadDestination(valueDigits, valueN, values, &count)) AddMapping(code, values, count, 0);
          --*budget;
        }
      }
    } else if (std::strcmp(tok[1], "beginbfrange") == 0) {
      while (tokenizer.NextSectionEntry("endbfrange", 3, tok, n)) {
        uint32_t low;
        uint32_t high;
        if (!HexStringValue(tok[0], n[0], &low) || !HexStringValue(tok[1], n[1], &high)) continue;
        // For example, in an 8-bit CMap, the range <00> <1FF> becomes 0x00 to 0xFF.
        if (low > maxCode) low = maxCode;
        if (high > maxCode) high = maxCode;
        if (std::strcmp(tok[2], "[") == 0) {
          // One destination per code; the token that would pass high is consumed and ends the walk.
          uint32_t code = low;
          while (tokenizer.NextToken(tok[2], kSize, &n[2]) && std::strcmp(tok[2], "]") != 0) {
            if (code > high) break;
            const char* digits;
            int32_t digitCount;
            uint32_t values[kMaxValues];
            int32_t count;
            if (HexStringDigits(tok[2], n[2], &digits, &digitCount) &&
                ReadDestination(digits, digitCount, values, &count)) {
              AddMapping(code, values, count, 0);
            }
            --*budget;
            // Stops here instead of wrapping code round to 0.
            if (code == 0xFFFFFFFFu) break;
            ++code;
          }
        } else {
          const char* digits;
          int32_t digitCount;
          uint32_t values[kMaxValues];
          int32_t count;
          if (!HexStringDigits(tok[2], n[2], &digits, &digitCount) ||
              !ReadDestination(digits, digitCount, values, &count)) {
            continue;
          }
          // Each code costs one unit of budget, so a huge range stops once the budget goes
          // negative. Code 21 in the range <20> <22> <0041> gets offset 1, giving 0x42.
          for (uint32_t code = low; code <= high && code <= kMaxCode; ++code) {
            if (--*budget < 0) break;
            AddMapping(code, values, count, code - low);
          }
        }
      }
    } else {
      // Any other token becomes the operand candidate for the next one; n + 1 bytes carry its
      // terminating NUL along.
      std::memcpy(tok[0], tok[1], static_cast<size_t>(n[1]) + 1);
      n[0] = n[1];
      continue;
    }
    // After a handled operator, a fresh token is read, so the operator's own name is not taken as
    // the next operand.
    tokenizer.NextToken(tok[0], kSize, &n[0]);
  }
}

// Returns the number of values written, at most capacity. For example, a code mapped to the
// sequence 0066 0069 and read with capacity 1 yields only 0x66.
int32_t PdfToUnicodeMap::Lookup(uint32_t code, uint32_t* out, int32_t capacity) const {
  if (capacity <= 0) return 0;
  if (table_ == nullptr) {
    out[0] = code;
    return 1;
  }
  uint32_t value;
  if (code < static_cast<uint32_t>(tableLength_)) {
    value = table_[code];
    // A zero slot means unmapped, not U+0000.
    if (value == 0) return 0;
    if (!(value & kMultiFlag)) {
      out[0] = value;
      return 1;
    }
  } else {
    // Codes past the table are found only through far_.
    if (far_.empty()) return 0;
    const auto found = far_.find(code);
    if (found == far_.end()) return 0;
    value = kMultiFlag | static_cast<uint32_t>(found->second);
  }
  const PdfToUnicodeMulti& m = multi_[value & ~kMultiFlag];
  int32_t n = m.count < capacity ? m.count : capacity;
  for (int32_t i = 0; i < n; ++i) out[i] = m.values[i];
  return n;
}

void PdfToUnicodeMap::SetMapping(uint32_t code, const uint32_t* values, int32_t count) {
  // Only changes codes inside the current table: it never grows the table or touches far_, and it
  // leaves an identity map as it is.
  if (table_ == nullptr || code >= static_cast<uint32_t>(tableLength_)) return;
  if (count <= 0) {
    table_[code] = 0;
  } else if (count == 1) {
    // As in Make8Bit, a value with kMultiFlag set is stored as unmapped.
    table_[code] = (values[0] & kMultiFlag) ? 0 : values[0];
  } else {
    SetMulti(code, values, count);
  }
}

// Reads one line per CID, so the line's position is the CID, and each line's leading hex value is
// that CID's character. A line without one maps to 0.
PdfToUnicodeMap* PdfToUnicodeMap::ParseCidToUnicodeFile(const ByteString* path, const ByteString* collection) {
  FILE* f = OpenFileUtf8(path->GetData(), "r");
  if (f == nullptr) return nullptr;
  FileCloser closer(f, std::fclose);
  MapHolder map(new PdfToUnicodeMap());
  int32_t capacity = 32768;
  map->table_ = CheckedAllocArrayOf<uint32_t>(capacity);
  int32_t lines = 0;
  char line[64];
  while (ReadFileLine(line, static_cast<int32_t>(sizeof line), f) != nullptr) {
    if (lines == capacity) {
      // Powers of two from 32768 stop doubling at 0x20000000 slots, so reading ends there instead
      // of overflowing.
      if (capacity > 0x3FFFFFFF / 2) break;
      map->table_ = CheckedReallocArrayOf<uint32_t>(map->table_, capacity * 2);
      capacity *= 2;
    }
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    uint32_t value = 0;
    if (!LeadingHex(p, &value) || (value & kMultiFlag)) value = 0;
    map->table_[lines++] = value;
  }
  // The length is the number of lines read, not the allocated capacity.
  map->tableLength_ = lines;
  map->tag_ = new ByteString(collection);
  return map.release();
}

PdfToUnicodeMap* PdfToUnicodeMap::ParseCollectionCMapFile(FILE* file, const ByteString* collection) {
  MapHolder map(new PdfToUnicodeMap());
  map->table_ = CheckedAllocArrayOf<uint32_t>(256);
  std::memset(map->table_, 0, 256 * sizeof(uint32_t));
  map->tableLength_ = 256;
  // Reads 16-bit codes from the caller's open file, which this function does not close.
  map->MergeCMapSource(PdfPostScriptTokenizer::GetFileChar, file, 16);
  // These CMaps give U+FFFD to CIDs without a character (CID 0 among them): such CIDs draw nothing, not the
  // fallback font's replacement glyph.
  for (int32_t cid = 0; cid < map->tableLength_; ++cid) {
    if (map->table_[cid] == 0xFFFD) map->table_[cid] = 0;
  }
  map->tag_ = new ByteString(collection);
  return map.release();
}

// Each line holds a hex code followed by one or more hex values. For example, "0041 0061" maps
// 0x41 to 0x61, and "FB01 0066 0069" stores a two-value sequence.
PdfToUnicodeMap* PdfToUnicodeMap::ParseUnicodeToUnicodeFile(const ByteString* path) {
  FILE* f = OpenFileUtf8(path->GetData(), "r");
  if (f == nullptr) return nullptr;
  FileCloser closer(f, std::fclose);
  MapHolder map(new PdfToUnicodeMap());
  int32_t capacity = 4096;
  map->table_ = CheckedAllocArrayOf<uint32_t>(capacity);
  std::memset(map->table_, 0, static_cast<size_t>(capacity) * sizeof(uint32_t));
  map->tableLength_ = capacity;  // the working length while filling; trimmed at the end
  int64_t highest = -1;
  char line[256];
  while (ReadFileLine(line, static_cast<int32_t>(sizeof line), f) != nullptr) {
    // Fields split at white space; each must be hexadecimal through to its end.
    uint32_t fields[1 + kMaxValues];
    int32_t count = 0;
    char* p = line;
    while (count < 1 + kMaxValues) {
      while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v') ++p;
      if (*p == '\0') break;
      char* start = p;
      while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '\f' && *p != '\v') ++p;
      // Field reading stops at the first field that is not entirely hex.
      if (!PdfPostScriptTokenizer::ParseHex(start, static_cast<int32_t>(p - start), &fields[count])) break;
      ++count;
    }
    // Lines with fewer than two fields, or with a code above kMaxCode, are skipped.
    if (count < 2 || fields[0] > kMaxCode) continue;
    uint32_t code = fields[0];
    // Doubles until the code fits, zeroing the new half each time.
    while (code >= static_cast<uint32_t>(capacity)) {
      map->table_ = CheckedReallocArrayOf<uint32_t>(map->table_, capacity * 2);
      std::memset(map->table_ + capacity, 0, static_cast<size_t>(capacity) * sizeof(uint32_t));
      capacity *= 2;
      map->tableLength_ = capacity;
    }
    if (count == 2) {
      map->table_[code] = (fields[1] & kMultiFlag) ? 0 : fields[1];
    } else {
      map->SetMulti(code, fields + 1, count - 1);
    }
    if (static_cast<int64_t>(code) > highest) highest = code;
  }
  // Trims the table to the highest code seen plus one. With no valid line, the length becomes 0
  // but the table stays allocated, so Lookup returns nothing for every code instead of acting as
  // the identity.
  map->tableLength_ = static_cast<int32_t>(highest + 1);
  map->tag_ = new ByteString(path);
  return map.release();
}

// Checks only when VELLUMOR_VALIDATE is defined: every flagged table slot must index a used multi_
// entry, and every far_ entry's slot must record its own code.
void PdfToUnicodeMap::Validate() const {
#ifdef VELLUMOR_VALIDATE
  if (refs_.Get() < 1 || multiCount_ < 0 || multiCount_ > multiCapacity_) std::abort();
  for (int32_t i = 0; i < tableLength_; ++i) {
    if ((table_[i] & kMultiFlag) && static_cast<int32_t>(table_[i] & ~kMultiFlag) >= multiCount_) std::abort();
  }
  for (const auto& [code, index] : far_) {
    if (index < 0 || index >= multiCount_ || multi_[index].code != code) std::abort();
  }
#endif
}
