// The JPEG codec of the image container (format 3) over libjpeg: writes 24-bit and gray-palette pictures as
// JFIF files (baseline or progressive, chosen sampling, density in dots per inch) and reads baseline,
// progressive, gray and CMYK files, scaled on request, with the resolution taken from EXIF or JFIF.
#pragma once

#include <cstdint>
#include <memory>

#include "image/ExifReader.h"
#include "image/PixImage.h"

class PixImageJPG : public PixImage {
 public:
  // Bits of the codec option word (GetCodecOption (kPixJPG)).
  static constexpr uint32_t kForceBaseline = 0x1;     // encoder: baseline quantisation tables
  static constexpr uint32_t kArithmetic = 0x2;        // encoder: arithmetic coding
  static constexpr uint32_t kGrayColorSpace = 0x4;    // encoder: one gray component
  static constexpr uint32_t kOptimize = 0x8;          // encoder: optimised Huffman tables
  static constexpr uint32_t kProgressive = 0x10;      // encoder: progressive scans
  static constexpr uint32_t kSmoothing = 0x40;        // encoder: smoothing factor of the codec
  static constexpr uint32_t kGrayOutput = 0x80;       // decoder: gray picture
  static constexpr uint32_t kQuantize = 0x100;        // decoder: palette of quality-byte colours
  static constexpr uint32_t kDither = 0x200;          // decoder: dither mode of the codec
  static constexpr uint32_t kOnePass = 0x400;         // decoder: one-pass quantisation
  static constexpr uint32_t kNoFancyUpsampling = 0x800;
  static constexpr uint32_t kSampling2x1 = 0x1000;    // encoder: luma sampled 2 x 1
  static constexpr uint32_t kSampling1x1 = 0x2000;    // encoder: no chroma subsampling

  PixImageJPG();
  ~PixImageJPG() override;

  // Reads a JPEG from the stream's position; EXIF or JFIF gives the resolution.
  bool Decode(ImageStream* stream);
  // Writes the picture (24 bits, or a gray palette) as a JFIF file at the stream's position. A codec that
  // decoded a file with EXIF data before writes that EXIF section (and its comment) into the new file; the
  // stream must then be readable as well.
  bool Encode(ImageStream* stream);
  // Reads the EXIF and comment sections from the stream's position and puts the stream back; true when an
  // EXIF section was found and parsed.
  bool ReadExif(ImageStream* stream);
  const ExifInfo& GetExifInfo() const { return exifInfo_; }

 private:
  std::unique_ptr<ExifReader> exif_;
  ExifInfo exifInfo_;
  // Consulted only under kSmoothing and kDither; nothing in the programs sets them.
  int32_t smoothing_ = 0;
  int32_t ditherMode_ = 2;  // Floyd-Steinberg, libjpeg's own default
};
