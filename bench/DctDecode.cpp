// Megapixels per second for decoding a full-page photograph (A4 at 150 and 300 dpi) with our DCT decoder, in
// the common codings, beside libjpeg's decoding of the same bytes with the same settings (accurate integer
// transform, replicating up-sampler).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfDctDecoder.h"
#include "tools/reference/LibjpegReference.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum Coding { kBaseline420, kBaseline444, kProgressive420, kGray };

// A synthetic photograph: a sky-like gradient, rolling shapes with soft and hard edges, foliage-like texture
// and sensor noise, so that the coefficients are spread as in real pictures.
Bytes MakePhoto(int width, int height, int components) {
  Bytes pixels(static_cast<size_t>(width) * height * components);
  std::mt19937 rng(42);
  std::vector<float> texture(4096);
  for (auto& t : texture) t = static_cast<float>(rng() % 64) - 32;
  size_t i = 0;
  for (int y = 0; y < height; ++y) {
    const double fy = static_cast<double>(y) / height;
    for (int x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / width;
      const double hill = 0.55 + 0.1 * std::sin(fx * 9) + 0.05 * std::sin(fx * 31 + 1);
      const bool ground = fy > hill;
      const double sun = std::hypot(fx - 0.7, fy - 0.2) < 0.08 ? 60 : 0;
      for (int c = 0; c < components; ++c) {
        double v;
        if (ground) {
          v = 60 + 40 * c % 90 + texture[(x * 7 + y * 13 + c * 101) & 4095] * (0.5 + fy) +
              20 * std::sin(x * 0.05 + y * 0.02);
        } else {
          v = 120 + 100 * fy + 30 * c + sun;
        }
        v += static_cast<int>(rng() % 7) - 3;
        pixels[i++] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return pixels;
}

Bytes Encode(const Bytes& pixels, int width, int height, Coding coding) {
  const bool gray = coding == kGray;
  const libjpegref::Image image{width, height, gray ? 1 : 3, pixels};
  return libjpegref::Encode(image, gray ? JCS_GRAYSCALE : JCS_RGB, gray ? JCS_GRAYSCALE : JCS_YCbCr,
                            coding == kBaseline444 ? 92 : 85, coding == kProgressive420, coding == kBaseline444);
}

struct Page {
  int width, height;
  Bytes jpeg;
};

// Pages are made once per coding and resolution.
const Page& GetPage(Coding coding, int dpi) {
  static std::map<std::pair<int, int>, Page> pages;
  auto key = std::make_pair(static_cast<int>(coding), dpi);
  auto it = pages.find(key);
  if (it == pages.end()) {
    const int width = 827 * dpi / 100, height = 1169 * dpi / 100;
    const Bytes pixels = MakePhoto(width, height, coding == kGray ? 1 : 3);
    it = pages.emplace(key, Page{width, height, Encode(pixels, width, height, coding)}).first;
  }
  return it->second;
}

size_t OursDecode(const Bytes& jpeg) {
  PdfDctDecoder decoder(new PdfMemoryStream(jpeg.data(), 0, static_cast<int>(jpeg.size()), nullptr), -1);
  decoder.Reset();
  static uint8_t chunk[65536];
  size_t total = 0;
  for (int n; (n = decoder.ReadBlock(chunk, sizeof chunk)) > 0;) total += n;
  decoder.Close();
  return total;
}

size_t LibjpegDecode(const Bytes& jpeg) { return libjpegref::Decode(jpeg).pixels.size(); }

template <bool kOurs>
void BM_Decode(benchmark::State& state) {
  const Page& page = GetPage(static_cast<Coding>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(kOurs ? OursDecode(page.jpeg) : LibjpegDecode(page.jpeg));
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(page.width) * page.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["jpeg_KB"] = static_cast<double>(page.jpeg.size()) / 1024;
}

void Args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"coding", "dpi"});
  for (int coding : {kBaseline420, kBaseline444, kProgressive420, kGray}) {
    for (int dpi : {150, 300}) b->Args({coding, dpi});
  }
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

// coding: 0 baseline 4:2:0, 1 baseline 4:4:4, 2 progressive 4:2:0, 3 grayscale.
BENCHMARK(BM_Decode<true>)->Name("OurDct")->Apply(Args);
BENCHMARK(BM_Decode<false>)->Name("Libjpeg")->Apply(Args);
