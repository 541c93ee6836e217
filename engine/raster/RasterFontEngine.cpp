#include "engine/raster/RasterFontEngine.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "base/FileHelpers.h"
#include "engine/raster/RasterFreeTypeEngine.h"
#include "platform/UnfinishedFiles.h"

// Each cached font's file may be a temporary one, and a load adds two more for a moment (an embedded TrueType
// program and its repaired copy); all are listed for a second end signal to remove, beside a run's other files.
static_assert(RasterFontEngine::kFontSlots + 2 <= platform::kUnfinishedFileSlots / 2,
              "the list of unfinished files has room for every temporary font file of a document");

RasterFontEngine::RasterFontEngine(bool freeTypeEnabled, bool hintingOff, bool antiAlias) {
  if (freeTypeEnabled) freeType_ = RasterFreeTypeEngine::Create(antiAlias, hintingOff);
}

RasterFontEngine::~RasterFontEngine() {
  // Fonts first: they hold their files, whose faces belong to the library.
  for (auto& font : fonts_) font.reset();
  freeType_.reset();
}

RasterFontFile* RasterFontEngine::GetFontFile(const RasterFontKey& key) const {
  for (const auto& font : fonts_) {
    if (font && font->GetFontFile() && font->GetFontFile()->GetKey()->Matches(key)) return font->GetFontFile();
  }
  return nullptr;
}

template <typename Load>
RasterFontFile* RasterFontEngine::WithFreeType(const char* fileName, bool deleteFile, Load load) {
  if (freeType_) return load(freeType_.get());
  // Nothing can load; a temporary file handed over goes at once, as after any failed load.
  if (deleteFile) RemoveTempFile(fileName);
  return nullptr;
}

RasterFontFile* RasterFontEngine::LoadType1Font(std::unique_ptr<RasterFontKey> key, const char* fileName,
                                                bool deleteFile, const char* const* glyphNames,
                                                int32_t faceIndex) {
  return WithFreeType(fileName, deleteFile, [&](RasterFreeTypeEngine* ft) {
    return ft->LoadType1Font(std::move(key), fileName, deleteFile, glyphNames, faceIndex);
  });
}

RasterFontFile* RasterFontEngine::LoadCidFont(std::unique_ptr<RasterFontKey> key, const char* fileName,
                                              bool deleteFile) {
  return WithFreeType(fileName, deleteFile, [&](RasterFreeTypeEngine* ft) {
    return ft->LoadCidFont(std::move(key), fileName, deleteFile);
  });
}

RasterFontFile* RasterFontEngine::LoadOpenTypeCffCidFont(std::unique_ptr<RasterFontKey> key, const char* fileName,
                                                         bool deleteFile, RasterCodeMap map, int32_t mapLength,
                                                         int32_t faceIndex) {
  return WithFreeType(fileName, deleteFile, [&](RasterFreeTypeEngine* ft) {
    return ft->LoadOpenTypeCffCidFont(std::move(key), fileName, deleteFile, std::move(map), mapLength, faceIndex);
  });
}

RasterFontFile* RasterFontEngine::LoadTrueTypeFont(std::unique_ptr<RasterFontKey> key, const char* fileName,
                                                   int32_t faceIndex, bool deleteFile, RasterCodeMap map,
                                                   int32_t mapLength) {
  return WithFreeType(fileName, deleteFile, [&](RasterFreeTypeEngine* ft) {
    return ft->LoadTrueTypeFont(std::move(key), fileName, faceIndex, deleteFile, std::move(map), mapLength);
  });
}

RasterFont* RasterFontEngine::GetFont(RasterFontFile* file, const double t[4], const double ctm[6]) {
  if (!file) return nullptr;
  // Glyph matrix: text space to device pixels, with y turned upward as FreeType wants it.
  double m[4] = {t[0] * ctm[0] + t[1] * ctm[2], -(t[0] * ctm[1] + t[1] * ctm[3]), t[2] * ctm[0] + t[3] * ctm[2],
                 -(t[2] * ctm[1] + t[3] * ctm[3])};
  // A degenerate (or non-finite) transform still gives a tiny font, so that its glyphs draw as next to nothing.
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!(std::fabs(det) >= kMinDeterminant) || !std::isfinite(det)) {
    m[0] = kMinDeterminant;
    m[1] = m[2] = 0;
    m[3] = kMinDeterminant;
  }
  // Non-finite text matrix entries never compare equal; as zeros they key the cache like any other matrix.
  double tm[4];
  for (int i = 0; i < 4; ++i) tm[i] = std::isfinite(t[i]) ? t[i] : 0;

  for (int32_t i = 0; i < kFontSlots; ++i) {
    if (fonts_[i] && fonts_[i]->Matches(file, m, tm)) {
      for (int32_t j = i; j > 0; --j) std::swap(fonts_[j], fonts_[j - 1]);
      return fonts_[0].get();
    }
  }
  std::unique_ptr<RasterFont> font = file->MakeFont(m, tm);
  // The least recently used font goes (and its file with it when no other font holds that).
  fonts_[kFontSlots - 1] = std::move(font);
  for (int32_t j = kFontSlots - 1; j > 0; --j) std::swap(fonts_[j], fonts_[j - 1]);
  return fonts_[0].get();
}
