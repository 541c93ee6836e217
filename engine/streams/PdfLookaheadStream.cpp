#include "engine/streams/PdfLookaheadStream.h"

#include <cstring>

#include "base/CheckedAlloc.h"

PdfLookaheadStream::PdfLookaheadStream(PdfStream* wrapped, int size)
    : PdfFilterStream(wrapped), size_(size < 1 ? 1 : size) {
  window_.reset(CheckedAllocArrayOf<int>(size_));
  for (int i = 0; i < size_; ++i) window_[i] = -1;
}

PdfLookaheadStream::~PdfLookaheadStream() { DeleteWrapped(); }

void PdfLookaheadStream::Reset() {
  wrapped_->Reset();
  for (int i = 0; i < size_; ++i) window_[i] = -1;
  Shift(size_);
}

void PdfLookaheadStream::Shift(int k) {
  std::memmove(window_.get(), window_.get() + k, static_cast<size_t>(size_ - k) * sizeof(int));
  // Once the end is in view the wrapped stream is not read again.
  const bool ended = size_ - k > 0 && window_[size_ - k - 1] < 0;
  for (int i = size_ - k; i < size_; ++i) window_[i] = ended ? -1 : wrapped_->ReadChar();
}

int PdfLookaheadStream::ReadChar() {
  const int c = window_[0];
  if (c >= 0) Shift(1);
  return c;
}

int PdfLookaheadStream::ReadBlock(uint8_t* buffer, int n) {
  if (n <= 0) return 0;
  int done = 0;
  while (done < n && done < size_ && window_[done] >= 0) {
    buffer[done] = static_cast<uint8_t>(window_[done]);
    ++done;
  }
  if (done < size_) {
    // The request or the data ended inside the window.
    Shift(done);
    return done;
  }
  // The whole window is taken: the rest comes straight from the wrapped stream, then the window is refilled.
  done += wrapped_->ReadBlock(buffer + done, n - done);
  uint8_t next[64];
  int filled = 0;
  while (filled < size_) {
    const int want = size_ - filled < 64 ? size_ - filled : 64;
    const int got = done == n ? wrapped_->ReadBlock(next, want) : 0;
    for (int i = 0; i < got; ++i) window_[filled + i] = next[i];
    filled += got;
    if (got < want) break;
  }
  for (int i = filled; i < size_; ++i) window_[i] = -1;
  return done;
}

ByteString* PdfLookaheadStream::GetPostScriptFilter(int, const char*) { return nullptr; }

bool PdfLookaheadStream::IsBinary(bool) { return wrapped_->IsBinary(true); }
