/*
 * Tests whether the bytes left in a stream could plausibly hold a picture of the size a header
 * describes.
 */
#include "image/PixImageBytes.h"

namespace {
constexpr uint64_t kAlwaysBacked = 0x10000;
}  // namespace

bool PixStreamBacks(ImageStream* stream, uint64_t described, uint64_t ratio) {
  if (described <= kAlwaysBacked || ratio == 0) return true;
  const int64_t size = stream->Size();
  const int64_t here = stream->Tell();
  if (size < 0 || here < 0) return true;
  // A position at or past the end leaves no bytes available.
  const uint64_t available = size > here ? static_cast<uint64_t>(size - here) : 0;
  return available >= described / ratio;
}
