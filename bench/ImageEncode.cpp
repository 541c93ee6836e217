// Encoders on whole Letter pages, as the page writer saves them: JPEG (progressive, optimised), PNG, TIFF with
// its default compressions (JPEG over YCbCr strips for 24 bits, LZW with a predictor for 8 bits, Group 4 for 1
// bit), GIF (LZW and run-length), ICO (an embedded PNG), TGA, PCX, WBMP and SKA, and the matching decoders.
// The items-per-second figure is pages per second.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "ImagePage.h"
#include "image/ImageStream.h"
#include "image/PixImageGIF.h"
#include "image/PixImageJPG.h"

namespace {

// A page at the given resolution and depth (8 bits: gray, 1 bit: thresholded).
std::unique_ptr<PixImage> Page(int dpi, uint32_t bits) {
  auto page = MakeLetterPage(dpi);
  if (bits == 8) page->GrayScale();
  if (bits == 1) page->DecreaseBpp(1, false, nullptr, 2);
  return page;
}

void BM_Encode(benchmark::State& state, uint32_t type, uint32_t bits, uint32_t option) {
  auto page = Page(static_cast<int>(state.range(0)), bits);
  page->SetCodecOption(option, type);
  int64_t bytes = 0;
  for (auto _ : state) {
    uint8_t* buffer = nullptr;
    if (!page->EncodeMemory(&buffer, &bytes, type)) state.SkipWithError(page->GetLastError());
    std::free(buffer);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations());
}

void BM_Decode(benchmark::State& state, uint32_t type, uint32_t bits, uint32_t option) {
  auto page = Page(static_cast<int>(state.range(0)), bits);
  page->SetCodecOption(option, type);
  uint8_t* buffer = nullptr;
  int64_t size = 0;
  if (!page->EncodeMemory(&buffer, &size, type)) {
    state.SkipWithError(page->GetLastError());
    return;
  }
  for (auto _ : state) {
    ImageMemoryStream stream(buffer, size);
    PixImage image;
    if (!image.Decode(&stream, type)) state.SkipWithError(image.GetLastError());
    // The stream was handed the block without owning it; it is freed once, below.
  }
  state.SetItemsProcessed(state.iterations());
  std::free(buffer);
}

constexpr uint32_t kPageJpeg = PixImageJPG::kProgressive | PixImageJPG::kOptimize;

}  // namespace

BENCHMARK_CAPTURE(BM_Encode, jpeg_page, kPixJPG, 24u, kPageJpeg)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, jpeg_baseline, kPixJPG, 24u, 0u)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, png_24, kPixPNG, 24u, 0u)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, png_8, kPixPNG, 8u, 0u)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, tif_ycbcr_jpeg, kPixTIF, 24u, 0u)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, tif_lzw_8, kPixTIF, 8u, 0u)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, tif_g4, kPixTIF, 1u, 0u)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, gif_lzw_8, kPixGIF, 8u, PixImageGIF::kLzw)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, gif_rle_8, kPixGIF, 8u, PixImageGIF::kRunLength)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, gif_lzw_1, kPixGIF, 1u, PixImageGIF::kLzw)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, ico_24, kPixICO, 24u, 0u)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, tga_24, kPixTGA, 24u, 0u)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, tga_8, kPixTGA, 8u, 0u)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, pcx_24, kPixPCX, 24u, 0u)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, pcx_8, kPixPCX, 8u, 0u)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, pcx_1, kPixPCX, 1u, 0u)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, wbmp_1, kPixWBMP, 1u, 0u)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, ska_8, kPixSKA, 8u, 0u)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, gif_lzw_8, kPixGIF, 8u, PixImageGIF::kLzw)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, tga_24, kPixTGA, 24u, 0u)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, pcx_24, kPixPCX, 24u, 0u)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, jpeg_baseline, kPixJPG, 24u, 0u)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, jpeg_page, kPixJPG, 24u, kPageJpeg)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, png_24, kPixPNG, 24u, 0u)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, tif_ycbcr_jpeg, kPixTIF, 24u, 0u)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, tif_lzw_8, kPixTIF, 8u, 0u)->Arg(300)->Unit(benchmark::kMillisecond);
