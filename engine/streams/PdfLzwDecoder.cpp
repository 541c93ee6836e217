/*
 * Decodes an LZW stream one string at a time. ProcessCode reads a code of the current width,
 * rebuilds that code's string into sequence_, and adds the previous string plus this string's
 * first byte as the next table entry. The predicted-decoder base takes bytes from sequence_
 * through RawChar, RawPeek and RawBlock, and HaveByte calls ProcessCode once the current string is
 * used up. Reset must run before any read, since endOfData_ starts true.
 */
#include "engine/streams/PdfLzwDecoder.h"

#include <cstring>

#include "base/ByteString.h"

PdfLzwDecoder::PdfLzwDecoder(PdfStream* wrapped, int predictor, int columns, int colours, int bits, int earlyChange)
    : PdfPredictedDecoder(wrapped, predictor, columns, colours, bits), earlyChange_(earlyChange) {
  ClearTable();
}

PdfLzwDecoder::~PdfLzwDecoder() { DeleteWrapped(); }

void PdfLzwDecoder::Reset() {
  wrapped_->Reset();
  input_.Start(wrapped_);
  endOfData_ = false;
  ClearTable();
  RestartPredictor();
}

void PdfLzwDecoder::ClearTable() {
  // Codes 256 and 257 are the clear and end codes, so the first new entry is 258 and codes start 9
  // bits wide.
  nextCode_ = 258;
  codeWidth_ = 9;
  sequenceLength_ = sequenceIndex_ = 0;
  first_ = true;
}

int PdfLzwDecoder::ReadCode() {
  // A code cut short by the end of the data is no code.
  const int code = static_cast<int>(input_.GetBits(codeWidth_));
  return input_.PassedEnd() ? -1 : code;
}

bool PdfLzwDecoder::ProcessCode() {
  int code;
  for (;;) {
    code = ReadCode();
    if (code != 256) break;
    ClearTable();
  }
  if (code < 0 || code == 257) {
    endOfData_ = true;
    return false;
  }
  // A full table without a clear code is cleared before the code is used.
  if (nextCode_ >= kTableSize) ClearTable();
  const int previousLength = sequenceLength_;
  if (code < 256) {
    sequence_[0] = static_cast<uint8_t>(code);
    sequenceLength_ = 1;
  } else if (code >= 258 && code < nextCode_) {
    int length = table_[code].length;
    int c = code;
    // The string is built from its last byte back: each entry above 257 gives its tail byte and
    // links to its head code, until a single-byte code gives the first byte. For example, an entry
    // of length 3 fills sequence_[2], then [1], then [0].
    for (int i = length - 1; i >= 0; --i) {
      if (c >= 258) {
        sequence_[i] = table_[c].tail;
        c = table_[c].head;
      } else {
        sequence_[i] = static_cast<uint8_t>(c);
      }
    }
    sequenceLength_ = length;
  } else if (code == nextCode_ && sequenceLength_ < kTableSize) {
    // The string not yet in the table: the previous one plus its own first byte.
    sequence_[sequenceLength_++] = static_cast<uint8_t>(newChar_);
  } else {
    endOfData_ = true;
    return false;
  }
  newChar_ = sequence_[0];
  if (first_) {
    first_ = false;
  } else if (previousLength < kTableSize - 1) {
    table_[nextCode_] = {previousLength + 1, previousCode_, static_cast<uint8_t>(newChar_)};
    ++nextCode_;
    // With earlyChange 1 the width grows one code early: nextCode_ 511 gives edge 512 and 10-bit
    // codes, while with 0 it waits for nextCode_ 512. Past 2048 the width stays at 12.
    int edge = nextCode_ + earlyChange_;
    if (edge == 512) {
      codeWidth_ = 10;
    } else if (edge == 1024) {
      codeWidth_ = 11;
    } else if (edge == 2048) {
      codeWidth_ = 12;
    }
  }
  previousCode_ = code;
  sequenceIndex_ = 0;
  return true;
}

int PdfLzwDecoder::RawBlock(uint8_t* buffer, int n) {
  int done = 0;
  while (done < n && HaveByte()) {
    int k = sequenceLength_ - sequenceIndex_;
    if (k > n - done) k = n - done;
    std::memcpy(buffer + done, sequence_ + sequenceIndex_, k);
    sequenceIndex_ += k;
    done += k;
  }
  return done;
}

ByteString* PdfLzwDecoder::GetPostScriptFilter(int level, const char* indent) {
  if (level < 2 || HasPredictor()) return nullptr;
  return AppendPostScriptFilter(level, indent,
                                earlyChange_ == 0 ? "<< /EarlyChange 0 >> /LZWDecode filter" : "/LZWDecode filter");
}

bool PdfLzwDecoder::IsBinary(bool) { return wrapped_->IsBinary(true); }
