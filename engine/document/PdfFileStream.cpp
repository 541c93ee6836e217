/*
 * Reads a file, or a range of it, through a buffer. bufferPosition_ is the file offset of
 * buffer_[0], next_ is the read index inside it and end_ is the count of valid bytes, so the
 * stream's position is bufferPosition_ + next_. Every seek or reset empties the buffer, so the
 * next read refills it from the new offset. A limited stream never reads past start_ + length_.
 */
#include "engine/document/PdfFileStream.h"

#include <climits>
#include <cstring>

#include "platform/Files.h"

PdfFileStream::PdfFileStream(FILE* file, int start, bool limited, int length, PdfValue* dictionary)
    : PdfSourceStream(dictionary),
      file_(file),
      start_(start < 0 ? 0 : start),
      limited_(limited),
      length_(length < 0 ? 0 : length),
      bufferPosition_(start_) {}

PdfFileStream::~PdfFileStream() = default;

void PdfFileStream::Reset() {
  bufferPosition_ = start_;
  next_ = end_ = 0;
}

int64_t PdfFileStream::RangeLeft(int64_t pos) const {
  if (!limited_) return INT64_MAX;
  // With start 100 and length 50, position 130 has 20 bytes left and position 160 has none.
  int64_t left = static_cast<int64_t>(start_) + length_ - pos;
  return left < 0 ? 0 : left;
}

int64_t PdfFileStream::FileSize() const {
  return platform::OpenFileSize(file_);
}

bool PdfFileStream::Refill() {
  // Folding next_ into bufferPosition_ moves the window past the bytes already consumed before
  // refilling.
  bufferPosition_ += next_;
  next_ = end_ = 0;
  int64_t want = RangeLeft(bufferPosition_);
  if (want > kBufferSize) want = kBufferSize;
  if (want <= 0 || !file_ || bufferPosition_ < 0) return false;
  const int64_t got = platform::ReadFileAt(file_, buffer_, want, bufferPosition_);
  if (got <= 0) return false;
  end_ = static_cast<int>(got);
  return true;
}

int PdfFileStream::ReadBlock(uint8_t* buffer, int n) {
  int done = 0;
  while (done < n) {
    if (next_ < end_) {
      int k = end_ - next_;
      if (k > n - done) k = n - done;
      std::memcpy(buffer + done, buffer_ + next_, k);
      next_ += k;
      done += k;
      continue;
    }
    // A remainder smaller than the buffer is served by refilling the buffer.
    if (n - done < kBufferSize) {
      if (!Refill()) break;
      continue;
    }
    // Large requests go straight from the file into the caller's buffer.
    bufferPosition_ += next_;
    next_ = end_ = 0;
    int64_t want = RangeLeft(bufferPosition_);
    if (want > n - done) want = n - done;
    if (want <= 0 || !file_) break;
    const int64_t got = platform::ReadFileAt(file_, buffer + done, want, bufferPosition_);
    if (got <= 0) break;
    // With the buffer empty, bufferPosition_ alone tracks the file position after the direct read.
    bufferPosition_ += got;
    done += static_cast<int>(got);
  }
  return done;
}

// The same lines as the byte-by-byte reading of every stream, scanned inside the buffer.
char* PdfFileStream::ReadLine(char* buffer, int size) {
  if (size <= 0 || PeekChar() < 0) return nullptr;
  int stored = 0;
  for (;;) {
    if (next_ >= end_ && !Refill()) break;
    const uint8_t* p = buffer_ + next_;
    int k = end_ - next_;
    // One byte stays free for the terminating NUL, so a buffer of size 1 yields an empty string.
    if (k > size - 1 - stored) k = size - 1 - stored;
    int i = 0;
    while (i < k && p[i] != '\n' && p[i] != '\r') ++i;
    std::memcpy(buffer + stored, p, i);
    stored += i;
    next_ += i;
    if (i < k) {
      int c = buffer_[next_++];
      // Checking the byte after a CR joins a CR LF pair into one line end.
      if (c == '\r' && PeekChar() == '\n') ++next_;
      break;
    }
    if (stored >= size - 1) break;
  }
  buffer[stored] = '\0';
  return buffer;
}

void PdfFileStream::SetPosition(int pos, int dir) {
  if (dir >= 0) {
    bufferPosition_ = pos < 0 ? 0 : pos;
  } else {
    int64_t size = FileSize();
    // A negative dir counts pos back from the end of the file: pos 1024 in a 3000-byte file gives
    // offset 1976, and a pos beyond the size gives 0.
    int64_t back = pos < size ? pos : size;
    int64_t offset = size - back;
    bufferPosition_ = offset > INT_MAX ? INT_MAX : offset;
  }
  next_ = end_ = 0;
}

PdfSourceStream* PdfFileStream::CreateSubStream(int start, bool limited, int length, PdfValue* dictionary) {
  if (limited) {
    // A range is never longer than the file holds from its start, nor negative.
    int64_t left = FileSize() - start;
    if (length > left) length = static_cast<int>(left < 0 ? 0 : left);
  }
  return new PdfFileStream(file_, start, limited, length, dictionary);
}

void PdfFileStream::MoveStartOffset(int delta) {
  int64_t start = static_cast<int64_t>(start_) + delta;
  // The start is clamped to 0..INT_MAX and the position is reset to it, so reading restarts at the
  // new start.
  start_ = start < 0 ? 0 : start > INT_MAX ? INT_MAX : static_cast<int>(start);
  bufferPosition_ = start_;
  next_ = end_ = 0;
}
