// The TIFF codec of the image container (format 6) over libtiff: writes one page per call, alone or as the
// next directory of a multipage file whose handle stays open between calls, with the compression chosen by
// depth (24-bit pages as JPEG over YCbCr strips of its own making); reads strips and tiles of many layouts.
// All file access goes through an ImageStream by libtiff client procedures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "image/PixImage.h"
#include "image/PixImageCodec.h"

struct tiff;
class ImageFileStream;

class PixImageTIF : public PixImage {
 public:
  // The codec option word (GetCodecOption (kPixTIF)) is a libtiff compression code: 1 none, 2 CCITT RLE, 3 CCITT
  // Group 3, 4 CCITT Group 4, 5 LZW, 7 JPEG, 32773 PackBits, or kJpegYCbCr; 0 picks by depth (Group 4 for 1 bit,
  // LZW for 4 and 8 bits, kJpegYCbCr for 24 bits). A decode stores the file's compression there.
  static constexpr uint32_t kJpegYCbCr = 19999;

  PixImageTIF();
  // Closes a multipage file still open, which finishes it.
  ~PixImageTIF() override;

  using PixImage::Encode;
  using PixImage::EncodeFile;
  using PixImage::EncodeMemory;

  // Writes the picture as one page. With append the TIFF handle stays open afterwards and the next call adds
  // the next page (NewSubfileType page, PageNumber, PageName "Page n") through the same stream, which must
  // live as long as the handle; without append the file is finished and the handle closed (a multipage file
  // then gets this page as its last one). Any failure closes the handle.
  bool Encode(ImageStream* stream, bool append);
  // Encode over a FILE*, which stays the caller's. While a handle is open for appending, the stream made for
  // the first page serves every later call (the file argument is then not looked at).
  bool EncodeFile(FILE* file, bool append);
  // One single-page file into a new C-heap block (*buffer must be null); the caller frees it with free.
  bool EncodeMemory(uint8_t** buffer, int64_t* size);
  // Reads the page Info.Frame (0 first) from the stream; the page count goes into the frame count.
  bool Decode(ImageStream* stream);

  // True while a multipage file is open for appending.
  bool IsAppending() const { return handle_ != nullptr; }
  // Closes an open handle (finishing a multipage file's last page) and forgets its stream.
  void CloseHandle();

  // Called by libtiff's per-handle error handler: keeps the first message of the current call.
  void NoteLibraryError(const char* message);

 private:
  tiff* Open(ImageStream* stream, const char* mode);
  // Sets the failure message (with libtiff's first message after it, when there was one) and returns false.
  bool Fail(const char* message);

  bool EncodeBody(tiff* handle, bool multipage, int32_t page, int32_t pageCount);
  void InitYCbCr();
  bool WriteYCbCrStrips(tiff* handle, uint32_t width, uint32_t height, uint32_t rowsPerStrip);
  // Packs rows (blue, green, red pixels) as Y, Cb, Cr bytes per pixel: one 1 x 1 block each.
  void PackYCbCrRows(const uint8_t* const* rows, uint32_t count, uint32_t width, uint8_t* out) const;
  static uint8_t ScaleToByte(float x, float low, float high, float range);

  // Decoding in parts.
  bool DecodePage(tiff* handle);
  bool ReadRgbaPage(tiff* handle, uint16_t orientation, bool withAlpha);
  bool ReadScanlinePage(tiff* handle, uint16_t photometric, uint16_t bitsPerSample, uint16_t samples, bool rgb);
  bool ApplyOrientation(uint16_t orientation);

  tiff* handle_ = nullptr;
  // The stream a handle opened by EncodeFile writes through.
  std::unique_ptr<ImageFileStream> fileStream_;
  ImageStream* handleStream_ = nullptr;
  bool multipage_ = false;
  int32_t pageCount_ = 0;

  float referenceBlackWhite_[6] = {0, 255, 128, 255, 128, 255};
  float yCbCrCoefficients_[3] = {0.299f, 0.587f, 0.114f};
  float lumaRed_[256];
  float lumaGreen_[256];
  float lumaBlue_[256];
  float cbScale_ = 1.0f / (2.0f - 2.0f * 0.114f);
  float crScale_ = 1.0f / (2.0f - 2.0f * 0.299f);

  char libraryError_[256];
};

template <>
struct PixImageCodecCalls<PixImageTIF> {
  static bool Encode(PixImageTIF& codec, ImageStream* stream, uint32_t /*type*/) {
    return codec.Encode(stream, false);
  }
  static bool Decode(PixImageTIF& codec, ImageStream* stream, uint32_t /*type*/) { return codec.Decode(stream); }
};
