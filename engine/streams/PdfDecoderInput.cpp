/*
 * Buffers a source's bytes for a decoder: Start picks the read size, Fill moves unread bytes to
 * the front and then reads more, and Refill is Get's path when the buffer is empty.
 */
#include "engine/streams/PdfDecoderInput.h"

#include <cstring>

#include "engine/document/PdfEmbeddedStream.h"

void PdfDecoderInput::Start(PdfStream* source) {
  source_ = source;
  pos_ = end_ = 0;
  ended_ = false;
  auto* embedded = dynamic_cast<PdfEmbeddedStream*>(source);
  chunk_ = embedded && !embedded->IsLimited() ? 1 : kCapacity;
}

int PdfDecoderInput::Fill() {
  if (ended_ || !source_) return end_ - pos_;
  if (pos_ > 0) {
    std::memmove(data_, data_ + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  int room = kCapacity - end_;
  if (room > chunk_) room = chunk_;
  if (room > 0) {
    int got = source_->ReadBlock(data_ + end_, room);
    // A read that returns nothing ends the source for good, until the next Start.
    if (got <= 0) {
      ended_ = true;
    } else {
      end_ += got;
    }
  }
  return end_ - pos_;
}

int PdfDecoderInput::Refill() { return Fill() > 0 ? data_[pos_++] : -1; }
