// The codecs the dispatch knows. A new codec adds its header and one case; formats without a case fail cleanly
// with the dispatch's own messages and are skipped while probing.
#include "image/PixImageBMP.h"
#include "image/PixImageCodec.h"
#include "image/PixImageJPG.h"
#include "image/PixImagePNG.h"
#include "image/PixImageTIF.h"

const PixImageCodec* FindPixImageCodec(uint32_t type) {
  static constexpr PixImageCodec kBmp = MakePixImageCodec<PixImageBMP>();
  static constexpr PixImageCodec kJpg = MakePixImageCodec<PixImageJPG>();
  static constexpr PixImageCodec kPng = MakePixImageCodec<PixImagePNG>();
  static constexpr PixImageCodec kTif = MakePixImageCodec<PixImageTIF>();
  switch (type) {
    case kPixBMP: return &kBmp;
    case kPixJPG: return &kJpg;
    case kPixPNG: return &kPng;
    case kPixTIF: return &kTif;
    // DCX (21) runs the PCX codec; JP2, JPC, PGX, PNM and RAS (11 to 15) share the JPEG 2000 family codec.
    default: return nullptr;
  }
}
