// The codecs the dispatch knows. A new codec adds its header and one case; formats without a case fail cleanly
// with the dispatch's own messages and are skipped while probing.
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
  switch (type) {
    case kPixBMP: return &kBmp;
    case kPixGIF: return &kGif;
    case kPixICO: return &kIco;
    case kPixJBG: return &kJbg;
    case kPixJPG: return &kJpg;
    case kPixMNG: return &kMng;
    case kPixPCX: return &kPcx;
    case kPixDCX: return &kPcx;
    case kPixPNG: return &kPng;
    case kPixPSD: return &kPsd;
    case kPixRAW: return &kRaw;
    case kPixSKA: return &kSka;
    case kPixTGA: return &kTga;
    case kPixTIF: return &kTif;
    case kPixWBMP: return &kWbmp;
    case kPixWMF: return &kWmf;
    case kPixJP2: return &kJas;
    case kPixJPC: return &kJas;
    case kPixPGX: return &kJas;
    case kPixPNM: return &kJas;
    case kPixRAS: return &kJas;
    default: return nullptr;
  }
}
