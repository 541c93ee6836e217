// Reader of Compact Font Format programs (bare Type 1C / CIDFontType0C data or the CFF table of an OpenType
// font): the font name, the built-in encoding as 256 glyph names, and the CID-to-glyph map of CID-keyed fonts.
#pragma once

#include <cstdint>

#include "engine/fonts/FontFileBuffer.h"

class ByteString;

// An INDEX: entry i runs from start + offset[i] to start + offset[i + 1] (offsets count from 1).
struct FontFileCffIndex {
  int32_t pos = 0;
  int32_t count = 0;
  int32_t offSize = 0;
  int32_t start = 0;  // the byte before the first data byte
  int32_t end = 0;    // the byte after the INDEX
};

struct FontFileCffTopDict {
  int32_t firstOperator = -1;  // -1 until the first operator is read
  int32_t version = 0;         // string SIDs
  int32_t notice = 0;
  int32_t copyright = 0;
  int32_t fullName = 0;
  int32_t familyName = 0;
  int32_t weight = 0;
  int32_t isFixedPitch = 0;
  double italicAngle = 0;
  double underlinePosition = -100;
  double underlineThickness = 50;
  int32_t paintType = 0;
  int32_t charstringType = 2;
  double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  bool hasFontMatrix = false;
  int32_t uniqueId = 0;
  double fontBBox[4] = {0, 0, 0, 0};
  double strokeWidth = 0;
  int32_t charsetOffset = 0;
  int32_t encodingOffset = 0;
  int32_t charStringsOffset = 0;
  int32_t privateSize = 0;
  int32_t privateOffset = 0;
  int32_t registry = 0;  // ROS: SIDs and supplement
  int32_t ordering = 0;
  int32_t supplement = 0;
  int32_t fdArrayOffset = 0;
  int32_t fdSelectOffset = 0;
};

// One font dictionary's private values; read for completeness, nothing in the engine draws with them.
struct FontFileCffPrivateDict {
  double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  bool hasFontMatrix = false;
  int32_t subrsOffset = 0;  // from the Private DICT's start
  double defaultWidthX = 0;
  double nominalWidthX = 0;
};

class FontFileCff : public FontFileBuffer {
 public:
  static constexpr int kOperatorRos = 0x0C1E;
  static constexpr int kOperatorSyntheticBase = 0x0C14;

  // A parser over the caller's bytes, which must outlive it; null when the data does not parse.
  static FontFileCff* FromMemory(const uint8_t* data, int32_t length);
  // A parser owning the whole file; null when it cannot be read or does not parse.
  static FontFileCff* FromFile(const char* path);
  ~FontFileCff() override;

  // The first name of the Name INDEX, or null.
  const char* GetName() const;
  // 256 glyph names (null for unencoded codes); null for CID-keyed and synthetic fonts.
  const char* const* GetEncoding() const { return encoding_; }
  // For a CID-keyed font a new array (free with CheckedFree) of largest CID + 1 glyph indices, 0 where no
  // glyph has the CID; otherwise null with *count 0.
  int* GetCidToGlyphMap(int* count) const;

  bool IsCidKeyed() const { return topDict_.firstOperator == kOperatorRos; }
  int32_t GetGlyphCount() const { return glyphCount_; }
  // Charset value of each glyph (SID for name-keyed fonts, CID for CID-keyed ones).
  int32_t GetCharsetValue(int32_t glyph) const;
  // Font-dictionary index of each glyph of a CID-keyed font (0 otherwise).
  int32_t GetFdIndex(int32_t glyph) const;
  int32_t GetPrivateDictCount() const { return privateDictCount_; }
  const FontFileCffPrivateDict* GetPrivateDict(int32_t i) const;
  const FontFileCffTopDict& GetTopDict() const { return topDict_; }
  int32_t GetGlobalSubrBias() const { return globalSubrBias_; }
  // The text of a string SID in a new CheckedAlloc block: standard strings, then the String INDEX (cut to 255
  // characters); negative or unreadable SIDs give the empty string.
  char* MakeSidString(int32_t sid) const;

 private:
  struct Operand {
    bool isNumber;
    bool isReal;
    double value;
  };
  static constexpr int kStackSize = 49;

  FontFileCff(const uint8_t* data, int32_t length, bool owned);
  bool Parse();
  bool ReadIndex(int32_t pos, FontFileCffIndex* index) const;
  bool GetIndexEntry(const FontFileCffIndex& index, int32_t i, int32_t* pos, int32_t* length) const;
  // Reads the operands before the next operator into the stack; false on a read failure.
  bool ReadDictEntry(int32_t* pos, int32_t end, int* op);
  bool ReadReal(int32_t* pos, double* value) const;
  bool ReadTopDict(int32_t pos, int32_t length);
  bool ReadFontDict(int32_t pos, int32_t length, FontFileCffPrivateDict* pd, int64_t* budget);
  bool ReadPrivateDict(int32_t pos, int32_t length, FontFileCffPrivateDict* pd, int64_t* budget);
  void AllocatePrivateDicts(int32_t count);
  bool ReadFdSelect();
  bool ReadCharset();
  bool ReadEncoding();
  double Num(int i) const { return i < depth_ ? stack_[i].value : 0; }
  int32_t Int(int i) const;

  ByteString* name_ = nullptr;
  const char** encoding_ = nullptr;
  bool encodingOwned_ = false;
  FontFileCffIndex nameIndex_, topDictIndex_, stringIndex_, globalSubrIndex_, charStringsIndex_;
  FontFileCffTopDict topDict_;
  FontFileCffPrivateDict* privateDicts_ = nullptr;
  int32_t privateDictCount_ = 0;
  uint8_t* fdSelect_ = nullptr;
  uint16_t* charset_ = nullptr;
  int32_t glyphCount_ = 0;
  int32_t globalSubrBias_ = 0;
  bool ok_ = false;
  Operand stack_[kStackSize];
  int depth_ = 0;
};
