/*
 * Turns pairs of hexadecimal digits from the wrapped stream into bytes one at a time: Decode keeps
 * each byte in pendingByte_, PeekChar leaves it there, and ReadChar and ReadBlock clear it, so the
 * next call decodes a fresh pair. Reset rewinds the wrapped stream and clears this state.
 */
#include "engine/streams/PdfAsciiHexDecoder.h"

#include "base/ByteString.h"

namespace {

// The value of a hexadecimal digit; any other character counts as 0.
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

PdfAsciiHexDecoder::~PdfAsciiHexDecoder() { DeleteWrapped(); }

void PdfAsciiHexDecoder::Reset() {
  wrapped_->Reset();
  input_.Start(wrapped_);
  pendingByte_ = -1;
  endOfData_ = false;
}

int PdfAsciiHexDecoder::NextDigit() {
  // Here white space is space, TAB, LF, VT, FF and CR; NUL is not.
  for (;;) {
    int c = input_.Get();
    if (c != ' ' && (c < 0x09 || c > 0x0d)) return c;
  }
}

int PdfAsciiHexDecoder::Decode() {
  if (endOfData_) return -1;
  int high = NextDigit();
  // '>' or end of input where a pair should start ends the data without a byte.
  if (high < 0 || high == '>') {
    endOfData_ = true;
    return -1;
  }
  int low = NextDigit();
  // A lone last digit is padded with '0': "A>" gives 0xA0.
  if (low < 0 || low == '>') {
    endOfData_ = true;
    low = '0';
  }
  // Characters that are not hex digits count as 0, so "G1" gives 0x01.
  pendingByte_ = HexValue(high) * 16 + HexValue(low);
  return pendingByte_;
}

int PdfAsciiHexDecoder::ReadBlock(uint8_t* buffer, int n) {
  int done = 0;
  while (done < n) {
    int c = PeekByte();
    if (c < 0) break;
    // Clearing the kept byte makes the next PeekByte decode a new pair instead of repeating this
    // one.
    pendingByte_ = -1;
    buffer[done++] = static_cast<uint8_t>(c);
  }
  return done;
}

ByteString* PdfAsciiHexDecoder::GetPostScriptFilter(int level, const char* indent) {
  if (level < 2) return nullptr;
  return AppendPostScriptFilter(level, indent, "/ASCIIHexDecode filter");
}

bool PdfAsciiHexDecoder::IsBinary(bool) { return wrapped_->IsBinary(false); }
