// A font file held whole in memory with bounds-checked big-endian readers: the base of the CFF, Type 1 and
// TrueType parsers. Every read takes an ok flag that a failure clears (a success leaves it alone).
#pragma once

#include <cstdint>

class FontFileBuffer {
 public:
  // Borrows data, or takes it over when owned (it must then come from CheckedAlloc).
  FontFileBuffer(const uint8_t* data, int32_t length, bool owned);
  virtual ~FontFileBuffer();
  FontFileBuffer(const FontFileBuffer&) = delete;
  FontFileBuffer& operator=(const FontFileBuffer&) = delete;

  // The whole file in a new CheckedAlloc block (the caller frees it), or null when it cannot be read whole
  // or is empty or larger than 2 GiB - 1.
  static uint8_t* ReadFile(const char* path, int32_t* length);

  int GetU8(int32_t pos, bool* ok) const;
  int GetS16BE(int32_t pos, bool* ok) const;
  int GetU16BE(int32_t pos, bool* ok) const;
  uint32_t GetU32BE(int32_t pos, bool* ok) const;
  uint32_t GetU32LE(int32_t pos, bool* ok) const;
  // size 0 gives 0 without failing; size 1 to 4 reads that many bytes big-endian.
  uint32_t GetUVarBE(int32_t pos, int32_t size, bool* ok) const;
  // [pos, pos + size) lies inside the data.
  bool CheckRegion(int32_t pos, int32_t size) const;

  const uint8_t* GetData() const { return data_; }
  int32_t GetLength() const { return length_; }

 protected:
  // Replaces the data by an owned CheckedAlloc block (the old one freed when owned).
  void ReplaceData(uint8_t* block, int32_t length);
  // Frees an owned table of 256 owned glyph names.
  static void FreeGlyphNameTable(const char** table);
  // Drops `count` leading bytes (CFF data behind one stray byte).
  void SkipLeadingBytes(int32_t count);

  uint8_t* allocation_;
  const uint8_t* data_;
  int32_t length_;
  bool owned_;
};
