/*
 * Backs the font parsers with one byte block: the constructor borrows or adopts it, and each
 * reader checks the position against length_, clearing the caller's ok flag and returning 0 on
 * failure. Derived parsers can swap in an owned block or drop leading bytes; the latter moves only
 * data_, while allocation_ keeps the pointer the destructor frees.
 */
#include "engine/fonts/FontFileBuffer.h"

#include <cstdio>

#include "base/CheckedAlloc.h"

// A null pointer or non-positive length gives length_ 0, so every reader then fails; allocation_
// is set only for an owned block.
FontFileBuffer::FontFileBuffer(const uint8_t* data, int32_t length, bool owned)
    : allocation_(owned ? const_cast<uint8_t*>(data) : nullptr),
      data_(data),
      length_(data && length > 0 ? length : 0),
      owned_(owned) {}

FontFileBuffer::~FontFileBuffer() {
  if (owned_) CheckedFree(allocation_);
}

uint8_t* FontFileBuffer::ReadFile(const char* path, int32_t* length) {
  *length = 0;
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  uint8_t* block = nullptr;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    // ftell's -1 on failure and an empty file both fail size > 0; the upper bound keeps the size
    // in int32_t.
    if (size > 0 && size <= 0x7FFFFFFF && std::fseek(f, 0, SEEK_SET) == 0) {
      try {
        block = static_cast<uint8_t*>(CheckedAlloc(static_cast<int32_t>(size)));
      } catch (...) {
        std::fclose(f);
        throw;
      }
      if (std::fread(block, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size)) {
        *length = static_cast<int32_t>(size);
      } else {
        CheckedFree(block);
        block = nullptr;
      }
    }
  }
  std::fclose(f);
  return block;
}

bool FontFileBuffer::CheckRegion(int32_t pos, int32_t size) const {
  if (pos < 0 || size < 0) return false;
  // The sum is formed in 64 bits, so pos 0x7FFFFFF0 with size 0x20 is rejected instead of
  // wrapping.
  return static_cast<int64_t>(pos) + size <= length_;
}

int FontFileBuffer::GetU8(int32_t pos, bool* ok) const {
  if (pos < 0 || pos >= length_) {
    *ok = false;
    return 0;
  }
  return data_[pos];
}

int FontFileBuffer::GetU16BE(int32_t pos, bool* ok) const {
  // The second byte is pos + 1: with length_ 4, pos 2 reads bytes 2 and 3 and pos 3 fails.
  if (pos < 0 || pos >= length_ - 1) {
    *ok = false;
    return 0;
  }
  return (data_[pos] << 8) | data_[pos + 1];
}

int FontFileBuffer::GetS16BE(int32_t pos, bool* ok) const {
  int v = GetU16BE(pos, ok);
  return v >= 0x8000 ? v - 0x10000 : v;
}

uint32_t FontFileBuffer::GetU32BE(int32_t pos, bool* ok) const {
  if (pos < 0 || pos > 0x7FFFFFFC || pos >= length_ - 3) {
    *ok = false;
    return 0;
  }
  const uint8_t* p = data_ + pos;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint32_t FontFileBuffer::GetU32LE(int32_t pos, bool* ok) const {
  if (pos < 0 || pos > 0x7FFFFFFC || pos >= length_ - 3) {
    *ok = false;
    return 0;
  }
  const uint8_t* p = data_ + pos;
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

uint32_t FontFileBuffer::GetUVarBE(int32_t pos, int32_t size, bool* ok) const {
  if (size < 0 || size > 4 || !CheckRegion(pos, size)) {
    *ok = false;
    return 0;
  }
  uint32_t v = 0;
  for (int32_t i = 0; i < size; ++i) v = (v << 8) | data_[pos + i];
  return v;
}

void FontFileBuffer::ReplaceData(uint8_t* block, int32_t length) {
  if (owned_) CheckedFree(allocation_);
  allocation_ = block;
  data_ = block;
  length_ = block && length > 0 ? length : 0;
  owned_ = true;
}

void FontFileBuffer::SkipLeadingBytes(int32_t count) {
  if (count <= 0) return;
  if (count > length_) count = length_;
  data_ += count;
  length_ -= count;
}

void FontFileBuffer::FreeGlyphNameTable(const char** table) {
  if (!table) return;
  for (int i = 0; i < 256; ++i) CheckedFree(const_cast<char*>(table[i]));
  CheckedFree(table);
}
