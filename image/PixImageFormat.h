// Format codes of the image container: which codec encodes or decodes a picture, and the index of each codec's
// option word.
#pragma once

#include <cstdint>

enum PixImageFormat : uint32_t {
  kPixUnknown = 0,
  kPixBMP = 1,
  kPixGIF = 2,
  kPixJPG = 3,
  kPixPNG = 4,
  kPixICO = 5,
  kPixTIF = 6,
  kPixTGA = 7,
  kPixPCX = 8,
  kPixWBMP = 9,
  kPixWMF = 10,
  kPixJP2 = 11,
  kPixJPC = 12,
  kPixPGX = 13,
  kPixPNM = 14,
  kPixRAS = 15,
  kPixJBG = 16,
  kPixMNG = 17,
  kPixSKA = 18,
  kPixRAW = 19,
  kPixPSD = 20,
  kPixDCX = 21,
};

// One codec option word per format code 0 to 21.
constexpr int kPixCodecOptionCount = 22;

// The option index of a format code: the code itself for 0 to 21, else 0 (this image's own type).
constexpr uint32_t CodecOptionIndex(uint32_t type) { return type < kPixCodecOptionCount ? type : 0; }
