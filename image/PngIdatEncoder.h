// The image data of a non-interlaced PNG of 8-bit samples, made as libpng makes it with its default settings:
// each row gets the filter whose bytes have the least sum of absolute values (an earlier filter wins a tie),
// the rows are deflated with libpng's default zlib parameters, and the stream goes out in IDAT chunks of
// libpng's size. The file is the same byte for byte; the filters cost a fraction of what libpng spends on them.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

// Plain data, no constructor or destructor: it lives in the encoder's state that libpng may long-jump past,
// and is zero-initialised there. Release frees it on every way out.
struct PngIdatEncoder {
  // Receives one finished IDAT chunk's data.
  using ChunkSink = void (*)(void* context, const uint8_t* data, size_t size);

  // The smallest image data (filter bytes included) this encoder takes: libpng narrows the deflate window for
  // smaller images, which this encoder does not copy.
  static constexpr uint64_t kMinImageBytes = 32768;
  // IDAT chunk size: libpng's compression buffer.
  static constexpr uInt kChunkBytes = 8192;

  // False when memory or zlib fails.
  bool Start(int32_t bytesPerPixel, size_t rowBytes, ChunkSink sink, void* context);
  // The next row, rowBytes bytes in the file's sample order. False when zlib fails.
  bool AddRow(const uint8_t* row);
  // Ends the stream and sends the last chunk. False when zlib fails.
  bool Finish();
  void Release();

  // The filter libpng's default rule picks for a row of n bytes after prev (zeros before the first row),
  // with the filtered bytes in out (n bytes). Filter types: 0 none, 1 sub, 2 up, 3 average, 4 Paeth. hint,
  // the type to try first, changes only how fast the answer comes.
  static uint8_t ChooseFilter(const uint8_t* row, const uint8_t* prev, size_t n, int32_t bpp, int32_t hint,
                              uint8_t* out);

 private:
  bool Deflate(int flush);

  z_stream zs_;
  bool zStarted_;
  int32_t bpp_;
  size_t rowBytes_;
  uint8_t* prev_;     // the previous raw row
  uint8_t* line_;     // filter type byte + the chosen filtered row
  uint8_t* out_;      // the chunk being filled
  ChunkSink sink_;
  void* context_;
};
