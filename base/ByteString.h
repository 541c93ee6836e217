// The engine's growable byte string: a length and a NUL-terminated buffer that may itself hold NUL bytes.
// Names, paths, decoded PDF strings and generated text all live in one.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteString {
 public:
  ByteString();
  explicit ByteString(const char* s);
  ByteString(const char* s, int32_t n);
  // Copy of n bytes of src from start; 0 <= start, 0 <= n, start + n <= src length is the caller's duty.
  ByteString(const ByteString* src, int32_t start, int32_t n);
  explicit ByteString(const ByteString* src);
  ~ByteString();
  ByteString(const ByteString&) = delete;
  ByteString& operator=(const ByteString&) = delete;

  // Strings are made with new all over the engine: running out of memory must raise AllocException there too.
  static void* operator new(size_t size);
  static void operator delete(void* p);

  int32_t GetLength() const { return length_; }
  const char* GetData() const { return data_; }
  char* GetData() { return data_; }
  char GetChar(int32_t i) const { return data_[i]; }
  void SetChar(int32_t i, char c) { data_[i] = c; }
  // Bytes in the buffer (at least length + 1); shortening keeps the buffer, so it may exceed BufferSizeFor().
  int32_t GetBufferSize() const { return bufferSize_; }
  // The buffer size the string asks for at a given length: short strings double, long ones grow by 1 MiB.
  static int64_t BufferSizeFor(int64_t length);

  ByteString* Clear();
  ByteString* AppendChar(char c);
  ByteString* Append(const ByteString* other);
  ByteString* AppendCString(const char* s);
  ByteString* AppendBytes(const char* s, int32_t n);
  // Appends formatted arguments. Placeholders are {index:[-][0][width][.precision]conversion}; "{{" gives "{",
  // "}}" and a lone "}" give "}". Conversions (argument type in brackets):
  //   d x o b      signed decimal, hex, octal, binary        [int]
  //   ud ux uo ub  unsigned                                   [unsigned int]
  //   ld lx lo lb  signed, 32-bit "long"                      [int32_t]
  //   uld ulx ulo ulb  unsigned, 32-bit "long"                [uint32_t]
  //   f            fixed point, exactly precision digits      [double]
  //   g            fixed point, trailing zero digits dropped  [double]
  //   c            one byte                                   [int]
  //   s            NUL-terminated text                        [const char*]
  //   t            a whole ByteString                         [const ByteString*]
  //   w            that many spaces                           [int]
  // A malformed placeholder ends the formatting quietly; what was appended before it stays.
  ByteString* AppendFormat(const char* format, ...);
  // 0 <= i <= length is the caller's duty for the insertions.
  ByteString* InsertChar(int32_t i, char c);
  ByteString* InsertCString(int32_t i, const char* s);
  // Removes n bytes from i, clamped to the end; a negative i, n <= 0 or an overflowing end changes nothing.
  ByteString* Erase(int32_t i, int32_t n);
  ByteString* ToUpper();
  ByteString* ToLower();

  // Byte comparisons with every byte taken as a signed 8-bit value.
  int32_t Compare(const ByteString* other) const;
  int32_t CompareCString(const char* s) const;
  int32_t CompareCStringN(const char* s, int32_t n) const;
  // Same length and same bytes.
  bool Equals(const ByteString* other) const;

  void Validate() const;

 private:
  // Makes room for newLength bytes plus the terminator by the buffer rule. When a new buffer is needed the
  // old one is returned (still holding the old bytes) and the caller frees it after copying from it, so
  // appending a string to itself reads valid memory; otherwise returns null.
  char* Grow(int64_t newLength);
  ByteString* InsertBytes(int32_t i, const char* s, int32_t n);
  // Whether p points into this string's buffer (text about to be moved or freed under it).
  bool PointsInto(const char* p) const;

  int32_t length_ = 0;
  char* data_ = nullptr;
  int32_t bufferSize_ = 0;
};
