// Drawing speed of images: a full-page photograph (a 2400 x 1800 colour picture spread over the width of a
// Letter page) at 150 and 300 dpi, in megapixels of page covered per second.
// - DrawPhoto: the rasteriser alone, into the device's format (B, G, R with an alpha plane), upright, turned
//   a quarter and rotated by 30 degrees; rows come from memory, so this is scaling, mapping and the pipe.
// - DevicePhoto: the raster device's DrawImage as the interpreter calls it, the picture stored raw or as a
//   baseline JPEG: sample reading, colour conversion, and DCT decoding for the JPEG.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfImageSampleMap.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterOutputDevice.h"
#include "engine/raster/RasterRenderer.h"
#include "engine/streams/PdfDctDecoder.h"
#include "tools/reference/LibjpegReference.h"

namespace {

constexpr int32_t kPhotoWidth = 2400;
constexpr int32_t kPhotoHeight = 1800;

// A photo-like picture: gradients, shapes and noise, R, G, B.
const std::vector<uint8_t>& Photo() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kPhotoWidth) * kPhotoHeight * 3);
    std::mt19937 rng(7);
    size_t i = 0;
    for (int32_t y = 0; y < kPhotoHeight; ++y) {
      for (int32_t x = 0; x < kPhotoWidth; ++x) {
        const double fx = static_cast<double>(x) / kPhotoWidth, fy = static_cast<double>(y) / kPhotoHeight;
        const bool ground = fy > 0.55 + 0.1 * std::sin(fx * 9);
        for (int32_t c = 0; c < 3; ++c) {
          double v = ground ? 70 + 30 * c + 25 * std::sin(x * 0.05 + y * 0.03) : 120 + 100 * fy + 30 * c;
          v += static_cast<int>(rng() % 9) - 4;
          p[i++] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
      }
    }
    return p;
  }();
  return pixels;
}

struct PhotoRows {
  int32_t next = 0;
  static bool Row(void* data, uint8_t* color, uint8_t*) {
    PhotoRows* r = static_cast<PhotoRows*>(data);
    if (r->next >= kPhotoHeight) return false;
    std::memcpy(color, Photo().data() + static_cast<size_t>(r->next) * kPhotoWidth * 3,
                static_cast<size_t>(kPhotoWidth) * 3);
    ++r->next;
    return true;
  }
};

// state.range(0): dots per inch; range(1): 0 upright, 1 quarter turn, 2 rotated by 30 degrees.
void BM_DrawPhoto(benchmark::State& state) {
  const int32_t dpi = static_cast<int32_t>(state.range(0));
  const int32_t pageW = static_cast<int32_t>(8.5 * dpi), pageH = 11 * dpi;
  RasterBitmap bitmap(pageW, pageH, 1, kBgr8, true, true);
  RasterRenderer renderer(&bitmap, true, nullptr);
  const uint8_t white[3] = {255, 255, 255};
  renderer.Clear(white, 255);
  Photo();

  // The picture spans the page's width (its height when turned), centred.
  const double w = pageW, h = w * kPhotoHeight / kPhotoWidth;
  double m[6];
  switch (state.range(1)) {
    case 0:
      m[0] = w, m[1] = 0, m[2] = 0, m[3] = h, m[4] = 0, m[5] = (pageH - h) / 2;
      break;
    case 1: {
      const double tw = pageH * 0.95, th = tw * kPhotoHeight / kPhotoWidth;
      m[0] = 0, m[1] = tw, m[2] = -th, m[3] = 0, m[4] = (pageW + th) / 2, m[5] = (pageH - tw) / 2;
      break;
    }
    default: {
      const double a = 30 * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
      const double sw = w * 0.8, sh = h * 0.8;
      m[0] = sw * c, m[1] = sw * s, m[2] = -sh * s, m[3] = sh * c;
      m[4] = pageW / 2.0 - (m[0] + m[2]) / 2, m[5] = pageH / 2.0 - (m[1] + m[3]) / 2;
      break;
    }
  }
  const double covered = std::fabs(m[0] * m[3] - m[1] * m[2]);
  for (auto _ : state) {
    PhotoRows rows;
    renderer.DrawImage(PhotoRows::Row, &rows, kBgr8, false, kPhotoWidth, kPhotoHeight, m);
    benchmark::ClobberMemory();
  }
  state.counters["MPixels/s"] =
      benchmark::Counter(covered * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawPhoto)
    ->ArgNames({"dpi", "turn"})
    ->Args({150, 0})
    ->Args({300, 0})
    ->Args({150, 1})
    ->Args({300, 1})
    ->Args({150, 2})
    ->Args({300, 2})
    ->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& PhotoJpeg() {
  static const std::vector<uint8_t> jpeg =
      libjpegref::Encode(libjpegref::Image{kPhotoWidth, kPhotoHeight, 3, Photo()}, JCS_RGB, JCS_YCbCr, 85);
  return jpeg;
}

// state.range(0): dots per inch; range(1): 1 for the JPEG, 0 for raw samples.
void BM_DevicePhoto(benchmark::State& state) {
  const double dpi = static_cast<double>(state.range(0));
  const bool jpeg = state.range(1) != 0;
  const uint8_t white[3] = {255, 255, 255};
  RasterOutputDevice device(kBgr8, 1, false, white, true, true);
  const PdfRect box{0, 0, 612, 792};
  PdfGraphicsState gs(dpi, dpi, &box, 0, true);
  device.BeginPage(1, &gs);
  device.UpdateAll(&gs);
  const double h = 612.0 * kPhotoHeight / kPhotoWidth;
  gs.ConcatTransform(612, 0, 0, h, 0, (792 - h) / 2);
  device.UpdateTransform(&gs, 612, 0, 0, h, 0, (792 - h) / 2);
  const std::vector<uint8_t>& data = jpeg ? PhotoJpeg() : Photo();
  for (auto _ : state) {
    PdfImageSampleMap map(8, nullptr, new PdfDeviceRgbColorSpace());
    PdfStream* raw = new PdfMemoryStream(data.data(), 0, static_cast<int>(data.size()), nullptr);
    PdfStream* str = jpeg ? new PdfDctDecoder(raw, -1) : raw;
    device.DrawImage(&gs, nullptr, str, kPhotoWidth, kPhotoHeight, &map, nullptr, false);
    str->Release();
  }
  const double covered = 612.0 * h * (dpi / 72) * (dpi / 72);
  state.counters["MPixels/s"] =
      benchmark::Counter(covered * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DevicePhoto)
    ->ArgNames({"dpi", "jpeg"})
    ->Args({150, 0})
    ->Args({300, 0})
    ->Args({150, 1})
    ->Args({300, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
