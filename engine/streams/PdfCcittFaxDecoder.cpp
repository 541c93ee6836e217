#include "engine/streams/PdfCcittFaxDecoder.h"

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/ReportError.h"
#include "engine/streams/PdfFaxCodes.h"

namespace {

constexpr int kEol = 0x001;
constexpr int kMaxColumns = 0x7FFFFFFD;

}  // namespace

PdfCcittFaxDecoder::PdfCcittFaxDecoder(PdfStream* wrapped, int k, bool endOfLine, bool encodedByteAlign, int columns,
                                       int rows, bool endOfBlock, bool blackIs1)
    : PdfFilterStream(wrapped),
      encoding_(k),
      endOfLine_(endOfLine),
      byteAlign_(encodedByteAlign),
      columns_(columns < 1 ? 1 : columns > kMaxColumns ? kMaxColumns : columns),
      rows_(rows),
      endOfBlock_(endOfBlock),
      blackIs1_(blackIs1),
      nextLine2D_(k < 0) {
  EnsureCapacity(columns_ < 60 ? columns_ + 3 : 63);
  codingLine_[0] = columns_;
}

PdfCcittFaxDecoder::~PdfCcittFaxDecoder() { DeleteWrapped(); }

void PdfCcittFaxDecoder::EnsureCapacity(int index) {
  if (index < capacity_) return;
  int64_t want = capacity_ ? static_cast<int64_t>(capacity_) * 2 : 64;
  if (want <= index) want = static_cast<int64_t>(index) + 1;
  const int64_t most = static_cast<int64_t>(columns_) + 4;
  if (want > most) want = most;
  if (want <= index) throw AllocException();  // cannot happen: indexes stay within columns + 3
  // A resize that throws leaves the old block in its holder; one that succeeds has freed it.
  int* coding = CheckedReallocArrayOf(codingLine_.get(), static_cast<int32_t>(want));
  (void)codingLine_.release();
  codingLine_.reset(coding);
  int* reference = CheckedReallocArrayOf(referenceLine_.get(), static_cast<int32_t>(want));
  (void)referenceLine_.release();
  referenceLine_.reset(reference);
  capacity_ = static_cast<int>(want);
}

void PdfCcittFaxDecoder::Reset() {
  wrapped_->Reset();
  input_.Start(wrapped_);
  endOfData_ = false;
  row_ = 0;
  nextLine2D_ = encoding_ < 0;
  codingLine_[0] = columns_;
  codingIndex_ = 0;
  outputBits_ = 0;
  pendingByte_ = -1;
  // Leading fill, then an EOL that says every row has one.
  int code;
  while ((code = PeekBits(12)) == 0) ConsumeBits(1);
  if (code == kEol) {
    ConsumeBits(12);
    endOfLine_ = true;
  }
  if (encoding_ > 0) {
    nextLine2D_ = PeekBits(1) == 0;
    ConsumeBits(1);
  }
}

int PdfCcittFaxDecoder::LookUp(const PdfFaxCode* table, int tableBits, int maxBits) {
  if (endOfBlock_) {
    // The data may be read ahead: one look at the longest code.
    int bits = PeekBits(maxBits);
    if (bits < 0) return -1;
    const PdfFaxCode& code = table[bits << (tableBits - maxBits)];
    if (code.bits == 0 || code.bits > maxBits) return -2;
    ConsumeBits(code.bits);
    return code.value;
  }
  // Lengthen the look one bit at a time, so that nothing past the last code is read.
  for (int n = 1; n <= maxBits; ++n) {
    int bits = PeekBits(n);
    if (bits < 0) return -1;
    const PdfFaxCode& code = table[bits << (tableBits - n)];
    if (code.bits == n) {
      ConsumeBits(n);
      return code.value;
    }
  }
  return -2;
}

int PdfCcittFaxDecoder::ReadRunCode(int color) {
  return color ? LookUp(FaxBlackCodes(), kFaxBlackBits, 13) : LookUp(FaxWhiteCodes(), kFaxWhiteBits, 12);
}

int PdfCcittFaxDecoder::ReadModeCode() {
  int mode = LookUp(FaxModeCodes(), kFaxModeBits, 7);
  return mode < 0 ? -1 : mode;
}

bool PdfCcittFaxDecoder::ReadRun(int color, int64_t* run) {
  int64_t sum = 0;
  for (;;) {
    int code = ReadRunCode(color);
    if (code == -1) return false;
    if (code == -2) {
      ConsumeBits(1);  // a bad code costs one bit and one pixel
      code = 1;
    }
    sum += code;
    if (sum > kMaxColumns) sum = kMaxColumns;  // long chains of make-up codes cannot overflow
    if (code < 64) break;
  }
  *run = sum;
  return true;
}

void PdfCcittFaxDecoder::AddRunEnd(int64_t a1, int color) {
  if (a1 <= codingLine_[codingIndex_]) return;
  if (a1 > columns_) {
    rowError_ = true;
    a1 = columns_;
  }
  if ((codingIndex_ & 1) != color) {
    ++codingIndex_;
    EnsureCapacity(codingIndex_ + 1);
  }
  codingLine_[codingIndex_] = static_cast<int>(a1);
}

void PdfCcittFaxDecoder::AddRunEndBackwards(int64_t a1, int color) {
  if (a1 > codingLine_[codingIndex_]) {
    AddRunEnd(a1, color);
    return;
  }
  if (a1 < 0) {
    rowError_ = true;
    a1 = 0;
  }
  while (codingIndex_ > 0 && a1 <= codingLine_[codingIndex_ - 1]) --codingIndex_;
  codingLine_[codingIndex_] = static_cast<int>(a1);
}

void PdfCcittFaxDecoder::Decode1DRow() {
  codingLine_[0] = 0;
  codingIndex_ = 0;
  int color = 0;
  while (codingLine_[codingIndex_] < columns_) {
    int64_t run;
    if (!ReadRun(color, &run)) {
      // The data end inside a row: the rest of the row is white and the image ends.
      AddRunEnd(columns_, 0);
      endOfData_ = true;
      break;
    }
    AddRunEnd(codingLine_[codingIndex_] + run, color);
    color ^= 1;
  }
}

void PdfCcittFaxDecoder::Decode2DRow() {
  // The row above becomes the reference, closed by the row end (repeated so that every look ahead of b1 and
  // b2 finds it).
  int n = 0;
  while (codingLine_[n] < columns_) {
    referenceLine_[n] = codingLine_[n];
    ++n;
  }
  EnsureCapacity(n + 3);
  referenceLine_[n] = referenceLine_[n + 1] = referenceLine_[n + 2] = referenceLine_[n + 3] = columns_;
  const int refEnd = n + 2;  // b1 never passes this entry, so b2 = b1 + 1 stays inside
  codingLine_[0] = 0;
  codingIndex_ = 0;
  int b1 = 0;
  int color = 0;
  auto skipPast = [&]() {
    while (b1 < refEnd && referenceLine_[b1] <= codingLine_[codingIndex_] && referenceLine_[b1] < columns_) b1 += 2;
    if (b1 > refEnd) b1 = refEnd;
  };
  while (codingLine_[codingIndex_] < columns_) {
    const int mode = ReadModeCode();
    switch (mode) {
      case kFaxPass:
        AddRunEnd(referenceLine_[b1 + 1], color);
        if (referenceLine_[b1 + 1] < columns_) b1 += 2;
        if (b1 > refEnd) b1 = refEnd;
        break;
      case kFaxHorizontal: {
        int64_t run1, run2 = 0;
        // Encoders always write both codes, even when the first run
        // already reaches the row end; leaving the second unread would
        // shift every later row.
        const bool first = ReadRun(color, &run1);
        const bool ok = first && ReadRun(color ^ 1, &run2);
        if (first) AddRunEnd(codingLine_[codingIndex_] + run1, color);
        if (ok && codingLine_[codingIndex_] < columns_) AddRunEnd(codingLine_[codingIndex_] + run2, color ^ 1);
        if (!ok) {
          AddRunEnd(columns_, 0);
          endOfData_ = true;
          break;
        }
        skipPast();
        break;
      }
      case kFaxVertical0:
      case kFaxVerticalR1:
      case kFaxVerticalR2:
      case kFaxVerticalR3:
      case kFaxVerticalL1:
      case kFaxVerticalL2:
      case kFaxVerticalL3: {
        static const int kOffset[] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
        const int offset = kOffset[mode];
        const int64_t a1 = static_cast<int64_t>(referenceLine_[b1]) + offset;
        if (offset >= 0) {
          AddRunEnd(a1, color);
        } else {
          AddRunEndBackwards(a1, color);
        }
        color ^= 1;
        if (codingLine_[codingIndex_] < columns_) {
          if (offset >= 0 || b1 == 0) {
            ++b1;
          } else {
            --b1;
          }
          if (b1 > refEnd) b1 = refEnd;
          skipPast();
        }
        break;
      }
      default:
        // A bad mode code or the data end: the row is completed in white and the image ends.
        AddRunEnd(columns_, 0);
        endOfData_ = true;
        break;
    }
  }
}

bool PdfCcittFaxDecoder::DecodeRow() {
  rowError_ = false;
  if (nextLine2D_) {
    Decode2DRow();
  } else {
    Decode1DRow();
  }

  bool gotEol = false;
  if (!endOfBlock_ && row_ == rows_ - 1) {
    endOfData_ = true;
  } else {
    if (endOfLine_ || !byteAlign_) {
      int code = PeekBits(12);
      if (endOfLine_) {
        while (code >= 0 && code != kEol) {
          ConsumeBits(1);
          code = PeekBits(12);
        }
      } else {
        while (code == 0) {
          ConsumeBits(1);
          code = PeekBits(12);
        }
      }
      if (code == kEol) {
        ConsumeBits(12);
        gotEol = true;
      }
    }
    if (byteAlign_ && !gotEol) input_.AlignToByte();
    if (PeekBits(1) < 0) {
      endOfData_ = true;
    } else if (encoding_ > 0) {
      nextLine2D_ = PeekBits(1) == 0;
      ConsumeBits(1);
    }
    if (endOfBlock_ && !endOfLine_ && byteAlign_ && PeekBits(24) == 0x001001) {
      ConsumeBits(12);
      gotEol = true;
    }
    if (endOfBlock_ && gotEol && PeekBits(12) == kEol) {
      // Return to control (six EOLs) or end of block (two).
      ConsumeBits(12);
      if (encoding_ > 0) ConsumeBits(1);
      if (encoding_ >= 0) {
        for (int i = 0; i < 4; ++i) {
          if (PeekBits(12) != kEol) ReportError(1, -1, "bad end-of-block code in fax data");
          ConsumeBits(12);
          if (encoding_ > 0) ConsumeBits(1);
        }
      }
      endOfData_ = true;
    } else if (rowError_ && endOfLine_) {
      // Resynchronise on the next EOL; the damaged row is dropped.
      for (;;) {
        int code = PeekBits(13);
        if (code < 0) {
          endOfData_ = true;
          return false;
        }
        if ((code >> 1) == kEol) break;
        ConsumeBits(1);
      }
      ConsumeBits(12);
      if (encoding_ > 0) {
        nextLine2D_ = PeekBits(1) == 0;
        ConsumeBits(1);
      }
    }
  }

  if (codingLine_[0] > 0) {
    codingIndex_ = 0;
    outputBits_ = codingLine_[0];
  } else {
    codingIndex_ = 1;
    outputBits_ = codingLine_[1];
  }
  ++row_;
  return true;
}

// Moves the output to the next run of the row, or leaves outputBits_ at 0 when the row is done.
void PdfCcittFaxDecoder::NextRun() {
  while (codingLine_[codingIndex_] < columns_) {
    ++codingIndex_;
    outputBits_ = static_cast<int64_t>(codingLine_[codingIndex_]) - codingLine_[codingIndex_ - 1];
    if (outputBits_ > 0) return;
  }
  outputBits_ = 0;
}

int PdfCcittFaxDecoder::PeekChar() {
  if (pendingByte_ >= 0) return pendingByte_;
  if (outputBits_ == 0) {
    if (endOfData_) return -1;
    if (!DecodeRow()) return -1;
  }
  int byte;
  if (outputBits_ >= 8) {
    byte = (codingIndex_ & 1) ? 0x00 : 0xFF;
    outputBits_ -= 8;
    if (outputBits_ == 0) NextRun();
  } else {
    byte = 0;
    int bits = 8;
    while (bits > 0) {
      if (outputBits_ > bits) {
        byte <<= bits;
        if (!(codingIndex_ & 1)) byte |= 0xFF >> (8 - bits);
        outputBits_ -= bits;
        bits = 0;
      } else if (outputBits_ > 0) {
        const int take = static_cast<int>(outputBits_);
        byte <<= take;
        if (!(codingIndex_ & 1)) byte |= 0xFF >> (8 - take);
        bits -= take;
        NextRun();
      } else {
        byte <<= bits;  // the row ended inside the byte: fill with 0 bits
        bits = 0;
      }
    }
  }
  if (blackIs1_) byte ^= 0xFF;
  pendingByte_ = byte & 0xFF;
  return pendingByte_;
}

ByteString* PdfCcittFaxDecoder::GetPostScriptFilter(int level, const char* indent) {
  if (level < 2) return nullptr;
  return AppendPostScriptFilter(level, indent, "/CCITTFaxDecode filter");
}

bool PdfCcittFaxDecoder::IsBinary(bool) { return wrapped_->IsBinary(true); }
