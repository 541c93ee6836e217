// The FreeType side of the font engine: one FreeType library instance per document, the loaders that open
// font files as FreeType faces, and the register of the files it loaded, which it deletes (with their
// temporary files) before the library goes.
#pragma once

#include <cstdint>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/raster/RasterFontKey.h"
#include "engine/raster/RasterFontProgram.h"
#include "engine/raster/RasterFreeTypeFontFile.h"

class RasterFreeTypeEngine {
 public:
  // Null when the library cannot be initialised.
  static std::unique_ptr<RasterFreeTypeEngine> Create(bool antiAlias, bool hintingOff);
  ~RasterFreeTypeEngine();
  RasterFreeTypeEngine(const RasterFreeTypeEngine&) = delete;
  RasterFreeTypeEngine& operator=(const RasterFreeTypeEngine&) = delete;

  // Every loader takes over key and map, and a temporary program file too: on success they belong to the new
  // font file (at reference count 0: hand it to the font engine's GetFont), on failure they are freed and the
  // file is removed from the disk before the loader returns null. Each reads its program from a file or from
  // memory (RasterFontProgram); the forms with a file name and deleteFile read a file.

  // A Type 1 or 8-bit CFF program (bare or OpenType); glyphNames are the 256 names of the PDF encoding (each
  // may be null), looked up in the font to map codes to glyphs.
  RasterFontFile* LoadType1Font(std::unique_ptr<RasterFontKey> key, const RasterFontProgram& program,
                                const char* const* glyphNames, int32_t faceIndex = 0);
  RasterFontFile* LoadType1Font(std::unique_ptr<RasterFontKey> key, const char* fileName, bool deleteFile,
                                const char* const* glyphNames, int32_t faceIndex = 0) {
    return LoadType1Font(std::move(key), RasterFontProgram::File(fileName, deleteFile), glyphNames, faceIndex);
  }
  // A CID-keyed Type 1 or bare CFF program: FreeType takes CIDs as glyph indices and maps them itself.
  RasterFontFile* LoadCidFont(std::unique_ptr<RasterFontKey> key, const RasterFontProgram& program);
  RasterFontFile* LoadCidFont(std::unique_ptr<RasterFontKey> key, const char* fileName, bool deleteFile) {
    return LoadCidFont(std::move(key), RasterFontProgram::File(fileName, deleteFile));
  }
  // A CID-keyed OpenType CFF program. Without a map of the caller's, CIDs are mapped through the charset of
  // the font's CFF table, since FreeType reads glyph indices of such fonts as they stand.
  RasterFontFile* LoadOpenTypeCffCidFont(std::unique_ptr<RasterFontKey> key, const RasterFontProgram& program,
                                         RasterCodeMap map, int32_t mapLength, int32_t faceIndex = 0);
  RasterFontFile* LoadOpenTypeCffCidFont(std::unique_ptr<RasterFontKey> key, const char* fileName,
                                         bool deleteFile, RasterCodeMap map, int32_t mapLength,
                                         int32_t faceIndex = 0) {
    return LoadOpenTypeCffCidFont(std::move(key), RasterFontProgram::File(fileName, deleteFile), std::move(map),
                                  mapLength, faceIndex);
  }
  // A TrueType program (face faceIndex of a collection), loaded from a repaired copy in a temporary file of
  // its own, or in memory when that file cannot be written; a temporary input file is removed as soon as the
  // copy is made.
  RasterFontFile* LoadTrueTypeFont(std::unique_ptr<RasterFontKey> key, const RasterFontProgram& program,
                                   int32_t faceIndex, RasterCodeMap map, int32_t mapLength);
  RasterFontFile* LoadTrueTypeFont(std::unique_ptr<RasterFontKey> key, const char* fileName, int32_t faceIndex,
                                   bool deleteFile, RasterCodeMap map, int32_t mapLength) {
    return LoadTrueTypeFont(std::move(key), RasterFontProgram::File(fileName, deleteFile), faceIndex,
                            std::move(map), mapLength);
  }

  bool IsAntiAliased() const { return antiAlias_; }
  bool IsHintingOff() const { return hintingOff_; }
  // The library is newer than 2.1.7 and reads CID-keyed fonts itself.
  bool IsCidCapable() const { return cidCapable_; }
  FT_Library GetLibrary() const { return library_; }
  // Font files alive now, used or not.
  int32_t GetFileCount() const;
  // Faces opened so far, and how many of them from memory.
  int64_t GetFacesOpened() const { return facesOpened_; }
  int64_t GetMemoryFacesOpened() const { return memoryFacesOpened_; }
  // map[code] = the glyph index FT_Get_Name_Index gives for glyphNames[code] (0 for a null name), for the 256
  // codes, looked up through one pass over the face's glyph names.
  static void MapGlyphNames(FT_Face face, const char* const* glyphNames, int* map);

 private:
  friend class RasterFreeTypeFontFile;  // files enter and leave the register themselves

  RasterFreeTypeEngine(bool antiAlias, bool hintingOff, FT_Library library, bool cidCapable);
  // Opens face faceIndex of the program and makes the font file; on failure frees everything and removes a
  // temporary program file.
  RasterFontFile* OpenFace(std::unique_ptr<RasterFontKey> key, const RasterFontProgram& program,
                           int32_t faceIndex, RasterCodeMap map, int32_t mapLength, bool trueType, bool type1,
                           const char* const* glyphNames);

  bool antiAlias_;
  bool hintingOff_;
  FT_Library library_;
  bool cidCapable_;
  RasterFreeTypeFontFile* files_ = nullptr;
  int64_t facesOpened_ = 0;
  int64_t memoryFacesOpened_ = 0;
};
