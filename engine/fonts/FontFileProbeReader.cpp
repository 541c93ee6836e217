/*
 * Implements the probe readers' typed big- and little-endian reads over a window of at most
 * kWindowSize bytes. Each subclass's Fill must make the window cover the requested range before
 * bytes are read through At. The file reader seeks and refills the whole window whenever a request
 * falls outside it. The stream reader only moves forward: when it slides, it keeps the tail of the
 * window still held and consumes and discards bytes to skip a gap. Each read reports failure
 * instead of returning partial data once Fill cannot supply every byte asked for.
 */
#include "engine/fonts/FontFileProbeReader.h"

#include <cstring>

#include "engine/document/PdfStream.h"

int FontFileProbeReader::GetByte(int pos) {
  // -1 also covers positions past the end, so callers can test bytes against a value without a
  // separate success check.
  if (!Fill(pos, 1)) return -1;
  return *At(pos);
}

bool FontFileProbeReader::GetU16BE(int pos, int* out) {
  if (!Fill(pos, 2)) return false;
  const uint8_t* p = At(pos);
  *out = (p[0] << 8) | p[1];
  return true;
}

bool FontFileProbeReader::GetU32BE(int pos, unsigned* out) {
  return GetUVarBE(pos, 4, out);
}

bool FontFileProbeReader::GetU32LE(int pos, unsigned* out) {
  if (!Fill(pos, 4)) return false;
  const uint8_t* p = At(pos);
  *out = (unsigned{p[3]} << 24) | (unsigned{p[2]} << 16) | (unsigned{p[1]} << 8) | p[0];
  return true;
}

bool FontFileProbeReader::GetUVarBE(int pos, int size, unsigned* out) {
  if (size < 1 || size > 4 || !Fill(pos, size)) return false;
  const uint8_t* p = At(pos);
  unsigned v = 0;
  for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
  *out = v;
  return true;
}

bool FontFileProbeReader::Compare(int pos, const char* text) {
  size_t n = std::strlen(text);
  // Text longer than the window can never be held at once, so the comparison fails.
  if (n > static_cast<size_t>(kWindowSize) || !Fill(pos, static_cast<int>(n))) return false;
  return std::memcmp(At(pos), text, n) == 0;
}

FontFileProbeFileReader* FontFileProbeFileReader::Open(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  return new FontFileProbeFileReader(f);
}

FontFileProbeFileReader::~FontFileProbeFileReader() { std::fclose(file_); }

bool FontFileProbeFileReader::Fill(int pos, int n) {
  if (!RequestValid(pos, n)) return false;
  // A request already inside the window needs no I/O.
  if (pos >= windowStart_ && pos + n <= windowStart_ + windowLength_) return true;
  if (std::fseek(file_, pos, SEEK_SET) != 0) return false;
  windowStart_ = pos;
  // The window starts at pos and can be shorter than kWindowSize near the end of the file; the
  // fill succeeds only if it holds all n bytes.
  windowLength_ = static_cast<int>(std::fread(window_, 1, kWindowSize, file_));
  return windowLength_ >= n;
}

FontFileProbeStreamReader* FontFileProbeStreamReader::Make(ByteCallback callback, void* data) {
  return new FontFileProbeStreamReader(callback, data);
}

FontFileProbeStreamReader* FontFileProbeStreamReader::MakeForPdfStream(PdfStream* stream) {
  return new FontFileProbeStreamReader([](void* s) { return static_cast<PdfStream*>(s)->ReadChar(); }, stream);
}

bool FontFileProbeStreamReader::Fill(int pos, int n) {
  // Bytes before the window have already been consumed from the callback and cannot be read again.
  if (!RequestValid(pos, n) || pos < windowStart_) return false;
  if (pos + n > windowStart_ + kWindowSize) {
    int held = windowStart_ + windowLength_;
    // The overlap is kept. Example: with 0..1024 held, a request for 100 bytes at 1000 moves 24
    // bytes to the front, sets windowStart_ to 1000 and then reads 76 more.
    if (pos < held) {
      int keep = held - pos;
      std::memmove(window_, At(pos), static_cast<size_t>(keep));
      windowStart_ = pos;
      windowLength_ = keep;
    } else {
      // Skip what lies between the bytes held and pos.
      windowStart_ = held;
      windowLength_ = 0;
      while (windowStart_ < pos) {
        if (NextByte() < 0) return false;
        ++windowStart_;
      }
    }
  }
  // Appends until the window covers pos + n. A stream that ends first fails the request.
  while (windowStart_ + windowLength_ < pos + n) {
    int c = NextByte();
    if (c < 0) return false;
    window_[windowLength_++] = static_cast<uint8_t>(c);
  }
  return true;
}

int FontFileProbeStreamReader::NextByte() {
  if (ended_) return -1;
  int c = callback_(data_);
  // The end is latched so that NextByte keeps returning -1 without asking the callback again.
  if (c < 0) ended_ = true;
  return c;
}
