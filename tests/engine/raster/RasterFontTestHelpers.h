// Installed fonts, direct FreeType renderings to compare the font engine against, temporary-file counting and
// small font-file patches shared by the font engine tests.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/FileHelpers.h"
#include "engine/raster/RasterFontEngine.h"
#include "engine/raster/RasterFreeTypeFont.h"
#include "engine/raster/RasterGlyphBitmap.h"
#include "tests/support/TestSupport.h"

namespace fonttest {

inline const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char kLiberation[] = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
inline const char kNimbusType1[] = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
inline const char kNimbusOtf[] = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
inline const char kNotoCjk[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

inline bool Exists(const char* path) { return std::filesystem::exists(path); }

// An upright device: y downward, no scaling.
inline const double kTopDown[6] = {1, 0, 0, -1, 0, 0};

// A glyph as plain values.
struct Glyph {
  bool ok = false;
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::vector<uint8_t> data;
};

inline int32_t RowBytes(int32_t width, bool antiAliased) { return antiAliased ? width : (width + 7) >> 3; }

inline Glyph FromBitmap(const RasterGlyphBitmap& g) {
  Glyph out;
  out.ok = true;
  out.x = g.x;
  out.y = g.y;
  out.width = g.width;
  out.height = g.height;
  const size_t n = static_cast<size_t>(RowBytes(g.width, g.antiAliased)) * static_cast<size_t>(g.height);
  out.data.assign(g.data, g.data + n);
  return out;
}

// GetGlyph through the font, freeing handed-over data.
inline Glyph Get(RasterFont* font, int32_t code, int32_t xFraction = 0, bool* handedOver = nullptr) {
  RasterGlyphBitmap g;
  if (!font->GetGlyph(code, xFraction, 0, &g)) return Glyph();
  Glyph out = FromBitmap(g);
  if (handedOver) *handedOver = g.OwnsData();
  return out;
}

inline FT_Fixed Fixed(double v) { return static_cast<FT_Fixed>(v * 65536.0); }

// The same glyph rendered by FreeType directly from the original file: pixel size and transform taken from the
// glyph matrix m as the engine's contract says, offset in quarter pixels.
inline Glyph RenderDirect(const char* path, int faceIndex, FT_UInt index, const double m[4], int xFraction,
                          int32_t loadFlags, bool antiAliased) {
  Glyph out;
  FT_Library library;
  if (FT_Init_FreeType(&library)) return out;
  FT_Face face;
  if (FT_New_Face(library, path, faceIndex, &face) == 0) {
    const int size = static_cast<int>(std::floor(std::sqrt(m[2] * m[2] + m[3] * m[3]) + 0.5));
    FT_Set_Pixel_Sizes(face, 0, size);
    FT_Matrix matrix = {Fixed(m[0] / size), Fixed(m[2] / size), Fixed(m[1] / size), Fixed(m[3] / size)};
    FT_Vector offset = {xFraction * 16, 0};
    FT_Set_Transform(face, &matrix, &offset);
    if (FT_Load_Glyph(face, index, loadFlags) == 0 &&
        FT_Render_Glyph(face->glyph, antiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0 &&
        face->glyph->bitmap.width > 0 && face->glyph->bitmap.rows > 0) {
      const FT_Bitmap& b = face->glyph->bitmap;
      out.ok = true;
      out.x = -face->glyph->bitmap_left;
      out.y = face->glyph->bitmap_top;
      out.width = static_cast<int32_t>(b.width);
      out.height = static_cast<int32_t>(b.rows);
      const int32_t rowBytes = RowBytes(out.width, antiAliased);
      for (int32_t row = 0; row < out.height; ++row) {
        const uint8_t* src = b.buffer + row * b.pitch;
        out.data.insert(out.data.end(), src, src + rowBytes);
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

// The glyph index of a Unicode character, or of a glyph name, read by FreeType from the original file.
inline FT_UInt DirectIndex(const char* path, int faceIndex, unsigned long unicode, const char* name = nullptr) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_UInt index = 0;
  if (FT_New_Face(library, path, faceIndex, &face) == 0) {
    index = name ? FT_Get_Name_Index(face, const_cast<char*>(name)) : FT_Get_Char_Index(face, unicode);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return index;
}

// Files in a folder.
inline int CountFiles(const std::string& dir) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++n;
  }
  return n;
}

// Writes bytes to a new temporary file as the device does with an embedded font program; returns its name.
inline std::string WriteTemp(const std::vector<unsigned char>& bytes) {
  std::unique_ptr<ByteString> name;
  FILE* file = nullptr;
  if (!OpenTempFile(&name, &file, "wb", nullptr)) return std::string();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return name->GetData();
}

// Offset of a table in a single TrueType font, or 0.
inline size_t TableOffset(const std::vector<unsigned char>& font, const char* tag) {
  const size_t count = (static_cast<size_t>(font[4]) << 8) | font[5];
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* rec = font.data() + 12 + 16 * i;
    if (std::equal(tag, tag + 4, rec)) {
      return (static_cast<size_t>(rec[8]) << 24) | (static_cast<size_t>(rec[9]) << 16) |
             (static_cast<size_t>(rec[10]) << 8) | rec[11];
    }
  }
  return 0;
}

inline void PutU16(std::vector<unsigned char>* font, size_t at, int value) {
  (*font)[at] = static_cast<unsigned char>((value >> 8) & 0xFF);
  (*font)[at + 1] = static_cast<unsigned char>(value & 0xFF);
}

// A copy of a TrueType font with its head table's unitsPerEm and bounding box replaced.
inline std::vector<unsigned char> PatchHead(const char* path, int unitsPerEm, int xMin, int yMin, int xMax,
                                            int yMax) {
  std::vector<unsigned char> font = testsupport::ReadFileBytes(path);
  const size_t head = TableOffset(font, "head");
  PutU16(&font, head + 18, unitsPerEm);
  PutU16(&font, head + 36, xMin);
  PutU16(&font, head + 38, yMin);
  PutU16(&font, head + 40, xMax);
  PutU16(&font, head + 42, yMax);
  return font;
}

// The engine's font for file at an upright size in pixels.
inline RasterFont* FontAt(RasterFontEngine* engine, RasterFontFile* file, double size) {
  const double t[4] = {size, 0, 0, size};
  return engine->GetFont(file, t, kTopDown);
}

inline std::unique_ptr<RasterFontKey> Key(int32_t num) { return std::make_unique<RasterDeviceFontKey>(num, 0); }

}  // namespace fonttest
