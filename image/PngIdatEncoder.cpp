#include "image/PngIdatEncoder.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/ImageAlloc.h"

namespace {

// A filtered byte's weight in the rule: its distance from zero as a signed byte, v below 128 and 256 - v
// above, which is the smaller of v and -v in eight bits (a form that vectorises).
inline uint8_t Weight(uint8_t v) {
  const uint8_t negated = static_cast<uint8_t>(-v);
  return v < negated ? v : negated;
}

// With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c| and |p - c| = |a + b - 2c|.
inline uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int32_t pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// The filtered byte i of a row for each filter type; left and upper-left are zero in the first pixel.
template <int kFilter, size_t bpp>
inline uint8_t Filtered(const uint8_t* row, const uint8_t* prev, size_t i) {
  const uint8_t x = row[i];
  const uint8_t a = i >= bpp ? row[i - bpp] : 0;
  if constexpr (kFilter == 0) {
    return x;
  } else if constexpr (kFilter == 1) {
    return static_cast<uint8_t>(x - a);
  } else if constexpr (kFilter == 2) {
    return static_cast<uint8_t>(x - prev[i]);
  } else if constexpr (kFilter == 3) {
    return static_cast<uint8_t>(x - ((a + prev[i]) >> 1));
  } else {
    const uint8_t c = i >= bpp ? prev[i - bpp] : 0;
    return static_cast<uint8_t>(x - Paeth(a, prev[i], c));
  }
}

#if defined(__SSE2__)
// Sixteen filtered bytes at once, from the row x, its left neighbours a, the bytes above b and above left c.
template <int kFilter>
inline __m128i FilteredVector(__m128i x, __m128i a, __m128i b, __m128i c) {
  if constexpr (kFilter == 0) {
    return x;
  } else if constexpr (kFilter == 1) {
    return _mm_sub_epi8(x, a);
  } else if constexpr (kFilter == 2) {
    return _mm_sub_epi8(x, b);
  } else if constexpr (kFilter == 3) {
    // The byte average rounds up; the odd sums lose that half again.
    const __m128i floorAverage = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    return _mm_sub_epi8(x, floorAverage);
  } else {
    const __m128i zero = _mm_setzero_si128();
    auto predict = [](__m128i a16, __m128i b16, __m128i c16) {
      const __m128i bc = _mm_sub_epi16(b16, c16), ac = _mm_sub_epi16(a16, c16), sum = _mm_add_epi16(bc, ac);
      const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(_mm_setzero_si128(), bc));
      const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(_mm_setzero_si128(), ac));
      const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(_mm_setzero_si128(), sum));
      const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
      const __m128i notB = _mm_cmpgt_epi16(pb, pc);
      const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, c16), _mm_andnot_si128(notB, b16));
      return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a16));
    };
    const __m128i low = predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high = predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    return _mm_sub_epi8(x, _mm_packus_epi16(low, high));
  }
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The sixteen filtered bytes from byte i of the row (i at least bpp).
template <int kFilter, size_t bpp>
inline __m128i FilteredAt(const uint8_t* row, const uint8_t* prev, size_t i) {
  return FilteredVector<kFilter>(Load(row + i), Load(row + i - bpp), Load(prev + i), Load(prev + i - bpp));
}
#endif

// The rule's sum for one filter, given up (returning more than limit) once it passes limit: a filter that
// cannot win is not summed to the end. Checked per block so the inner loop stays simple.
template <int kFilter, size_t bpp>
uint64_t FilterSum(const uint8_t* row, const uint8_t* prev, size_t n, uint64_t limit) {
  uint64_t sum = 0;
  size_t i = 0;
  for (; i < n && i < bpp; ++i) sum += Weight(Filtered<kFilter, bpp>(row, prev, i));
  constexpr size_t kBlock = 512;
  while (i < n) {
    const size_t end = n - i > kBlock ? i + kBlock : n;
#if defined(__SSE2__)
    // Weights are min(v, -v) as bytes, summed eight at a time by the absolute-difference sum against zero.
    const __m128i zero = _mm_setzero_si128();
    __m128i total = zero;
    for (; i + 16 <= end; i += 16) {
      const __m128i v = FilteredAt<kFilter, bpp>(row, prev, i);
      total = _mm_add_epi64(total, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
    }
    sum += static_cast<uint64_t>(_mm_cvtsi128_si64(total)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
#endif
    for (; i < end; ++i) sum += Weight(Filtered<kFilter, bpp>(row, prev, i));
    if (sum > limit) return sum;
  }
  return sum;
}

template <int kFilter, size_t bpp>
void WriteFiltered(const uint8_t* row, const uint8_t* prev, size_t n, uint8_t* out) {
  size_t i = 0;
  for (; i < n && i < bpp; ++i) out[i] = Filtered<kFilter, bpp>(row, prev, i);
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), FilteredAt<kFilter, bpp>(row, prev, i));
  }
#endif
  for (; i < n; ++i) out[i] = Filtered<kFilter, bpp>(row, prev, i);
}

template <size_t bpp>
uint64_t SumOf(int type, const uint8_t* row, const uint8_t* prev, size_t n, uint64_t limit) {
  switch (type) {
    case 0: return FilterSum<0, bpp>(row, prev, n, limit);
    case 1: return FilterSum<1, bpp>(row, prev, n, limit);
    case 2: return FilterSum<2, bpp>(row, prev, n, limit);
    case 3: return FilterSum<3, bpp>(row, prev, n, limit);
    default: return FilterSum<4, bpp>(row, prev, n, limit);
  }
}

// The rule's winner is the least sum, a tie going to the lower filter type. The filter that won the row
// before is summed first: rows resemble each other, so its sum is usually the bound that lets the others stop
// early, and a bound of zero leaves nothing for a higher type to win.
template <size_t bpp>
uint8_t Choose(const uint8_t* row, const uint8_t* prev, size_t n, int hint, uint8_t* out) {
  int type = hint;
  uint64_t best = SumOf<bpp>(hint, row, prev, n, UINT64_MAX);
  for (int other = 0; other <= 4; ++other) {
    if (other == hint) continue;
    if (other < type) {
      // A lower type wins a tie: it must be summed while it stays at or below the best.
      const uint64_t sum = SumOf<bpp>(other, row, prev, n, best);
      if (sum <= best) {
        best = sum;
        type = other;
      }
    } else if (best > 0) {
      const uint64_t sum = SumOf<bpp>(other, row, prev, n, best - 1);
      if (sum < best) {
        best = sum;
        type = other;
      }
    }
  }
  switch (type) {
    case 0: std::memcpy(out, row, n); break;
    case 1: WriteFiltered<1, bpp>(row, prev, n, out); break;
    case 2: WriteFiltered<2, bpp>(row, prev, n, out); break;
    case 3: WriteFiltered<3, bpp>(row, prev, n, out); break;
    default: WriteFiltered<4, bpp>(row, prev, n, out); break;
  }
  return static_cast<uint8_t>(type);
}

}  // namespace

uint8_t PngIdatEncoder::ChooseFilter(const uint8_t* row, const uint8_t* prev, size_t n, int32_t bpp, int32_t hint,
                                     uint8_t* out) {
  const int h = hint >= 0 && hint <= 4 ? hint : 0;
  switch (bpp) {
    case 1: return Choose<1>(row, prev, n, h, out);
    case 2: return Choose<2>(row, prev, n, h, out);
    case 3: return Choose<3>(row, prev, n, h, out);
    default: return Choose<4>(row, prev, n, h, out);
  }
}

bool PngIdatEncoder::Start(int32_t bytesPerPixel, size_t rowBytes, ChunkSink sink, void* context) {
  bpp_ = bytesPerPixel;
  rowBytes_ = rowBytes;
  sink_ = sink;
  context_ = context;
  prev_ = static_cast<uint8_t*>(ImageAlloc(static_cast<int64_t>(rowBytes)));
  line_ = static_cast<uint8_t*>(ImageAlloc(static_cast<int64_t>(rowBytes) + 1));
  out_ = static_cast<uint8_t*>(ImageAlloc(kChunkBytes));
  if (!prev_ || !line_ || !out_) return false;
  std::memset(prev_, 0, rowBytes);
  line_[0] = 0;  // the first row's search starts at filter type 0
  std::memset(&zs_, 0, sizeof zs_);
  // libpng's defaults for filtered image data: default level, 32 KB window, memory level 8, filtered strategy.
  if (deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK) return false;
  zStarted_ = true;
  zs_.next_out = out_;
  zs_.avail_out = kChunkBytes;
  return true;
}

bool PngIdatEncoder::AddRow(const uint8_t* row) {
  line_[0] = ChooseFilter(row, prev_, rowBytes_, bpp_, line_[0], line_ + 1);
  std::memcpy(prev_, row, rowBytes_);
  zs_.next_in = line_;
  zs_.avail_in = static_cast<uInt>(rowBytes_ + 1);
  return Deflate(Z_NO_FLUSH);
}

bool PngIdatEncoder::Finish() {
  zs_.next_in = nullptr;
  zs_.avail_in = 0;
  return Deflate(Z_FINISH);
}

bool PngIdatEncoder::Deflate(int flush) {
  for (;;) {
    const int ret = deflate(&zs_, flush);
    if (zs_.avail_out == 0) {
      sink_(context_, out_, kChunkBytes);
      zs_.next_out = out_;
      zs_.avail_out = kChunkBytes;
      if (ret == Z_OK && flush != Z_NO_FLUSH) continue;
    }
    if (ret == Z_OK) {
      if (zs_.avail_in == 0) return flush == Z_NO_FLUSH;
      continue;
    }
    if (ret == Z_STREAM_END && flush == Z_FINISH) {
      const size_t size = kChunkBytes - zs_.avail_out;
      if (size > 0) sink_(context_, out_, size);
      return true;
    }
    return false;
  }
}

void PngIdatEncoder::Release() {
  if (zStarted_) deflateEnd(&zs_);
  zStarted_ = false;
  ImageFree(prev_);
  ImageFree(line_);
  ImageFree(out_);
  prev_ = line_ = out_ = nullptr;
}
