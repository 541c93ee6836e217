// Turns the decoded bytes of an image stream into rows of one byte per sample, whatever the bit depth: the
// raster output device reads every image and image mask through one.
#pragma once

#include <cstdint>

#include "base/CheckedAlloc.h"

class PdfStream;

class PdfImageSampleReader {
 public:
  // The stream is not owned: the caller closes and deletes it. Throws AllocException for a depth that
  // IsSupportedDepth refuses, a width or component count below 1, or a row too large to hold.
  PdfImageSampleReader(PdfStream* stream, int width, int components, int bits);
  ~PdfImageSampleReader();
  PdfImageSampleReader(const PdfImageSampleReader&) = delete;
  PdfImageSampleReader& operator=(const PdfImageSampleReader&) = delete;

  // The depths images may have: 1, 2, 4, 8 and 16 bits per sample.
  static bool IsSupportedDepth(int bits);

  // Resets the stream; called before the first row.
  void Reset();
  // The next row: width x components bytes, 1-bit samples as 0 or 1, deeper ones as their value, 16-bit ones as
  // their high byte. Null once a whole row can no longer be read. The buffer is the reader's and is overwritten
  // by the next call.
  uint8_t* ReadLine();

  int GetSamplesPerRow() const { return samplesPerRow_; }
  int GetInputRowBytes() const { return inputRowBytes_; }

 private:
  PdfStream* stream_;
  int width_;
  int components_;
  int bits_;
  int samplesPerRow_;
  int inputRowBytes_;
  CheckedUniquePtr<uint8_t[]> inputRow_;
  CheckedUniquePtr<uint8_t[]> unpackedRow_;  // null for 8-bit samples, handed out from the input row
  uint8_t* outputRow_ = nullptr;
};
