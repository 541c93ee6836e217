// Shared by the decoders that deliver their output a piece at a time from memory (a row of DCT or JPX, a run of
// RunLength): reads are served from the piece in hand, and the decoder's NextRow() is reached without a virtual
// call when it runs out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/document/PdfFilterStream.h"

// Decoder provides bool NextRow(), which points row_ at the next piece with rowPos_ 0 and rowLength_ its size,
// and returns false at the end.
template <typename Decoder>
class PdfRowDecoder : public PdfFilterStream {
 public:
  explicit PdfRowDecoder(PdfStream* wrapped) : PdfFilterStream(wrapped) {}

  int ReadChar() override { return rowPos_ < rowLength_ || Self()->NextRow() ? row_[rowPos_++] : -1; }
  int PeekChar() override { return rowPos_ < rowLength_ || Self()->NextRow() ? row_[rowPos_] : -1; }
  int ReadBlock(uint8_t* buffer, int n) override {
    int done = 0;
    while (done < n) {
      if (rowPos_ >= rowLength_ && !Self()->NextRow()) break;
      const int k = std::min(rowLength_ - rowPos_, n - done);
      std::memcpy(buffer + done, row_ + rowPos_, k);
      rowPos_ += k;
      done += k;
    }
    return done;
  }

 protected:
  // No row in hand, for Reset and Close.
  void ClearRow() {
    row_ = nullptr;
    rowPos_ = rowLength_ = 0;
  }

  const uint8_t* row_ = nullptr;
  int rowPos_ = 0;
  int rowLength_ = 0;

 private:
  Decoder* Self() { return static_cast<Decoder*>(this); }
};
