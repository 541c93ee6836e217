// Megapixels per second for decoding a 2000 × 2000 lossy RGB JPEG 2000 picture (9-7 wavelet, colour
// transform, five levels, 64 × 64 code-blocks, about 1:20) with our JPX decoder, beside the outside
// decoder's (opj_decompress) time for the same file, run as a program (its figure includes start-up and
// writing its raw output); the same picture coded losslessly (5-3 wavelet), and both decoded in bands of rows
// as tiles too large for whole planes are.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfJpxDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kSize = 2000;

std::string TempPath(const char* name) { return "/tmp/vellumor_bench_jpx_" + std::to_string(getpid()) + name; }

// A synthetic photograph: gradients, soft shapes, texture and noise, written as PPM.
void WritePhoto(const std::string& path) {
  std::mt19937 rng(7);
  std::vector<float> texture(4096);
  for (auto& t : texture) t = static_cast<float>(rng() % 64) - 32;
  std::string header = "P6\n" + std::to_string(kSize) + " " + std::to_string(kSize) + "\n255\n";
  Bytes pixels(header.begin(), header.end());
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double fx = static_cast<double>(x) / kSize, fy = static_cast<double>(y) / kSize;
      const bool ground = fy > 0.55 + 0.1 * std::sin(fx * 9);
      for (int c = 0; c < 3; ++c) {
        double v = ground ? 70 + 30 * c + texture[(x * 7 + y * 13 + c * 101) & 4095] * (0.5 + fy) +
                                20 * std::sin(x * 0.05 + y * 0.02)
                          : 120 + 100 * fy + 30 * c;
        v += static_cast<int>(rng() % 7) - 3;
        pixels.push_back(static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v));
      }
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(pixels.data(), 1, pixels.size(), f);
  std::fclose(f);
}

// Removes the encoded files when the program ends.
struct TempFile {
  ~TempFile() {
    std::remove(TempPath(".jp2").c_str());
    std::remove(TempPath("-lossless.jp2").c_str());
  }
};

// The encoded picture, made once by the outside encoder.
const Bytes& Picture(bool lossless = false) {
  static TempFile cleanup;
  static Bytes lossy, exact;
  Bytes& data = lossless ? exact : lossy;
  if (data.empty()) {
    const std::string ppm = TempPath(".ppm"), jp2 = TempPath(lossless ? "-lossless.jp2" : ".jp2");
    WritePhoto(ppm);
    const std::string options = lossless ? " -n 6" : " -I -r 20 -n 6";
    if (std::system(("opj_compress -i " + ppm + " -o " + jp2 + options + " >/dev/null 2>&1").c_str()) != 0) {
      std::fprintf(stderr, "opj_compress failed\n");
      std::exit(1);
    }
    FILE* f = std::fopen(jp2.c_str(), "rb");
    int c;
    while ((c = std::fgetc(f)) != EOF) data.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    std::remove(ppm.c_str());
  }
  return data;
}

void BM_JpxDecodeOurs(benchmark::State& state) {
  const bool lossless = state.range(0) & 1, inBands = state.range(0) & 2;
  const Bytes& data = Picture(lossless);
  PdfJpxCodestream::DecodeInBandsForTesting(inBands);
  Bytes row(65536);
  for (auto _ : state) {
    PdfJpxDecoder d(new PdfMemoryStream(data.data(), 0, static_cast<int>(data.size()), nullptr));
    d.Reset();
    size_t total = 0;
    int n;
    while ((n = d.ReadBlock(row.data(), static_cast<int>(row.size()))) > 0) total += static_cast<size_t>(n);
    if (total != size_t{kSize} * kSize * 3) state.SkipWithError("wrong output size");
    d.Close();
  }
  state.counters["MP/s"] = benchmark::Counter(double{kSize} * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = static_cast<double>(data.size());
  PdfJpxCodestream::DecodeInBandsForTesting(false);
}
// 0 lossy, 1 lossless, 2 lossy in bands, 3 lossless in bands.
BENCHMARK(BM_JpxDecodeOurs)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The outside decoder's wall time for the same file, as a program.
void BM_JpxDecodeOutside(benchmark::State& state) {
  Picture();
  const std::string jp2 = TempPath(".jp2"), out = TempPath(".rawl");
  for (auto _ : state) {
    if (std::system(("opj_decompress -i " + jp2 + " -o " + out + " >/dev/null 2>&1").c_str()) != 0) {
      state.SkipWithError("opj_decompress failed");
    }
  }
  std::remove(out.c_str());
  state.counters["MP/s"] = benchmark::Counter(double{kSize} * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_JpxDecodeOutside)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
