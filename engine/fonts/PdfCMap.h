// A CMap of a CID-keyed font: the mapping from the bytes of a string to CIDs, read from a predefined CMap file,
// built in for the identity CMaps, or embedded as a stream. Shared through the settings object's cache, so it
// is reference counted under a lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/fonts/PdfLockedRefCount.h"
#include "engine/fonts/PdfPostScriptTokenizer.h"

class ByteString;
class PdfCMapCache;
class PdfStream;
class PdfValue;

// One slot of a 256-entry code-byte vector: a CID, or a sub-vector for codes one byte longer.
struct PdfCMapEntry {
  uint32_t isVector;
  union {
    uint32_t cid;
    PdfCMapEntry* vector;
  };
};

class PdfCMap {
 public:
  // How deep CMaps may use one another (usecmap and UseCMap), and how many sub-vectors one CMap may build.
  // Adobe's CMaps use at most one level and build a few hundred vectors.
  static constexpr int32_t kMaxUseDepth = 16;
  static constexpr int32_t kMaxSubVectors = 16384;

  // The CMap of a CID font's Encoding value: a name through the settings object's cache, a stream parsed
  // directly (cache is passed on to its uses); null for anything else or on failure. A new reference.
  static PdfCMap* Parse(PdfCMapCache* cache, const ByteString* collection, PdfValue* encoding);
  // A predefined CMap: the collection's CMap file of that name, else the built-in identity CMaps; null when
  // neither exists, or when the name is already being parsed further out (a CMap that uses itself).
  static PdfCMap* ParseFile(PdfCMapCache* cache, const ByteString* collection, const ByteString* name);
  // An embedded CMap (with its UseCMap entry); always a CMap.
  static PdfCMap* ParseStream(PdfCMapCache* cache, const ByteString* collection, PdfStream* stream);

  // A fresh CMap with an empty vector; takes collection and name over (name may be null).
  PdfCMap(ByteString* collection, ByteString* name);
  // A built-in identity CMap without a vector.
  PdfCMap(ByteString* collection, ByteString* name, int32_t writingMode);
  PdfCMap(const PdfCMap&) = delete;
  PdfCMap& operator=(const PdfCMap&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  // The CID of the code at the start of bytes; *code gets the code and *bytesUsed its length (0 only when
  // length <= 0).
  uint32_t Lookup(const unsigned char* bytes, int32_t length, uint32_t* code, int32_t* bytesUsed) const;
  // Both strings equal to the CMap's (an embedded CMap has no name and matches nothing).
  bool Matches(const ByteString* collection, const ByteString* name) const;

  void AddRef();
  // Drops one reference; the last one deletes the CMap.
  void Release();

  const ByteString* GetCollection() const { return collection_; }
  const ByteString* GetName() const { return name_; }
  int32_t GetWritingMode() const { return writingMode_; }
  bool IsIdentity() const { return identity_; }
  int32_t GetRefCount() const { return refs_.Get(); }

  // Parses CMap text from a byte source into this CMap; uses are looked up through cache when given.
  void ParseText(PdfCMapCache* cache, PdfPostScriptTokenizer::GetCharFunc getChar, void* data);
  // Maps the codes start..end (nBytes long; only the last byte varies) to CIDs from firstCid.
  void AddCidRange(uint32_t start, uint32_t end, int32_t nBytes, uint32_t firstCid);
  // Maps start..end to CIDs from firstCid in code order, also when bytes before the last one vary (a range
  // <0000> <FFFF> covers every two-byte code); at most kMaxRangeBlocks runs of the last byte are taken.
  void AddCodeRange(uint32_t start, uint32_t end, int32_t nBytes, uint32_t firstCid);
  static constexpr uint32_t kMaxRangeBlocks = 65536;
  // Codes that AddCodeRange may write into one CMap in all, so that many wide ranges cannot take forever.
  static constexpr int64_t kMaxRangeCodes = int64_t{1} << 24;
  static constexpr int32_t kMaxCodespaces = 64;

  void Validate() const;

 private:
  ~PdfCMap();
  // Takes over what another CMap maps (usecmap by name or a UseCMap value); releases it.
  void Use(PdfCMap* other);
  void UseName(PdfCMapCache* cache, const char* name);
  PdfCMapEntry* NewVector();
  void CopyVector(PdfCMapEntry* dst, const PdfCMapEntry* src);
  static void FreeVector(PdfCMapEntry* vector);
  void AddCodespace(uint32_t low, uint32_t high, int32_t nBytes);
  // The length of the code at the start of bytes by the codespace ranges, or 0 when none fits.
  int32_t CodespaceLength(const unsigned char* bytes, int32_t length) const;
  // The entries of one begin...char or begin...range section; bf sections hold CIDs as hex values.
  void ParseCharSection(PdfPostScriptTokenizer* tokenizer, const char* endKeyword, bool hexCid);
  void ParseRangeSection(PdfPostScriptTokenizer* tokenizer, const char* endKeyword, bool hexCid);

  struct Codespace {
    uint32_t low, high;
    int32_t nBytes;
  };

  ByteString* collection_;
  ByteString* name_;
  bool identity_ = false;
  int32_t writingMode_ = 0;
  PdfCMapEntry* vector_ = nullptr;
  int32_t subVectorCount_ = 0;
  int64_t rangeCodes_ = 0;
  Codespace codespaces_[kMaxCodespaces];
  int32_t codespaceCount_ = 0;
  PdfLockedRefCount refs_;
};
