// Undoes the row predictors of a stream's decode parameters: the TIFF predictor 2 and the PNG predictors 10 to
// 15. It pulls the undecoded rows from the decoder that owns it (Flate or LZW).
#pragma once

#include <cstdint>

#include "base/CheckedAlloc.h"

// The owner's side: undecoded bytes in blocks, fewer than asked only at the end of the data.
class PdfPredictorSource {
 public:
  virtual int ReadRawBlock(uint8_t* buffer, int n) = 0;

 protected:
  ~PdfPredictorSource() = default;
};

class PdfPredictor {
 public:
  // The caller tests IsOk and deletes a predictor whose parameters were refused.
  PdfPredictor(PdfPredictorSource* source, int predictor, int columns, int colours, int bits);
  ~PdfPredictor();
  PdfPredictor(const PdfPredictor&) = delete;
  PdfPredictor& operator=(const PdfPredictor&) = delete;

  bool IsOk() const { return ok_; }
  // Back to the first row: nothing pending, the row above all zero.
  void Restart();

  int ReadChar() {
    if (index_ >= rowBytes_ && !FillRow()) return -1;
    return row_[index_++];
  }
  int PeekChar() {
    if (index_ >= rowBytes_ && !FillRow()) return -1;
    return row_[index_];
  }
  // Up to count bytes, row piece by row piece; fewer only at the end.
  int ReadBlock(uint8_t* buffer, int count);
  // Decodes the next row; false when the data end before it.
  bool FillRow();

 private:
  void UndoTiff(uint8_t* row);

  PdfPredictorSource* source_;
  int predictor_;
  int colours_;
  int bits_;
  int valuesPerRow_ = 0;
  int pixelBytes_ = 0;
  int rowBytes_ = 0;
  // The delivered row (also the row above while the next is filled) and the row being filled. Both start with
  // pixelBytes zero bytes, the left neighbours of the first pixel. Allocated on the first fill.
  CheckedUniquePtr<uint8_t[]> row_;
  CheckedUniquePtr<uint8_t[]> next_;
  bool firstRow_ = true;
  int index_ = 0;
  bool ok_ = false;
};
