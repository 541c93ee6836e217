// A small tokenizer for PostScript-like text (CMaps, ToUnicode streams) over a byte callback, so the same code
// reads memory, files and PDF streams.
#pragma once

#include <cstdint>

class PdfPostScriptTokenizer {
 public:
  // Next byte 0..255, or -1 at the end of the input.
  using GetCharFunc = int (*)(void* data);

  PdfPostScriptTokenizer(GetCharFunc getChar, void* data) : getChar_(getChar), data_(data) {}

  int PeekChar() {
    if (lookahead_ < 0) lookahead_ = getChar_(data_);
    return lookahead_;
  }
  int GetChar() {
    int c = PeekChar();
    lookahead_ = -1;
    return c;
  }

  // The next token, NUL-terminated in buffer (at most size - 1 characters kept; longer tokens are read to
  // their end and cut); false with an empty buffer and length 0 at the end of the input. size must be >= 1.
  bool NextToken(char* buffer, int32_t size, int32_t* length);

  // Token room of the CMap parses.
  static constexpr int32_t kTokenSize = 256;
  // The count tokens (at most 3) of one entry of a section that ends with endKeyword; false when the section
  // ends instead (the keyword, or the end of the input, in any place of the entry).
  bool NextSectionEntry(const char* endKeyword, int32_t count, char (*tokens)[kTokenSize], int32_t* lengths);

  // n hexadecimal digits (0-9, A-F, a-f) at s as an unsigned value, most significant first; false when a
  // character is not a digit or n is not 1..8.
  static bool ParseHex(const char* s, int32_t n, uint32_t* value);
  // The leading decimal number of s (an optional "-", then digits; none gives 0), wrapping to 32 bits.
  static int32_t ParseDecimal(const char* s);

  // Byte sources for the callback.
  // A NUL-terminated text: the input ends at its first NUL byte or at its end.
  struct TextSource {
    const char* text;
    int32_t length;
    int32_t pos;
  };
  static int GetTextChar(void* data);
  // A FILE*.
  static int GetFileChar(void* data);

 private:
  GetCharFunc getChar_;
  void* data_;
  int lookahead_ = -1;
};
