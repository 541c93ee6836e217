// How an image's samples become colours: the image's colour space, its sample depth and component count.
// The decode tables and pixel conversions are added with the image operators; output devices read these
// leading fields.
#pragma once

#include <cstdint>

class PdfColorSpace;

class PdfImageSampleMap {
 public:
  PdfColorSpace* colorSpace = nullptr;  // owned
  int32_t bits = 0;                     // bits per component
  int32_t componentCount = 0;           // components per pixel
  bool ok = false;
};
