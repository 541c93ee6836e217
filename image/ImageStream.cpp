#include "image/ImageStream.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "image/ImageAlloc.h"
#include "platform/Files.h"

// Multipage files pass 2 GB: file positions are 64-bit throughout (platform::SeekFile and TellFile).

namespace {

thread_local int gFileStreamError = 0;

// Keeps the reason of a failed write; a failure without one (a closed stream) keeps the last.
void NoteFileStreamError() {
  if (errno != 0) gFileStreamError = errno;
}

}  // namespace

int ImageFileStreamError() { return gFileStreamError; }
void ClearImageFileStreamError() { gFileStreamError = 0; }

ImageStream::~ImageStream() = default;

bool ImageStream::PutChar(uint8_t c) { return Write(&c, 1, 1) == 1; }

// ---- ImageFileStream ----

ImageFileStream::ImageFileStream(FILE* file) : file_(file), closeOnDestroy_(file == nullptr) {}

void ImageFileStream::WriteFailed() {
  NoteFileStreamError();
  failed_ = true;
}

ImageFileStream::~ImageFileStream() {
  if (closeOnDestroy_ && file_) std::fclose(file_);
}

bool ImageFileStream::Close() {
  if (!file_) return true;
  if (!closeOnDestroy_) return true;
  bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

size_t ImageFileStream::Read(void* buffer, size_t size, size_t count) {
  return file_ ? std::fread(buffer, size, count, file_) : 0;
}

size_t ImageFileStream::Write(const void* buffer, size_t size, size_t count) {
  if (!file_ || failed_ || size == 0 || count == 0) return 0;
  // A whole page handed to the system in one call costs several times the time of the same bytes in
  // moderate pieces, so large writes go out in pieces; the result still counts whole items.
  constexpr size_t kPiece = size_t{1} << 16;
  if (count > SIZE_MAX / size) return 0;
  const size_t total = size * count;
  if (total <= kPiece) {
    const size_t written = std::fwrite(buffer, size, count, file_);
    if (written < count) WriteFailed();
    return written;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < total) {
    const size_t piece = total - done < kPiece ? total - done : kPiece;
    const size_t written = std::fwrite(bytes + done, 1, piece, file_);
    done += written;
    if (written < piece) {
      WriteFailed();
      break;
    }
  }
  return done / size;
}

bool ImageFileStream::Seek(int64_t offset, int origin) {
  if (failed_) return false;
  if (platform::SeekFile(file_, offset, origin)) return true;
  // A seek first writes out what the buffer holds; on a full disk that is where a write fails.
  if (file_ && std::ferror(file_)) WriteFailed();
  return false;
}

int64_t ImageFileStream::Tell() { return file_ ? platform::TellFile(file_) : 0; }

int64_t ImageFileStream::Size() {
  if (!file_) return -1;
  const int64_t here = platform::TellFile(file_);
  if (!Seek(0, SEEK_END)) return -1;
  const int64_t end = platform::TellFile(file_);
  Seek(here, SEEK_SET);
  return end;
}

bool ImageFileStream::Flush() {
  if (!file_ || failed_) return false;
  if (std::fflush(file_) == 0) return true;
  WriteFailed();
  return false;
}

bool ImageFileStream::Eof() { return !file_ || std::feof(file_) != 0; }

int32_t ImageFileStream::Error() { return file_ ? std::ferror(file_) : -1; }

bool ImageFileStream::PutChar(uint8_t c) {
  if (!file_ || failed_) return false;
  if (std::fputc(c, file_) == c) return true;
  WriteFailed();
  return false;
}

int32_t ImageFileStream::GetChar() { return file_ ? std::fgetc(file_) : -1; }

char* ImageFileStream::GetLine(char* buffer, int32_t maximum) {
  return file_ ? std::fgets(buffer, maximum, file_) : nullptr;
}

int32_t ImageFileStream::Scan(const char* format, void* pointer) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return file_ ? std::fscanf(file_, format, pointer) : -1;
#pragma GCC diagnostic pop
}

// ---- ImageMemoryStream ----

ImageMemoryStream::ImageMemoryStream(uint8_t* buffer, int64_t size)
    : buffer_(buffer), size_(size < 0 ? 0 : size), owns_(buffer == nullptr), position_(0), capacity_(size_) {}

ImageMemoryStream::~ImageMemoryStream() { Close(); }

bool ImageMemoryStream::Open() {
  if (buffer_) return false;
  position_ = size_ = capacity_ = 0;
  buffer_ = static_cast<uint8_t*>(ImageAlloc(1));
  owns_ = true;
  return buffer_ != nullptr;
}

uint8_t* ImageMemoryStream::GetBuffer(bool detach) {
  if (detach) owns_ = false;
  return buffer_;
}

bool ImageMemoryStream::Close() {
  if (buffer_ && owns_) {
    ImageFree(buffer_);
    buffer_ = nullptr;
    size_ = 0;
  }
  return true;
}

bool ImageMemoryStream::Grow(int64_t needed) {
  if (capacity_ >= needed) return buffer_ != nullptr;
  // The next 64 KiB step above the need, and at least half as much again as now: an encoder that writes a page
  // row by row then reallocates a logarithmic number of times instead of once per 64 KiB.
  int64_t capacity = (needed & ~int64_t{0xFFFF}) + 0x10000;
  int64_t geometric = ((capacity_ + capacity_ / 2) & ~int64_t{0xFFFF}) + 0x10000;
  if (capacity_ > INT64_MAX / 2) geometric = capacity_;
  if (geometric > capacity) capacity = geometric;
  uint8_t* grown = static_cast<uint8_t*>(ImageRealloc(buffer_, capacity));
  if (!grown) {
    // The bytes written so far are lost; every later operation reports failure.
    if (owns_) ImageFree(buffer_);
    buffer_ = nullptr;
    size_ = 0;
  } else {
    buffer_ = grown;
  }
  capacity_ = capacity;
  owns_ = true;
  return buffer_ != nullptr;
}

size_t ImageMemoryStream::Read(void* buffer, size_t size, size_t count) {
  if (!buffer || !buffer_ || position_ >= size_ || size == 0 || count == 0) return 0;
  uint64_t left = static_cast<uint64_t>(size_ - position_);
  uint64_t n = count > left / size ? left : static_cast<uint64_t>(size) * count;
  std::memcpy(buffer, buffer_ + position_, n);
  position_ += static_cast<int64_t>(n);
  return static_cast<size_t>(n / size);
}

size_t ImageMemoryStream::Write(const void* buffer, size_t size, size_t count) {
  if (!buffer_ || !buffer || size == 0 || count == 0) return 0;
  if (count > static_cast<size_t>(INT64_MAX) / size) return 0;
  int64_t n = static_cast<int64_t>(size * count);
  if (n > INT64_MAX - position_) return 0;
  int64_t end = position_ + n;
  if (end > capacity_ && !Grow(end)) return 0;
  // Bytes between the old end and a position set past it by Seek are zeroed, not left as they were.
  if (position_ > size_) std::memset(buffer_ + size_, 0, static_cast<size_t>(position_ - size_));
  std::memcpy(buffer_ + position_, buffer, static_cast<size_t>(n));
  position_ = end;
  if (position_ > size_) size_ = position_;
  return count;
}

bool ImageMemoryStream::Seek(int64_t offset, int origin) {
  if (!buffer_) return false;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = position_; break;
    case 2: base = size_; break;
    default: return false;
  }
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : INT64_MAX;
  position_ = target < 0 ? 0 : target;
  return true;
}

int64_t ImageMemoryStream::Tell() { return buffer_ ? position_ : -1; }

int64_t ImageMemoryStream::Size() { return buffer_ ? size_ : -1; }

bool ImageMemoryStream::Flush() { return buffer_ != nullptr; }

bool ImageMemoryStream::Eof() { return !buffer_ || position_ >= size_; }

int32_t ImageMemoryStream::Error() {
  if (!buffer_) return -1;
  return position_ > size_ ? 1 : 0;
}

bool ImageMemoryStream::PutChar(uint8_t c) {
  if (!buffer_) return false;
  if (position_ >= capacity_ && !Grow(position_ + 1)) return false;
  if (position_ > size_) std::memset(buffer_ + size_, 0, static_cast<size_t>(position_ - size_));
  buffer_[position_++] = c;
  if (position_ > size_) size_ = position_;
  return true;
}

int32_t ImageMemoryStream::GetChar() {
  if (Eof()) return -1;
  return buffer_[position_++];
}

char* ImageMemoryStream::GetLine(char* buffer, int32_t maximum) {
  if (!buffer) return nullptr;
  int32_t stored = 0;
  while (stored < maximum - 1) {
    int32_t c = GetChar();
    if (c < 0) return nullptr;
    buffer[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (maximum > 0) buffer[stored] = 0;
  return buffer;
}

int32_t ImageMemoryStream::Scan(const char*, void*) { return 0; }
