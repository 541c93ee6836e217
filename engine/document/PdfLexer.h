// The tokenizer: turns the bytes of one stream, or of a sequence of streams read as one (a page's content
// array), into PDF tokens delivered as values.
#pragma once

#include <cstdint>

#include "engine/document/PdfValue.h"

class PdfArray;
class PdfStream;

class PdfLexer {
 public:
  // Over one stream: the lexer takes over the caller's reference and resets the stream.
  PdfLexer(PdfXrefTable* xref, PdfStream* stream);
  // Over a kStream value (copied), or a kArray value whose elements are or refer to streams. The array is
  // borrowed: the caller keeps it alive. Elements that do not resolve to a stream are skipped.
  PdfLexer(PdfXrefTable* xref, PdfValue* streams);
  ~PdfLexer();
  PdfLexer(const PdfLexer&) = delete;
  PdfLexer& operator=(const PdfLexer&) = delete;

  // Next byte of the sequence, or -1 after the last stream.
  int ReadChar();
  // Next byte of the current stream without consuming it; -1 at its end even when another stream follows.
  int PeekChar();
  // The next token: kBool, kInt, kReal, kString, kName, kNull, kCommand (keywords and "[", "]", "<<", ">>"),
  // kError or kEof. Returns out.
  PdfValue* ReadToken(PdfValue* out);
  // Consumes bytes up to and including the next LF, CR or CR LF, or to the end.
  void SkipToNextLine();
  // True for the PDF white-space bytes NUL, TAB, LF, FF, CR and space; false for -1.
  static bool IsWhiteSpace(int c);
  // The stream being read, or null after the last one.
  PdfStream* GetCurrentStream();

 private:
  // Closes the current stream and moves to the next one that is a stream.
  void NextStream();
  void OpenFrom(int index);
  PdfValue* ReadString(PdfValue* out);
  PdfValue* ReadHexString(PdfValue* out);
  PdfValue* ReadName(PdfValue* out);
  PdfValue* ReadNumber(int c, PdfValue* out);
  PdfValue* ReadKeyword(int c, PdfValue* out);

  PdfXrefTable* xref_;
  PdfArray* streams_ = nullptr;
  bool ownsStreams_ = false;
  PdfValue current_;
  int index_ = 0;
  char token_[128];
};
