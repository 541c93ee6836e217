// Shared by the decoders that may carry a row predictor (Flate and LZW): the predictor is made from the decode
// parameters and, when there is one, stands between the decoder's own output and the reader. The decoder's raw
// reads are reached without a virtual call.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/document/PdfFilterStream.h"
#include "engine/streams/PdfPredictor.h"

// Decoder provides RawChar(), RawPeek() and RawBlock(buffer, n) over its undecoded-by-predictor output.
template <typename Decoder>
class PdfPredictedDecoder : public PdfFilterStream, private PdfPredictorSource {
 public:
  // Predictor 1 means none; parameters the predictor refuses mean none as well.
  PdfPredictedDecoder(PdfStream* wrapped, int predictor, int columns, int colours, int bits) : PdfFilterStream(wrapped) {
    if (predictor != 1) {
      PdfPredictorSource* const source = this;  // the base is private: convert here, not in make_unique
      predictor_ = std::make_unique<PdfPredictor>(source, predictor, columns, colours, bits);
      if (!predictor_->IsOk()) predictor_.reset();
    }
  }

  int ReadChar() override { return predictor_ ? predictor_->ReadChar() : Self()->RawChar(); }
  int PeekChar() override { return predictor_ ? predictor_->PeekChar() : Self()->RawPeek(); }
  int ReadRawChar() override { return Self()->RawChar(); }
  int ReadBlock(uint8_t* buffer, int n) override {
    if (n <= 0) return 0;
    return predictor_ ? predictor_->ReadBlock(buffer, n) : Self()->RawBlock(buffer, n);
  }

 protected:
  bool HasPredictor() const { return predictor_ != nullptr; }
  // Back to the first row, for Reset.
  void RestartPredictor() {
    if (predictor_) predictor_->Restart();
  }

 private:
  int ReadRawBlock(uint8_t* buffer, int n) override { return Self()->RawBlock(buffer, n); }
  Decoder* Self() { return static_cast<Decoder*>(this); }

  std::unique_ptr<PdfPredictor> predictor_;
};
