// The byte streams every codec of the image container reads and writes through: an abstract stream, one over a
// C FILE* and one over a growing heap block. Positions and sizes are 64-bit so that multipage files past 2 GB work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class ImageStream {
 public:
  virtual ~ImageStream();
  virtual bool Close() = 0;
  // Number of whole items read or written.
  virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
  // origin: 0 from the start, 1 from the current position, 2 from the end.
  virtual bool Seek(int64_t offset, int origin) = 0;
  virtual int64_t Tell() = 0;
  virtual int64_t Size() = 0;
  virtual bool Flush() = 0;
  virtual bool Eof() = 0;
  virtual int32_t Error() = 0;
  virtual bool PutChar(uint8_t c);
  // The byte value, or -1 at the end.
  virtual int32_t GetChar() = 0;
  virtual char* GetLine(char* buffer, int32_t maximum) = 0;
  virtual int32_t Scan(const char* format, void* pointer) = 0;
};

// The system's error number of the last write or flush of a file stream on this thread that failed, 0 when none
// failed since the last clear: encoders only say that they failed, their caller wants to say why (a full disk).
int ImageFileStreamError();
void ClearImageFileStreamError();

// A stream over a C file. Built over a caller's open file it never closes it; built with no file it owns
// whatever file it is later given (none today), so every operation simply fails. Once a write fails (also one the
// system's buffer makes when a flush or a seek empties it), every later write and seek fails too: an encoder that
// goes on after a failure, as a TIFF writer finishing its directory does, must not put bytes wherever the failed
// position leaves them, over what was written before.
class ImageFileStream : public ImageStream {
 public:
  explicit ImageFileStream(FILE* file = nullptr);
  ~ImageFileStream() override;
  ImageFileStream(const ImageFileStream&) = delete;
  ImageFileStream& operator=(const ImageFileStream&) = delete;

  bool Close() override;
  size_t Read(void* buffer, size_t size, size_t count) override;
  size_t Write(const void* buffer, size_t size, size_t count) override;
  bool Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  int64_t Size() override;
  bool Flush() override;
  bool Eof() override;
  int32_t Error() override;
  bool PutChar(uint8_t c) override;
  int32_t GetChar() override;
  char* GetLine(char* buffer, int32_t maximum) override;
  int32_t Scan(const char* format, void* pointer) override;

 private:
  // Notes the failed write's reason and refuses every later write and seek.
  void WriteFailed();

  FILE* file_;
  bool closeOnDestroy_;
  bool failed_ = false;
};

// A stream over one heap block that grows in 64 KiB steps, by at least half its size each time. A block handed to the constructor must come from
// the C heap: growth reallocates it and the stream owns it from then on.
class ImageMemoryStream : public ImageStream {
 public:
  explicit ImageMemoryStream(uint8_t* buffer = nullptr, int64_t size = 0);
  ~ImageMemoryStream() override;
  ImageMemoryStream(const ImageMemoryStream&) = delete;
  ImageMemoryStream& operator=(const ImageMemoryStream&) = delete;

  // Starts an empty owned block; false when a block is already there or cannot be had.
  bool Open();
  // With detach the caller takes the block and frees it with the C heap's free.
  uint8_t* GetBuffer(bool detach = true);
  int64_t Capacity() const { return capacity_; }

  bool Close() override;
  size_t Read(void* buffer, size_t size, size_t count) override;
  size_t Write(const void* buffer, size_t size, size_t count) override;
  bool Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  int64_t Size() override;
  bool Flush() override;
  bool Eof() override;
  int32_t Error() override;
  bool PutChar(uint8_t c) override;
  int32_t GetChar() override;
  char* GetLine(char* buffer, int32_t maximum) override;
  int32_t Scan(const char* format, void* pointer) override;

 private:
  bool Grow(int64_t needed);

  uint8_t* buffer_;
  int64_t size_;
  bool owns_;
  int64_t position_;
  int64_t capacity_;
};
