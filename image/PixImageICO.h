// The ICO codec of the image container (format 5): writes one icon image (pictures above 255 pixels on a side
// as an embedded PNG), or appends to a file of several; reads the icon image the frame field selects, in the
// bitmap layout with its transparency mask or as an embedded PNG.
#pragma once

#include <cstdint>

#include "image/PixImage.h"

class PixImageICO : public PixImage {
 public:
  PixImageICO() : PixImage(kPixICO) {}

  // With append false and pageCount 0 writes a file of one image. With append the stream already holds the
  // header; pageCount equal to the frame count writes this image's directory entry, below it its data.
  bool Encode(ImageStream* stream, bool append = false, int32_t pageCount = 0);
  bool Decode(ImageStream* stream);

 private:
  // Applies the AND mask (rows bottom-up, a set bit for a transparent pixel).
  void ApplyMask(const uint8_t* mask, uint32_t maskRowBytes, bool hadAlpha);

  // Where the next image's data goes, kept across appended pages.
  uint32_t nextOffset_ = 0;
};
