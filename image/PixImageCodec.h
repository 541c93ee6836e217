// The hook through which encode and decode dispatch reach a codec. Each format's codec is one class PixImageXXX
// deriving from PixImage, with a default constructor (an image of the codec's own type) and Encode and Decode
// on an ImageStream; it joins the dispatch with one entry in FindPixImageCodec (PixImageCodecTable.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "image/PixImage.h"

class ImageStream;

// The calls the dispatch makes on a codec object. A codec whose Encode or Decode takes more arguments (the JPEG
// 2000 family wants the format code, TIFF and ICO an append flag, the metafile reader forced sizes) specialises
// this template beside its class.
template <class Codec>
struct PixImageCodecCalls {
  static bool Encode(Codec& codec, ImageStream* stream, uint32_t /*type*/) { return codec.Encode(stream); }
  static bool Decode(Codec& codec, ImageStream* stream, uint32_t /*type*/) { return codec.Decode(stream); }
};

struct PixImageCodec {
  // A new codec object for one call.
  std::unique_ptr<PixImage> (*make)();
  // Runs the codec on an object made by make; type is the format code asked for (0 while probing).
  bool (*encode)(PixImage& codec, ImageStream* stream, uint32_t type);
  bool (*decode)(PixImage& codec, ImageStream* stream, uint32_t type);
};

template <class Codec>
constexpr PixImageCodec MakePixImageCodec() {
  return PixImageCodec{
      []() -> std::unique_ptr<PixImage> { return std::make_unique<Codec>(); },
      [](PixImage& codec, ImageStream* stream, uint32_t type) {
        return PixImageCodecCalls<Codec>::Encode(static_cast<Codec&>(codec), stream, type);
      },
      [](PixImage& codec, ImageStream* stream, uint32_t type) {
        return PixImageCodecCalls<Codec>::Decode(static_cast<Codec&>(codec), stream, type);
      }};
}

// The codec of a format code 1 to 21, or null when this build has none for it.
const PixImageCodec* FindPixImageCodec(uint32_t type);
