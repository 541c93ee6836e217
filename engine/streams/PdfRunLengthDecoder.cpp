/*
 * Decodes RunLength data one run at a time: NextRow fills buffer_ with a literal run or a repeated
 * byte, and the row-decoder base serves reads from buffer_ until it runs out. Reset must come
 * first, since endOfData_ starts true.
 */
#include "engine/streams/PdfRunLengthDecoder.h"

#include <cstring>

#include "base/ByteString.h"

PdfRunLengthDecoder::~PdfRunLengthDecoder() { DeleteWrapped(); }

void PdfRunLengthDecoder::Reset() {
  wrapped_->Reset();
  input_.Start(wrapped_);
  endOfData_ = false;
  ClearRow();
}

bool PdfRunLengthDecoder::NextRow() {
  if (endOfData_) return false;
  int length = input_.Get();
  if (length < 0 || length == 128) {
    endOfData_ = true;
    return false;
  }
  // Inside a run the input end is not tested: a missing byte comes out as 0xFF.
  if (length < 128) {
    for (int i = 0; i <= length; ++i) buffer_[i] = static_cast<uint8_t>(input_.Get());
    rowLength_ = length + 1;
  } else {
    // A length of 255 gives 2 copies and 129 gives 128, so a run never overflows buffer_'s 128
    // bytes.
    rowLength_ = 257 - length;
    std::memset(buffer_, static_cast<uint8_t>(input_.Get()), rowLength_);
  }
  row_ = buffer_;
  rowPos_ = 0;
  return true;
}

ByteString* PdfRunLengthDecoder::GetPostScriptFilter(int level, const char* indent) {
  if (level < 2) return nullptr;
  return AppendPostScriptFilter(level, indent, "/RunLengthDecode filter");
}

bool PdfRunLengthDecoder::IsBinary(bool) { return wrapped_->IsBinary(true); }
