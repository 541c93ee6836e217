// A font program opened as a FreeType face, with the map from character codes to glyph indices that the
// PDF font calls for, and the kind flags that choose the glyph load flags.
#pragma once

#include <cstdint>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/CheckedAlloc.h"
#include "engine/raster/RasterFontFile.h"
#include "engine/raster/RasterFontProgram.h"

class RasterFreeTypeEngine;

// A code-to-glyph map in a block from the checked allocators; -1 entries map a code to nothing.
struct RasterCodeMapDeleter {
  void operator()(int* p) const { CheckedFree(p); }
};
using RasterCodeMap = std::unique_ptr<int[], RasterCodeMapDeleter>;

class RasterFreeTypeFontFile final : public RasterFontFile {
 public:
  // Takes face, key, fileName and map over and enters the engine's register. A face opened from memory has
  // no file name and keeps bytes, the program it reads, for as long as it lives.
  RasterFreeTypeFontFile(RasterFreeTypeEngine* engine, std::unique_ptr<RasterFontKey> key,
                         std::unique_ptr<ByteString> fileName, bool deleteFile, FT_Face face, RasterCodeMap map,
                         int32_t mapLength, bool trueType, bool type1, RasterFontBytes bytes = nullptr);
  ~RasterFreeTypeFontFile() override;

  std::unique_ptr<RasterFont> MakeFont(const double m[4], const double t[4]) override;

  // The glyph index of code: its map entry when the map holds it, else the code itself. False for a code
  // mapped to nothing or a negative code.
  bool MapCode(int32_t code, FT_UInt* index) const {
    int32_t glyph = code;
    if (code >= 0 && code < mapLength_) glyph = map_[code];
    if (glyph < 0) return false;
    *index = static_cast<FT_UInt>(glyph);
    return true;
  }

  RasterFreeTypeEngine* GetEngine() const { return engine_; }
  FT_Face GetFace() const { return face_; }
  const int* GetMap() const { return map_.get(); }
  int32_t GetMapLength() const { return mapLength_; }
  bool IsTrueType() const { return trueType_; }
  bool IsType1() const { return type1_; }
  bool IsInMemory() const { return bytes_ != nullptr; }

 private:
  friend class RasterFreeTypeEngine;

  RasterFreeTypeEngine* engine_;
  RasterFontBytes bytes_;  // the program a face opened from memory reads
  FT_Face face_;
  RasterCodeMap map_;
  int32_t mapLength_;
  bool trueType_;
  bool type1_;
  // Links of the engine's register.
  RasterFreeTypeFontFile* prev_ = nullptr;
  RasterFreeTypeFontFile* next_ = nullptr;
};
