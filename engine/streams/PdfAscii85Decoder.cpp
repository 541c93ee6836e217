/*
 * Turns the wrapped stream's base-85 text into bytes, up to four per group: DecodeGroup fills
 * bytes_ and count_ and resets index_, and ReadChar, PeekChar and ReadBlock hand the bytes out
 * through index_, decoding the next group whenever the current one runs out. Reset rewinds the
 * wrapped stream and clears this state.
 */
#include "engine/streams/PdfAscii85Decoder.h"

#include "base/ByteString.h"

PdfAscii85Decoder::~PdfAscii85Decoder() { DeleteWrapped(); }

void PdfAscii85Decoder::Reset() {
  wrapped_->Reset();
  input_.Start(wrapped_);
  index_ = count_ = 0;
  endOfData_ = false;
}

int PdfAscii85Decoder::NextCharacter() {
  // The lexer's white space: NUL, TAB, LF, FF, CR and space (VT is a character here).
  for (;;) {
    int c = input_.Get();
    if (c != 0 && c != 0x09 && c != 0x0a && c != 0x0c && c != 0x0d && c != 0x20) return c;
  }
}

bool PdfAscii85Decoder::DecodeGroup() {
  if (endOfData_) return false;
  index_ = 0;
  int c = NextCharacter();
  // End of input or '~' ends the data with no byte; endOfData_ then makes every later call return
  // false at once.
  if (c < 0 || c == '~') {
    endOfData_ = true;
    count_ = 0;
    return false;
  }
  if (c == 'z') {
    bytes_[0] = bytes_[1] = bytes_[2] = bytes_[3] = 0;
    count_ = 4;
    return true;
  }
  // Unread places start as 'u', the highest digit (84), so a short group rounds up.
  int digits[5] = {c, 'u', 'u', 'u', 'u'};
  int k = 1;
  for (; k < 5; ++k) {
    c = NextCharacter();
    if (c < 0 || c == '~') break;
    digits[k] = c;
  }
  // With k digits read, k - 1 bytes come out: "9j" then '~' gives one byte. A lone digit gives
  // none, so the return below is false.
  if (k < 5) {
    // A group cut short: the missing digits count as the highest digit, and one byte fewer comes out.
    endOfData_ = true;
    count_ = k - 1;
  } else {
    count_ = 4;
  }
  uint32_t value = 0;
  for (int d : digits) value = value * 85 + static_cast<uint32_t>(d - 33);
  bytes_[0] = static_cast<uint8_t>(value >> 24);
  bytes_[1] = static_cast<uint8_t>(value >> 16);
  bytes_[2] = static_cast<uint8_t>(value >> 8);
  bytes_[3] = static_cast<uint8_t>(value);
  return count_ > 0;
}

int PdfAscii85Decoder::ReadBlock(uint8_t* buffer, int n) {
  // Each byte comes from the current group; once it is used up, DecodeGroup supplies the next, and
  // the loop stops early when no byte is left.
  int done = 0;
  while (done < n && (index_ < count_ || DecodeGroup())) buffer[done++] = bytes_[index_++];
  return done;
}

ByteString* PdfAscii85Decoder::GetPostScriptFilter(int level, const char* indent) {
  if (level < 2) return nullptr;
  return AppendPostScriptFilter(level, indent, "/ASCII85Decode filter");
}

bool PdfAscii85Decoder::IsBinary(bool) { return wrapped_->IsBinary(false); }
