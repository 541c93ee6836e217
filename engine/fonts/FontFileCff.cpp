/*
 * Parses one CFF font in a fixed order: the header, the Name, Top DICT, String and Global Subr
 * INDEXes laid end to end, the first Top DICT, the Private DICTs (one per FDArray entry for
 * CID-keyed fonts), the CharStrings INDEX whose count becomes glyphCount_, then FDSelect, charset
 * and encoding. The DICT readers share the operand stack that ReadDictEntry fills. FDSelect and
 * charset need glyphCount_, and encoding names need the charset. Any failure leaves ok_ false, and
 * the factories then delete the font.
 */
#include "engine/fonts/FontFileCff.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/fonts/FontFileTables.h"

namespace {

constexpr int kMaxRealText = 63;
constexpr int kMaxStringLength = 255;

// A DICT number as an int, saturating instead of overflowing (NaN gives 0).
int32_t SaturateToInt(double v) {
  if (std::isnan(v)) return 0;
  // 3e9 gives 2147483647 and -3e9 the int32_t minimum; values between are truncated toward zero.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

char* CopyText(const uint8_t* bytes, int32_t length) {
  char* s = static_cast<char*>(CheckedAlloc(length + 1));
  if (length > 0) std::memcpy(s, bytes, static_cast<size_t>(length));
  s[length] = '\0';
  return s;
}

}  // namespace

FontFileCff::FontFileCff(const uint8_t* data, int32_t length, bool owned) : FontFileBuffer(data, length, owned) {}

// The data is borrowed and must outlive the font; on a parse failure the unique_ptr deletes the
// object and null is returned.
FontFileCff* FontFileCff::FromMemory(const uint8_t* data, int32_t length) {
  std::unique_ptr<FontFileCff> cff(new FontFileCff(data, length, false));
  if (!cff->Parse()) return nullptr;
  return cff.release();
}

FontFileCff* FontFileCff::FromFile(const char* path) {
  int32_t length = 0;
  uint8_t* data = ReadFile(path, &length);
  if (!data) return nullptr;
  std::unique_ptr<FontFileCff> cff(new FontFileCff(data, length, true));
  if (!cff->Parse()) return nullptr;
  return cff.release();
}

FontFileCff::~FontFileCff() {
  delete name_;
  if (encodingOwned_) FreeGlyphNameTable(encoding_);
  CheckedFree(privateDicts_);
  CheckedFree(fdSelect_);
  CheckedFree(charset_);
}

void FontFileCff::AllocatePrivateDicts(int32_t count) {
  privateDicts_ = CheckedAllocArrayOf<FontFileCffPrivateDict>(count);
  privateDictCount_ = count;
  for (int32_t i = 0; i < count; ++i) privateDicts_[i] = FontFileCffPrivateDict();
}

int32_t FontFileCff::Int(int i) const { return SaturateToInt(Num(i)); }

// An INDEX is a 2-byte count, a 1-byte offSize, count + 1 offsets and the data. Offsets are
// 1-based, so start is the byte before the data: for count 2 and offSize 1 at pos 10 the offsets
// fill 13 to 15, start is 15, and the last offset gives end.
bool FontFileCff::ReadIndex(int32_t pos, FontFileCffIndex* index) const {
  bool ok = true;
  index->pos = pos;
  index->count = GetU16BE(pos, &ok);
  if (!ok) return false;
  // An empty INDEX is only its count: start and end point just past it, where the next INDEX
  // begins.
  if (index->count == 0) {
    index->offSize = 0;
    index->start = index->end = pos + 2;
    return true;
  }
  index->offSize = GetU8(pos + 2, &ok);
  if (!ok || index->offSize < 1 || index->offSize > 4) return false;
  int64_t start = static_cast<int64_t>(pos) + 2 + static_cast<int64_t>(index->count + 1) * index->offSize;
  if (start >= length_) return false;
  index->start = static_cast<int32_t>(start);
  uint32_t last = GetUVarBE(static_cast<int32_t>(start - index->offSize + 1), index->offSize, &ok);
  int64_t end = start + last;
  if (!ok || end > length_) return false;
  index->end = static_cast<int32_t>(end);
  return true;
}

bool FontFileCff::GetIndexEntry(const FontFileCffIndex& index, int32_t i, int32_t* pos, int32_t* length) const {
  if (i < 0 || i >= index.count) return false;
  bool ok = true;
  // Offsets i and i + 1 bound the entry: with offsets 1, 4, 6 and start 15, entry 0 is at 16 with
  // length 3 and entry 1 at 19 with length 2.
  int64_t offPos = static_cast<int64_t>(index.pos) + 3 + static_cast<int64_t>(i) * index.offSize;
  if (offPos + 2 * index.offSize > length_) return false;
  int64_t a = GetUVarBE(static_cast<int32_t>(offPos), index.offSize, &ok);
  int64_t b = GetUVarBE(static_cast<int32_t>(offPos + index.offSize), index.offSize, &ok);
  if (!ok || b <= 0 || b < a) return false;
  int64_t begin = index.start + a, finish = index.start + b;
  if (begin > index.end || finish > index.end) return false;
  *pos = static_cast<int32_t>(begin);
  *length = static_cast<int32_t>(b - a);
  return true;
}

// Reads two nibbles per byte until an F nibble: digits, A '.', B 'E', C 'E-', E '-', while D adds
// nothing. Bytes E2 A2 5F give -2.25. Reading stops only at F or the end of the data.
bool FontFileCff::ReadReal(int32_t* pos, double* value) const {
  char text[kMaxRealText + 1];
  int n = 0;
  auto put = [&](char c) {
    if (n < kMaxRealText) text[n++] = c;
  };
  bool ok = true;
  for (;;) {
    int b = GetU8(*pos, &ok);
    if (!ok) return false;
    ++*pos;
    for (int nibble : {b >> 4, b & 0x0F}) {
      if (nibble <= 9) {
        put(static_cast<char>('0' + nibble));
      } else if (nibble == 0xA) {
        put('.');
      } else if (nibble == 0xB) {
        put('E');
      } else if (nibble == 0xC) {
        put('E');
        put('-');
      } else if (nibble == 0xE) {
        put('-');
      } else if (nibble == 0xF) {
        double v = 0;
        std::from_chars(text, text + n, v);
        *value = std::isfinite(v) ? v : 0;
        return true;
      }
    }
  }
}

// Empties the stack, then pushes operands until an operator byte, returned in *op, with 12
// escaping to 0x0C00 plus the next byte. Byte 139 is 0, F7 00 is 108, FB 00 is -108, and 28 FF FE
// is -2.
bool FontFileCff::ReadDictEntry(int32_t* pos, int32_t end, int* op) {
  depth_ = 0;
  bool ok = true;
  while (*pos < end) {
    int b = GetU8(*pos, &ok);
    if (!ok) return false;
    Operand operand{true, false, 0};
    if (b == 28) {
      operand.value = GetS16BE(*pos + 1, &ok);
      *pos += 3;
    } else if (b == 29) {
      operand.value = static_cast<int32_t>(GetU32BE(*pos + 1, &ok));
      *pos += 5;
    } else if (b == 30) {
      ++*pos;
      operand.isReal = true;
      if (!ReadReal(pos, &operand.value)) return false;
    } else if (b >= 32 && b <= 246) {
      operand.value = b - 139;
      *pos += 1;
    } else if (b >= 247 && b <= 250) {
      operand.value = (b - 247) * 256 + GetU8(*pos + 1, &ok) + 108;
      *pos += 2;
    } else if (b >= 251 && b <= 254) {
      operand.value = -(b - 251) * 256 - GetU8(*pos + 1, &ok) - 108;
      *pos += 2;
    } else if (b == 12) {
      *op = 0x0C00 + GetU8(*pos + 1, &ok);
      *pos += 2;
      return ok;
    } else {
      *op = b;
      *pos += 1;
      // Bytes not matched above (0 to 11, 13 to 27, 31 and 255) end the entry as one-byte
      // operators.
      return true;
    }
    if (!ok) return false;
    // The last slot is the operator's; further operands are dropped.
    if (depth_ < kStackSize - 1) stack_[depth_++] = operand;
  }
  *op = -1;  // operands without an operator at the end of the DICT
  return true;
}

// Applies each operator's operands to topDict_; FontMatrix, FontBBox, Private and ROS are ignored
// with fewer than 6, 4, 2 or 3 operands, and unknown operators are skipped. The first operator is
// recorded for Parse's encoding decision.
bool FontFileCff::ReadTopDict(int32_t pos, int32_t length) {
  int32_t end = pos + length;
  while (pos < end) {
    int op = 0;
    if (!ReadDictEntry(&pos, end, &op)) return false;
    if (op < 0) break;
    if (topDict_.firstOperator < 0) topDict_.firstOperator = op;
    FontFileCffTopDict& t = topDict_;
    switch (op) {
      case 0: t.version = Int(0); break;
      case 1: t.notice = Int(0); break;
      case 0x0C00: t.copyright = Int(0); break;
      case 2: t.fullName = Int(0); break;
      case 3: t.familyName = Int(0); break;
      case 4: t.weight = Int(0); break;
      case 0x0C01: t.isFixedPitch = Int(0); break;
      case 0x0C02: t.italicAngle = Num(0); break;
      case 0x0C03: t.underlinePosition = Num(0); break;
      case 0x0C04: t.underlineThickness = Num(0); break;
      case 0x0C05: t.paintType = Int(0); break;
      case 0x0C06: t.charstringType = Int(0); break;
      case 0x0C07:
        if (depth_ >= 6) {
          for (int i = 0; i < 6; ++i) t.fontMatrix[i] = Num(i);
          t.hasFontMatrix = true;
        }
        break;
      case 13: t.uniqueId = Int(0); break;
      case 5:
        if (depth_ >= 4) {
          for (int i = 0; i < 4; ++i) t.fontBBox[i] = Num(i);
        }
        break;
      case 0x0C08: t.strokeWidth = Num(0); break;
      case 15: t.charsetOffset = Int(0); break;
      case 16: t.encodingOffset = Int(0); break;
      case 17: t.charStringsOffset = Int(0); break;
      case 18:
        if (depth_ >= 2) {
          t.privateSize = Int(0);
          t.privateOffset = Int(1);
        }
        break;
      case kOperatorRos:
        if (depth_ >= 3) {
          t.registry = Int(0);
          t.ordering = Int(1);
          t.supplement = Int(2);
        }
        break;
      case 0x0C24: t.fdArrayOffset = Int(0); break;
      case 0x0C25: t.fdSelectOffset = Int(0); break;
      default: break;
    }
  }
  return true;
}

bool FontFileCff::ReadPrivateDict(int32_t pos, int32_t length, FontFileCffPrivateDict* pd, int64_t* budget) {
  if (length <= 0) return true;
  if (!CheckRegion(pos, length)) return false;
  // Font dictionaries may share or overlap Private DICTs; reading more than the data holds many times over
  // would only repeat work, so past the budget the remaining dictionaries keep their defaults.
  *budget -= length;
  if (*budget < 0) return true;
  int32_t end = pos + length;
  while (pos < end) {
    int op = 0;
    if (!ReadDictEntry(&pos, end, &op)) return false;
    if (op < 0) break;
    switch (op) {
      case 19: pd->subrsOffset = Int(0); break;
      case 20: pd->defaultWidthX = Num(0); break;
      case 21: pd->nominalWidthX = Num(0); break;
      default: break;
    }
  }
  return true;
}

// Only Private and FontMatrix matter in a Font DICT; one without Private reads a zero-size Private
// DICT, which keeps the defaults.
bool FontFileCff::ReadFontDict(int32_t pos, int32_t length, FontFileCffPrivateDict* pd, int64_t* budget) {
  int32_t end = pos + length;
  int32_t privateSize = 0, privateOffset = 0;
  while (pos < end) {
    int op = 0;
    if (!ReadDictEntry(&pos, end, &op)) return false;
    if (op < 0) break;
    if (op == 18 && depth_ >= 2) {
      privateSize = Int(0);
      privateOffset = Int(1);
    } else if (op == 0x0C07 && depth_ >= 6) {
      for (int i = 0; i < 6; ++i) pd->fontMatrix[i] = Num(i);
      pd->hasFontMatrix = true;
    }
  }
  return ReadPrivateDict(privateOffset, privateSize, pd, budget);
}

// Gives each glyph a font dictionary index, zeroed first so that offset 0, unknown formats and
// uncovered glyphs select dictionary 0. Format 0 is one byte per glyph.
bool FontFileCff::ReadFdSelect() {
  if (glyphCount_ == 0) return true;
  fdSelect_ = CheckedAllocArrayOf<uint8_t>(glyphCount_);
  std::memset(fdSelect_, 0, static_cast<size_t>(glyphCount_));
  int32_t pos = topDict_.fdSelectOffset;
  if (pos == 0) return true;
  bool ok = true;
  int format = GetU8(pos, &ok);
  if (!ok) return false;
  if (format == 0) {
    if (!CheckRegion(pos + 1, glyphCount_)) return false;
    std::memcpy(fdSelect_, data_ + pos + 1, static_cast<size_t>(glyphCount_));
  } else if (format == 3) {
    // Format 3 is a range count, then ranges of a 2-byte first glyph and a 1-byte index closed by
    // a sentinel glyph; each step reads its range's index and the next first glyph. Ranges (0, 0),
    // (5, 1) with sentinel 10 map glyphs 0 to 4 to 0 and 5 to 9 to 1.
    int ranges = GetU16BE(pos + 1, &ok);
    int first = GetU16BE(pos + 3, &ok);
    if (!ok) return false;
    int32_t p = pos + 5;
    for (int r = 0; r < ranges; ++r, p += 3) {
      int fd = GetU8(p, &ok);
      int next = GetU16BE(p + 1, &ok);
      // Firsts must not decrease or pass glyphCount_, which keeps the memset inside the array.
      if (!ok || next < first || next > glyphCount_) return false;
      std::memset(fdSelect_ + first, fd, static_cast<size_t>(next - first));
      first = next;
    }
  }
  return true;
}

// Gives each glyph a SID (a CID in CID-keyed fonts), glyph 0 keeping 0 for stored formats. Offsets
// 0 to 2 select the predefined charsets, copied up to the glyph count.
bool FontFileCff::ReadCharset() {
  if (glyphCount_ == 0) return true;
  charset_ = CheckedAllocArrayOf<uint16_t>(glyphCount_);
  std::memset(charset_, 0, sizeof(uint16_t) * static_cast<size_t>(glyphCount_));
  int32_t offset = topDict_.charsetOffset;
  if (offset >= 0 && offset <= 2) {
    static const uint16_t* const tables[3] = {kCffIsoAdobeCharset, kCffExpertCharset, kCffExpertSubsetCharset};
    static const int sizes[3] = {kCffIsoAdobeCharsetSize, kCffExpertCharsetSize, kCffExpertSubsetCharsetSize};
    int n = sizes[offset] < glyphCount_ ? sizes[offset] : glyphCount_;
    std::memcpy(charset_, tables[offset], sizeof(uint16_t) * static_cast<size_t>(n));
    return true;
  }
  bool ok = true;
  int format = GetU8(offset, &ok);
  if (!ok) return false;
  int32_t p = offset + 1;
  if (format == 0) {
    for (int32_t g = 1; g < glyphCount_; ++g, p += 2) {
      charset_[g] = static_cast<uint16_t>(GetU16BE(p, &ok));
      if (!ok) return false;
    }
  } else if (format == 1 || format == 2) {
    int32_t g = 1;
    while (g < glyphCount_) {
      int first = GetU16BE(p, &ok);
      int left = format == 1 ? GetU8(p + 2, &ok) : GetU16BE(p + 2, &ok);
      if (!ok) return false;
      p += format == 1 ? 3 : 4;
      for (int k = 0; k <= left && g < glyphCount_; ++k) charset_[g++] = static_cast<uint16_t>(first + k);
    }
  }
  return true;
}

// Offsets 0 and 1 select the static standard and expert tables. Otherwise the format byte's low 7
// bits select the code table and bit 7 announces supplements; codes are named by their glyph's
// charset SID or a supplement's SID, and codes with neither stay null.
bool FontFileCff::ReadEncoding() {
  int32_t offset = topDict_.encodingOffset;
  if (offset == 0) {
    encoding_ = const_cast<const char**>(kFontStandardEncoding);
    return true;
  }
  if (offset == 1) {
    encoding_ = const_cast<const char**>(kFontExpertEncoding);
    return true;
  }
  // Code to glyph first; names are made once the whole table is known.
  int32_t glyphOfCode[256];
  int32_t supplementSid[256];
  for (int i = 0; i < 256; ++i) glyphOfCode[i] = supplementSid[i] = -1;
  bool ok = true;
  int format = GetU8(offset, &ok);
  if (!ok) return false;
  int32_t p = offset + 1;
  if ((format & 0x7F) == 0) {
    int n = GetU8(p, &ok);
    if (!ok) return false;
    // Format 0 gives code i to glyph i; glyph numbers stay below glyphCount_, so the later
    // charset_ lookups stay in range.
    for (int i = 1; i <= n && i < glyphCount_; ++i) {
      int code = GetU8(p + i, &ok);
      if (!ok) return false;
      glyphOfCode[code] = i;
    }
    p += 1 + n;
  } else if ((format & 0x7F) == 1) {
    int ranges = GetU8(p, &ok);
    if (!ok) return false;
    int32_t g = 1;
    // Format 1 ranges give consecutive codes to consecutive glyphs from glyph 1: first 65, left 2
    // maps codes 65 to 67 to glyphs 1 to 3; codes past 255 are skipped.
    for (int r = 0; r < ranges; ++r) {
      int first = GetU8(p + 1 + 2 * r, &ok);
      int left = GetU8(p + 2 + 2 * r, &ok);
      if (!ok) return false;
      for (int k = 0; k <= left && g < glyphCount_; ++k, ++g) {
        if (first + k <= 255) glyphOfCode[first + k] = g;
      }
    }
    p += 1 + 2 * ranges;
  }
  // Supplements follow formats 0 and 1; behind an unknown format they cannot be found.
  if ((format & 0x80) && (format & 0x7F) <= 1) {
    int n = GetU8(p, &ok);
    if (!ok) return false;
    for (int i = 0; i < n; ++i) {
      int code = GetU8(p + 1 + 3 * i, &ok);
      int sid = GetU16BE(p + 2 + 3 * i, &ok);
      if (!ok) return false;
      glyphOfCode[code] = -1;
      supplementSid[code] = sid;
    }
  }
  encoding_ = CheckedAllocArrayOf<const char*>(256);
  encodingOwned_ = true;
  for (int i = 0; i < 256; ++i) encoding_[i] = nullptr;
  for (int code = 0; code < 256; ++code) {
    if (glyphOfCode[code] >= 0) {
      encoding_[code] = MakeSidString(charset_[glyphOfCode[code]]);
    } else if (supplementSid[code] >= 0) {
      encoding_[code] = MakeSidString(supplementSid[code]);
    }
  }
  return true;
}

// Returns a new string: SIDs below kCffStandardStringCount from the standard strings, higher ones
// from the String INDEX capped at 255 bytes, and an empty string for negative or unknown SIDs.
char* FontFileCff::MakeSidString(int32_t sid) const {
  if (sid < 0) return CopyText(nullptr, 0);
  if (sid < kCffStandardStringCount) return DuplicateCString(kCffStandardStrings[sid]);
  int32_t pos = 0, length = 0;
  if (!GetIndexEntry(stringIndex_, sid - kCffStandardStringCount, &pos, &length)) return CopyText(nullptr, 0);
  if (length > kMaxStringLength) length = kMaxStringLength;
  return CopyText(data_ + pos, length);
}

bool FontFileCff::Parse() {
  ok_ = false;
  // A first byte other than 1 is taken as one stray byte before the header.
  if (length_ > 0 && data_[0] != 1) SkipLeadingBytes(1);
  bool ok = true;
  // Header byte 2 holds the header size, which is where the Name INDEX starts; each later INDEX
  // starts at the previous one's end.
  int headerSize = GetU8(2, &ok);
  if (!ok || !ReadIndex(headerSize, &nameIndex_) || !ReadIndex(nameIndex_.end, &topDictIndex_) ||
      !ReadIndex(topDictIndex_.end, &stringIndex_) || !ReadIndex(stringIndex_.end, &globalSubrIndex_))
    return false;
  int32_t subrs = globalSubrIndex_.count;
  // Bias by subroutine count: 1000 gives 107, 2000 gives 1131, 40000 gives 32768.
  globalSubrBias_ = subrs < 1240 ? 107 : subrs < 33900 ? 1131 : 32768;

  int32_t pos = 0, length = 0;
  if (!GetIndexEntry(nameIndex_, 0, &pos, &length)) return false;
  name_ = new ByteString(reinterpret_cast<const char*>(data_ + pos), length);
  if (!GetIndexEntry(topDictIndex_, 0, &pos, &length) || !ReadTopDict(pos, length)) return false;

  // One budget covers all Private DICT reads: the data length plus 64 KiB.
  int64_t budget = static_cast<int64_t>(length_) + 65536;
  if (IsCidKeyed() && topDict_.fdArrayOffset != 0) {
    FontFileCffIndex fdArray;
    if (!ReadIndex(topDict_.fdArrayOffset, &fdArray)) return false;
    AllocatePrivateDicts(fdArray.count > 0 ? fdArray.count : 1);
    for (int32_t i = 0; i < fdArray.count; ++i) {
      if (!GetIndexEntry(fdArray, i, &pos, &length) || !ReadFontDict(pos, length, &privateDicts_[i], &budget))
        return false;
    }
  } else {
    AllocatePrivateDicts(1);
    // Only a non-CID font reads its Top DICT's Private DICT; a CID-keyed font without FDArray
    // keeps one default dictionary.
    if (!IsCidKeyed() && !ReadPrivateDict(topDict_.privateOffset, topDict_.privateSize, &privateDicts_[0], &budget))
      return false;
  }

  if (topDict_.charStringsOffset <= 0 || !ReadIndex(topDict_.charStringsOffset, &charStringsIndex_)) return false;
  glyphCount_ = charStringsIndex_.count;
  if (IsCidKeyed() && !ReadFdSelect()) return false;
  if (!ReadCharset()) return false;
  // No encoding is read when the Top DICT begins with ROS or kOperatorSyntheticBase.
  if (topDict_.firstOperator != kOperatorRos && topDict_.firstOperator != kOperatorSyntheticBase && !ReadEncoding())
    return false;
  ok_ = true;
  return true;
}

const char* FontFileCff::GetName() const { return name_ ? name_->GetData() : nullptr; }

int32_t FontFileCff::GetCharsetValue(int32_t glyph) const {
  return glyph >= 0 && glyph < glyphCount_ ? charset_[glyph] : 0;
}

int32_t FontFileCff::GetFdIndex(int32_t glyph) const {
  return fdSelect_ && glyph >= 0 && glyph < glyphCount_ ? fdSelect_[glyph] : 0;
}

const FontFileCffPrivateDict* FontFileCff::GetPrivateDict(int32_t i) const {
  return i >= 0 && i < privateDictCount_ ? &privateDicts_[i] : nullptr;
}

// Inverts the charset into a new array indexed by CID up to the highest one, each holding its
// glyph; unlisted CIDs give glyph 0, and a CID shared by two glyphs keeps the later. Charset 0, 5,
// 3 gives 6 entries with 5 to 1 and 3 to 2.
int* FontFileCff::GetCidToGlyphMap(int* count) const {
  *count = 0;
  if (!IsCidKeyed() || glyphCount_ == 0) return nullptr;
  int32_t n = 0;
  for (int32_t g = 0; g < glyphCount_; ++g) n = charset_[g] + 1 > n ? charset_[g] + 1 : n;
  int* map = CheckedAllocArrayOf<int>(n);
  std::memset(map, 0, sizeof(int) * static_cast<size_t>(n));
  for (int32_t g = 0; g < glyphCount_; ++g) map[charset_[g]] = g;
  *count = n;
  return map;
}
