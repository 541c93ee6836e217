/*
 * Rebuilds the rows of a TIFF- or PNG-predicted stream. FillRow reads one row of raw bytes into
 * next_, after a tag byte for PNG predictors. It adds back the prediction from the left neighbour
 * and from row_, the row above, then swaps the two buffers so that row_ holds the finished row.
 * ReadChar, PeekChar and ReadBlock serve bytes from row_, past its pixelBytes_ leading zero bytes,
 * and call FillRow when index_ reaches rowBytes_. Restart marks the first row, whose row above is
 * all zero.
 */
#include "engine/streams/PdfPredictor.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/CheckedAlloc.h"

PdfPredictor::PdfPredictor(PdfPredictorSource* source, int predictor, int columns, int colours, int bits)
    : source_(source), predictor_(predictor), colours_(colours), bits_(bits) {
  // Refused parameters leave ok_ false, and then FillRow always returns false. The checks keep
  // columns * colours and valuesPerRow_ * bits + 7 within int.
  if (columns <= 0 || colours <= 0 || bits <= 0 || colours > 32 || bits > 16) return;
  if (columns >= 0x7fffffff / colours) return;
  valuesPerRow_ = columns * colours;
  if (valuesPerRow_ >= (0x7fffffff - 8) / bits) return;
  // Example: 10 columns of 3 colours at 8 bits give valuesPerRow_ 30, pixelBytes_ 3 and rowBytes_
  // 3 + 30 = 33. The leading 3 bytes are the zero left neighbours of the first pixel.
  pixelBytes_ = (colours * bits + 7) >> 3;
  rowBytes_ = pixelBytes_ + ((valuesPerRow_ * bits + 7) >> 3);
  // Setting index_ to rowBytes_ makes the first read call FillRow.
  index_ = rowBytes_;
  ok_ = true;
}

PdfPredictor::~PdfPredictor() = default;

void PdfPredictor::Restart() {
  index_ = rowBytes_;
  firstRow_ = true;
}

int PdfPredictor::ReadBlock(uint8_t* buffer, int count) {
  int done = 0;
  while (done < count) {
    if (index_ >= rowBytes_ && !FillRow()) break;
    int n = rowBytes_ - index_;
    if (n > count - done) n = count - done;
    std::memcpy(buffer + done, row_.get() + index_, n);
    index_ += n;
    done += n;
  }
  return done;
}

namespace {

// Picks whichever neighbour is closest to left + up - upperLeft; ties go to left, then to up.
// Example: left 10, up 20 and upper-left 15 give p 15 and distances 5, 5, 0, so upperLeft is
// returned.
inline uint8_t Paeth(int left, int up, int upperLeft) {
  int p = left + up - upperLeft;
  int pa = std::abs(p - left);
  int pb = std::abs(p - up);
  int pc = std::abs(p - upperLeft);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(left);
  return static_cast<uint8_t>(pb <= pc ? up : upperLeft);
}

}  // namespace

bool PdfPredictor::FillRow() {
  if (!ok_) return false;
  // The buffers are made on first use so that a stream that is never read costs nothing.
  // Both or neither: a failed second allocation must not leave a row without its partner.
  if (!row_) {
    CheckedUniquePtr<uint8_t[]> row(static_cast<uint8_t*>(CheckedAlloc(rowBytes_)));
    CheckedUniquePtr<uint8_t[]> next(static_cast<uint8_t*>(CheckedAlloc(rowBytes_)));
    std::memset(next.get(), 0, pixelBytes_);
    row_ = std::move(row);
    next_ = std::move(next);
  }
  if (firstRow_) {
    std::memset(row_.get(), 0, rowBytes_);
    firstRow_ = false;
  }
  int rowPredictor = predictor_;
  // At predictor 10 and above, each row begins with a tag byte that picks its PNG filter: tag 2
  // gives 12, Up. Tag 0 and tags beyond 4 match no case, so the row is left as read.
  if (predictor_ >= 10) {
    uint8_t tag;
    if (source_->ReadRawBlock(&tag, 1) != 1) return false;
    rowPredictor = tag + 10;
  }
  const int pb = pixelBytes_;
  const int need = rowBytes_ - pb;
  uint8_t* cur = next_.get();
  const uint8_t* up = row_.get();
  int got = source_->ReadRawBlock(cur + pb, need);
  if (got <= 0) return false;
  // A row cut short keeps the bytes of the row above where the data did not reach.
  if (got < need) std::memcpy(cur + pb + got, up + pb + got, need - got);
  // Only the bytes actually read are undone; the tail copied from the row above is already
  // decoded.
  const int end = pb + got;
  switch (rowPredictor) {
    case 11:
      for (int i = pb; i < end; ++i) cur[i] = static_cast<uint8_t>(cur[i] + cur[i - pb]);
      break;
    case 12:
      for (int i = pb; i < end; ++i) cur[i] = static_cast<uint8_t>(cur[i] + up[i]);
      break;
    case 13:
      // The sum is taken in int, so 255 + 255 halves to 255 without wrapping.
      for (int i = pb; i < end; ++i) cur[i] = static_cast<uint8_t>(cur[i] + ((cur[i - pb] + up[i]) >> 1));
      break;
    case 14:
      for (int i = pb; i < end; ++i) cur[i] = static_cast<uint8_t>(cur[i] + Paeth(cur[i - pb], up[i], up[i - pb]));
      break;
    default:
      break;
  }
  // Predictor 2 rows carry no tag byte, so rowPredictor stays 2 and the switch leaves them as read
  // for UndoTiff.
  if (predictor_ == 2) UndoTiff(cur);
  std::swap(row_, next_);
  // Reads resume past the leading zero bytes.
  index_ = pb;
  return true;
}

// Adds to each sample the decoded sample of the same component one pixel to the left, at the row's own depth.
void PdfPredictor::UndoTiff(uint8_t* row) {
  uint8_t* data = row + pixelBytes_;
  const int dataBytes = rowBytes_ - pixelBytes_;
  if (bits_ == 8) {
    for (int i = colours_; i < dataBytes; ++i) data[i] = static_cast<uint8_t>(data[i] + data[i - colours_]);
    return;
  }
  if (bits_ == 16) {
    // 16-bit samples are big-endian byte pairs, and their sum wraps modulo 65536 when it is stored
    // back.
    for (int i = 2 * colours_; i + 1 < dataBytes; i += 2) {
      int v = ((data[i] << 8) | data[i + 1]) + ((data[i - 2 * colours_] << 8) | data[i - 2 * colours_ + 1]);
      data[i] = static_cast<uint8_t>(v >> 8);
      data[i + 1] = static_cast<uint8_t>(v);
    }
    return;
  }
  // Other depths: samples of `bits` bits, most significant bit first, read and written through a 24-bit window.
  const uint32_t mask = (1u << bits_) - 1;
  // Reads sample s from up to three bytes starting at its first byte. For 4 bits and s 3: bit 12,
  // byte 1, shift 24 - 4 - 4 = 16, which gives the low nibble of data[1].
  auto get = [&](int64_t s) -> uint32_t {
    int64_t bit = s * bits_;
    int64_t byte = bit >> 3;
    int shift = static_cast<int>(24 - (bit & 7) - bits_);
    uint32_t w = static_cast<uint32_t>(data[byte]) << 16;
    if (byte + 1 < dataBytes) w |= static_cast<uint32_t>(data[byte + 1]) << 8;
    if (byte + 2 < dataBytes) w |= data[byte + 2];
    return (w >> shift) & mask;
  };
  // Only the bits under the mask are written, so neighbouring samples that share those bytes keep
  // their values.
  auto set = [&](int64_t s, uint32_t v) {
    int64_t bit = s * bits_;
    int64_t byte = bit >> 3;
    int shift = static_cast<int>(24 - (bit & 7) - bits_);
    uint32_t m = mask << shift;
    uint32_t w = v << shift;
    data[byte] = static_cast<uint8_t>((data[byte] & ~(m >> 16)) | (w >> 16));
    if (byte + 1 < dataBytes) data[byte + 1] = static_cast<uint8_t>((data[byte + 1] & ~(m >> 8)) | (w >> 8));
    if (byte + 2 < dataBytes) data[byte + 2] = static_cast<uint8_t>((data[byte + 2] & ~m) | w);
  };
  // The loop runs left to right, so get(s - colours_) already returns the decoded left neighbour.
  for (int64_t s = colours_; s < valuesPerRow_; ++s) set(s, (get(s) + get(s - colours_)) & mask);
}
