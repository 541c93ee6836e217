// Byte sources for font-file identification: a 1024-byte window over an open file (seeking anywhere) or over a
// byte callback (forward only, for embedded streams read once).
#pragma once

#include <cstdint>
#include <cstdio>

class PdfStream;

class FontFileProbeReader {
 public:
  static constexpr int kWindowSize = 1024;

  virtual ~FontFileProbeReader() = default;
  FontFileProbeReader(const FontFileProbeReader&) = delete;
  FontFileProbeReader& operator=(const FontFileProbeReader&) = delete;

  // 0..255, or -1 when pos cannot be read.
  virtual int GetByte(int pos);
  virtual bool GetU16BE(int pos, int* out);
  virtual bool GetU32BE(int pos, unsigned* out);
  virtual bool GetU32LE(int pos, unsigned* out);
  // size 1 to 4, big-endian; other sizes fail.
  virtual bool GetUVarBE(int pos, int size, unsigned* out);
  // The bytes at pos equal text (without its NUL).
  virtual bool Compare(int pos, const char* text);

 protected:
  FontFileProbeReader() = default;
  // Makes [pos, pos + n) available in the window; false when it cannot.
  virtual bool Fill(int pos, int n) = 0;
  static bool RequestValid(int pos, int n) { return pos >= 0 && n >= 0 && n <= kWindowSize && pos <= 0x7FFFFBFF; }
  const uint8_t* At(int pos) const { return window_ + (pos - windowStart_); }

  int windowStart_ = 0;
  int windowLength_ = 0;
  uint8_t window_[kWindowSize];
};

// Over a FILE* that it closes.
class FontFileProbeFileReader : public FontFileProbeReader {
 public:
  // Null when the file does not open for binary reading.
  static FontFileProbeFileReader* Open(const char* path);
  ~FontFileProbeFileReader() override;

 protected:
  bool Fill(int pos, int n) override;

 private:
  explicit FontFileProbeFileReader(FILE* file) : file_(file) {}
  FILE* file_;
};

// Over a callback that returns the next byte, or a negative value at the end. It never goes back.
class FontFileProbeStreamReader : public FontFileProbeReader {
 public:
  using ByteCallback = int (*)(void* data);
  static FontFileProbeStreamReader* Make(ByteCallback callback, void* data);
  // Over a PdfStream read through its ReadChar; the caller resets the stream before and closes it after.
  static FontFileProbeStreamReader* MakeForPdfStream(PdfStream* stream);

 protected:
  bool Fill(int pos, int n) override;

 private:
  FontFileProbeStreamReader(ByteCallback callback, void* data) : callback_(callback), data_(data) {}
  // The callback is not asked again once it has reported the end.
  int NextByte();
  ByteCallback callback_;
  void* data_;
  bool ended_ = false;
};
