// Reader of the clear-text part of a Type 1 font program (PFA text or PFB segments): the font's name and its
// built-in encoding, read line by line when first asked for. The outlines are not its business.
#pragma once

#include <cstdint>

#include "engine/fonts/FontFileBuffer.h"

class FontFileType1 : public FontFileBuffer {
 public:
  // A parser over the caller's bytes (PFB segments are joined into an owned copy). Never fails.
  static FontFileType1* FromMemory(const uint8_t* data, int32_t length);
  ~FontFileType1() override;

  // The FontName, or null when the program has none.
  const char* GetName();
  // 256 glyph names (null where a code has none), or null when no encoding was found.
  const char* const* GetEncoding();

 private:
  FontFileType1(const uint8_t* data, int32_t length);
  void JoinPfbSegments();
  void Parse();
  // Reads the lines of an Encoding array from pos; returns where the next line starts, or -1.
  int32_t ReadCustomEncoding(int32_t pos);
  void ReadDupLine(const char* line);
  // The line at pos: its length and where the next one starts (-1 at the end of the data).
  int32_t LineAt(int32_t pos, int32_t* next) const;

  char* name_ = nullptr;
  const char** encoding_ = nullptr;
  bool encodingOwned_ = false;
  bool parsed_ = false;
};
