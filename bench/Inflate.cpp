// Our inflate against zlib's on a 50 MB stream, with and without a PNG predictor.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfFlateDecoder.h"

namespace {

// 52,428,800 bytes of text; the image's filtered stream is a whole number of rows just under this
// size.
constexpr size_t kSize = 50u << 20;
constexpr int kColumns = 2048;  // RGB pixels per row
constexpr int kRowBytes = kColumns * 3;

using Bytes = std::vector<uint8_t>;

// A content-stream-like text: operators and numbers with some noise.
Bytes MakeText() {
  Bytes d(kSize);
  std::mt19937 rng(1);
  static const char* words[] = {"0 0 1 rg ", "BT /F1 12 Tf ", "(Hello world) Tj ", "ET\n", "q 1 0 0 1 ", "cm Q\n",
                                "72 720 Td ", "re f\n"};
  for (size_t i = 0; i < kSize;) {
    const char* w = words[rng() % 8];
    for (; *w && i < kSize; ++w) d[i++] = static_cast<uint8_t>(*w);
    if (i < kSize && rng() % 3 == 0) d[i++] = static_cast<uint8_t>('0' + rng() % 10);
  }
  return d;
}

// PNG-filtered RGB rows of a smooth picture: a tag byte (Sub, Up, Average or Paeth) then the row's differences.
Bytes MakeFilteredImage(Bytes* pixels) {
  // 52,428,800 / 6,145 gives 8,531 rows, each holding 6,144 pixel bytes plus one tag byte, for
  // 52,422,995 filtered bytes in all.
  const size_t rows = kSize / (kRowBytes + 1);
  pixels->assign(rows * kRowBytes, 0);
  std::mt19937 rng(2);
  for (size_t y = 0; y < rows; ++y) {
    for (int x = 0; x < kRowBytes; ++x) {
      (*pixels)[y * kRowBytes + x] = static_cast<uint8_t>((x / 3 + y) / 4 + (x % 3) * 40 + rng() % 4);
    }
  }
  Bytes filtered;
  filtered.reserve(rows * (kRowBytes + 1));
  for (size_t y = 0; y < rows; ++y) {
    const uint8_t* row = pixels->data() + y * kRowBytes;
    const uint8_t* up = y ? row - kRowBytes : nullptr;
    // Rows cycle through tags 1 to 4, so Sub, Up, Average and Paeth each cover a quarter of the
    // rows; tag 0 never occurs.
    int tag = 1 + static_cast<int>(y % 4);
    filtered.push_back(static_cast<uint8_t>(tag));
    for (int x = 0; x < kRowBytes; ++x) {
      // a, b and c are the same channel one pixel left, above and above-left. On the first row, or
      // at the first pixel, they are 0, which the unfilter's zero padding matches.
      int a = x >= 3 ? row[x - 3] : 0, b = up ? up[x] : 0, c = (up && x >= 3) ? up[x - 3] : 0;
      int pred = 0;
      if (tag == 1) pred = a;
      if (tag == 2) pred = b;
      if (tag == 3) pred = (a + b) >> 1;
      if (tag == 4) {
        int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
      }
      filtered.push_back(static_cast<uint8_t>(row[x] - pred));
    }
  }
  return filtered;
}

Bytes Deflate(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress2(out.data(), &size, data.data(), data.size(), 6);
  out.resize(size);
  return out;
}

// Members are initialised in declaration order, so pixels is constructed before MakeFilteredImage
// fills it, and each compressed copy is made after its source.
struct Fixture {
  Bytes text = MakeText();
  Bytes textZ = Deflate(text);
  Bytes pixels;
  Bytes filtered = MakeFilteredImage(&pixels);
  Bytes imageZ = Deflate(filtered);
};

Fixture& Data() {
  // Built on first use, before any timed loop, and shared by all four benchmarks.
  static Fixture f;
  return f;
}

// Decodes through our stream chain in 64 KB blocks and returns the byte count.
size_t OursInflate(const Bytes& z, int predictor) {
  // As in PDF's DecodeParms, predictor 1 means no prediction and 15 means a PNG tag per row, here
  // over 2048 columns of 3 colours at 8 bits.
  PdfFlateDecoder d(new PdfMemoryStream(z.data(), 0, static_cast<int>(z.size()), nullptr), predictor, kColumns, 3, 8);
  d.Reset();
  static uint8_t chunk[65536];
  size_t total = 0;
  // The decoded bytes are discarded; the loop stops when ReadBlock returns 0 or less.
  for (int n; (n = d.ReadBlock(chunk, sizeof chunk)) > 0;) total += n;
  return total;
}

// zlib's inflate in 64 KB blocks; with a predictor, rows are unfiltered after it as a plain loop would.
size_t ZlibInflate(const Bytes& z, bool unfilter) {
  z_stream s{};
  inflateInit(&s);
  s.next_in = const_cast<uint8_t*>(z.data());
  s.avail_in = static_cast<uInt>(z.size());
  static uint8_t chunk[65536];
  // Three zero bytes lead each buffer, so x - 3 for the first pixel, and prior for the first row,
  // read 0, as in the encoder.
  std::vector<uint8_t> prior(kRowBytes + 3, 0), row(kRowBytes + 3, 0);
  size_t total = 0, inRow = 0;
  int tag = 0;
  for (;;) {
    s.next_out = chunk;
    s.avail_out = sizeof chunk;
    int r = inflate(&s, Z_NO_FLUSH);
    size_t n = sizeof chunk - s.avail_out;
    if (!unfilter) {
      total += n;
    } else {
      for (size_t i = 0; i < n; ++i) {
        if (inRow == 0) {
          tag = chunk[i];
          inRow = 1;
          continue;
        }
        size_t x = inRow + 2;
        int a = row[x - 3], b = prior[x], c = prior[x - 3];
        int v = chunk[i];
        if (tag == 1) v += a;
        if (tag == 2) v += b;
        if (tag == 3) v += (a + b) >> 1;
        if (tag == 4) {
          int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          v += (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
        }
        row[x] = static_cast<uint8_t>(v);
        // A row ends after 6,145 bytes. The swap makes it the prior row, and the old prior is
        // overwritten left to right before any of its bytes are read.
        if (++inRow == kRowBytes + 1) {
          std::swap(row, prior);
          inRow = 0;
          // Only pixel bytes count here, so 8,531 rows give 52,414,464, equal to pixels.size().
          // Without unfiltering, the tag bytes are counted too.
          total += kRowBytes;
        }
      }
    }
    // The chunk is consumed before this check, so the last output, returned with Z_STREAM_END, is
    // still counted.
    if (r != Z_OK) break;
  }
  inflateEnd(&s);
  return total;
}

void BM_OurInflate(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) benchmark::DoNotOptimize(OursInflate(f.textZ, 1));
  // Rates count uncompressed bytes, not the compressed size that is read.
  state.SetBytesProcessed(state.iterations() * f.text.size());
}

void BM_ZlibInflate(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) benchmark::DoNotOptimize(ZlibInflate(f.textZ, false));
  state.SetBytesProcessed(state.iterations() * f.text.size());
}

void BM_OurInflatePngPredictor(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) benchmark::DoNotOptimize(OursInflate(f.imageZ, 15));
  // The pixel size excludes the 8,531 tag bytes, matching what ZlibInflate counts.
  state.SetBytesProcessed(state.iterations() * f.pixels.size());
}

void BM_ZlibInflatePngPredictor(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) benchmark::DoNotOptimize(ZlibInflate(f.imageZ, true));
  state.SetBytesProcessed(state.iterations() * f.pixels.size());
}

}  // namespace

BENCHMARK(BM_OurInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurInflatePngPredictor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflatePngPredictor)->Unit(benchmark::kMillisecond);
