// Decoder for the CCITTFaxDecode filter: one-dimensional, mixed and pure two-dimensional fax coding. It hands
// out packed rows of (columns + 7) / 8 bytes, 1 = white unless BlackIs1.
#pragma once

#include <cstdint>

#include "base/CheckedAlloc.h"
#include "engine/document/PdfFilterStream.h"
#include "engine/streams/PdfBitReader.h"

struct PdfFaxCode;

class PdfCcittFaxDecoder : public PdfFilterStream {
 public:
  PdfCcittFaxDecoder(PdfStream* wrapped, int k, bool endOfLine, bool encodedByteAlign, int columns, int rows,
                     bool endOfBlock, bool blackIs1);
  ~PdfCcittFaxDecoder() override;

  PdfStreamKind GetKind() override { return kCcittFax; }
  void Reset() override;
  int ReadChar() override {
    int c = PeekChar();
    pendingByte_ = -1;
    return c;
  }
  int PeekChar() override;
  ByteString* GetPostScriptFilter(int level, const char* indent) override;
  bool IsBinary(bool last) override;

 private:
  // The next n (<= 24) bits, zero-padded at the data end; -1 when no bit is left.
  int PeekBits(int n) {
    input_.Need(n);
    return input_.DataBits() > 0 ? static_cast<int>(input_.Peek(n)) : -1;
  }
  // Consumes n bits, or the rest of the data when fewer are left.
  void ConsumeBits(int n) { input_.Skip(n); }
  // One run-length code of the colour (0 white, 1 black): its value, or -1 for the data end, -2 for a bad code.
  int ReadRunCode(int color);
  // A whole run (make-up codes and the terminating code); false at the data end.
  bool ReadRun(int color, int64_t* run);
  // A mode code, or -1 (bad code or data end).
  int ReadModeCode();
  int LookUp(const PdfFaxCode* table, int tableBits, int maxBits);
  void AddRunEnd(int64_t a1, int color);
  void AddRunEndBackwards(int64_t a1, int color);
  void EnsureCapacity(int index);
  bool DecodeRow();
  void Decode1DRow();
  void Decode2DRow();
  void NextRun();

  int encoding_;
  bool endOfLine_;
  bool byteAlign_;
  int columns_;
  int rows_;
  bool endOfBlock_;
  bool blackIs1_;
  bool endOfData_ = true;
  bool nextLine2D_ = false;
  int row_ = 0;
  // Changing elements of the row being decoded and of the row above; grown as a row needs them (never past
  // columns + 4 entries), so a huge Columns value costs nothing until the data fill it.
  CheckedUniquePtr<int[]> codingLine_;
  CheckedUniquePtr<int[]> referenceLine_;
  int capacity_ = 0;
  int codingIndex_ = 0;
  bool rowError_ = false;
  int64_t outputBits_ = 0;
  int pendingByte_ = -1;
  PdfBitReader input_;
};
