/*
 * Parses an sfnt font, either a single face or one face of a collection, from a buffer into a
 * table directory, cmap subtable records and sorted post glyph names. It then answers
 * code-to-glyph and name-to-glyph lookups and can write a repaired copy. Parse runs from the
 * constructor and sets ok_ only once the required tables and, for glyf outlines, every loca entry
 * check out. The arrays it fills are released by FreeTables. WriteRepaired either passes the input
 * through unchanged or rebuilds the font: it decides each repair, lays out a new directory sorted
 * by tag, sums every table through a checksum ByteSink, and then writes the same bytes again
 * through a buffered ByteSink with head's checksum adjustment filled in.
 */
#include "engine/fonts/FontFileTrueType.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/CheckedAlloc.h"
#include "engine/fonts/FontFileCff.h"
#include "engine/fonts/FontFileTables.h"

namespace {

constexpr uint32_t kTagTtcf = 0x74746366;  // ttcf
constexpr uint32_t kTagOtto = 0x4F54544F;  // OTTO
constexpr int32_t kHeadMinLength = 54;
constexpr int32_t kHheaLength = 36;
constexpr int32_t kMaxpMinLength = 6;

// Orders like memcmp over the shared prefix, with a shorter name first on a tie. So "ab" sorts
// before "abc", and lengths are used instead of NUL terminators.
int CompareName(const char* a, int32_t aLength, const char* b, int32_t bLength) {
  int c = std::memcmp(a, b, static_cast<size_t>(std::min(aLength, bLength)));
  if (c != 0) return c;
  return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

}  // namespace

FontFileTrueType::FontFileTrueType(const uint8_t* data, int32_t length, bool owned, int faceIndex)
    : FontFileBuffer(data, length, owned) {
  try {
    Parse(faceIndex);
  } catch (...) {
    FreeTables();  // the destructor does not run for an object whose constructor throws
    throw;
  }
}

FontFileTrueType::~FontFileTrueType() { FreeTables(); }

// The pointers are nulled so that a second call frees nothing.
void FontFileTrueType::FreeTables() {
  CheckedFree(tables_);
  CheckedFree(cmaps_);
  CheckedFree(glyphNames_);
  tables_ = nullptr;
  cmaps_ = nullptr;
  glyphNames_ = nullptr;
}

// The buffer is owned by the font. The unique_ptr deletes a font that fails to parse, so callers
// get null instead of an unusable object.
FontFileTrueType* FontFileTrueType::FromFile(const char* path, int faceIndex) {
  int32_t length = 0;
  uint8_t* data = ReadFile(path, &length);
  if (!data) return nullptr;
  std::unique_ptr<FontFileTrueType> font(new FontFileTrueType(data, length, true, faceIndex));
  if (!font->IsOk()) return nullptr;
  return font.release();
}

// Linear search returning the first record with the tag. WriteRepaired relies on this to tell
// duplicate tags apart.
const FontFileTrueTypeTable* FontFileTrueType::FindTable(uint32_t tag) const {
  for (int i = 0; i < tableCount_; ++i) {
    if (tables_[i].tag == tag) return &tables_[i];
  }
  return nullptr;
}

void FontFileTrueType::Parse(int faceIndex) {
  ok_ = false;
  bool ok = true;
  int32_t dir = 0;
  // A collection header holds the face count at 8 and the face offsets from 12.
  uint32_t tag = GetU32BE(0, &ok);
  if (!ok) return;
  if (tag == kTagTtcf) {
    // The face asked for, not always the first: fonts of the system list are named by face.
    collection_ = true;
    uint32_t faces = GetU32BE(8, &ok);
    // The cap on faceIndex keeps 12 + 4 * faceIndex within int.
    if (!ok || faceIndex < 0 || static_cast<uint32_t>(faceIndex) >= faces || faceIndex > 0x1FFFFFF0) return;
    uint32_t offset = GetU32BE(12 + 4 * faceIndex, &ok);
    if (!ok || offset > 0x7FFFFFF0) return;
    dir = static_cast<int32_t>(offset);
  } else if (faceIndex != 0) {
    return;
  }
  openTypeCff_ = GetU32BE(dir, &ok) == kTagOtto;
  int count = GetU16BE(dir + 4, &ok);
  if (!ok) return;
  // The array is sized for every record, but tableCount_ counts only the records kept, so dropped
  // records leave the last slots unused.
  tables_ = CheckedAllocArrayOf<FontFileTrueTypeTable>(count);
  for (int i = 0; i < count; ++i) {
    int32_t rec = dir + 12 + 16 * i;
    FontFileTrueTypeTable t;
    t.tag = GetU32BE(rec, &ok);
    t.checksum = GetU32BE(rec + 4, &ok);
    uint32_t offset = GetU32BE(rec + 8, &ok);
    uint32_t length = GetU32BE(rec + 12, &ok);
    if (!ok) return;
    // Records that reach past the end of the file are dropped.
    if (static_cast<uint64_t>(offset) + length > static_cast<uint64_t>(length_)) continue;
    t.offset = t.origOffset = static_cast<int32_t>(offset);
    t.length = static_cast<int32_t>(length);
    tables_[tableCount_++] = t;
  }

  const FontFileTrueTypeTable* head = FindTable(Tag("head"));
  const FontFileTrueTypeTable* hhea = FindTable(Tag("hhea"));
  const FontFileTrueTypeTable* maxp = FindTable(Tag("maxp"));
  if (!head || !hhea || !maxp || !FindTable(Tag("hmtx"))) return;
  // The fixed fields are read only from tables long enough to hold them.
  if (head->length < kHeadMinLength || hhea->length < kHheaLength || maxp->length < kMaxpMinLength) return;
  const FontFileTrueTypeTable* loca = FindTable(Tag("loca"));
  // CFF outlines need a CFF table; glyf outlines need both loca and glyf.
  if (openTypeCff_ ? !FindTable(Tag("CFF ")) : (!loca || !FindTable(Tag("glyf")))) return;

  ReadCmaps();

  // numGlyphs is at maxp + 4, the bounding box is at head + 36 to 43, and indexToLocFormat is at
  // head + 50. All of these lie inside the minimum lengths checked above.
  glyphCount_ = GetU16BE(maxp->offset + 4, &ok);
  for (int i = 0; i < 4; ++i) bbox_[i] = GetS16BE(head->offset + 36 + 2 * i, &ok);
  locaFormat_ = GetS16BE(head->offset + 50, &ok);
  if (!ok) return;

  if (!openTypeCff_) {
    int32_t entry = locaFormat_ ? 4 : 2;
    // A loca too short for glyphCount_ + 1 entries cuts the glyph count. Example: short format
    // with 10 bytes gives 5 entries and so 4 glyphs.
    if (loca->length < static_cast<int64_t>(glyphCount_ + 1) * entry) glyphCount_ = std::max(0, loca->length / entry - 1);
    for (int i = 0; i <= glyphCount_; ++i) {
      uint32_t raw = locaFormat_ ? GetU32BE(loca->offset + 4 * i, &ok) : GetU16BE(loca->offset + 2 * i, &ok);
      // Any loca value beyond the file, or an unreadable one, leaves ok_ false.
      if (!ok || raw > static_cast<uint32_t>(length_)) return;
    }
  }
  ok_ = true;
  ReadPostNames();
  Validate();
}

// Compiled only with VELLUMOR_VALIDATE. It aborts when a table or cmap lies outside the buffer, or
// when the glyph names are not in strictly increasing order, which means duplicates must already
// be gone.
void FontFileTrueType::Validate() const {
#ifdef VELLUMOR_VALIDATE
  for (int i = 0; i < tableCount_; ++i) {
    if (!CheckRegion(tables_[i].offset, tables_[i].length)) std::abort();
  }
  for (int k = 0; k < cmapCount_; ++k) {
    if (!CheckRegion(cmaps_[k].offset, 4)) std::abort();
  }
  for (int32_t i = 0; i < glyphNameCount_; ++i) {
    const GlyphName& n = glyphNames_[i];
    bool inData = reinterpret_cast<const uint8_t*>(n.text) >= data_ &&
                  reinterpret_cast<const uint8_t*>(n.text) + n.length <= data_ + length_;
    // A name in the font data is length-prefixed, not terminated: only a standard name may be measured.
    bool standard = !inData && n.length == static_cast<int32_t>(std::strlen(n.text));
    if ((!inData && !standard) || n.glyph < 0 || n.glyph >= std::max(glyphCount_, kMacStandardGlyphCount)) std::abort();
    if (i > 0 && CompareName(glyphNames_[i - 1].text, glyphNames_[i - 1].length, n.text, n.length) >= 0) std::abort();
  }
#endif
}

void FontFileTrueType::ReadCmaps() {
  const FontFileTrueTypeTable* cmap = FindTable(Tag("cmap"));
  if (!cmap) return;
  bool ok = true;
  // numTables is at cmap + 2. The 8-byte encoding records from cmap + 4 hold platform, encoding
  // and an offset from the table's start.
  int count = GetU16BE(cmap->offset + 2, &ok);
  if (!ok) return;
  cmaps_ = CheckedAllocArrayOf<FontFileTrueTypeCmap>(count);
  for (int k = 0; k < count; ++k) {
    int32_t rec = cmap->offset + 4 + 8 * k;
    FontFileTrueTypeCmap c;
    c.platform = GetU16BE(rec, &ok);
    c.encoding = GetU16BE(rec + 2, &ok);
    int64_t offset = static_cast<int64_t>(cmap->offset) + GetU32BE(rec + 4, &ok);
    // A record that cannot be read stops the scan but keeps the records read before it.
    if (!ok) break;
    if (offset > 0x7FFFFFFF) continue;  // an unreadable subtable is passed over, not fatal
    c.offset = static_cast<int32_t>(offset);
    bool subOk = true;
    c.format = GetU16BE(c.offset, &subOk);
    if (c.format == 8 || c.format == 10 || c.format == 12 || c.format == 13) {
      // The 32-bit formats keep their length after a reserved field; format 14 right after the format.
      c.length = static_cast<int32_t>(std::min<uint32_t>(GetU32BE(c.offset + 4, &subOk), 0x7FFFFFFF));
    } else if (c.format == 14) {
      c.length = static_cast<int32_t>(std::min<uint32_t>(GetU32BE(c.offset + 2, &subOk), 0x7FFFFFFF));
    } else {
      c.length = GetU16BE(c.offset + 2, &subOk);
    }
    // A subtable whose header cannot be read is dropped. cmapIndex in MapCodeToGlyph counts only
    // the kept records.
    if (subOk) cmaps_[cmapCount_++] = c;
  }
}

// Returns 0 both for an unmapped code and for any read failure.
int FontFileTrueType::MapCodeToGlyph(int cmapIndex, int code) const {
  if (cmapIndex < 0 || cmapIndex >= cmapCount_ || code < 0) return 0;
  const FontFileTrueTypeCmap& c = cmaps_[cmapIndex];
  bool ok = true;
  int glyph = 0;
  switch (c.format) {
    case 0:
      // A 256-byte glyph array follows the 6-byte header, and the code must also fall inside the
      // stated length. Example: length 262 allows codes up to 255.
      if (code > c.length - 7 || code > 255) return 0;
      glyph = GetU8(c.offset + 6 + code, &ok);
      break;
    case 4: {
      // segCountX2 at + 6 is halved. The end codes start at + 14.
      int segCount = GetU16BE(c.offset + 6, &ok) / 2;
      // A table without segments maps nothing.
      if (!ok || segCount == 0) return 0;
      int32_t ends = c.offset + 14;
      // A code above the last segment's end code is in no segment.
      if (GetU16BE(ends + 2 * (segCount - 1), &ok) < code) return 0;
      // Binary search for the first segment whose end code is at least code, keeping ends[lo] <
      // code <= ends[hi], with lo = -1 standing below segment 0.
      int lo = -1, hi = segCount - 1;
      while (hi - lo > 1 && ok) {
        int mid = (lo + hi) / 2;
        if (GetU16BE(ends + 2 * mid, &ok) < code) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      // The start codes follow the end codes and a 2-byte pad; idDelta and idRangeOffset follow
      // them, segCount entries each.
      int32_t starts = c.offset + 16 + 2 * segCount;
      int start = GetU16BE(starts + 2 * hi, &ok);
      int delta = GetU16BE(starts + 2 * segCount + 2 * hi, &ok);
      int32_t rangePos = starts + 4 * segCount + 2 * hi;
      int rangeOffset = GetU16BE(rangePos, &ok);
      if (!ok || code < start) return 0;
      if (rangeOffset == 0) {
        // The delta is added modulo 65536. Example: delta 0xFFFD with code 0x41 gives glyph 0x3E.
        glyph = (delta + code) & 0xFFFF;
      } else {
        // idRangeOffset is counted from its own position in the array.
        int value = GetU16BE(rangePos + rangeOffset + 2 * (code - start), &ok);
        glyph = value ? (delta + value) & 0xFFFF : 0;
      }
      break;
    }
    case 2: {
      // High-byte mapping: one-byte codes through sub-header 0, two-byte codes through their first byte's.
      const int high = code >> 8, low = code & 0xFF;
      if (high > 255) return 0;
      // The 256 subHeaderKeys at + 6 hold each sub-header's index times 8. The 8-byte sub-headers
      // follow those 512 bytes.
      const int key = GetU16BE(c.offset + 6 + 2 * high, &ok) / 8;
      // One-byte codes must use sub-header 0, and two-byte codes must use any other sub-header.
      if (!ok || (high == 0 ? key != 0 : key == 0)) return 0;
      const int32_t header = c.offset + 6 + 512 + 8 * key;
      const int first = GetU16BE(header, &ok);
      const int count = GetU16BE(header + 2, &ok);
      const int delta = GetS16BE(header + 4, &ok);
      const int rangeOffset = GetU16BE(header + 6, &ok);
      if (!ok || low < first || low >= first + count) return 0;
      // This idRangeOffset is likewise counted from its own field at header + 6.
      const int value = GetU16BE(header + 6 + rangeOffset + 2 * (low - first), &ok);
      glyph = value ? (value + delta) & 0xFFFF : 0;
      break;
    }
    case 6: {
      // firstCode is at + 6, entryCount at + 8, and the glyph array starts at + 10.
      int first = GetU16BE(c.offset + 6, &ok);
      int count = GetU16BE(c.offset + 8, &ok);
      if (!ok || code < first || code >= first + count) return 0;
      glyph = GetU16BE(c.offset + 10 + 2 * (code - first), &ok);
      break;
    }
    case 10: {
      const uint32_t first = GetU32BE(c.offset + 12, &ok);
      const uint32_t count = GetU32BE(c.offset + 16, &ok);
      const uint32_t u = static_cast<uint32_t>(code);
      // Unsigned subtraction checks the range without overflowing for codes near the top.
      if (!ok || u < first || u - first >= count) return 0;
      glyph = GetU16BE(c.offset + 20 + 2 * static_cast<int32_t>(std::min<uint32_t>(u - first, 0x3FFFFFFF)), &ok);
      break;
    }
    case 12:
    case 13: {
      // Groups of (first code, last code, glyph) sorted by first code: the last group that starts at or below
      // the code. Format 13 gives every code of a group the same glyph.
      const uint32_t groups = GetU32BE(c.offset + 12, &ok);
      const uint32_t u = static_cast<uint32_t>(code);
      if (!ok || groups == 0) return 0;
      const int32_t base = c.offset + 16;
      // The search covers no more groups than the remaining buffer could hold, whatever the stated
      // count.
      const int64_t available = (int64_t{length_} - base) / 12;
      const int64_t n = std::min<int64_t>(groups, available);
      int64_t lo = 0, hi = n;  // first groups start <= u in [0, lo], > u from hi
      if (n <= 0) return 0;
      while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        if (GetU32BE(base + static_cast<int32_t>(12 * mid), &ok) <= u) {
          lo = mid;
        } else {
          hi = mid;
        }
        if (!ok) return 0;
      }
      const int32_t group = base + static_cast<int32_t>(12 * lo);
      const uint32_t start = GetU32BE(group, &ok);
      const uint32_t end = GetU32BE(group + 4, &ok);
      const uint32_t startGlyph = GetU32BE(group + 8, &ok);
      // lo stays 0 even when group 0 starts above the code; this check then returns 0.
      if (!ok || u < start || u > end) return 0;
      // Example: a group starting at 0x41 with glyph 10 maps code 0x43 to 12 under format 12, and
      // to 10 under format 13.
      const uint32_t g = c.format == 12 ? startGlyph + (u - start) : startGlyph;
      // Glyph ids above 16 bits give 0.
      if (g > 0xFFFF) return 0;
      glyph = static_cast<int>(g);
      break;
    }
    default:
      return 0;
  }
  return ok ? glyph : 0;
}

void FontFileTrueType::ReadPostNames() {
  const FontFileTrueTypeTable* post = FindTable(Tag("post"));
  if (!post) return;
  bool ok = true;
  uint32_t version = GetU32BE(post->offset, &ok);
  if (!ok) return;
  // Version 1 names glyphs 0 to 257 with the standard Macintosh names.
  if (version == 0x00010000) {
    GlyphName* names = CheckedAllocArrayOf<GlyphName>(kMacStandardGlyphCount);
    for (int i = 0; i < kMacStandardGlyphCount; ++i) {
      names[i] = {kMacStandardGlyphNames[i], static_cast<int32_t>(std::strlen(kMacStandardGlyphNames[i])), i};
    }
    SetGlyphNames(names, kMacStandardGlyphCount);
  } else if (version == 0x00020000) {
    // The post table's own glyph count is at + 32, and the index array starts at + 34.
    int tableCount = GetU16BE(post->offset + 32, &ok);
    if (!ok) return;
    // Only glyphs present in both maxp and post are named.
    int n = std::min(tableCount, glyphCount_);
    int32_t indexes = post->offset + 34;
    // The strings follow the whole index array; find where each one starts, once, up to the last one used.
    int maxString = -1;
    for (int i = 0; i < n; ++i) {
      int index = GetU16BE(indexes + 2 * i, &ok);
      if (!ok) return;
      if (index >= kMacStandardGlyphCount) maxString = std::max(maxString, index - kMacStandardGlyphCount);
    }
    int32_t* starts = nullptr;
    struct Free {
      void operator()(int32_t* p) const { CheckedFree(p); }
    };
    std::unique_ptr<int32_t, Free> startsOwner;
    if (maxString >= 0) {
      starts = CheckedAllocArrayOf<int32_t>(maxString + 1);
      startsOwner.reset(starts);
      // The strings start after the full index array, counted from the post table's own count, not
      // from n.
      int64_t pos = static_cast<int64_t>(indexes) + 2 * static_cast<int64_t>(tableCount);
      for (int k = 0; k <= maxString; ++k) {
        // Each string is a length byte followed by its text.
        int len = pos <= 0x7FFFFFFF ? GetU8(static_cast<int32_t>(pos), &ok) : (ok = false, 0);
        // A string that does not lie inside the file drops the whole name table.
        if (!ok || pos + 1 + len > length_) return;
        // Example: strings "a" and "bc" at P start at P and P + 2.
        starts[k] = static_cast<int32_t>(pos);
        pos += 1 + len;
      }
    }
    GlyphName* names = CheckedAllocArrayOf<GlyphName>(n);
    for (int i = 0; i < n; ++i) {
      int index = GetU16BE(indexes + 2 * i, &ok);
      if (index < kMacStandardGlyphCount) {
        names[i] = {kMacStandardGlyphNames[index], static_cast<int32_t>(std::strlen(kMacStandardGlyphNames[index])), i};
      } else {
        int32_t s = starts[index - kMacStandardGlyphCount];
        // The name points into the font data without a terminator, with its length taken from the
        // length byte.
        names[i] = {reinterpret_cast<const char*>(data_ + s + 1), data_[s], i};
      }
    }
    SetGlyphNames(names, n);
  } else if (version == 0x00025000) {
    GlyphName* names = CheckedAllocArrayOf<GlyphName>(glyphCount_);
    int32_t count = 0;
    for (int i = 0; i < glyphCount_; ++i) {
      // The offsets follow the table's own glyph count at 32.
      int offset = GetU8(post->offset + 34 + i, &ok);
      if (!ok) break;
      // The offset byte is signed: glyph i takes standard name i + offset. Example: glyph 5 with
      // offset -2 gets standard name 3.
      int index = i + static_cast<int8_t>(offset);
      // Out-of-range indexes are skipped, so fewer names than glyphs can be kept.
      if (index < 0 || index >= kMacStandardGlyphCount) continue;
      names[count++] = {kMacStandardGlyphNames[index], static_cast<int32_t>(std::strlen(kMacStandardGlyphNames[index])), i};
    }
    SetGlyphNames(names, count);
  }
}


// Takes ownership of names, which FreeTables releases.
void FontFileTrueType::SetGlyphNames(GlyphName* names, int32_t count) {
  // Sorted by name and then glyph, a run of one name keeps its last glyph: the last glyph named wins.
  std::sort(names, names + count, [](const GlyphName& a, const GlyphName& b) {
    int c = CompareName(a.text, a.length, b.text, b.length);
    return c != 0 ? c < 0 : a.glyph < b.glyph;
  });
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Example: "A" given to glyphs 3 and 7 sorts as (A,3), (A,7), and only glyph 7 is kept.
    if (i + 1 < count && CompareName(names[i].text, names[i].length, names[i + 1].text, names[i + 1].length) == 0)
      continue;
    names[kept++] = names[i];
  }
  glyphNames_ = names;
  glyphNameCount_ = kept;
}

// Binary search over the sorted, duplicate-free names. 0 means null input, no name table or no
// match, which cannot be told apart from a real mapping to glyph 0.
int FontFileTrueType::MapNameToGlyph(const char* name) const {
  if (!name || !glyphNames_) return 0;
  int32_t length = static_cast<int32_t>(std::strlen(name));
  int32_t lo = 0, hi = glyphNameCount_;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int c = CompareName(glyphNames_[mid].text, glyphNames_[mid].length, name, length);
    if (c == 0) return glyphNames_[mid].glyph;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return 0;
}

bool FontFileTrueType::GetCffTable(const uint8_t** data, int32_t* length) const {
  // Only fonts with the OTTO tag expose their CFF table. The data points into this font's buffer.
  const FontFileTrueTypeTable* cff = openTypeCff_ ? FindTable(Tag("CFF ")) : nullptr;
  if (!cff) return false;
  *data = data_ + cff->offset;
  *length = cff->length;
  return true;
}

int* FontFileTrueType::GetCffCidToGlyphMap(int* count) const {
  *count = 0;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  if (!GetCffTable(&data, &length)) return nullptr;
  // The parser lives only for this call. The returned map is a separate allocation, freed by the
  // caller with CheckedFree.
  std::unique_ptr<FontFileCff> cff(FontFileCff::FromMemory(data, length));
  return cff ? cff->GetCidToGlyphMap(count) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Rewriting

namespace {

constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

// Built-in tables for those a font lacks.
constexpr uint8_t kEmptyCmap[44] = {
    0, 0, 0, 2,                    // version 0, two encoding records
    0, 1, 0, 0, 0, 0, 0, 20,       // (1,0) at 20
    0, 3, 0, 1, 0, 0, 0, 20,       // (3,1) at 20
    0, 4, 0, 24, 0, 0,             // format 4, length 24, language 0
    0, 2, 0, 2, 0, 0, 0, 0,        // segCountX2 2, searchRange 2, entrySelector 0, rangeShift 0
    0xFF, 0xFF, 0, 0,              // endCode 0xFFFF, reserved
    0xFF, 0xFF, 0, 1, 0, 0,        // startCode 0xFFFF, idDelta 1, idRangeOffset 0
};
constexpr uint8_t kEmptyName[8] = {0, 0, 0, 0, 0, 6, 0, 0};
constexpr uint8_t kMinimalPost[32] = {0, 1, 0, 0};
constexpr uint8_t kMinimalOs2[86] = {
    0, 1,        // version 1
    0, 1,        // xAvgCharWidth
    1, 0x90,     // usWeightClass 400
    0, 5,        // usWidthClass 5
    // bytes 8 to 73: fsType, sub- and superscript metrics, strikeout, family class, PANOSE, Unicode ranges,
    // vendor, fsSelection, first and last char index, typographic metrics: all 0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x20, 0,     // usWinAscent
    0x20, 0,     // usWinDescent
    0, 0, 0, 1,  // ulCodePageRange1
    0, 0, 0, 0,  // ulCodePageRange2
};
static_assert(sizeof(kMinimalOs2) == 86);

// Rounds up to a multiple of 4. Example: 5 gives 8, 8 gives 8.
int32_t Align4(int64_t n) { return static_cast<int32_t>((n + 3) & ~int64_t{3}); }

// Where the bytes go: a running TrueType checksum, or the caller's callback through a buffer.
class ByteSink {
 public:
  ByteSink() = default;
  ByteSink(FontFileTrueType::WriteCallback write, void* data) : write_(write), data_(data) {}
  ~ByteSink() { Flush(); }
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  // Without a callback, bytes are summed as big-endian 32-bit words placed by position_. With a
  // callback, they are copied into the buffer, which is flushed each time it fills.
  void Put(const uint8_t* bytes, int64_t n) {
    if (!write_) {
      // Whole words at a time once aligned: big glyf tables are summed twice per rewrite.
      for (; n > 0 && (position_ & 3); --n) PutByte(*bytes++);
      for (; n >= 4; n -= 4, bytes += 4, position_ += 4) {
        sum_ += (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
      }
      for (; n > 0; --n) PutByte(*bytes++);
      return;
    }
    while (n > 0) {
      int64_t chunk = std::min<int64_t>(n, static_cast<int64_t>(sizeof buffer_) - used_);
      std::memcpy(buffer_ + used_, bytes, static_cast<size_t>(chunk));
      used_ += static_cast<int>(chunk);
      position_ += chunk;
      bytes += chunk;
      n -= chunk;
      if (used_ == static_cast<int>(sizeof buffer_)) Flush();
    }
  }
  void PutByte(uint8_t b) {
    if (write_) {
      buffer_[used_++] = b;
      if (used_ == sizeof buffer_) Flush();
    } else {
      // A byte's place in its word follows from its position. Example: a byte at position 1 is
      // added shifted left by 16.
      sum_ += uint32_t{b} << (24 - 8 * (position_ & 3));
    }
    ++position_;
  }
  void PutZeros(int64_t n) {
    for (int64_t i = 0; i < n; ++i) PutByte(0);
  }
  void Put16(uint32_t v) {
    PutByte(static_cast<uint8_t>(v >> 8));
    PutByte(static_cast<uint8_t>(v));
  }
  void Put32(uint32_t v) {
    Put16(v >> 16);
    Put16(v & 0xFFFF);
  }
  // Pads to a multiple of 4 bytes counted since construction or the last ResetChecksum.
  void PadTo4() { PutZeros((4 - (position_ & 3)) & 3); }
  void Flush() {
    if (write_ && used_ > 0) write_(data_, reinterpret_cast<const char*>(buffer_), used_);
    used_ = 0;
  }
  uint32_t Checksum() const { return sum_; }
  // Resetting the position as well lets each table be summed from the start of a word, matching
  // its 4-aligned place in the output.
  void ResetChecksum() {
    sum_ = 0;
    position_ = 0;
  }

 private:
  FontFileTrueType::WriteCallback write_ = nullptr;
  void* data_ = nullptr;
  uint8_t buffer_[65536];
  int used_ = 0;
  int64_t position_ = 0;
  uint32_t sum_ = 0;
};

// How a table of the rewritten font gets its bytes.
enum class TableSource { kInput, kBuffer, kHead, kLoca, kGlyf };

struct OutTable {
  uint32_t tag;
  uint32_t checksum;
  // origOffset is the table's offset in the input; newOffset is its offset in the rewritten font.
  int32_t origOffset;
  int32_t length;
  int32_t newOffset;
  TableSource source;
  const uint8_t* buffer;  // kBuffer
};

struct Free {
  void operator()(void* p) const { CheckedFree(p); }
};

}  // namespace

void FontFileTrueType::WriteRepaired(WriteCallback write, void* data, const char* /*name*/,
                                     const int* /*codeToGlyph*/) const {
  // Nothing is written for a font that failed to parse, or for one with CFF outlines.
  if (!ok_ || openTypeCff_) return;
  bool ok = true;
  auto missing = [this](const char* tag) {
    const FontFileTrueTypeTable* t = FindTable(Tag(tag));
    // A table of length 0 counts as missing and gets replaced.
    return !t || t->length == 0;
  };
  bool missingCmap = missing("cmap"), missingName = missing("name"), missingPost = missing("post"),
       missingOs2 = missing("OS/2");

  // loca: unsorted entries, and glyphs too short to be glyphs (they become empty).
  const FontFileTrueTypeTable* loca = FindTable(Tag("loca"));
  const FontFileTrueTypeTable* glyf = FindTable(Tag("glyf"));
  const int32_t entries = glyphCount_ + 1;
  std::unique_ptr<FontFileTrueTypeLoca, Free> locaOwner(CheckedAllocArrayOf<FontFileTrueTypeLoca>(entries));
  FontFileTrueTypeLoca* locaTable = locaOwner.get();
  for (int32_t i = 0; i < entries; ++i) {
    // Short-format entries store half the offset and are doubled here.
    uint32_t raw = locaFormat_ ? GetU32BE(loca->offset + 4 * i, &ok) : 2 * uint32_t(GetU16BE(loca->offset + 2 * i, &ok));
    locaTable[i] = {i, static_cast<int32_t>(std::min<uint32_t>(raw, 0x7FFFFFFF)), 0, 0};
  }
  bool unsortedLoca = false;
  for (int32_t i = 1; i < entries; ++i) {
    int64_t diff = int64_t{locaTable[i].origOffset} - locaTable[i - 1].origOffset;
    if (diff < 0) {
      unsortedLoca = true;
    } else if (diff > 0 && diff < 12) {
      // A gap of 1 to 11 bytes moves the earlier glyph's start onto the next one, which gives it
      // length 0. Example: offsets 100 and 108 make the glyph at 100 start at 108. The flag forces
      // a rebuilt loca and glyf.
      locaTable[i - 1].origOffset = locaTable[i].origOffset;
      unsortedLoca = true;
    }
  }

  // Tables kept in the new directory: not empty, with a plausible tag, and the first of their tag.
  auto kept = [this](const FontFileTrueTypeTable& t) {
    // Each of the four tag bytes must be 0x20 or above.
    bool plausibleTag = (t.tag >> 24) >= 0x20 && ((t.tag >> 16) & 0xFF) >= 0x20 && ((t.tag >> 8) & 0xFF) >= 0x20 &&
                        (t.tag & 0xFF) >= 0x20;
    // FindTable returns the first record of a tag, so later duplicates fail this test.
    return t.length > 0 && plausibleTag && FindTable(t.tag) == &t;
  };
  bool dropTables = false;
  // Any table that would be dropped forces a rebuild.
  for (int i = 0; i < tableCount_; ++i) dropTables = dropTables || !kept(tables_[i]);

  // cmap: no subtables, or subtables that reach past the table's stated length.
  bool emptyCmap = false, cmapLengthWrong = false;
  int32_t cmapLength = 0;
  if (!missingCmap) {
    const FontFileTrueTypeTable* cmap = FindTable(Tag("cmap"));
    if (cmapCount_ == 0) {
      emptyCmap = true;
    } else {
      int64_t reach = 0;
      // reach is the furthest end of any subtable, measured from the cmap table's start.
      for (int k = 0; k < cmapCount_; ++k) reach = std::max<int64_t>(reach, int64_t{cmaps_[k].offset} + cmaps_[k].length);
      reach -= cmap->offset;
      // The longer table keeps to the file: bytes beyond it do not exist.
      reach = std::min<int64_t>(reach, int64_t{length_} - cmap->offset);
      // Example: cmap at 1000 with length 50 and a subtable at 1020 of length 60 give a reach of
      // 80, so the table is written as 80 bytes.
      if (reach > cmap->length) {
        cmapLengthWrong = true;
        cmapLength = static_cast<int32_t>(reach);
      }
    }
  }

  // hmtx: fewer long metrics than glyphs, or a table too short for what hhea announces.
  const FontFileTrueTypeTable* hhea = FindTable(Tag("hhea"));
  const FontFileTrueTypeTable* hmtx = FindTable(Tag("hmtx"));
  // numberOfHMetrics is at hhea + 34, inside the checked length of 36.
  int longMetrics = GetU16BE(hhea->offset + 34, &ok);
  // A full hmtx needs 4 bytes per long metric plus 2 per remaining glyph. Fewer long metrics than
  // glyphs also counts as short, so the rewrite gives every glyph a long metric.
  bool shortHmtx = longMetrics < glyphCount_ ||
                   hmtx->length < 4 * int64_t{longMetrics} + 2 * std::max<int64_t>(0, glyphCount_ - longMetrics);

  // A face of a collection is always rebuilt, because the input bytes are the whole collection and
  // not a standalone font.
  if (!missingCmap && !missingName && !missingPost && !missingOs2 && !unsortedLoca && !dropTables && !emptyCmap &&
      !cmapLengthWrong && !shortHmtx && !collection_) {
    if (length_ > 0) write(data, reinterpret_cast<const char*>(data_), length_);
    return;
  }

  // New glyph order and offsets.
  int32_t newGlyfLength = 0;
  bool longLoca = locaFormat_ != 0;
  if (unsortedLoca) {
    // Ordering by original offset, with ties broken by glyph, lets each glyph's length run to the
    // next entry's offset. Example: glyphs 2 and 5 both at 400 with the next entry at 460 give
    // glyph 2 length 0 and glyph 5 length 60.
    std::sort(locaTable, locaTable + entries, [](const FontFileTrueTypeLoca& a, const FontFileTrueTypeLoca& b) {
      return a.origOffset != b.origOffset ? a.origOffset < b.origOffset : a.glyph < b.glyph;
    });
    const int32_t glyfLength = glyf->length;
    for (int32_t k = 0; k < entries; ++k) {
      FontFileTrueTypeLoca& e = locaTable[k];
      int64_t end = k + 1 < entries ? int64_t{locaTable[k + 1].origOffset} : int64_t{glyfLength};
      // A glyph keeps to the glyf table; the end-of-glyphs entry has no bytes of its own.
      end = std::min<int64_t>(end, glyfLength);
      // The end-of-glyphs entry always gets length 0.
      e.length = e.glyph == glyphCount_ ? 0 : static_cast<int32_t>(std::max<int64_t>(0, end - e.origOffset));
    }
    // Back in glyph order, the new offsets are laid out one after another, each rounded up to 4
    // bytes.
    std::sort(locaTable, locaTable + entries,
              [](const FontFileTrueTypeLoca& a, const FontFileTrueTypeLoca& b) { return a.glyph < b.glyph; });
    int64_t pos = 0;
    for (int32_t i = 0; i < entries; ++i) {
      locaTable[i].newOffset = static_cast<int32_t>(pos);
      pos += Align4(locaTable[i].length);
      if (pos > 0x7FFFFF00) {
        // Cannot happen for a file that fits in memory; keep the table consistent all the same.
        for (int32_t j = i; j < entries; ++j) {
          locaTable[j].length = 0;
          locaTable[j].newOffset = locaTable[i].newOffset;
        }
        pos = locaTable[i].newOffset;
        break;
      }
    }
    newGlyfLength = static_cast<int32_t>(pos);
    // Short offsets reach 0x1FFFE; a longer glyf table needs the long format.
    if (!longLoca && newGlyfLength > 0x1FFFE) longLoca = true;
  }

  // hhea and hmtx with a long metric for every glyph.
  std::unique_ptr<uint8_t, Free> newHhea, newHmtx;
  if (shortHmtx) {
    newHhea.reset(static_cast<uint8_t*>(CheckedAlloc(kHheaLength)));
    // numberOfHMetrics in bytes 34 and 35 of the copy is set to the glyph count.
    std::memcpy(newHhea.get(), data_ + hhea->offset, kHheaLength);
    newHhea.get()[34] = static_cast<uint8_t>(glyphCount_ >> 8);
    newHhea.get()[35] = static_cast<uint8_t>(glyphCount_);
    if (glyphCount_ > 0) {
      newHmtx.reset(CheckedAllocArrayOf<uint8_t>(4 * glyphCount_));
      uint8_t* m = newHmtx.get();
      // nLong caps the number of long metrics read from the table at glyphCount_.
      int nLong = std::min(longMetrics, glyphCount_);
      int lastAdvance = 0;
      const int64_t hmtxEnd = int64_t{hmtx->offset} + hmtx->length;
      // Metrics come from inside the hmtx table only; what it lacks is 0.
      auto metric = [&](int64_t at) {
        bool readOk = true;
        int v = at + 2 <= hmtxEnd ? GetU16BE(static_cast<int32_t>(at), &readOk) : 0;
        return readOk ? v : 0;
      };
      for (int i = 0; i < glyphCount_; ++i) {
        int advance, lsb;
        if (i < nLong) {
          advance = metric(int64_t{hmtx->offset} + 4 * i);
          lsb = metric(int64_t{hmtx->offset} + 4 * i + 2);
          lastAdvance = advance;
        } else {
          // Glyphs past the long metrics repeat the last advance and take their lsb from the
          // trailing array.
          advance = lastAdvance;
          lsb = metric(int64_t{hmtx->offset} + 4 * int64_t{nLong} + 2 * int64_t{i - nLong});
        }
        m[4 * i] = static_cast<uint8_t>(advance >> 8);
        m[4 * i + 1] = static_cast<uint8_t>(advance);
        m[4 * i + 2] = static_cast<uint8_t>(lsb >> 8);
        m[4 * i + 3] = static_cast<uint8_t>(lsb);
      }
    }
  }

  // The new directory.
  std::unique_ptr<OutTable, Free> outOwner(CheckedAllocArrayOf<OutTable>(tableCount_ + 4));
  OutTable* out = outOwner.get();
  int count = 0;
  for (int i = 0; i < tableCount_; ++i) {
    const FontFileTrueTypeTable& t = tables_[i];
    if (!kept(t)) continue;
    OutTable o{t.tag, 0, t.offset, t.length, 0, TableSource::kInput, nullptr};
    if (t.tag == Tag("head")) {
      // head is always rebuilt so that its checksum adjustment, and possibly its loca format, can
      // be written.
      o.source = TableSource::kHead;
    } else if (t.tag == Tag("cmap") && emptyCmap) {
      o = {t.tag, 0, 0, sizeof kEmptyCmap, 0, TableSource::kBuffer, kEmptyCmap};
    } else if (t.tag == Tag("cmap") && cmapLengthWrong) {
      // The input bytes are copied with the longer length that reaches every subtable.
      o.length = cmapLength;
    } else if (t.tag == Tag("loca") && unsortedLoca) {
      o.source = TableSource::kLoca;
      o.length = entries * (longLoca ? 4 : 2);
    } else if (t.tag == Tag("glyf") && unsortedLoca) {
      o.source = TableSource::kGlyf;
      o.length = newGlyfLength;
    } else if (t.tag == Tag("hhea") && shortHmtx) {
      o = {t.tag, 0, 0, kHheaLength, 0, TableSource::kBuffer, newHhea.get()};
    } else if (t.tag == Tag("hmtx") && shortHmtx) {
      o = {t.tag, 0, 0, 4 * glyphCount_, 0, TableSource::kBuffer, newHmtx.get()};
    }
    out[count++] = o;
  }
  if (missingCmap) out[count++] = {Tag("cmap"), 0, 0, sizeof kEmptyCmap, 0, TableSource::kBuffer, kEmptyCmap};
  if (missingName) out[count++] = {Tag("name"), 0, 0, sizeof kEmptyName, 0, TableSource::kBuffer, kEmptyName};
  if (missingPost) out[count++] = {Tag("post"), 0, 0, sizeof kMinimalPost, 0, TableSource::kBuffer, kMinimalPost};
  if (missingOs2) out[count++] = {Tag("OS/2"), 0, 0, sizeof kMinimalOs2, 0, TableSource::kBuffer, kMinimalOs2};
  std::sort(out, out + count, [](const OutTable& a, const OutTable& b) { return a.tag < b.tag; });
  // Tables follow the 12-byte header and the 16-byte records, each starting on a multiple of 4.
  // Example: 10 tables put the first at 172.
  int64_t pos = 12 + 16 * count;
  for (int i = 0; i < count; ++i) {
    out[i].newOffset = static_cast<int32_t>(pos);
    pos += Align4(out[i].length);
  }

  // One writer of table bytes, used for the checksums and then for the output.
  auto emitInput = [this](ByteSink& sink, int64_t offset, int64_t n) {
    // Bytes that do not lie inside the file are written as zeros.
    int64_t inside = std::clamp<int64_t>(int64_t{length_} - offset, 0, n);
    // A negative offset writes zeros only.
    if (offset < 0) inside = 0;
    sink.Put(data_ + (inside > 0 ? offset : 0), inside);
    sink.PutZeros(n - inside);
  };
  auto emitTable = [&](ByteSink& sink, const OutTable& t, uint32_t adjustment) {
    switch (t.source) {
      case TableSource::kInput:
        emitInput(sink, t.origOffset, t.length);
        break;
      case TableSource::kBuffer:
        sink.Put(t.buffer, t.length);
        break;
      case TableSource::kHead: {
        // The first 8 bytes are copied, then checkSumAdjustment at 8, then the rest. When loca
        // switches from short to long format, indexToLocFormat at 50 is written as 1.
        emitInput(sink, t.origOffset, 8);
        sink.Put32(adjustment);
        if (longLoca != (locaFormat_ != 0)) {
          emitInput(sink, int64_t{t.origOffset} + 12, 50 - 12);
          sink.Put16(1);
          emitInput(sink, int64_t{t.origOffset} + 52, t.length - 52);
        } else {
          emitInput(sink, int64_t{t.origOffset} + 12, t.length - 12);
        }
        break;
      }
      case TableSource::kLoca:
        for (int32_t i = 0; i < entries; ++i) {
          if (longLoca) {
            sink.Put32(static_cast<uint32_t>(locaTable[i].newOffset));
          } else {
            // Every new offset is a multiple of 4, so halving loses nothing.
            sink.Put16(static_cast<uint32_t>(locaTable[i].newOffset) / 2);
          }
        }
        break;
      case TableSource::kGlyf:
        // Glyphs are written in glyph order, each padded to 4 bytes, which matches the newOffset
        // layout.
        for (int32_t i = 0; i < glyphCount_; ++i) {
          const FontFileTrueTypeLoca& e = locaTable[i];
          emitInput(sink, int64_t{glyf->offset} + e.origOffset, e.length);
          sink.PutZeros(Align4(e.length) - e.length);
        }
        break;
    }
  };
  auto emitDirectory = [&](ByteSink& sink) {
    int log2 = 0;
    while ((2 << log2) <= count) ++log2;
    int searchRange = count > 0 ? 16 << log2 : 0;
    sink.Put32(0x00010000);
    sink.Put16(static_cast<uint32_t>(count));
    sink.Put16(static_cast<uint32_t>(searchRange));
    sink.Put16(static_cast<uint32_t>(count > 0 ? log2 : 0));
    sink.Put16(static_cast<uint32_t>(16 * count - searchRange));
    for (int i = 0; i < count; ++i) {
      sink.Put32(out[i].tag);
      sink.Put32(out[i].checksum);
      sink.Put32(static_cast<uint32_t>(out[i].newOffset));
      sink.Put32(static_cast<uint32_t>(out[i].length));
    }
  };

  // Heap-allocated, so its 65536-byte buffer is not on the stack.
  std::unique_ptr<ByteSink> checksum(new ByteSink());
  uint32_t total = 0;
  for (int i = 0; i < count; ++i) {
    checksum->ResetChecksum();
    // The tables are summed with an adjustment of 0, as the head checksum requires.
    emitTable(*checksum, out[i], 0);
    out[i].checksum = checksum->Checksum();
    total += out[i].checksum;
  }
  checksum->ResetChecksum();
  // The directory is summed after every table checksum is filled in, so its sum covers the final
  // records.
  emitDirectory(*checksum);
  total += checksum->Checksum();
  // The adjustment makes the sum of the whole output equal kChecksumMagic.
  uint32_t adjustment = kChecksumMagic - total;

  std::unique_ptr<ByteSink> sink(new ByteSink(write, data));
  // The second pass writes exactly the bytes that were summed, now with the adjustment in head.
  emitDirectory(*sink);
  for (int i = 0; i < count; ++i) {
    emitTable(*sink, out[i], adjustment);
    sink->PadTo4();
  }
  // Flush empties the buffer, so the destructor's Flush writes nothing more.
  sink->Flush();
}
