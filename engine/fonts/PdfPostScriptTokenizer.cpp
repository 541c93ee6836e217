/*
 * Splits PostScript-like text into tokens for the CMap and ToUnicode parsers. NextToken reads
 * through the one-byte lookahead of PeekChar and GetChar, so a token's end is found without
 * consuming the byte after it. Comments and whitespace are skipped. Parenthesized strings and
 * angle-bracket hex strings come back whole, and brackets come back alone. Other tokens run while
 * regular bytes follow. Static helpers turn tokens into numbers, and two callbacks supply bytes
 * from text or a FILE*.
 */
#include "engine/fonts/PdfPostScriptTokenizer.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

enum CharClass : uint8_t { kRegular = 0, kWhite = 1, kDelimiter = 2 };

// Built at compile time. Every byte not listed, including those of 128 and above, stays regular.
struct CharClassTable {
  uint8_t cls[256];
  constexpr CharClassTable() : cls() {
    for (int c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) cls[c] = kWhite;
    for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) cls[static_cast<uint8_t>(c)] = kDelimiter;
  }
};
constexpr CharClassTable kClasses;

// Both reject -1, so the end of the input stops a token.
bool IsWhite(int c) { return c >= 0 && kClasses.cls[c] == kWhite; }
bool IsRegular(int c) { return c >= 0 && kClasses.cls[c] == kRegular; }

}  // namespace

bool PdfPostScriptTokenizer::NextToken(char* buffer, int32_t size, int32_t* length) {
  int c;
  for (;;) {
    c = GetChar();
    if (c < 0) {
      buffer[0] = '\0';
      *length = 0;
      return false;
    }
    if (c == '%') {
      // A comment runs to the line end, which is skipped with it.
      do {
        c = GetChar();
      } while (c >= 0 && c != '\n' && c != '\r');
      continue;
    }
    if (!IsWhite(c)) break;
  }
  int32_t n = 0;
  auto store = [&](int ch) {
    if (n < size - 1) buffer[n++] = static_cast<char>(ch);
  };
  store(c);
  // No nesting is counted: the string ends at the first ")" after a non-backslash, so "(a\)b)"
  // comes back whole.
  if (c == '(') {
    bool escaped = false;
    while ((c = PeekChar()) >= 0) {
      store(c);
      GetChar();
      if (c == '\\') {
        escaped = true;  // also after another backslash
      } else if (c == ')' && !escaped) {
        break;
      } else {
        escaped = false;
      }
    }
  } else if (c == '<') {
    // Whitespace inside is dropped, so "<00 1F>" comes back as "<001F>".
    while ((c = GetChar()) >= 0) {
      if (IsWhite(c)) continue;
      store(c);
      if (c == '>') break;
    }
  } else if (c != '[' && c != ']') {
    while (IsRegular(PeekChar())) store(GetChar());
  }
  // The terminator goes after the kept characters even when a long token was cut, so n may exceed
  // what the buffer holds.
  if (size > 0) buffer[n < size ? n : size - 1] = '\0';
  *length = n;
  return true;
}

bool PdfPostScriptTokenizer::NextSectionEntry(const char* endKeyword, int32_t count, char (*tokens)[kTokenSize],
                                              int32_t* lengths) {
  // On a false return the tokens read before the keyword or the end stay in the buffers.
  for (int32_t i = 0; i < count; ++i) {
    if (!NextToken(tokens[i], kTokenSize, &lengths[i]) || std::strcmp(tokens[i], endKeyword) == 0) return false;
  }
  return true;
}

int PdfPostScriptTokenizer::GetTextChar(void* data) {
  TextSource* source = static_cast<TextSource*>(data);
  if (source->pos >= source->length) return -1;
  int c = static_cast<unsigned char>(source->text[source->pos]);
  if (c == 0) {
    source->pos = source->length;  // the text ends at its first NUL byte
    return -1;
  }
  ++source->pos;
  return c;
}

int PdfPostScriptTokenizer::GetFileChar(void* data) {
  int c = std::fgetc(static_cast<FILE*>(data));
  return c == EOF ? -1 : c;
}

// At most 8 digits fit 32 bits without overflow; for example "1F" with n 2 gives 31.
bool PdfPostScriptTokenizer::ParseHex(const char* s, int32_t n, uint32_t* value) {
  if (n < 1 || n > 8) return false;
  uint32_t v = 0;
  for (int32_t i = 0; i < n; ++i) {
    char c = s[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return false;
    }
    v = (v << 4) | digit;
  }
  *value = v;
  return true;
}

// Stops at the first non-digit: "-12x" gives -12, a lone "-" gives 0, and "4294967295" wraps to
// -1.
int32_t PdfPostScriptTokenizer::ParseDecimal(const char* s) {
  bool negative = *s == '-';
  if (negative) ++s;
  uint32_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = v * 10u + static_cast<uint32_t>(*s - '0');
  return static_cast<int32_t>(negative ? 0u - v : v);
}
