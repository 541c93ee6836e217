// The metafile reader of the image container (format 10): placeable Windows metafiles and enhanced metafiles
// played into a 24-bit picture on white through the metafile player, which draws the state, object,
// shape, path, text and bitmap records of both formats.
#pragma once

#include <cstdint>

#include "image/PixImage.h"

class PixImageWMF : public PixImage {
 public:
  PixImageWMF() : PixImage(kPixWMF) {}

  // Forced sizes of 0 keep the metafile's own size; pictures are at most 4000 pixels on a side.
  bool Decode(ImageStream* stream, int32_t forcedWidth = 0, int32_t forcedHeight = 0);
  // Always false: with a stream, "Save WMF not supported".
  bool Encode(ImageStream* stream);

  // Scales a size down proportionally so that neither side passes 4000.
  static void LimitSize(int64_t* width, int64_t* height);

 private:
  const char* DecodeMetafile(ImageStream* stream, int32_t forcedWidth, int32_t forcedHeight);
};

#include "image/PixImageCodec.h"
// The dispatch asks for the metafile's own size.
template <>
struct PixImageCodecCalls<PixImageWMF> {
  static bool Encode(PixImageWMF& codec, ImageStream* stream, uint32_t) { return codec.Encode(stream); }
  static bool Decode(PixImageWMF& codec, ImageStream* stream, uint32_t) { return codec.Decode(stream, 0, 0); }
};
