// The codecs the dispatch knows, by format code. A new codec adds its header and its entry; a code without one
// fails cleanly with the dispatch's own messages and is skipped while probing.
#include "image/PixImageBMP.h"
#include "image/PixImageCodec.h"
#include "image/PixImageGIF.h"
#include "image/PixImageICO.h"
#include "image/PixImageJAS.h"
#include "image/PixImageJBG.h"
#include "image/PixImageJPG.h"
#include "image/PixImageMNG.h"
#include "image/PixImagePCX.h"
#include "image/PixImagePNG.h"
#include "image/PixImagePSD.h"
#include "image/PixImageRAW.h"
#include "image/PixImageSKA.h"
#include "image/PixImageTGA.h"
#include "image/PixImageTIF.h"
#include "image/PixImageWBMP.h"
#include "image/PixImageWMF.h"

const PixImageCodec* FindPixImageCodec(uint32_t type) {
  static constexpr PixImageCodec kBmp = MakePixImageCodec<PixImageBMP>();
  static constexpr PixImageCodec kGif = MakePixImageCodec<PixImageGIF>();
  static constexpr PixImageCodec kIco = MakePixImageCodec<PixImageICO>();
  static constexpr PixImageCodec kJas = MakePixImageCodec<PixImageJAS>();
  static constexpr PixImageCodec kJbg = MakePixImageCodec<PixImageJBG>();
  static constexpr PixImageCodec kJpg = MakePixImageCodec<PixImageJPG>();
  static constexpr PixImageCodec kMng = MakePixImageCodec<PixImageMNG>();
  static constexpr PixImageCodec kPcx = MakePixImageCodec<PixImagePCX>();
  static constexpr PixImageCodec kPng = MakePixImageCodec<PixImagePNG>();
  static constexpr PixImageCodec kPsd = MakePixImageCodec<PixImagePSD>();
  static constexpr PixImageCodec kRaw = MakePixImageCodec<PixImageRAW>();
  static constexpr PixImageCodec kSka = MakePixImageCodec<PixImageSKA>();
  static constexpr PixImageCodec kTga = MakePixImageCodec<PixImageTGA>();
  static constexpr PixImageCodec kTif = MakePixImageCodec<PixImageTIF>();
  static constexpr PixImageCodec kWbmp = MakePixImageCodec<PixImageWBMP>();
  static constexpr PixImageCodec kWmf = MakePixImageCodec<PixImageWMF>();
  // Indexed by format code; the JPEG 2000 family shares one class, and DCX is read and written as PCX.
  static constexpr const PixImageCodec* kCodecs[kPixCodecOptionCount] = {
      nullptr, &kBmp, &kGif, &kJpg, &kPng, &kIco, &kTif, &kTga, &kPcx, &kWbmp, &kWmf,
      &kJas,   &kJas, &kJas, &kJas, &kJas, &kJbg, &kMng, &kSka, &kRaw, &kPsd, &kPcx,
  };
  static_assert(kPixDCX + 1 == kPixCodecOptionCount, "one entry per format code");
  return type < kPixCodecOptionCount ? kCodecs[type] : nullptr;
}
