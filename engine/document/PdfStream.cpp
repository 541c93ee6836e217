/*
 * Default stream operations. ReadBlock and ReadLine are built only on ReadChar and PeekChar, so
 * every subclass gets them from its byte methods. The remaining defaults report that there is
 * nothing to give.
 */
#include "engine/document/PdfStream.h"

#include "base/ByteString.h"

PdfStream::~PdfStream() = default;

void PdfStream::Close() {}

int PdfStream::ReadRawChar() { return -1; }

int PdfStream::ReadBlock(uint8_t* buffer, int n) {
  int count = 0;
  while (count < n) {
    int c = ReadChar();
    if (c < 0) break;
    buffer[count++] = static_cast<uint8_t>(c);
  }
  return count;
}

char* PdfStream::ReadLine(char* buffer, int size) {
  if (size <= 0 || PeekChar() < 0) return nullptr;
  int stored = 0;
  while (stored < size - 1) {
    int c = ReadChar();
    if (c < 0 || c == '\n') break;
    // CR LF counts as one terminator: the LF is consumed here so that the next call does not
    // return an empty line.
    if (c == '\r') {
      if (PeekChar() == '\n') ReadChar();
      break;
    }
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = '\0';
  return buffer;
}

ByteString* PdfStream::GetPostScriptFilter(int, const char*) { return new ByteString(); }

int PdfStream::IsEncoder() { return 0; }

void PdfStream::GetImageParameters(int*, PdfStreamColorMode*) {}

PdfStream* PdfStream::GetWrappedStream() { return nullptr; }
