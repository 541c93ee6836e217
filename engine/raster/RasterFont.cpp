#include "engine/raster/RasterFont.h"

#include <algorithm>
#include <utility>

#include "engine/raster/RasterFontFile.h"
#include "engine/raster/RasterGlyphCache.h"
#include "engine/raster/RasterPath.h"
#include "engine/raster/RasterTypes.h"

RasterFont::RasterFont() = default;

RasterFont::RasterFont(RasterFontFile* file, const double m[4], const double t[4], bool antiAliased)
    : fontFile_(file), antiAliased_(antiAliased) {
  std::copy(m, m + 4, matrix_);
  std::copy(t, t + 4, textMatrix_);
  if (fontFile_) fontFile_->IncRef();
}

RasterFont::~RasterFont() {
  cache_.reset();
  if (fontFile_) fontFile_->DecRef();
}

void RasterFont::SetGlyphBox(int64_t xMin, int64_t yMin, int64_t xMax, int64_t yMax) {
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kRasterIntLimit, kRasterIntLimit)); };
  xMin_ = clamp(xMin);
  yMin_ = clamp(yMin);
  xMax_ = clamp(xMax);
  yMax_ = clamp(yMax);
  // At most 2^30 + 3: fits, and the cache refuses such sizes anyway.
  glyphWidth_ = xMax_ - xMin_ + 3;
  glyphHeight_ = yMax_ - yMin_ + 3;
}

void RasterFont::InitCache() {
  cache_ = RasterGlyphCache::Create(glyphWidth_, glyphHeight_, antiAliased_);
}

bool RasterFont::Matches(const RasterFontFile* file, const double m[4], const double t[4]) const {
  return file == fontFile_ && std::equal(m, m + 4, matrix_) && std::equal(t, t + 4, textMatrix_);
}

bool RasterFont::GetGlyph(int32_t code, int32_t xFraction, int32_t yFraction, RasterGlyphBitmap* out) {
  // Small anti-aliased glyphs are placed to a quarter pixel; large or one-bit ones to a whole pixel.
  if (!PlacesByQuarterPixel()) xFraction = yFraction = 0;
  if (cache_ && cache_->Lookup(code, xFraction, yFraction, out)) return true;
  RasterGlyphBitmap glyph;
  if (!MakeGlyph(code, xFraction, yFraction, &glyph)) return false;
  if (cache_ && cache_->Store(code, xFraction, yFraction, glyph, out)) return true;
  // Larger than the box (the font's box understates its glyphs), or no cache: handed over to the caller.
  *out = std::move(glyph);
  return true;
}

bool RasterFont::MakeGlyph(int32_t, int32_t, int32_t, RasterGlyphBitmap*) { return false; }

std::unique_ptr<RasterPath> RasterFont::GetGlyphPath(int32_t) { return nullptr; }
