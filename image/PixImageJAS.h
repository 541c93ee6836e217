// The JPEG 2000 family codec of the image container (formats 11 to 15): JP2 and JPC code streams through
// OpenJPEG, and the simple PGX, PNM and Sun raster formats through a small reader and writer of our own. All five
// meet in one model of components (gray, or red, green, blue) of integer samples of some precision.
#pragma once

#include <cstdint>
#include <vector>

#include "image/ImageAlloc.h"
#include "image/PixImage.h"

class ImageStream;

// One image as components of samples, the model every format of the family reads into and writes from.
struct JasComponent {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t precision = 8;  // bits per sample
  bool sign = false;
  std::vector<int32_t> samples;  // top row first
};
struct JasImage {
  std::vector<JasComponent> components;
};

class PixImageJAS : public PixImage {
 public:
  PixImageJAS() : PixImage(kPixUnknown) {}

  // type 11 JP2, 12 JPC, 13 PGX, 14 PNM, 15 RAS; 0 finds the format from the stream.
  bool Decode(ImageStream* stream, uint32_t type);
  bool Encode(ImageStream* stream, uint32_t type);

  // The format of the bytes at the stream's position (11 to 15), or 0; the position is kept.
  static uint32_t DetectFormat(ImageStream* stream);

 private:
  const char* DecodeImage(ImageStream* stream, uint32_t type);
  const char* EncodeImage(ImageStream* stream, uint32_t type);
};

// The readers and writers of the family (PixImageJASFormats.cpp, PixImageJASOpenJpeg.cpp). Readers fill the
// image (and with sizeOnly only the components' sizes) and return null or a message; a reader refuses sizes its
// data cannot back. Writers take components of precision 8.
const char* JasReadOpenJpeg(ImageStream* stream, uint32_t type, bool sizeOnly, JasImage* image);
const char* JasWriteOpenJpeg(ImageStream* stream, uint32_t type, const JasImage& image, float rate);
const char* JasReadPgx(ImageStream* stream, bool sizeOnly, JasImage* image);
const char* JasReadPnm(ImageStream* stream, bool sizeOnly, JasImage* image);
const char* JasReadRas(ImageStream* stream, bool sizeOnly, JasImage* image);
const char* JasWritePgx(ImageStream* stream, const JasImage& image);
const char* JasWritePnm(ImageStream* stream, const JasImage& image);
const char* JasWriteRas(ImageStream* stream, const JasImage& image);

#include "image/PixImageCodec.h"
// The dispatch hands the family codec the format code it was asked for.
template <>
struct PixImageCodecCalls<PixImageJAS> {
  static bool Encode(PixImageJAS& codec, ImageStream* stream, uint32_t type) { return codec.Encode(stream, type); }
  static bool Decode(PixImageJAS& codec, ImageStream* stream, uint32_t type) { return codec.Decode(stream, type); }
};
