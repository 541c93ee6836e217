// Reader of TrueType and OpenType font files (one face of a collection): table directory, cmap lookups, post
// glyph names, the CFF table of OpenType-CFF fonts, and a rewriter that turns a damaged or incomplete TrueType
// font into a clean single-font file for FreeType.
#pragma once

#include <cstdint>

#include "engine/fonts/FontFileBuffer.h"

struct FontFileTrueTypeTable {
  uint32_t tag;       // the four tag bytes, big-endian
  uint32_t checksum;
  int32_t offset;     // from the file start
  int32_t origOffset; // the input offset while rewriting
  int32_t length;
};

struct FontFileTrueTypeCmap {
  int platform;
  int encoding;
  int32_t offset;  // of the subtable, from the file start
  int32_t length;  // the subtable's 16-bit length field
  int format;
};

// One loca entry while rewriting.
struct FontFileTrueTypeLoca {
  int32_t glyph;
  int32_t origOffset;  // in the input glyf table
  int32_t newOffset;
  int32_t length;
};

class FontFileTrueType : public FontFileBuffer {
 public:
  using WriteCallback = void (*)(void* data, const char* bytes, int n);

  // Parses at once; IsOk tells whether the font may be used. faceIndex picks the face of a collection (a
  // single font has only face 0).
  FontFileTrueType(const uint8_t* data, int32_t length, bool owned, int faceIndex = 0);
  ~FontFileTrueType() override;

  // A parser owning the whole file, or null when it cannot be read or parsed.
  static FontFileTrueType* FromFile(const char* path, int faceIndex = 0);

  bool IsOk() const { return ok_; }
  bool IsOpenTypeCff() const { return openTypeCff_; }
  bool IsCollection() const { return collection_; }
  int GetGlyphCount() const { return glyphCount_; }
  int GetLocaFormat() const { return locaFormat_; }
  const int* GetBBox() const { return bbox_; }
  int GetTableCount() const { return tableCount_; }
  const FontFileTrueTypeTable* FindTable(uint32_t tag) const;

  int GetCmapCount() const { return cmapCount_; }
  int GetCmapPlatform(int i) const { return i >= 0 && i < cmapCount_ ? cmaps_[i].platform : 0; }
  int GetCmapEncoding(int i) const { return i >= 0 && i < cmapCount_ ? cmaps_[i].encoding : 0; }
  int GetCmapFormat(int i) const { return i >= 0 && i < cmapCount_ ? cmaps_[i].format : -1; }
  // Glyph of a code through cmap subtable i (formats 0, 4 and 6); 0 when unmapped or unreadable.
  int MapCodeToGlyph(int cmapIndex, int code) const;
  // Glyph of a post-table name; 0 when absent or when the font has no usable post table.
  int MapNameToGlyph(const char* name) const;

  // The CFF table of an OpenType-CFF font.
  bool GetCffTable(const uint8_t** data, int32_t* length) const;
  // The CID-to-glyph map of the CFF table (free with CheckedFree), or null with *count 0.
  int* GetCffCidToGlyphMap(int* count) const;

  // Writes a sanitised single-font TrueType file through the callback: loca sorted and its lengths fixed,
  // short hmtx expanded, missing cmap, name, post and OS/2 tables added, the directory sorted and
  // check-summed. A sound single font is written unchanged; an OpenType-CFF font writes nothing. name and
  // codeToGlyph are accepted for the callers' sake and not used.
  void WriteRepaired(WriteCallback write, void* data, const char* name, const int* codeToGlyph) const;

  // A table tag from its four characters.
  // Aborts when the parsed tables break their invariants (tables and cmaps inside the file, glyph names
  // sorted and unique); active only with VELLUMOR_VALIDATE.
  void Validate() const;

  static constexpr uint32_t Tag(const char* text) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
  }

 private:
  // A post-table name: standard names point at the static table, others into the font data.
  struct GlyphName {
    const char* text;
    int32_t length;
    int32_t glyph;
  };

  void Parse(int faceIndex);
  void FreeTables();
  void ReadCmaps();
  void ReadPostNames();
  void SetGlyphNames(GlyphName* names, int32_t count);

  FontFileTrueTypeTable* tables_ = nullptr;
  int tableCount_ = 0;
  FontFileTrueTypeCmap* cmaps_ = nullptr;
  int cmapCount_ = 0;
  int glyphCount_ = 0;
  int locaFormat_ = 0;
  int bbox_[4] = {0, 0, 0, 0};
  GlyphName* glyphNames_ = nullptr;  // sorted by name, one entry per name (the last glyph with it)
  int32_t glyphNameCount_ = 0;
  bool openTypeCff_ = false;
  bool collection_ = false;
  bool ok_ = false;
};
