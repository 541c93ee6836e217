// A font program loaded by the font engine, shared by the fonts made from it at different sizes and
// transforms. It is reference counted by those fonts and deletes itself, and the temporary file it was
// loaded from, when the last of them goes.
#pragma once

#include <cstdint>
#include <memory>

#include "base/ByteString.h"
#include "engine/raster/RasterFontKey.h"

class RasterFont;

class RasterFontFile {
 public:
  virtual ~RasterFontFile();
  RasterFontFile(const RasterFontFile&) = delete;
  RasterFontFile& operator=(const RasterFontFile&) = delete;

  // A new font of this file with glyph matrix m (text space to device pixels) and text matrix t, its glyph
  // cache ready.
  virtual std::unique_ptr<RasterFont> MakeFont(const double m[4], const double t[4]) = 0;

  void IncRef() { ++refCount_; }
  // Deletes this file when the count falls to 0.
  void DecRef();
  int32_t GetRefCount() const { return refCount_; }

  const RasterFontKey* GetKey() const { return key_.get(); }
  // The file the program was loaded from, which is deleted with this object when DeletesFile.
  const ByteString* GetFileName() const { return fileName_.get(); }
  bool DeletesFile() const { return deleteFile_; }

 protected:
  RasterFontFile(std::unique_ptr<RasterFontKey> key, std::unique_ptr<ByteString> fileName, bool deleteFile);

 private:
  std::unique_ptr<RasterFontKey> key_;
  std::unique_ptr<ByteString> fileName_;
  bool deleteFile_;
  int32_t refCount_ = 0;
};

// Removes a temporary font file from the disk (and from the files a second end signal removes); a null name does
// nothing.
void RemoveFontFile(const ByteString* name);
