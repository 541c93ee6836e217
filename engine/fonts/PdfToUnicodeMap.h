// A map from character codes (or CIDs) to one to eight Unicode values: built from a font's encoding, from
// ToUnicode CMaps and from configured CID-to-Unicode and Unicode remap files. Shared through the settings
// object's caches, so it is reference counted under a lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "engine/fonts/PdfLockedRefCount.h"
#include "engine/fonts/PdfPostScriptTokenizer.h"

class ByteString;

// A code that maps to several values.
struct PdfToUnicodeMulti {
  uint32_t code;
  uint32_t values[8];
  int32_t count;  // 1..8
};

class PdfToUnicodeMap {
 public:
  static constexpr int32_t kMaxValues = 8;
  // Codes above this are ignored.
  static constexpr uint32_t kMaxCode = 0xFFFFFF;
  // The code-indexed table grows to this length at most; the few codes above it that a CMap gives are kept
  // aside: a table up to kMaxCode, cleared for every font whose map names one such code, would be 64 MB.
  static constexpr uint32_t kTableCodes = 0x10000;
  static constexpr size_t kMaxFarCodes = size_t{1} << 16;
  // A table value with this bit set is the index of the code's multi-value entry; Unicode values never reach
  // it, and the CID-to-Unicode files are not allowed to store it.
  static constexpr uint32_t kMultiFlag = 0x80000000u;
  // Code assignments one CMap parse may make (ranges included), so a few hundred bytes of ranges cannot keep
  // the parse busy for minutes. A full 16-bit map takes 65536.
  static constexpr int64_t kMaxAssignments = int64_t{1} << 21;
  // Levels of usecmap in ToUnicode CMaps.
  static constexpr int32_t kMaxUseDepth = 16;

  // Every code maps to itself (no table).
  static PdfToUnicodeMap* MakeIdentity();
  // An untagged map of 256 codes with a copy of values.
  static PdfToUnicodeMap* Make8Bit(const uint32_t values[256]);
  // A new untagged map of 256 zero entries into which the ToUnicode CMap text (up to its first NUL) is parsed.
  static PdfToUnicodeMap* ParseCMap(const ByteString* text, int32_t bits);
  // Parses ToUnicode CMap text into this map; what it defines replaces earlier mappings of those codes.
  void MergeCMap(const ByteString* text, int32_t bits);
  // The same over any byte source (a stream read to its end, or to its first NUL byte).
  void MergeCMapSource(PdfPostScriptTokenizer::GetCharFunc getChar, void* data, int32_t bits);
  // One hexadecimal Unicode value per line, line i for CID i; null when the file does not open.
  static PdfToUnicodeMap* ParseCidToUnicodeFile(const ByteString* path, const ByteString* collection);
  // A collection's CID-to-Unicode table from its UCS2 CMap (an open file the caller closes): bfchar and
  // bfrange sections over two-byte CIDs, tagged with the collection. CIDs it gives U+FFFD map to nothing.
  static PdfToUnicodeMap* ParseCollectionCMapFile(FILE* file, const ByteString* collection);
  // Lines "code value..." in hexadecimal; null when the file does not open.
  static PdfToUnicodeMap* ParseUnicodeToUnicodeFile(const ByteString* path);

  PdfToUnicodeMap(const PdfToUnicodeMap&) = delete;
  PdfToUnicodeMap& operator=(const PdfToUnicodeMap&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* p);

  // A private untagged copy (for changing a map that others share).
  PdfToUnicodeMap* Copy() const;

  // Writes up to capacity values of code into out and returns how many.
  int32_t Lookup(uint32_t code, uint32_t* out, int32_t capacity) const;
  // Sets code (below the table length) to count values (the first 8 kept); nothing on an identity map.
  void SetMapping(uint32_t code, const uint32_t* values, int32_t count);
  // The map has a tag equal to tag.
  bool Matches(const ByteString* tag) const;

  void AddRef();
  // Drops one reference; the last one deletes the map.
  void Release();

  // Entries of the code-indexed table (0 for an identity map).
  int32_t GetTableLength() const { return tableLength_; }
  bool IsIdentity() const { return table_ == nullptr; }
  const ByteString* GetTag() const { return tag_; }
  int32_t GetRefCount() const { return refs_.Get(); }

  void Validate() const;

 private:
  PdfToUnicodeMap() = default;
  ~PdfToUnicodeMap();
  // Grows the table so code is an index, by the doubling rule.
  void GrowTable(uint32_t code);
  // Stores several values for code (the table already holds code), reusing its multi-value entry.
  void SetMulti(uint32_t code, const uint32_t* values, int32_t count);
  // Stores the values of a code beyond the table.
  void SetFar(uint32_t code, const uint32_t* values, int32_t count);
  // A new multi-value entry's index, the array grown when full.
  int32_t AppendMulti();
  // Reads a CMap destination of n hexadecimal digits: one value (n <= 4) or groups of four; false when invalid.
  static bool ReadDestination(const char* digits, int32_t n, uint32_t* values, int32_t* count);
  // Adds one mapping of a CMap destination, the offset added to the last value.
  void AddMapping(uint32_t code, const uint32_t* values, int32_t count, uint32_t offset);
  // The usecmap files being read, innermost first.
  struct UseLink {
    const char* name;
    const UseLink* outer;
    int32_t depth;
  };
  void ParseCMapText(PdfPostScriptTokenizer::GetCharFunc getChar, void* data, int32_t bits, const UseLink* chain,
                     int64_t* budget);

  ByteString* tag_ = nullptr;
  uint32_t* table_ = nullptr;
  int32_t tableLength_ = 0;
  PdfToUnicodeMulti* multi_ = nullptr;
  int32_t multiCount_ = 0;
  int32_t multiCapacity_ = 0;
  std::unordered_map<uint32_t, int32_t> far_;  // codes beyond the table: index of their multi-value entry
  PdfLockedRefCount refs_;
};
