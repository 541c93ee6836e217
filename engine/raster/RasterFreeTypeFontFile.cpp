/*
 * Registers each FreeType face in its engine's doubly linked list while it lives, and builds fonts
 * on that one shared face. The constructor pushes the file onto the head of the engine's list; the
 * destructor closes the face and unlinks the file, so the engine's delete-until-empty loop in its
 * own destructor ends.
 */
#include "engine/raster/RasterFreeTypeFontFile.h"

#include "engine/raster/RasterFreeTypeEngine.h"
#include "engine/raster/RasterFreeTypeFont.h"

RasterFreeTypeFontFile::RasterFreeTypeFontFile(RasterFreeTypeEngine* engine, std::unique_ptr<RasterFontKey> key,
                                               std::unique_ptr<ByteString> fileName, bool deleteFile, FT_Face face,
                                               RasterCodeMap map, int32_t mapLength, bool trueType, bool type1,
                                               RasterFontBytes bytes)
    : RasterFontFile(std::move(key), std::move(fileName), deleteFile),
      engine_(engine),
      bytes_(std::move(bytes)),
      face_(face),
      map_(std::move(map)),
      mapLength_(map_ ? mapLength : 0),
      trueType_(trueType),
      type1_(type1) {
  // New files go in front: prev_ stays null, which marks the head.
  next_ = engine_->files_;
  if (next_) next_->prev_ = this;
  engine_->files_ = this;
}

RasterFreeTypeFontFile::~RasterFreeTypeFontFile() {
  FT_Done_Face(face_);  // its sizes go with it
  if (prev_) {
    prev_->next_ = next_;
  } else {
    // The head has no prev_, so the engine's pointer moves on instead.
    engine_->files_ = next_;
  }
  if (next_) next_->prev_ = prev_;
}

std::unique_ptr<RasterFont> RasterFreeTypeFontFile::MakeFont(const double m[4], const double t[4]) {
  auto font = std::make_unique<RasterFreeTypeFont>(this, m, t);
  font->InitCache();
  return font;
}
