/*
 * Turns an ordered list of streams into one byte sequence and cuts it into PDF tokens. OpenFrom
 * and NextStream keep current_ on the stream at index_ of streams_, skipping elements that are not
 * streams. ReadChar moves on to the next stream when one ends, while PeekChar sees only the
 * current one, so the peek-driven loops in the readers end a token at a stream boundary. ReadToken
 * skips white space and comments and then picks a reader by the first byte. The string and name
 * readers gather bytes through TokenText over token_, and keywords use token_ directly.
 */
#include "engine/document/PdfLexer.h"

#include <array>
#include <memory>
#include <string_view>

#include "base/ByteString.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"

namespace {

// Byte classes: 0 regular, 1 white space, 2 delimiter.
constexpr std::array<uint8_t, 256> MakeClasses() {
  // Bytes left at 0 are regular, and that includes every byte from 0x80 up.
  std::array<uint8_t, 256> t{};
  for (int c : {0x00, 0x09, 0x0a, 0x0c, 0x0d, 0x20}) t[c] = 1;
  for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) t[static_cast<uint8_t>(c)] = 2;
  return t;
}
constexpr std::array<uint8_t, 256> kClass = MakeClasses();

// The c >= 0 test makes -1 (end of input) irregular, which stops the PeekChar loops in ReadName
// and ReadKeyword.
inline bool IsRegular(int c) { return c >= 0 && kClass[c] == 0; }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Collects bytes in the lexer's fixed token buffer and spills full buffers into a growing string, so that short
// tokens never allocate and long ones have no limit.
class TokenText {
 public:
  explicit TokenText(char* buffer) : buffer_(buffer) {}
  ~TokenText() { delete spill_; }
  void Add(int c) {
    // The buffer is the 128-byte token_, so it is flushed exactly when full: a 300-byte token
    // leaves two 128-byte spills and 44 bytes in the buffer until Take.
    buffer_[used_++] = static_cast<char>(c);
    if (used_ == 128) {
      if (!spill_) spill_ = new ByteString();
      spill_->AppendBytes(buffer_, used_);
      used_ = 0;
    }
  }
  // The whole text as a new string owned by the caller.
  ByteString* Take() {
    // Clearing spill_ keeps the destructor from freeing the string that the caller now owns.
    ByteString* s = spill_ ? spill_ : new ByteString();
    spill_ = nullptr;
    s->AppendBytes(buffer_, used_);
    used_ = 0;
    return s;
  }

 private:
  char* buffer_;
  int used_ = 0;
  ByteString* spill_ = nullptr;
};

}  // namespace

PdfLexer::PdfLexer(PdfXrefTable* xref, PdfStream* stream) : xref_(xref) {
  // current_ starts on the stream, and the one-element owned array puts it at index 0, the state
  // OpenFrom(0) would leave, so NextStream later moves past it to the end.
  current_.InitStream(stream);
  PdfValue copy;
  current_.Copy(&copy);
  streams_ = new PdfArray(xref);
  streams_->Add(&copy);
  ownsStreams_ = true;
  stream->Reset();
}

PdfLexer::PdfLexer(PdfXrefTable* xref, PdfValue* streams) : xref_(xref) {
  if (streams->IsStream()) {
    PdfValue copy;
    streams->Copy(&copy);
    streams_ = new PdfArray(xref);
    streams_->Add(&copy);
    ownsStreams_ = true;
  } else if (streams->IsArray()) {
    streams_ = streams->GetArray();
  }
  // A value that is neither a stream nor an array leaves streams_ null, so OpenFrom leaves
  // current_ empty and the first token is kEof.
  OpenFrom(0);
}

PdfLexer::~PdfLexer() {
  // Only a stream still being read needs closing here, because NextStream closed the ones already
  // passed.
  if (current_.IsStream()) current_.GetStream()->Close();
  current_.Free();
  if (ownsStreams_) streams_->Release();
}

void PdfLexer::OpenFrom(int index) {
  index_ = index;
  current_.Free();
  if (!streams_) return;
  const int count = streams_->GetLength();
  // When no element from index on is a stream, current_ is left freed with index_ equal to the
  // count, and ReadChar returns -1 from then on.
  for (; index_ < count; ++index_) {
    streams_->Get(index_, &current_);
    if (current_.IsStream()) {
      current_.GetStream()->Reset();
      return;
    }
    current_.Free();
  }
}

void PdfLexer::NextStream() {
  current_.GetStream()->Close();
  OpenFrom(index_ + 1);
}

int PdfLexer::ReadChar() {
  // This loops because the next stream may be empty; -1 comes only after the last stream.
  while (current_.IsStream()) {
    int c = current_.GetStream()->ReadChar();
    if (c >= 0) return c;
    NextStream();
  }
  return -1;
}

int PdfLexer::PeekChar() { return current_.IsStream() ? current_.GetStream()->PeekChar() : -1; }

PdfStream* PdfLexer::GetCurrentStream() { return current_.IsStream() ? current_.GetStream() : nullptr; }

bool PdfLexer::IsWhiteSpace(int c) { return c >= 0 && c <= 255 && kClass[c] == 1; }

void PdfLexer::SkipToNextLine() {
  for (;;) {
    int c = ReadChar();
    if (c < 0 || c == '\n') return;
    // CR LF counts as one line end, but only when the LF is in the same stream as the CR.
    if (c == '\r') {
      if (PeekChar() == '\n') ReadChar();
      return;
    }
  }
}

PdfValue* PdfLexer::ReadToken(PdfValue* out) {
  int c;
  for (;;) {
    c = ReadChar();
    if (c < 0) return out->InitEof();
    // A comment runs to CR or LF, which is consumed with it; at the end of input the next ReadChar
    // yields kEof.
    if (c == '%') {
      do {
        c = ReadChar();
      } while (c >= 0 && c != '\r' && c != '\n');
      continue;
    }
    // c is within 0..255 here, since -1 has already returned.
    if (kClass[c] != 1) break;
  }
  switch (c) {
    case '(':
      return ReadString(out);
    case ')':
    case '{':
    case '}':
      ReportError(1, -1, "unexpected delimiter");
      return out->InitError();
    case '<':
      if (PeekChar() == '<') {
        ReadChar();
        return out->InitCommand("<<");
      }
      return ReadHexString(out);
    case '>':
      if (PeekChar() == '>') {
        ReadChar();
        return out->InitCommand(">>");
      }
      ReportError(1, -1, "lone '>'");
      return out->InitError();
    case '[':
      return out->InitCommand("[");
    case ']':
      return out->InitCommand("]");
    case '/':
      return ReadName(out);
    default:
      // A leading plus sign is part of a number, as a minus sign is ("+20" is 20).
      if (IsDigit(c) || c == '-' || c == '+' || c == '.') return ReadNumber(c, out);
      return ReadKeyword(c, out);
  }
}

PdfValue* PdfLexer::ReadString(PdfValue* out) {
  TokenText text(token_);
  // The opening parenthesis is already consumed, hence depth 1, and unescaped parentheses nest, so
  // (a(b)c) yields a(b)c. Escaped parentheses fall to the default case and are added without
  // changing the depth.
  int depth = 1;
  for (;;) {
    int c = ReadChar();
    if (c < 0) {
      ReportError(1, -1, "unterminated string");
      break;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) break;
    } else if (c == '\\') {
      c = ReadChar();
      if (c < 0) {
        ReportError(1, -1, "unterminated string");
        break;
      }
      switch (c) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        // A backslash before a line end continues the string without adding a byte.
        case '\n': continue;
        case '\r':
          if (PeekChar() == '\n') ReadChar();
          continue;
        default:
          // Up to three octal digits are read and masked to one byte, so \101 gives A and \777
          // gives 255. Any other escaped byte stands for itself.
          if (c >= '0' && c <= '7') {
            c -= '0';
            for (int i = 0; i < 2 && PeekChar() >= '0' && PeekChar() <= '7'; ++i) c = c * 8 + (ReadChar() - '0');
            c &= 0xff;
          }
          break;
      }
    }
    text.Add(c);
  }
  // An unterminated string is reported but still returned with the bytes read so far.
  return out->InitString(text.Take());
}

PdfValue* PdfLexer::ReadHexString(PdfValue* out) {
  TokenText text(token_);
  int high = -1;
  for (;;) {
    int c = ReadChar();
    if (c < 0) {
      ReportError(1, -1, "unterminated hexadecimal string");
      break;
    }
    if (c == '>') break;
    // White space between the digits is ignored.
    if (kClass[c] == 1) continue;
    int d = HexDigit(c);
    if (d < 0) {
      ReportError(1, -1, "bad digit in hexadecimal string");
      d = 0;
    }
    if (high < 0) {
      high = d;
    } else {
      text.Add(high * 16 + d);
      high = -1;
    }
  }
  // An odd count pads the last digit with 0, so <ABC> gives the bytes 0xAB and 0xC0.
  if (high >= 0) text.Add(high * 16);
  return out->InitString(text.Take());
}

PdfValue* PdfLexer::ReadName(PdfValue* out) {
  TokenText text(token_);
  while (IsRegular(PeekChar())) {
    int c = ReadChar();
    // A '#' followed by a hex digit takes the next byte as the second digit even when it is not
    // one: /A#4G gives A and 0x40, consumes the G and reports it. A '#' without a hex digit after
    // it is kept as itself.
    if (c == '#') {
      int first = HexDigit(PeekChar());
      if (first >= 0) {
        ReadChar();
        int next = PeekChar();
        if (next >= 0) ReadChar();
        int second = HexDigit(next);
        if (second < 0) {
          ReportError(1, -1, "bad '#' escape in name");
          second = 0;
        }
        c = first * 16 + second;
      }
    }
    text.Add(c);
  }
  // The name is a NUL-terminated copy, so a byte 0 written as #00 ends it.
  std::unique_ptr<ByteString> name(text.Take());
  return out->InitName(name->GetData());
}

PdfValue* PdfLexer::ReadNumber(int c, PdfValue* out) {
  bool negative = false;
  // The integer and real values are built side by side, so the choice between kInt and kReal waits
  // until a '.' is or is not seen. For example, -1.5 builds 1, reads the '.', adds 5 * 0.1 and is
  // then negated.
  uint32_t integer = 0;
  double real = 0;
  bool fraction = false;
  if (c == '-') {
    negative = true;
  } else if (c == '+') {
    // Unsigned value; like a lone '-', a lone '+' reads as 0.
  } else if (c == '.') {
    fraction = true;
  } else {
    integer = static_cast<uint32_t>(c - '0');
    real = integer;
  }
  if (!fraction) {
    while (IsDigit(PeekChar())) {
      int d = ReadChar() - '0';
      integer = integer * 10 + static_cast<uint32_t>(d);
      real = real * 10 + d;
    }
    if (PeekChar() != '.') {
      // The 32-bit value wraps without a check.
      return out->InitInt(static_cast<int32_t>(negative ? 0u - integer : integer));
    }
    ReadChar();
  }
  double scale = 0.1;
  for (;;) {
    int p = PeekChar();
    // A '-' after the point is reported and skipped, so 1.-5 reads as 1.5.
    if (p == '-') {
      ReadChar();
      ReportError(1, -1, "'-' inside a number");
      continue;
    }
    if (!IsDigit(p)) break;
    real += (ReadChar() - '0') * scale;
    scale *= 0.1;
  }
  return out->InitReal(negative ? -real : real);
}

PdfValue* PdfLexer::ReadKeyword(int c, PdfValue* out) {
  // token_ holds at most 127 bytes plus the NUL that InitCommand reads the keyword up to.
  int n = 0;
  token_[n++] = static_cast<char>(c);
  while (IsRegular(PeekChar())) {
    int next = ReadChar();
    if (n == 127) {
      // The 128th byte is dropped and the keyword ends; what follows starts a new token.
      ReportError(1, -1, "keyword too long");
      break;
    }
    token_[n++] = static_cast<char>(next);
  }
  token_[n] = '\0';
  const std::string_view word(token_, n);
  if (word == "true") return out->InitBool(true);
  if (word == "false") return out->InitBool(false);
  if (word == "null") return out->InitNull();
  return out->InitCommand(token_);
}
