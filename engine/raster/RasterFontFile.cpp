/*
 * Reference counting and cleanup for loaded font files; the destructor removes the program file
 * only when deleteFile was set.
 */
#include "engine/raster/RasterFontFile.h"

#include "base/FileHelpers.h"

RasterFontFile::RasterFontFile(std::unique_ptr<RasterFontKey> key, std::unique_ptr<ByteString> fileName,
                               bool deleteFile)
    : key_(std::move(key)), fileName_(std::move(fileName)), deleteFile_(deleteFile) {}

RasterFontFile::~RasterFontFile() {
  if (deleteFile_) RemoveFontFile(fileName_.get());
}

void RasterFontFile::DecRef() {
  // Deleting runs the destructor, so the temporary file goes with the last reference.
  if (--refCount_ == 0) delete this;
}

void RemoveFontFile(const ByteString* name) {
  if (name) RemoveTempFile(name->GetData());
}
