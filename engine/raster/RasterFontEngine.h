// The raster device's glyph source for one document: loads font programs through FreeType into font files
// and keeps the 32 most recently used fonts (a font file at one size and transform, with its glyph cache).
// Destroying it closes every font and file and removes every temporary font file it was handed.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/raster/RasterFont.h"
#include "engine/raster/RasterFontFile.h"
#include "engine/raster/RasterFontKey.h"
#include "engine/raster/RasterFreeTypeFontFile.h"

class PdfFont;
class PdfXrefTable;
class RasterFreeTypeEngine;

class RasterFontEngine {
 public:
  // Fonts kept, most recently used first. A text justified by stretching its fonts slightly draws each font
  // at many widths, every width a font of its own with its own glyphs: 32 keep such a page's fonts from being
  // made again and again.
  static constexpr int32_t kFontSlots = 32;
  // Glyph matrices whose determinant is below this are replaced by a tiny upright one.
  static constexpr double kMinDeterminant = 0.01;
  // Embedded font programs longer than this are not written out (no real font comes near it).
  static constexpr int64_t kMaxEmbeddedFontBytes = int64_t{1} << 27;

  // Without FreeType (disabled, or its library fails to start) nothing loads and no text is drawn.
  RasterFontEngine(bool freeTypeEnabled, bool hintingOff, bool antiAlias);
  ~RasterFontEngine();
  RasterFontEngine(const RasterFontEngine&) = delete;
  RasterFontEngine& operator=(const RasterFontEngine&) = delete;

  // The font file of the first cached font whose file's key matches key, or null.
  RasterFontFile* GetFontFile(const RasterFontKey& key) const;

  // The loaders. Each takes key and map over, and with deleteFile (a temporary file) the file too: the new
  // font file owns them, or, when the load fails (null), they are freed and the file is removed at once. A
  // loaded file is used by handing it to GetFont; one that never is goes when the engine does. The programs
  // of PDF fonts go through RasterFreeTypeEngine's loaders, which read from memory too.
  RasterFontFile* LoadType1Font(std::unique_ptr<RasterFontKey> key, const char* fileName, bool deleteFile,
                                const char* const* glyphNames, int32_t faceIndex = 0);
  RasterFontFile* LoadCidFont(std::unique_ptr<RasterFontKey> key, const char* fileName, bool deleteFile);
  RasterFontFile* LoadOpenTypeCffCidFont(std::unique_ptr<RasterFontKey> key, const char* fileName,
                                         bool deleteFile, RasterCodeMap map, int32_t mapLength,
                                         int32_t faceIndex = 0);
  RasterFontFile* LoadTrueTypeFont(std::unique_ptr<RasterFontKey> key, const char* fileName, int32_t faceIndex,
                                   bool deleteFile, RasterCodeMap map, int32_t mapLength);

  // The font file of a PDF font: found again among the cached fonts by the font's object, or located
  // (embedded, installed or substitute), its embedded program written to a temporary file (kept in memory
  // where none can be written), and loaded by its kind with the code-to-glyph map the kind calls for. Null
  // when the font is a Type 3 font, cannot be located or does not load, with *failure (when given) set to the
  // reason; no temporary file survives a failure. A font that failed is not tried again in this document. The
  // file's key is a RasterDeviceFontKey that tells which substitute font stands in, if any.
  RasterFontFile* LoadPdfFont(PdfXrefTable* xref, PdfFont* font, const char** failure = nullptr);

  // The font of file with text matrix t (text space to user space, font size included) under the transform
  // ctm (user space to device pixels); made on first use, then found again and moved to the front. The font
  // stays valid while it is among the cached fonts.
  RasterFont* GetFont(RasterFontFile* file, const double t[4], const double ctm[6]);

  bool HasFreeType() const { return freeType_ != nullptr; }
  RasterFreeTypeEngine* GetFreeTypeEngine() const { return freeType_.get(); }
  // The cached font in slot i (0 most recently used), or null.
  RasterFont* GetCachedFont(int32_t i) const { return i >= 0 && i < kFontSlots ? fonts_[i].get() : nullptr; }

 private:
  // Runs load with the FreeType engine; without one, removes a handed-over temporary file and gives null.
  template <typename Load>
  RasterFontFile* WithFreeType(const char* fileName, bool deleteFile, Load load);
  // LoadPdfFont's work, null with the reason in *failure.
  RasterFontFile* LoadLocatedFont(PdfXrefTable* xref, PdfFont* font, std::unique_ptr<RasterDeviceFontKey> key,
                                  const char** failure);

  std::unique_ptr<RasterFreeTypeEngine> freeType_;
  std::unique_ptr<RasterFont> fonts_[kFontSlots];
  // The PDF fonts that did not load, by object and generation, with the reason.
  std::unordered_map<uint64_t, const char*> failed_;
};
