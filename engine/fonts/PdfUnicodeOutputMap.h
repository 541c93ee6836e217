// Maps from Unicode to an output encoding (range tables or an encoder function), and their cache. The settings
// object owns them; nothing in this system maps a value through them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/fonts/PdfLockedRefCount.h"

class ByteString;

enum class PdfUnicodeOutputMapKind : int32_t { kFromFile = 0, kResident = 1, kFunction = 2 };

// Unicode values first..last map to output codes from firstCode, written in byteCount bytes.
struct PdfUnicodeOutputRange {
  uint32_t first;
  uint32_t last;
  uint32_t firstCode;
  int32_t byteCount;
};

class PdfUnicodeOutputMap {
 public:
  using Encoder = int (*)(unsigned unicode, char* out, int size);

  // A resident map over a static range table (not copied); name is copied.
  PdfUnicodeOutputMap(const char* name, bool unicodeOutput, const PdfUnicodeOutputRange* ranges, int32_t count);
  // A map through an encoder function.
  PdfUnicodeOutputMap(const char* name, bool unicodeOutput, Encoder encoder);
  PdfUnicodeOutputMap(const PdfUnicodeOutputMap&) = delete;
  PdfUnicodeOutputMap& operator=(const PdfUnicodeOutputMap&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  void AddRef();
  void Release();

  PdfUnicodeOutputMapKind GetKind() const { return kind_; }
  const ByteString* GetName() const { return name_; }
  bool IsUnicodeOutput() const { return unicodeOutput_; }

 private:
  ~PdfUnicodeOutputMap();

  ByteString* name_;
  PdfUnicodeOutputMapKind kind_;
  bool unicodeOutput_;
  const PdfUnicodeOutputRange* ranges_ = nullptr;
  Encoder encoder_ = nullptr;
  int32_t rangeCount_ = 0;
  PdfUnicodeOutputRange* extensions_ = nullptr;  // owned; empty in every map this system builds
  int32_t extensionCount_ = 0;
  PdfLockedRefCount refs_;
};

// Four map slots, released when the cache is destroyed.
class PdfUnicodeOutputMapCache {
 public:
  static constexpr int32_t kSize = 4;
  PdfUnicodeOutputMapCache() = default;
  ~PdfUnicodeOutputMapCache();
  PdfUnicodeOutputMapCache(const PdfUnicodeOutputMapCache&) = delete;
  PdfUnicodeOutputMapCache& operator=(const PdfUnicodeOutputMapCache&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

 private:
  PdfUnicodeOutputMap* slots_[kSize] = {};
};
