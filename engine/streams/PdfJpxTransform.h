// The inverse wavelet transforms of a JPEG 2000 tile component (reversible 5-3 on integers, irreversible 9-7
// on floats), one level at a time in place.
#pragma once

#include <cstdint>

#include "engine/streams/PdfJpxCodestream.h"

namespace jpxtransform {

// Sums in two's complement modulo 2^32: the reversible transforms of a damaged codestream may leave the int
// range, and wrap around there as defined arithmetic.
inline int32_t WrapAdd(int32_t a, int32_t b, int32_t c = 0) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) + static_cast<uint32_t>(c));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// One inverse level over the width × height region at the top left of data (row stride `stride`): the first
// lowWidth columns and lowHeight rows hold the low-pass halves. xEven / yEven: whether the level's origin
// coordinate is even (the low-pass samples then sit at the even positions).
void InverseLevel53(int32_t* data, int stride, int width, int height, int lowWidth, int lowHeight, bool xEven,
                    bool yEven, JpxVector<int32_t>* line);
void InverseLevel97(float* data, int stride, int width, int height, int lowWidth, int lowHeight, bool xEven,
                    bool yEven, JpxVector<float>* line);

}  // namespace jpxtransform
