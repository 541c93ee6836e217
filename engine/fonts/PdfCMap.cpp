/*
 * Builds CMaps that turn string bytes into CIDs: a predefined CMap read from a file found through
 * the global settings, a built-in identity CMap, or an embedded stream, each read by ParseText
 * from PostScript-like text. Mappings live in a tree of 256-entry vectors, one code byte per
 * level. AddCidRange and AddCodeRange fill this tree and Lookup walks it. usecmap and UseCMap pull
 * in another CMap through Use, which copies its codespaces and vector and then releases it, while
 * a thread-local chain of frames stops self-use and deep nesting. Sub-vectors, range codes and
 * codespaces are capped per CMap, and the last Release of the locked reference count deletes it.
 */
#include "engine/fonts/PdfCMap.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfValue.h"
#include "engine/document/ReportError.h"
#include "engine/fonts/PdfCMapCache.h"

namespace {

// The CMaps being parsed on this thread, innermost first: a CMap that uses itself, directly or through
// others, would otherwise parse without end. Streams have no name, so only the depth bounds them.
struct UseFrame {
  // Points at strings owned by the function that made the UseScope; they outlive the frame because
  // the scope is a local of that function.
  const ByteString* collection;
  const ByteString* name;  // null for an embedded CMap
  const UseFrame* outer;
};
// Head of the chain, the innermost CMap being parsed; each UseScope links a stack frame in front
// of it.
thread_local const UseFrame* tUseChain = nullptr;
// Number of frames now in tUseChain, compared with kMaxUseDepth before each new parse.
thread_local int32_t tUseDepth = 0;

// Pushes a frame for the time of one parse.
class UseScope {
 public:
  // The destructor restores the head saved here, so scopes must end in reverse order, which stack
  // locals guarantee.
  UseScope(const ByteString* collection, const ByteString* name) : frame_{collection, name, tUseChain} {
    tUseChain = &frame_;
    ++tUseDepth;
  }
  ~UseScope() {
    tUseChain = frame_.outer;
    --tUseDepth;
  }
  UseScope(const UseScope&) = delete;
  UseScope& operator=(const UseScope&) = delete;

 private:
  UseFrame frame_;
};

// Whether parsing (collection, name) now would nest too deep or repeat a CMap already being parsed.
bool UseRefused(const ByteString* collection, const ByteString* name) {
  // Depth is checked before the name so that embedded CMaps, which have no name to compare, are
  // still bounded.
  if (tUseDepth >= PdfCMap::kMaxUseDepth) {
    ReportError(1, -1, "CMaps use one another more than {0:d} levels deep", PdfCMap::kMaxUseDepth);
    return true;
  }
  // A nameless, embedded CMap cannot be recognized as a repeat.
  if (name == nullptr) return false;
  for (const UseFrame* f = tUseChain; f != nullptr; f = f->outer) {
    // Frames of embedded CMaps have a null name and are passed over; a repeat needs both name and
    // collection equal.
    if (f->name != nullptr && f->name->Equals(name) && f->collection->Equals(collection)) {
      ReportError(1, -1, "CMap {0:t} uses itself", name);
      return true;
    }
  }
  return false;
}

// Adapts a PdfStream to the tokenizer's character callback; data must point at a PdfStream.
int ReadStreamChar(void* data) { return static_cast<PdfStream*>(data)->ReadChar(); }

// Plain "Identity" counts as horizontal, like "Identity-H"; writingMode is written only when true
// is returned.
bool IsIdentityName(const ByteString* name, int32_t* writingMode) {
  if (name->CompareCString("Identity-H") == 0 || name->CompareCString("Identity") == 0) {
    *writingMode = 0;
    return true;
  }
  if (name->CompareCString("Identity-V") == 0) {
    *writingMode = 1;
    return true;
  }
  return false;
}

// A code token "<hex...>": its value and byte count (1..4), or false.
bool ReadCode(const char* token, int32_t length, bool needClose, uint32_t* code, int32_t* nBytes) {
  // "<41>" has length 4, giving 2 digits and one byte; odd lengths are refused because a code
  // needs whole bytes. The last character is dropped from the digits even when needClose does not
  // require it to be '>'.
  if (length < 4 || (length & 1) != 0 || token[0] != '<') return false;
  if (needClose && token[length - 1] != '>') return false;
  int32_t digits = length - 2;
  if (!PdfPostScriptTokenizer::ParseHex(token + 1, digits, code)) return false;  // more than 4 bytes fails too
  *nBytes = digits / 2;
  return true;
}

}  // namespace

// CMaps are allocated and freed only through CheckedAlloc and CheckedFree, like the vectors they
// own.
void* PdfCMap::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfCMap::operator delete(void* p) { CheckedFree(p); }

// The CMap owns both strings even when NewVector throws; the catch frees them because no
// destructor runs for a constructor that throws.
PdfCMap::PdfCMap(ByteString* collection, ByteString* name) : collection_(collection), name_(name) {
  try {
    vector_ = NewVector();
  } catch (...) {
    delete collection_;
    delete name_;
    throw;
  }
}

// Identity CMaps have no vector, so Lookup always reaches its identity branch for them.
PdfCMap::PdfCMap(ByteString* collection, ByteString* name, int32_t writingMode)
    : collection_(collection), name_(name), identity_(true), writingMode_(writingMode) {}

PdfCMap::~PdfCMap() {
  delete collection_;
  delete name_;
  FreeVector(vector_);
}

// Every slot starts as a CID 0 leaf, which Lookup treats as possibly unmapped.
PdfCMapEntry* PdfCMap::NewVector() {
  PdfCMapEntry* v = CheckedAllocArrayOf<PdfCMapEntry>(256);
  for (int32_t i = 0; i < 256; ++i) {
    v[i].isVector = 0;
    v[i].cid = 0;
  }
  return v;
}

void PdfCMap::FreeVector(PdfCMapEntry* vector) {
  if (vector == nullptr) return;
  for (int32_t i = 0; i < 256; ++i) {
    // Children are freed before their parent; depth is bounded because AddCidRange adds at most
    // three levels below the root.
    if (vector[i].isVector) FreeVector(vector[i].vector);  // at most four levels deep
  }
  CheckedFree(vector);
}

void PdfCMap::AddRef() { refs_.Increment(); }

// The object is gone after the last reference is dropped, so callers must not touch it after
// Release.
void PdfCMap::Release() {
  if (refs_.Decrement()) delete this;
}

bool PdfCMap::Matches(const ByteString* collection, const ByteString* name) const {
  // An embedded CMap has a null name and never matches, so the cache holds only named CMaps.
  return name_ != nullptr && collection_->Equals(collection) && name_->Equals(name);
}

// ---- Making CMaps ---------------------------------------------------------------------------------------

PdfCMap* PdfCMap::Parse(PdfCMapCache* cache, const ByteString* collection, PdfValue* encoding) {
  // With a settings object the name goes through its shared cache; without one it is parsed afresh
  // with no cache, so its uses are parsed afresh too.
  if (encoding->IsName()) {
    ByteString name(encoding->GetName());
    if (PdfGlobalSettings* settings = PdfGlobalSettings::Current()) return settings->AcquireCMap(collection, &name);
    return ParseFile(nullptr, collection, &name);
  }
  if (encoding->IsStream()) return ParseStream(cache, collection, encoding->GetStream());
  return nullptr;
}

PdfCMap* PdfCMap::ParseFile(PdfCMapCache* cache, const ByteString* collection, const ByteString* name) {
  // Refused before the file is opened, so a CMap that uses itself stops at the second attempt
  // instead of recursing.
  if (UseRefused(collection, name)) return nullptr;
  PdfGlobalSettings* settings = PdfGlobalSettings::Current();
  if (FILE* f = settings ? settings->OpenCMapFile(collection, name) : nullptr) {
    // Closes the file on every exit, including when ParseText throws.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
    PdfCMap* cmap = new PdfCMap(new ByteString(collection), new ByteString(name));
    try {
      // The frame exists only during the parse, so it is unlinked before the CMap is returned or
      // released.
      UseScope scope(collection, name);
      cmap->ParseText(cache, PdfPostScriptTokenizer::GetFileChar, f);
    } catch (...) {
      // Drops the only reference, which deletes the half-built CMap.
      cmap->Release();
      throw;
    }
    return cmap;
  }
  // Identity names are built in only when no file of that name was opened.
  int32_t writingMode = 0;
  if (IsIdentityName(name, &writingMode)) {
    return new PdfCMap(new ByteString(collection), new ByteString(name), writingMode);
  }
  return nullptr;
}

PdfCMap* PdfCMap::ParseStream(PdfCMapCache* cache, const ByteString* collection, PdfStream* stream) {
  // Made first so that every outcome, a refusal included, returns a CMap.
  PdfCMap* cmap = new PdfCMap(new ByteString(collection), nullptr);
  try {
    // Too deep: the CMap is returned with its fresh vector and no mappings.
    if (UseRefused(collection, nullptr)) return cmap;
    UseScope scope(collection, nullptr);
    if (PdfDictionary* dict = stream->GetDictionary()) {
      PdfValue use;
      dict->Lookup("UseCMap", &use, 0);
      if (!use.IsNull() && !use.IsNone()) {
        // The used CMap is copied in before the stream's text is parsed, so the stream's own
        // entries then overwrite its CIDs.
        if (PdfCMap* other = Parse(cache, collection, &use)) cmap->Use(other);
      }
    }
    stream->Reset();
    cmap->ParseText(cache, ReadStreamChar, stream);
    stream->Close();
  } catch (...) {
    cmap->Release();
    throw;
  }
  return cmap;
}

void PdfCMap::UseName(PdfCMapCache* cache, const char* name) {
  ByteString other(name);
  PdfCMap* used = nullptr;
  if (cache != nullptr) {
    used = cache->Get(collection_, &other);  // the caller already holds the CMap lock
  } else if (PdfGlobalSettings* settings = PdfGlobalSettings::Current()) {
    used = settings->AcquireCMap(collection_, &other);
  } else {
    // With no settings object ParseFile opens no file, so only the identity names resolve here.
    used = ParseFile(nullptr, collection_, &other);
  }
  if (used != nullptr) Use(used);
}

void PdfCMap::Use(PdfCMap* other) {
  // The used CMap's identity flag replaces this one's.
  identity_ = other->identity_;
  // Codespaces are appended after those already present; any beyond kMaxCodespaces are dropped.
  for (int32_t i = 0; i < other->codespaceCount_; ++i) {
    const Codespace& c = other->codespaces_[i];
    AddCodespace(c.low, c.high, c.nBytes);
  }
  // Use owns the reference it is given, so it releases it on both the normal and the throwing
  // path.
  try {
    if (other->vector_ != nullptr) {
      if (vector_ == nullptr) vector_ = NewVector();
      CopyVector(vector_, other->vector_);
    }
  } catch (...) {
    other->Release();
    throw;
  }
  other->Release();
}

// Sub-vectors of src are created in dst where missing, within the cap, and filled recursively; src
// CIDs, zero included, replace dst CIDs, but never a dst sub-vector.
void PdfCMap::CopyVector(PdfCMapEntry* dst, const PdfCMapEntry* src) {
  for (int32_t i = 0; i < 256; ++i) {
    if (src[i].isVector) {
      if (!dst[i].isVector) {
        // At the cap that code prefix is skipped and left unmapped, while the rest of the copy
        // goes on.
        if (subVectorCount_ >= kMaxSubVectors) continue;
        dst[i].vector = NewVector();
        dst[i].isVector = 1;
        ++subVectorCount_;
      }
      CopyVector(dst[i].vector, src[i].vector);
    } else if (!dst[i].isVector) {
      dst[i].cid = src[i].cid;
    }
  }
}

// Descends by the bytes of start above the last one, from most significant down, creating
// sub-vectors as needed, then fills the last-byte slots. Example: <8140> to <817E>, nBytes 2: b is
// 0x81, so it enters vector_[0x81], and slots 0x40..0x7E get firstCid..firstCid+62. The upper
// bytes of end are not read.
void PdfCMap::AddCidRange(uint32_t start, uint32_t end, int32_t nBytes, uint32_t firstCid) {
  if (nBytes < 1 || nBytes > 4) return;
  if (vector_ == nullptr) vector_ = NewVector();
  PdfCMapEntry* v = vector_;
  for (int32_t i = nBytes - 1; i >= 1; --i) {
    uint32_t b = (start >> (8 * i)) & 0xFF;
    if (!v[b].isVector) {
      // At the cap the whole range is left unmapped.
      if (subVectorCount_ >= kMaxSubVectors) {
        ReportError(1, -1, "CMap needs more than {0:d} code vectors", kMaxSubVectors);
        return;
      }
      v[b].vector = NewVector();  // a CID already here gives way to the longer codes
      v[b].isVector = 1;
      ++subVectorCount_;
    }
    v = v[b].vector;
  }
  // Only end's last byte counts; when it is below start's last byte, nothing is written.
  uint32_t first = start & 0xFF;
  uint32_t last = end & 0xFF;
  for (uint32_t b = first; b <= last; ++b) {
    // A slot that already holds a sub-vector keeps it: longer codes win over a shorter CID.
    if (!v[b].isVector) v[b].cid = firstCid + (b - first);
  }
}

// Splits start..end into blocks that share all bytes but the last, each written by AddCidRange
// with its CID advanced by its offset from start. Example: <00F0> to <0110>, firstCid 100: block
// 0x00 maps 00F0..00FF to 100..115, block 0x01 maps 0100..0110 to 116..132.
void PdfCMap::AddCodeRange(uint32_t start, uint32_t end, int32_t nBytes, uint32_t firstCid) {
  if (nBytes < 1 || nBytes > 4 || end < start) return;
  const uint32_t firstBlock = start >> 8, lastBlock = end >> 8;
  // The block count is checked before writing, so an oversized range adds nothing at all.
  if (lastBlock - firstBlock >= kMaxRangeBlocks) {
    ReportError(1, -1, "CMap range too large");
    return;
  }
  for (uint32_t block = firstBlock;; ++block) {
    const uint32_t lo = block == firstBlock ? start : block << 8;
    const uint32_t hi = block == lastBlock ? end : (block << 8) | 0xFF;
    // The total runs over every call on this CMap, in 64 bits; blocks written before the limit is
    // crossed stay.
    rangeCodes_ += int64_t{hi} - lo + 1;
    if (rangeCodes_ > kMaxRangeCodes) {
      ReportError(1, -1, "CMap ranges cover more than {0:d} codes", static_cast<int32_t>(kMaxRangeCodes));
      return;
    }
    AddCidRange(lo, hi, nBytes, firstCid + (lo - start));
    // Once the sub-vector cap is reached the loop stops, leaving later blocks unmapped.
    if (block == lastBlock || subVectorCount_ >= kMaxSubVectors) break;
  }
}

void PdfCMap::AddCodespace(uint32_t low, uint32_t high, int32_t nBytes) {
  if (nBytes < 1 || nBytes > 4 || codespaceCount_ >= kMaxCodespaces) return;
  codespaces_[codespaceCount_++] = Codespace{low, high, nBytes};
}

// Example: codespaces <00>-<80> with 1 byte and <8140>-<9FFC> with 2 bytes. Bytes 81 40 fail the
// first (0x81 > 0x80) but fit the second byte by byte, giving 2.
int32_t PdfCMap::CodespaceLength(const unsigned char* bytes, int32_t length) const {
  // The shortest code that fits a range byte by byte.
  for (int32_t n = 1; n <= 4 && n <= length; ++n) {
    for (int32_t i = 0; i < codespaceCount_; ++i) {
      const Codespace& c = codespaces_[i];
      if (c.nBytes != n) continue;
      bool fits = true;
      for (int32_t k = 0; k < n && fits; ++k) {
        const uint32_t shift = 8 * static_cast<uint32_t>(n - 1 - k);
        const uint32_t b = bytes[k];
        // Each byte is checked against the matching byte of low and high on its own, not the code
        // as a whole number.
        fits = b >= ((c.low >> shift) & 0xFF) && b <= ((c.high >> shift) & 0xFF);
      }
      if (fits) return n;
    }
  }
  return 0;
}

// Entries are a code and a destination; those whose code is not a closed hex token are skipped,
// and a decimal CID is taken from ParseDecimal as it comes.
void PdfCMap::ParseCharSection(PdfPostScriptTokenizer* tokenizer, const char* endKeyword, bool hexCid) {
  constexpr int32_t kSize = PdfPostScriptTokenizer::kTokenSize;
  char tok[2][kSize];
  int32_t n[2] = {0, 0};
  while (tokenizer->NextSectionEntry(endKeyword, 2, tok, n)) {
    uint32_t code;
    uint32_t cid;
    int32_t nBytes;
    int32_t cidBytes;
    if (!ReadCode(tok[0], n[0], true, &code, &nBytes)) continue;
    if (!hexCid) {
      AddCidRange(code, code, nBytes, static_cast<uint32_t>(PdfPostScriptTokenizer::ParseDecimal(tok[1])));
    } else if (ReadCode(tok[1], n[1], true, &cid, &cidBytes)) {
      AddCidRange(code, code, nBytes, cid);
    }
  }
}

// An entry is start, end and a destination: a decimal first CID, a hex first CID, or in bf
// sections an array of hex CIDs, one per code.
void PdfCMap::ParseRangeSection(PdfPostScriptTokenizer* tokenizer, const char* endKeyword, bool hexCid) {
  constexpr int32_t kSize = PdfPostScriptTokenizer::kTokenSize;
  char tok[3][kSize];
  int32_t n[3] = {0, 0, 0};
  while (tokenizer->NextSectionEntry(endKeyword, 3, tok, n)) {
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t nBytes = 0;
    int32_t nBytes2 = 0;
    // Both codes must have equal token length and the second must start with '<'; neither needs a
    // closing '>' here.
    const bool codes = n[0] == n[1] && tok[1][0] == '<' && ReadCode(tok[0], n[0], false, &start, &nBytes) &&
                       ReadCode(tok[1], n[1], false, &end, &nBytes2);
    if (hexCid && std::strcmp(tok[2], "[") == 0) {
      // One destination per code: <lo> <hi> [<d0> <d1> ...].
      uint32_t code = start;
      // code advances for every token, readable or not, so destinations stay aligned with codes;
      // those past end are read and dropped.
      while (tokenizer->NextToken(tok[2], kSize, &n[2]) && std::strcmp(tok[2], "]") != 0 &&
             std::strcmp(tok[2], endKeyword) != 0) {
        uint32_t cid;
        int32_t cidBytes;
        if (codes && code <= end && ReadCode(tok[2], n[2], true, &cid, &cidBytes)) {
          AddCidRange(code, code, nBytes, cid);
        }
        ++code;
      }
      // An end keyword inside the array ends the whole section, so the next NextSectionEntry is
      // never asked for it.
      if (std::strcmp(tok[2], endKeyword) == 0) return;
      continue;
    }
    if (!codes) continue;
    uint32_t firstCid;
    int32_t cidBytes;
    if (!hexCid) {
      firstCid = static_cast<uint32_t>(PdfPostScriptTokenizer::ParseDecimal(tok[2]));
    } else if (!ReadCode(tok[2], n[2], true, &firstCid, &cidBytes)) {
      continue;
    }
    AddCodeRange(start, end, nBytes, firstCid);
  }
}

// A two-token window: tok[0] is the operand and tok[1] the operator. After a handled operator a
// fresh tok[0] is read, so the operator is never reused as an operand. Unknown tokens only slide
// the window by one.
void PdfCMap::ParseText(PdfCMapCache* cache, PdfPostScriptTokenizer::GetCharFunc getChar, void* data) {
  PdfPostScriptTokenizer tokenizer(getChar, data);
  constexpr int32_t kSize = PdfPostScriptTokenizer::kTokenSize;
  char tok[3][kSize];
  int32_t n[3] = {0, 0, 0};
  tokenizer.NextToken(tok[0], kSize, &n[0]);
  while (tokenizer.NextToken(tok[1], kSize, &n[1])) {
    if (std::strcmp(tok[1], "usecmap") == 0) {
      if (tok[0][0] == '/') UseName(cache, tok[0] + 1);
    } else if (std::strcmp(tok[0], "/WMode") == 0) {
      // Any /WMode value but 1 gives horizontal mode.
      writingMode_ = PdfPostScriptTokenizer::ParseDecimal(tok[1]) == 1 ? 1 : 0;
    } else if (std::strcmp(tok[1], "begincidchar") == 0) {
      ParseCharSection(&tokenizer, "endcidchar", false);
    } else if (std::strcmp(tok[1], "begincidrange") == 0) {
      ParseRangeSection(&tokenizer, "endcidrange", false);
    } else if (std::strcmp(tok[1], "beginbfchar") == 0) {
      // Writers that emit a CMap in the form of a to-Unicode map mean the destinations as CIDs.
      ParseCharSection(&tokenizer, "endbfchar", true);
    } else if (std::strcmp(tok[1], "beginbfrange") == 0) {
      ParseRangeSection(&tokenizer, "endbfrange", true);
    } else if (std::strcmp(tok[1], "begincodespacerange") == 0) {
      while (tokenizer.NextSectionEntry("endcodespacerange", 2, tok, n)) {
        uint32_t low;
        uint32_t high;
        int32_t nBytes;
        int32_t nBytes2;
        if (n[0] == n[1] && ReadCode(tok[0], n[0], true, &low, &nBytes) &&
            ReadCode(tok[1], n[1], true, &high, &nBytes2)) {
          AddCodespace(low, high, nBytes);
        }
      }
    } else {
      // Copies the terminating null too, hence n + 1 bytes.
      std::memcpy(tok[0], tok[1], static_cast<size_t>(n[1]) + 1);
      n[0] = n[1];
      continue;
    }
    // At the end of the data the next NextToken in the loop condition fails and parsing stops.
    tokenizer.NextToken(tok[0], kSize, &n[0]);
  }
}

// One byte per tree level is added to the code; the first leaf decides the CID and length.
uint32_t PdfCMap::Lookup(const unsigned char* bytes, int32_t length, uint32_t* code, int32_t* bytesUsed) const {
  if (length <= 0) {
    *code = 0;
    *bytesUsed = 0;
    return 0;
  }
  if (vector_ != nullptr) {
    const PdfCMapEntry* v = vector_;
    uint32_t c = 0;
    for (int32_t i = 0; i < length; ++i) {
      c = (c << 8) | bytes[i];
      const PdfCMapEntry& e = v[bytes[i]];
      if (!e.isVector) {
        // A code the CMap does not map is CID 0, as long as its codespace range says.
        const int32_t n = e.cid == 0 ? CodespaceLength(bytes, length) : 0;
        // Example: codespace <8140>-<9FFC>, bytes 81 40, nothing mapped under 0x81: the leaf at i
        // 0 has CID 0, CodespaceLength gives 2, so the code is 0x8140, two bytes are used and CID
        // 0 returned.
        if (n > i + 1) {
          c = 0;
          for (int32_t k = 0; k < n; ++k) c = (c << 8) | bytes[k];
          *code = c;
          *bytesUsed = n;
          return 0;
        }
        *code = c;
        *bytesUsed = i + 1;
        return e.cid;
      }
      // If the bytes run out while still on sub-vectors, the loop ends and the fallbacks below
      // decide.
      v = e.vector;
    }
  }
  // Identity CMaps read a two-byte big-endian code as its own CID.
  if (identity_ && length >= 2) {
    *code = (static_cast<uint32_t>(bytes[0]) << 8) | bytes[1];
    *bytesUsed = 2;
    return *code;
  }
  *code = bytes[0];
  *bytesUsed = 1;
  // Last resort: one byte consumed, CID 0.
  return 0;
}

void PdfCMap::Validate() const {
#ifdef VELLUMOR_VALIDATE
  // Checks run only in builds that define VELLUMOR_VALIDATE; otherwise Validate does nothing.
  if (refs_.Get() < 1 || collection_ == nullptr || subVectorCount_ > kMaxSubVectors) std::abort();
#endif
}
